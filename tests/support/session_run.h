// One inventory session with a fresh plug-in object in this process, as inventory-host makes it:
// a repository of the built schema, the requests in order, and the report they fill.
#pragma once

#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "inventory_session.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

// Runs the session from an empty store and leaves none behind; lifecycle errors are returned.
inline std::vector<std::string> RunSessionInProcess(
    const std::vector<std::vector<std::string>>& requests, TInventoryReport& report) {
    TLSIInformation::ClearInstance();
    const boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
        NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    std::vector<std::string> lifecycleErrors;
    RunInventorySession(new TLSIControllerPluginCallbacks(), repository, requests, report,
                        lifecycleErrors);
    TLSIInformation::ClearInstance();
    return lifecycleErrors;
}
