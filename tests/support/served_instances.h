// Building served instances by hand: a namespace-less instance name, and an instance holding its
// keys followed by any further properties.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

#include "served_inventory.h"
#include "vyn/cim_value.h"

inline NZORVYN20::TCIMReference Path(const std::string& className,
                                     const NZORVYN20::TCIMKeyMap& keys) {
    return NZORVYN20::TCIMReference(boost::shared_ptr<NZORVYN20::ICIMNamespace>(), className, keys);
}

inline TServedInstance Instance(
    const NZORVYN20::TCIMReference& path,
    std::vector<std::pair<std::string, NZORVYN20::TCIMValue> > extra = {}) {
    TServedInstance instance;
    instance.className = path.GetClassName();
    instance.path = path;
    for (const auto& key : path.GetKeys()) instance.properties.push_back(key);
    for (const auto& property : extra) instance.properties.push_back(property);
    return instance;
}
