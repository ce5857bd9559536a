// inventory-host --check: the health of the storage as a monitoring plugin tells it (Nagios,
// Icinga, Zabbix agents): one status line with performance data, one line per problem, and the
// exit status 0 OK, 1 WARNING, 2 CRITICAL or 3 UNKNOWN.
#pragma once

#include <string>
#include <vector>

#include "inventory_report.h"
#include "inventory_session.h"
#include "storage_model.h"
#include "tool_messages.h"

enum EHealthStatus { eHealthOK = 0, eHealthWarning = 1, eHealthCritical = 2, eHealthUnknown = 3 };

// What the check knows of the run besides the published instances.
struct THealthFacts {
    // The plug-in's programs found in the work directory, that directory and the programs.
    unsigned utilitiesFound = 0;
    std::string utilityDirectory;
    std::string utilitiesLookedFor;
    // The plug-in's level-1 messages (it cannot reach the management driver), each once.
    std::vector<std::string> driverMessages;
    std::vector<TRequestOutcome> failedRequests;
    std::vector<NZORVYN20::TRunFailure> utilityFailures;
    std::vector<std::string> lifecycleErrors;
};

struct THealthVerdict {
    EHealthStatus status = eHealthUnknown;
    // The status line, its performance data, then one line per problem, each ending in "\n".
    std::string text;
};

// CRITICAL: a volume that is not okay, a hard disk failed, missing or degraded, a MegaIDE array
// that misses a member. UNKNOWN: no controller, the driver missing, no utility, a failed request
// or utility run or lifecycle call. WARNING: a background operation, a disk rebuilding or out of
// sync. A CRITICAL problem outranks the others, and an UNKNOWN one a WARNING: a run that saw only
// part of the storage must not pass for one that saw a rebuild.
THealthVerdict JudgeHealth(const TStorageModel& model, const THealthFacts& facts);

// The verdict of a run that could not be set up: UNKNOWN, naming the problem.
THealthVerdict SetupFailureVerdict(const std::string& problem);

// The report writer of --check: it gathers the instances as the requests are answered; once the
// session is over, Finish judges them with what the session went through and writes the verdict.
class THealthCheckWriter : public TTextReportWriter {
  public:
    THealthCheckWriter(std::ostream& out, const TUtilitiesLook& utilities);
    void Begin(const TPluginIdentity&) override {}
    void BeginRequest(const TRequestOutcome&) override {}
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override {}
    void End(const TReportEnd& end) override;
    // Writes the verdict and returns its status.
    EHealthStatus Finish(const TSessionOutcome& outcome);

  private:
    std::vector<TPublishedInstance> fInstances;
    THealthFacts fFacts;
};
