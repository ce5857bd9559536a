// One session with a loaded plug-in: identity, Init, the data requests, DeInit, unload.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "inventory_report.h"
#include "vyn/cim_repository.h"
#include "vyn/plugin.h"

struct TSessionOutcome {
    std::vector<TRequestOutcome> failedRequests;
    // Failures outside the requests: identity, Init, DeInit, unload.
    std::vector<std::string> lifecycleErrors;
    std::vector<NZORVYN20::TRunFailure> utilityFailures;
};

// Runs the session and hands the report to writer as it goes: each request once it is answered,
// the log, the schema violations and the failed utility runs at the end. A class named twice in a
// request is requested once. A request whose call throws, whatever it throws, fails (status 2
// unless the plug-in's exception names one) and the next request goes on. The plug-in object is
// gone afterwards.
void RunInventorySession(NZORVYN20::IPluginCallbacks* plugin,
                         const boost::shared_ptr<NZORVYN20::TCIMRepository>& repository,
                         const std::vector<std::vector<std::string> >& requests,
                         TReportWriter& writer, TSessionOutcome& outcome);
