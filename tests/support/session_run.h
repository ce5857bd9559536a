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

// Runs the session from an empty store and leaves none behind. The report refers to the
// repository's instances, so both live as long as this object.
struct TInProcessSession {
    explicit TInProcessSession(const std::vector<std::vector<std::string>>& requests)
        : repository(
              NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH))) {
        TLSIInformation::ClearInstance();
        RunInventorySession(new TLSIControllerPluginCallbacks(), repository, requests, report,
                            lifecycleErrors);
        TLSIInformation::ClearInstance();
    }

    boost::shared_ptr<NZORVYN20::TCIMRepository> repository;
    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
};
