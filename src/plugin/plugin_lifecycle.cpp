#include <boost/pointer_cast.hpp>
#include <cstdlib>

#include "inventory/lsi_vocabulary.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/core.h"

using namespace NZORVYN20;

TLSIControllerPluginCallbacks::TLSIControllerPluginCallbacks() : fControllerCount(0) {
    boost::shared_ptr<TPluginManagerNamespace> manager =
        boost::dynamic_pointer_cast<TPluginManagerNamespace>(TRootObject::GetPluginManager());
    // A host without a plugin manager cannot call the plug-in; the object then stays unregistered.
    if (manager) manager->RegisterPlugin(this);
}

TLSIControllerPluginCallbacks::~TLSIControllerPluginCallbacks() {}

int TLSIControllerPluginCallbacks::GetType() { return 0; }

std::string TLSIControllerPluginCallbacks::GetName() { return "LSIController"; }

std::string TLSIControllerPluginCallbacks::GetVersion() { return "1.0"; }

std::string TLSIControllerPluginCallbacks::GetInterfaceVersion() { return "1.0"; }

void TLSIControllerPluginCallbacks::PrepareForUnload() { delete this; }

void TLSIControllerPluginCallbacks::Init() {
    const std::string modules = TOSSpecific::SpawnProcess("lsmod", 300);
    if (modules.find("mptbase") != std::string::npos &&
        modules.find("mptctl") == std::string::npos) {
        // A failure shows later, when the collection run cannot open the management device.
        int ignored = std::system("modprobe mptctl");
        (void)ignored;
    }
}

void TLSIControllerPluginCallbacks::DeInit() {}

void LSIControllerInit() { new TLSIControllerPluginCallbacks(); }
