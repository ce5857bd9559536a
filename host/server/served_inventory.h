// The inventory a server answers from: every instance one group of data requests published,
// detached from the repository that received it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyn/cim_value.h"

// A group of the plug-in's classes, by its place in the plug-in's answer (ServedClasses());
// each is collected and cached as a whole.
enum EInventoryGroup : unsigned {};
// The groups a server collects at most, each in a collection process of its own.
const unsigned kMaxInventoryGroups = 16;

struct TServedInstance {
    std::string className;
    NZORVYN20::TCIMReference path;  // class and keys, without a namespace
    std::vector<std::pair<std::string, NZORVYN20::TCIMValue> > properties;  // in the order set
};

struct TGroupInventory {
    std::vector<TServedInstance> instances;  // in commit order
    // Class name -> message of the request that failed for it.
    std::map<std::string, std::string> failures;
};

typedef boost::shared_ptr<const TGroupInventory> TGroupInventoryPtr;

// Hands out a group's inventory, collecting it when needed; null when the server is stopping.
// The server's fetch throws an exception that is no std::exception when the group has yet to be
// collected: the operation is made again once it is, so operations must let such an exception
// pass (catch std::exception, never everything).
typedef std::function<TGroupInventoryPtr(EInventoryGroup)> TInventoryFetch;

// The groups of the served plug-in (ServedClasses()).
unsigned InventoryGroupCount();
// The group whose data requests publish the class; false for a class of no group.
bool InventoryGroupOf(const std::string& className, EInventoryGroup& group);
// The classes of the group, in the order they are requested.
const std::vector<std::string>& InventoryGroupClasses(EInventoryGroup group);
