// Process-wide access to the plugin manager and the core logger.
#include "vyn/core.h"
#include "vyn/core_logger.h"

namespace NZORVYN20 {

namespace {

boost::shared_ptr<ICIMNamespace>& PluginManager() {
    static boost::shared_ptr<ICIMNamespace> manager;
    return manager;
}

}  // namespace

boost::shared_ptr<ICIMNamespace> TRootObject::GetPluginManager() { return PluginManager(); }

void TRootObject::SetPluginManager(boost::shared_ptr<ICIMNamespace> manager) {
    PluginManager() = manager;
}

ICoreLogger* TRootObject::GetCoreLogger() { return &TRecordingLogger::Instance(); }

}  // namespace NZORVYN20
