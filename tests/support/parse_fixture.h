// Section parsing on hand-filled report stores: a collection frame that ran nothing, its
// per-section parser, and a fresh controller to fill.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "collect/lsi_output_parser.h"
#include "support/recorded_machine.h"
#include "vyn/core_logger.h"

class TParseBench {
  public:
    explicit TParseBench(eLsiType type) : owner(type, fCount, fFound), parser(owner) {}

    unsigned int fCount = 0;
    bool fFound = false;
    TPreparedFrame owner;
    TLSIOutputParser::TLSIControllerParser parser;
    TLSIController controller;
};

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
