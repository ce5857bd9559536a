// The plugin manager: the namespace through which plug-ins register while their library loads.
#include "vyn/core.h"
#include "vyn/plugin.h"

namespace NZORVYN20 {

TPluginManagerNamespace::TPluginManagerNamespace() {}

TPluginManagerNamespace::~TPluginManagerNamespace() {}

// The manager holds plug-ins, not CIM classes.
boost::shared_ptr<ICIMClass> TPluginManagerNamespace::GetClass(const std::string&, TCIMContext) {
    return boost::shared_ptr<ICIMClass>();
}

void TPluginManagerNamespace::RegisterPlugin(IPluginCallbacks* plugin) {
    if (!plugin) {
        TRootObject::GetCoreLogger()->Log(2, "A plug-in registered a null object; ignored");
        return;
    }
    fPlugins.push_back(plugin);
}

const std::vector<IPluginCallbacks*>& TPluginManagerNamespace::GetPlugins() const {
    return fPlugins;
}

void TPluginManagerNamespace::ForgetPlugins() { fPlugins.clear(); }

}  // namespace NZORVYN20
