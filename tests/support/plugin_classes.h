// The plug-in's classes and programs as it answers the host's query, for tests that make
// requests or serve an inventory without loading the library.
#pragma once

#include <string>
#include <vector>

#include "inventory_classes.h"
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
