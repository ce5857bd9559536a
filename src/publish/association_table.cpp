// Placeholder: to be written.
#include "plugin/lsi_controller_plugin.h"

void TLSIControllerPluginCallbacks::CreateAssociations() {}
