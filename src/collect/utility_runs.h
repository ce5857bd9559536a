// What every utility run of a collection shares: the run through the current machine, held to the
// collection's budget of output, the bound of the controller index scans, and the marker test on
// a report.
#pragma once

#include <string>
#include <vector>

#include "collect/collection_budget.h"
#include "collect/machine.h"
#include "inventory/lsi_enumerations.h"
#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"

// Every utility of lsicontroller/ that the plug-in runs, in the order a collection looks for
// them: the SAS utilities, then cfg1030 and hyperlin.
const std::vector<std::string>& lsiUtilities();
// Those a collection of the family may run: the SCSI and SAS collection all but hyperlin (cfggen
// hands over to cfg1030), the others their own.
std::vector<std::string> familyUtilities(eLsiType type);

// Controller indexes 0 to 254 are probed at most.
const unsigned int kLastControllerIndex = 254;

// Logged once by a scan that reached the last index with a controller still answering there:
// any controllers past it are left out.
void logIndexBound(const std::string& utility);

// A run held to the current collection's budget of output: once that is spent, no run is made
// and "" stands for its output, as for a utility that cannot run.
template <typename TRun>
std::string runWithinBudget(const std::string& program, const std::vector<std::string>& arguments,
                            TRun run) {
    TCollectionBudget* budget = TCollectionBudget::Current();
    if (budget == nullptr) return run();
    if (!budget->runsLeft()) return std::string();
    return budget->keep(program, arguments, run());
}

inline std::string runUtility(const std::string& program,
                              const std::vector<std::string>& arguments) {
    return runWithinBudget(program, arguments,
                           [&] { return CurrentMachine().RunUtility(program, arguments); });
}

// A run of the MegaIDE runner in one of its modes.
inline std::string runMegaIDE(int mode, const std::string& extra) {
    return runWithinBudget(hyperwinLinux, megaIdeArguments(mode, extra),
                           [&] { return CurrentMachine().RunMegaIDE(mode, extra); });
}

inline bool reportHolds(const std::string& report, const std::string& marker) {
    return report.find(marker) != std::string::npos;
}

// The report when it holds its marker, else the empty entry that stands for a missing report.
inline std::string keptReport(const std::string& report, const std::string& marker) {
    return reportHolds(report, marker) ? report : std::string();
}

// A controller of the other family than the run collects is left out, logged.
inline void logPassedOver(const std::string& family, unsigned int index,
                          const std::string& utility) {
    lsiLog(kLogInfo, "LSIController: passed over the " + family + " controller at " + utility +
                         " index " + std::to_string(index) + ": the run collects the other family");
}
