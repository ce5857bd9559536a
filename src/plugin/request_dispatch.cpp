// Placeholder: to be written.
#include "plugin/lsi_controller_plugin.h"

void TLSIControllerPluginCallbacks::GetData(boost::shared_ptr<NZORVYN20::ICIMNamespace>, TClassList&) {}

void TLSIControllerPluginCallbacks::runParser(eLsiType) {}
