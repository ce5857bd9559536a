/*
 * Asks a plug-in for its class groups and programs and answers later lookups from the stored copy.
 * The constructor derives the per-group and flat name lists from the groups, so one group index
 * fits all lookups. A single process-wide instance holds the result.
 */
#include "inventory_classes.h"

#include <exception>
#include <utility>

using namespace NZORVYN20;

TInventoryClasses::TInventoryClasses(std::vector<TPluginClassGroup> groups,
                                     TPluginPrograms programs)
    : fGroups(std::move(groups)), fPrograms(std::move(programs)) {
    for (const TPluginClassGroup& group : fGroups) {
        // Added even for a group without classes, so indexes stay aligned with fGroups.
        fGroupClasses.emplace_back();
        for (const TPluginClass& row : group.classes) {
            fGroupClasses.back().push_back(row.name);
            fFull.push_back(row.name);
        }
    }
}

TInventoryClasses TInventoryClasses::Of(IPluginCallbacks* plugin, std::string& error) {
    IPluginInventoryQuery* query = dynamic_cast<IPluginInventoryQuery*>(plugin);
    // A null plugin also ends here; error stays untouched.
    if (!query) return TInventoryClasses();
    try {
        return TInventoryClasses(query->GetClassGroups(), query->GetPrograms());
    } catch (const std::exception& exception) {
        error = std::string("the plug-in's classes: ") + exception.what();
    } catch (...) {
        error = "the plug-in's classes: unknown exception";
    }
    return TInventoryClasses();
}

const std::vector<std::string>& TInventoryClasses::GroupClasses(size_t group) const {
    // Static, so the returned reference outlives the call.
    static const std::vector<std::string> kNone;
    return group < fGroupClasses.size() ? fGroupClasses[group] : kNone;
}

std::string TInventoryClasses::GroupName(size_t group) const {
    if (group < fGroups.size() && !fGroups[group].name.empty()) return fGroups[group].name;
    return "group " + std::to_string(group + 1);
}

bool TInventoryClasses::Collection(const std::string& name, size_t& group,
                                   bool& collectsAfresh) const {
    // The first match wins for a repeated name; without a match both outputs keep their old
    // values.
    for (size_t candidate = 0; candidate < fGroups.size(); ++candidate)
        for (const TPluginClass& row : fGroups[candidate].classes) {
            if (row.name != name) continue;
            group = candidate;
            collectsAfresh = row.refreshes;
            return true;
        }
    return false;
}

namespace {

TInventoryClasses& Served() {
    static TInventoryClasses classes;
    return classes;
}

}  // namespace

const TInventoryClasses& ServedClasses() { return Served(); }

// Assigns in place: references from ServedClasses see the new classes, but those from GroupClasses
// must be fetched again.
void SetServedClasses(TInventoryClasses classes) { Served() = std::move(classes); }
