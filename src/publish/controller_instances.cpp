// Placeholder: to be written.
#include "plugin/lsi_controller_plugin.h"

void TLSIControllerPluginCallbacks::buildCIMInstances(TClassList::iterator, boost::shared_ptr<NZORVYN20::ICIMNamespace>, TClassList&) {}
