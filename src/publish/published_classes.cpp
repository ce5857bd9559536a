// The published classes: the expansion of the table and the lookups on it.
#include "publish/published_classes.h"

#include <unordered_map>

#include "publish/published_class_table.h"

using namespace lsipublish;

namespace {

const bool kCollectionRefresh = true;
const bool kCollectionReuse = false;

#define LSI_CLASS_ROW(name, group, kind, collection, builder, keys) \
    {name, eGroup##group, e##kind##Class, kCollection##collection, TClassBuilder(builder), keys},

}  // namespace

const std::vector<TPublishedClass>& PublishedClasses() {
    static const std::vector<TPublishedClass> rows = {LSI_PUBLISHED_CLASSES(LSI_CLASS_ROW)};
    return rows;
}

const TPublishedClass* FindPublishedClass(const std::string& name) {
    static const std::unordered_map<std::string, const TPublishedClass*> byName = [] {
        std::unordered_map<std::string, const TPublishedClass*> index;
        for (const TPublishedClass& row : PublishedClasses()) index.emplace(row.name, &row);
        return index;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

eLsiType CollectedFamily(eClassGroup group) { return group == eGroupMegaIde ? eLsiIDE : eLsi1030; }

bool GroupServesFamily(eClassGroup group, eLsiType family) {
    return group == eGroupMegaIde ? family == eLsiIDE : family == eLsi1030 || family == eLsi1064;
}
