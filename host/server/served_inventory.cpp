#include "served_inventory.h"

#include "inventory_classes.h"

const std::vector<std::string>& InventoryGroupClasses(EInventoryGroup group) {
    return group == eGroupScsiSas ? ScsiSasInventoryClasses() : MegaIdeInventoryClasses();
}

bool InventoryGroupOf(const std::string& className, EInventoryGroup& group) {
    for (int candidate = 0; candidate < kInventoryGroupCount; ++candidate)
        for (const std::string& name : InventoryGroupClasses(EInventoryGroup(candidate)))
            if (name == className) {
                group = EInventoryGroup(candidate);
                return true;
            }
    return false;
}
