// The instances of the interop namespace: the object manager, one CIM_Namespace per namespace
// served, the CIM-XML communication mechanism, the registered profiles, and their associations.
#pragma once

#include <string>

#include "served_inventory.h"

struct TInteropIdentity {
    std::string version;     // the tool's version
    std::string systemName;  // the host's name
    bool basicAuth = false;  // requests need HTTP Basic credentials
};

extern const char* const kInteropNamespace;  // "root/interop"

TGroupInventoryPtr MakeInteropInventory(const TInteropIdentity& identity);
