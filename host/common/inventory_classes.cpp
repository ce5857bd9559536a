#include "inventory_classes.h"

// The plug-in's table of published classes; its rows stand in full-inventory order.
#include "../../src/publish/published_class_table.h"

namespace {

enum TGroup { kScsiSas, kMegaIde };

enum TCollection { kRefresh, kReuse };

struct TRow {
    const char* name;
    TGroup group;
    TCollection collection;
};

#define INVENTORY_CLASS_ROW(name, group, kind, collection, builder, keys) \
    {name, k##group, k##collection},

const TRow kRows[] = {LSI_PUBLISHED_CLASSES(INVENTORY_CLASS_ROW)};

std::vector<std::string> ClassesOf(TGroup group) {
    std::vector<std::string> classes;
    for (const TRow& row : kRows)
        if (row.group == group) classes.push_back(row.name);
    return classes;
}

}  // namespace

const std::vector<std::string>& ScsiSasInventoryClasses() {
    static const std::vector<std::string> classes = ClassesOf(kScsiSas);
    return classes;
}

const std::vector<std::string>& MegaIdeInventoryClasses() {
    static const std::vector<std::string> classes = ClassesOf(kMegaIde);
    return classes;
}

const std::vector<std::string>& FullInventoryClasses() {
    static const std::vector<std::string> classes = [] {
        std::vector<std::string> all = ScsiSasInventoryClasses();
        all.insert(all.end(), MegaIdeInventoryClasses().begin(), MegaIdeInventoryClasses().end());
        return all;
    }();
    return classes;
}

bool InventoryClassCollection(const std::string& name, int& group, bool& collectsAfresh) {
    for (const TRow& row : kRows) {
        if (name != row.name) continue;
        group = row.group;
        collectsAfresh = row.collection == kRefresh;
        return true;
    }
    return false;
}
