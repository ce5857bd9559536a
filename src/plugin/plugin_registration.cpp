// Built into the plug-in library only, and linked last: the plug-in object is created during the
// library's static initialisation, after every other static of the library.
#include "plugin/lsi_controller_plugin.h"

namespace {

struct TPluginRegistration {
    TPluginRegistration() { LSIControllerInit(); }
};

const TPluginRegistration registration;

}  // namespace
