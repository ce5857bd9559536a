// The collector that drives the inventory plug-in: each collection makes the group's data
// requests, one class per request in the full inventory's order, into a repository of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "inventory_source.h"
#include "vyn/cim_schema.h"
#include "vyn/plugin.h"

// Makes the plug-in object, on the collector's thread; null with a message when it cannot.
typedef std::function<NZORVYN20::IPluginCallbacks*(std::string& error)> TPluginFactory;

std::unique_ptr<IInventoryCollector> MakePluginCollector(TPluginFactory factory,
                                                         const NZORVYN20::TCIMSchema& schema);
