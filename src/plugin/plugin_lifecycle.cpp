// The plug-in object's registration, identity and lifecycle.
#include <boost/pointer_cast.hpp>

#include "collect/machine.h"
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
    TLSIMachine& machine = CurrentMachine();
    const std::string modules = machine.RunUtility("lsmod", {});
    // A failure shows later, when the collection run cannot open the management device.
    if (modules.find("mptbase") != std::string::npos && modules.find("mptctl") == std::string::npos)
        machine.LoadModule("mptctl");
}

void TLSIControllerPluginCallbacks::DeInit() {}

void LSIControllerInit() { new TLSIControllerPluginCallbacks(); }
