// Placeholder: to be written.
#include "plugin/lsi_controller_plugin.h"

void TLSIControllerPluginCallbacks::prepareCIMInstances(TClassList&, boost::shared_ptr<NZORVYN20::ICIMInstance>&, unsigned int, unsigned int, std::string, std::string) {}
