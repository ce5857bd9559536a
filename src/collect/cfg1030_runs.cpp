// The cfg1030 runs of the LSI53C1020/1030 family: discovery, then the logical-drive,
// physical-device and status report of every controller found.
#include <string>

#include "collect/aligned_report_list.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
unsigned int TLSIOutputParser::recover1030(unsigned int first) {
    // cfg1030 numbers its controllers from 1: store index k is cfg1030 controller k + 1.
    for (unsigned int index = first; index <= kLastControllerIndex && !scsiScanDone; ++index) {
        const std::string output =
            runLsiUtility(cfg1030Linux, {getConfig, std::to_string(index + 1), getControllerOnly});
        if (reportHolds(output, controllerInfo)) {
            storeReportAt(controllerSections, index, output);
            controllerCount = index + 1;
        } else {
            scsiScanDone = true;
        }
    }
    // Discovery stopped at the bound, not at a controller number that answered nothing.
    if (!scsiScanDone && first <= kLastControllerIndex) logIndexBound("cfg1030");

    for (unsigned int index = 0; index < controllerCount; ++index) {
        const std::string number = std::to_string(index + 1);

        const std::string logical =
            runLsiUtility(cfg1030Linux, {getConfig, number, getLogicalOnly});
        storeReportAt(logicalSections, index, keptReport(logical, logicalDeviceInfo));

        const std::string physical =
            runLsiUtility(cfg1030Linux, {getConfig, number, getPhysicalOnly});
        storeReportAt(physicalSections, index, keptReport(physical, physDeviceInfo));
        // This family has no enclosure report.
        storeReportAt(enclosureSections, index, std::string());

        const std::string status = runLsiUtility(cfg1030Linux, {getStatus, number});
        storeReportAt(statusReports, index, keptReport(status, controllerStatusInfo));
    }
    return controllerCount;
}
