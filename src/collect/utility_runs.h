// What every utility run of a collection shares: the run through the current machine, the bound
// of the controller index scans, and the marker test on a report.
#pragma once

#include <string>
#include <vector>

#include "collect/machine.h"
#include "inventory/plugin_log.h"

// Controller indexes 0 to 254 are probed at most.
const unsigned int kLastControllerIndex = 254;

// Logged once by a scan that reached the last index with a controller still answering there:
// any controllers past it are left out.
void logIndexBound(const std::string& utility);

inline std::string runUtility(const std::string& program,
                              const std::vector<std::string>& arguments) {
    return CurrentMachine().RunUtility(program, arguments);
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
