// Placeholder definitions so that everything links until the framework is written.
#include "vyn/plugin.h"
namespace NZORVYN20 {
TPluginManagerNamespace::TPluginManagerNamespace() {}
TPluginManagerNamespace::~TPluginManagerNamespace() {}
boost::shared_ptr<ICIMClass> TPluginManagerNamespace::GetClass(const std::string&, TCIMContext) { return {}; }
void TPluginManagerNamespace::RegisterPlugin(IPluginCallbacks* p) { fPlugins.push_back(p); }
const std::vector<IPluginCallbacks*>& TPluginManagerNamespace::GetPlugins() const { return fPlugins; }
void TPluginManagerNamespace::ForgetPlugins() { fPlugins.clear(); }
}
