/*
 * Answers which classes a group holds and which group a class belongs to, all from the one table
 * that ServedClasses returns.
 */
#include "served_inventory.h"

#include "inventory_classes.h"

unsigned InventoryGroupCount() { return static_cast<unsigned>(ServedClasses().GroupCount()); }

const std::vector<std::string>& InventoryGroupClasses(EInventoryGroup group) {
    return ServedClasses().GroupClasses(group);
}

bool InventoryGroupOf(const std::string& className, EInventoryGroup& group) {
    size_t found = 0;
    bool collectsAfresh = false;
    // group is left untouched when the class is unknown. The call also fills collectsAfresh, which
    // is not needed here.
    if (!ServedClasses().Collection(className, found, collectsAfresh)) return false;
    group = EInventoryGroup(found);
    return true;
}
