// What one run of inventory-host gathered, for the printers.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "vyn/cim_repository.h"
#include "vyn/core_logger.h"

struct TRequestReport {
    std::vector<std::string> classes;
    bool failed = false;
    int statusCode = 0;
    std::string message;
    // Committed during the request, in commit order.
    std::vector<boost::shared_ptr<NZORVYN20::TCIMRepositoryInstance> > instances;
};

struct TInventoryReport {
    std::string pluginName;
    std::string pluginVersion;
    std::string interfaceVersion;
    int pluginType = 0;
    std::vector<TRequestReport> requests;
    std::vector<NZORVYN20::TLogEntry> log;
    std::vector<NZORVYN20::TSchemaViolation> violations;
    std::vector<NZORVYN20::TRunFailure> utilityFailures;
};
