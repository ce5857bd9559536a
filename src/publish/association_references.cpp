// Placeholder: to be written.
#include "plugin/lsi_controller_plugin.h"

int TLSIControllerPluginCallbacks::buildCIMReferences(TClassList&, boost::shared_ptr<NZORVYN20::ICIMNamespace>, std::string) { return 0; }
