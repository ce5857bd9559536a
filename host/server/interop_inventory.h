// The instances of the interop namespace: the object manager, one CIM_Namespace per namespace
// served, the CIM-XML communication mechanism, the registered profiles, and their associations.
#pragma once

#include <memory>
#include <string>

#include "served_inventory.h"

struct TInteropIdentity {
    std::string version;     // the tool's version
    std::string systemName;  // the host's name
    bool basicAuth = false;  // requests need HTTP Basic credentials
};

extern const char* const kInteropNamespace;  // "root/interop"
extern const char* const kInteropAlias;      // "interop", the same namespace

// The instances under each name of the namespace. A client is answered in the name it asked in:
// its paths name that namespace, and so does the CIM_Namespace of the interop namespace, so that
// the namespaces a client lists are the ones it can ask in, each once.
struct TInteropInventory {
    TGroupInventoryPtr rooted;  // asked in root/interop
    TGroupInventoryPtr alias;   // asked in interop
};
typedef std::shared_ptr<const TInteropInventory> TInteropInventoryPtr;

TInteropInventoryPtr MakeInteropInventory(const TInteropIdentity& identity);
