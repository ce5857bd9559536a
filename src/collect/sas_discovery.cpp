// Discovery: the dispatch by family and the cfggen scan of the SAS1064 controllers.
#include <string>

#include "collect/aligned_report_list.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/host_log.h"

unsigned int TLSIOutputParser::TLSICallSpawnProcess() {
    switch (lsiType) {
        case eLsiIDE:
            return TLSIDiscoverIDE();
        case eLsi1064:
            return TLSIDiscover1064();
        default:
            return 0;
    }
}

unsigned int TLSIOutputParser::TLSIDiscover1064() {
    unsigned int index = 0;
    // The LSI53C1020/1030 family takes over from the current index.
    auto handOverTo1030 = [&] {
        lsiType = eLsi1030;
        found1030 = true;
        recover1030(index);
    };
    while (!sasScanDone && index <= kLastControllerIndex) {
        const std::string indexText = std::to_string(index);
        const std::string display =
            runUtility(cfg1064Linux, {indexText, get1064Display, opt1064Fru});

        if (reportHolds(display, noLSIController)) break;

        if (reportHolds(display, lsi1030Device)) {
            // A parallel-SCSI controller.
            handOverTo1030();
            unsigned int next = controllerCount == 0 ? 1 : controllerCount;
            // Always move on: when cfg1030 found no controller beyond this index, probing the
            // same index again would repeat the same answer forever.
            if (next <= index) next = index + 1;
            index = next;
            continue;
        }

        const std::string pciDevices = runUtility("lspci", {"-b"});
        if (reportHolds(display, mptctlScsi)) {
            if (reportHolds(pciDevices, "LSI Logic")) {
                logToHost(1, "LSIController: Couldn't open /dev/mptctl");
                logToHost(1, "LSIController: Make sure the mptctl driver is loaded");
                logToHost(1, "LSIController: Unable to determine LSIController Informtion");
            }
            break;
        }

        if (!reportHolds(display, cfggenStop) && !reportHolds(display, cfggenNoFind)) {
            // No cfggen report at all (cfggen missing or failing): try the cfg1030 family.
            handOverTo1030();
            return controllerCount;
        }

        if (reportHolds(display, controllerInfo)) {
            // Controllers before this index that printed no report keep empty positions.
            padReportList(controllerSections, index);
            padReportList(logicalSections, index);
            padReportList(physicalSections, index);
            padReportList(enclosureSections, index);
            TLSISort1064(display);

            std::string list = runUtility(cfg1064Linux, {get1064List});
            TLSISort1064ListOpt(list);

            controllerCount = index + 1;

            const std::string status = runUtility(cfg1064Linux, {indexText, get1064Status});
            storeReportAt(statusReports, index, keptReport(status, controllerStatusInfo));
        } else if (index != 0) {
            sasScanDone = true;
        }
        ++index;
    }
    return controllerCount;
}
