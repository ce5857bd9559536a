// The collector that drives the inventory plug-in: each collection makes the group's data
// requests, one class per request in the full inventory's order, into a repository of its own.
#pragma once

#include <memory>
#include <string>

#include "inventory_source.h"
#include "vyn/cim_schema.h"

std::unique_ptr<IInventoryCollector> MakePluginCollector(const std::string& pluginPath,
                                                         const NZORVYN20::TCIMSchema& schema);
