// End-to-end runs of the SCSI and SAS inventory: one run of inventory-host per machine and test
// program, and helpers that read the published instances in the JSON shape.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/e2e_support.h"
#include "support/plugin_classes.h"

// The run of every SCSI and SAS class on a machine, made once per test program.
inline const TInventoryRun& ScsiSasInventoryOf(const std::string& machine) {
    static std::map<std::string, TInventoryRun> runs;
    std::map<std::string, TInventoryRun>::iterator found = runs.find(machine);
    if (found == runs.end())
        found = runs.emplace(machine, RunInventoryHost(machine, ScsiSasInventoryClasses())).first;
    return found->second;
}

// [name, type, value] of every property of an instance, in the order set.
inline nlohmann::json Flat(const nlohmann::json& instance) {
    nlohmann::json flat = nlohmann::json::array();
    for (const nlohmann::json& property : instance["properties"])
        flat.push_back({property["name"], property["type"], property["value"]});
    return flat;
}

// One property of every instance of a class, in output order (null where it is not set).
inline nlohmann::json ColumnOf(const nlohmann::json& output, const std::string& className,
                               const std::string& property) {
    nlohmann::json column = nlohmann::json::array();
    for (const nlohmann::json& instance : InstancesOf(output, className))
        column.push_back(PropertyOf(instance, property));
    return column;
}

// The associations of a class as [antecedent, dependent] pairs of identifiers: each reference is
// resolved to the instance whose path it equals, named by its DeviceID or, for elements, its
// Name. A reference that designates no published instance reads as "<dangling>".
inline nlohmann::json LinksOf(const nlohmann::json& output, const std::string& className) {
    std::map<std::string, std::string> identifiers;
    for (const nlohmann::json& request : output["requests"])
        for (const nlohmann::json& instance : request["instances"]) {
            nlohmann::json name = PropertyOf(instance, "Name");
            nlohmann::json deviceID = PropertyOf(instance, "DeviceID");
            if (name.is_string())
                identifiers[instance["path"]] = name;
            else if (deviceID.is_string())
                identifiers[instance["path"]] = deviceID;
        }
    nlohmann::json links = nlohmann::json::array();
    for (const nlohmann::json& association : InstancesOf(output, className)) {
        nlohmann::json pair = nlohmann::json::array();
        for (const char* role : {"Antecedent", "Dependent"}) {
            nlohmann::json reference = PropertyOf(association, role);
            std::map<std::string, std::string>::const_iterator found =
                reference.is_string() ? identifiers.find(reference) : identifiers.end();
            pair.push_back(found == identifiers.end() ? std::string("<dangling>") : found->second);
        }
        links.push_back(pair);
    }
    return links;
}
