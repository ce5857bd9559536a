// One inventory session with a fresh plug-in object in this process, as inventory-host makes it:
// a repository of the built schema, the requests in order, and the JSON report they write.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

// Runs the session from an empty store and leaves none behind.
struct TInProcessSession {
    explicit TInProcessSession(const std::vector<std::vector<std::string>>& requests) {
        TLSIInformation::ClearInstance();
        const boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
            NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
        std::ostringstream text;
        TJSONWriter writer(text);
        RunInventorySession(new TLSIControllerPluginCallbacks(), repository, requests, writer,
                            outcome);
        TLSIInformation::ClearInstance();
        output = nlohmann::json::parse(text.str());
    }

    TSessionOutcome outcome;
    nlohmann::json output;
};
