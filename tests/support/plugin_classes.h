// The plug-in's classes and programs as it answers the host's query, for tests that make
// requests or serve an inventory without loading the library.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inventory_classes.h"
#include "inventory_source.h"
#include "plugin/lsi_controller_plugin.h"
#include "served_inventory.h"

inline const TInventoryClasses& LsiClasses() {
    static const TInventoryClasses classes(LSIClassGroups(), LSIPrograms());
    return classes;
}

// The plug-in's groups, in the order it answers them.
const EInventoryGroup kScsiSasGroup = EInventoryGroup(0);
const EInventoryGroup kMegaIdeGroup = EInventoryGroup(1);

inline const std::vector<std::string>& ScsiSasInventoryClasses() {
    return LsiClasses().GroupClasses(kScsiSasGroup);
}
inline const std::vector<std::string>& MegaIdeInventoryClasses() {
    return LsiClasses().GroupClasses(kMegaIdeGroup);
}
inline const std::vector<std::string>& FullInventoryClasses() {
    return LsiClasses().FullInventory();
}

// Makes the plug-in's classes those the server's operations answer for.
inline void ServeLsiClasses() { SetServedClasses(LsiClasses()); }

// The collectors of an inventory source, one per group in the order given.
template <class... TCollector>
TInventorySource::TCollectors GroupCollectors(std::unique_ptr<TCollector>... collectors) {
    TInventorySource::TCollectors all;
    (all.push_back(std::move(collectors)), ...);
    return all;
}
