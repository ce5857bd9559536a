// The report readers' results as the collection stores them: in a fresh controller, whose store
// keeps the first value of a key and bounds the items of each kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "parse/report_items.h"
#include "vyn/core_logger.h"

inline TLSIController Stored(const TControllerValues& values) {
    TLSIController controller;
    for (const auto& value : values) controller.setControllerInformation(value.first, value.second);
    return controller;
}

inline TLSIController Stored(std::vector<TLogicalItem> volumes) {
    TLSIController controller;
    for (TLogicalItem& volume : volumes) controller.setLogicalInformation(std::move(volume));
    return controller;
}

// The devices, and what the section says of its controller.
inline TLSIController Stored(TDeviceSection section) {
    TLSIController controller = Stored(section.controllerValues);
    for (TPhysicalItem& device : section.devices)
        controller.setPhysicalInformation(std::move(device));
    return controller;
}

inline TLSIController Stored(std::vector<TEnclosureItem> enclosures) {
    TLSIController controller;
    for (TEnclosureItem& enclosure : enclosures)
        controller.setEnclosureInformation(std::move(enclosure));
    return controller;
}

// Whether a controller key holds a value, an empty one included: the store keeps the first
// value, so a probe written afterwards only shows when nothing was stored.
inline bool IsStored(TLSIController controller, eLsiControllerInformation key) {
    const std::string probe = "\x01probe";
    controller.setControllerInformation(key, probe);
    return controller.getControllerInformation(key) != probe;
}

class ParseTest : public ::testing::Test {
  protected:
    void SetUp() override { NZORVYN20::TRecordingLogger::Instance().Clear(); }
};
