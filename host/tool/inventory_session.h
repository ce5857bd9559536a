// One session with a loaded plug-in: identity, Init, the data requests, DeInit, unload.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "inventory_report.h"
#include "vyn/cim_repository.h"
#include "vyn/plugin.h"

// Runs the session and fills report (log, violations and failed utility runs included). A class
// named twice in a request is requested once. A request whose call throws, whatever it throws,
// fails (status 2 unless the plug-in's exception names one) and the next request goes on. Failures
// outside the requests (identity, Init, DeInit, unload) are put into lifecycleErrors. The plug-in
// object is gone afterwards.
void RunInventorySession(NZORVYN20::IPluginCallbacks* plugin,
                         const boost::shared_ptr<NZORVYN20::TCIMRepository>& repository,
                         const std::vector<std::vector<std::string> >& requests,
                         TInventoryReport& report, std::vector<std::string>& lifecycleErrors);

// True when any request of the report failed.
bool AnyRequestFailed(const TInventoryReport& report);
