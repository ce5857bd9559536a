// The host's query: the published classes in their groups, and the utilities the plug-in runs.
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/published_classes.h"

using namespace NZORVYN20;

// Groups come in the order of kClassGroups and their classes in the order of PublishedClasses. A
// group that no row belongs to is still returned, with an empty class list.
std::vector<TPluginClassGroup> LSIClassGroups() {
    std::vector<TPluginClassGroup> groups;
    for (const eClassGroup group : kClassGroups) {
        groups.emplace_back();
        groups.back().name = group == eGroupScsiSas ? "SCSI and SAS" : "MegaIDE";
        for (const TPublishedClass& row : PublishedClasses())
            if (row.group == group) groups.back().classes.push_back({row.name, row.refreshes});
    }
    return groups;
}

TPluginPrograms LSIPrograms() {
    TPluginPrograms programs;
    for (const std::string& path : lsiUtilities()) {
        // "./lsicontroller/cfggen": the directory "lsicontroller/" and the name "cfggen".
        const std::string relative = path.substr(path.compare(0, 2, "./") == 0 ? 2 : 0);
        const size_t slash = relative.rfind('/');
        // The directory is set again for each path, so the last one is returned and all utilities
        // have to share it. Without a slash, npos + 1 wraps to 0: the directory is empty and the
        // whole text is the name.
        programs.directory = relative.substr(0, slash + 1);
        programs.names.push_back(relative.substr(slash + 1));
    }
    return programs;
}

std::vector<TPluginClassGroup> TLSIControllerPluginCallbacks::GetClassGroups() {
    return LSIClassGroups();
}

TPluginPrograms TLSIControllerPluginCallbacks::GetPrograms() { return LSIPrograms(); }
