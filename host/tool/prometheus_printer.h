// The inventory as Prometheus metrics in the text exposition format 0.0.4, for the textfile
// collector of node_exporter: controllers, volumes, drives, enclosures and the run itself.
#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "inventory_report.h"
#include "storage_model.h"
#include "vyn/cim_value.h"

// What the run measured besides the published instances.
struct TInventoryRunFacts {
    double durationSeconds = 0;
    // Failed utility runs, when the run counted them; no metric otherwise.
    bool utilityFailuresKnown = false;
    unsigned long long utilityFailures = 0;
    // false: the inventory could not be set up (no plug-in, schema or work directory).
    bool up = true;
    // How many of the utilities the work directory holds, when it was looked at.
    bool utilitiesFoundKnown = false;
    unsigned utilitiesFound = 0;
    // The plug-in logged at level 1: it cannot reach the management driver.
    bool driverMissing = false;
};

// The metrics of a run that could not be set up: lsi_inventory_up 0 and the other health series.
std::string SetupFailureMetrics(unsigned utilitiesFound);
// The same without lsi_inventory_utilities_found, for a plug-in that could not be asked which
// programs it runs.
std::string SetupFailureMetrics();

// Whether the log holds a message of level 1 (the management driver is missing).
bool DriverMissingLogged(const std::vector<NZORVYN20::TLogEntry>& log);

// Collects published instances, request by request, and writes the metrics they give. An
// object published more than once (the same class asked for again) yields one series, with the
// values of its last publication.
class TPrometheusWriter {
  public:
    typedef std::vector<std::pair<std::string, NZORVYN20::TCIMValue> > TProperties;

    // One committed instance: its class and its properties. Classes without metrics are ignored.
    void AddInstance(const std::string& className, const TProperties& properties);
    // The end of one data request.
    void AddRequestResult(bool failed);
    // Every family that has a series, in a fixed order, each with its HELP and TYPE lines.
    std::string Text(const TInventoryRunFacts& facts) const;

  private:
    std::vector<TPublishedInstance> fInstances;
    unsigned long long fFailedRequests = 0;
};

// The report writer of --format prometheus: it collects the instances as the requests are
// answered and writes every family at the end, with the time since start as the duration.
class TPrometheusReportWriter : public TTextReportWriter {
  public:
    TPrometheusReportWriter(std::ostream& out, std::chrono::steady_clock::time_point start)
        : TTextReportWriter(out), fStart(start) {}
    void Begin(const TPluginIdentity&) override {}
    void BeginRequest(const TRequestOutcome& request) override;
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override {}
    void End(const TReportEnd& end) override;
    // The number of utilities the work directory holds, for lsi_inventory_utilities_found.
    void SetUtilitiesFound(unsigned count) {
        fUtilitiesFoundKnown = true;
        fUtilitiesFound = count;
    }

  private:
    bool fUtilitiesFoundKnown = false;
    unsigned fUtilitiesFound = 0;
    std::chrono::steady_clock::time_point fStart;
    TPrometheusWriter fWriter;
};
