// MegaIDE discovery and the per-drive boot-sector check, both through the machine's MegaIDE runner.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/hyperlin_reports.h"

unsigned int TLSIOutputParser::TLSIDiscoverIDE() {
    // The helper keeps the decoded identification data for the parse pass.
    if (!ideHelper) ideHelper = std::make_unique<LSIIDEHelper>();

    // A hyperlin that is not there is not started: no controller.
    if (utilitiesPresent.count(hyperwinLinux) == 0) return 0;
    // The array list names the controller's PCI location; without it there is no controller.
    const std::string arrays = runMegaIDE(0, "");
    if (!reportHolds(arrays, idePhysBusInfo)) return 0;
    ideArrayReport = arrays;
    controllerCount = 1;  // one MegaIDE controller at most

    // Drive details, the identification dump and the BIOS version; a report without the PCI
    // location leaves its text empty.
    ideDriveReport = keptReport(runMegaIDE(1, ""), idePhysBusInfo);
    ideIdentifyReport = keptReport(runMegaIDE(2, ""), idePhysBusInfo);
    ideBiosReport = keptReport(runMegaIDE(3, ""), idePhysBusInfo);
    return controllerCount;
}

bool TLSIOutputParser::TLSIIDECheckBootSector(unsigned int drive) {
    if (drive == 255) return true;  // an empty slot: nothing to read
    lsiLog(kLogInfo, "Checking for read capability");
    ideBootReport = runMegaIDE(4, ideBootDataLin + std::to_string(drive));
    if (!lsiparse::bootReadSucceeded(ideBootReport)) {
        lsiLog(kLogInfo, "LSIIDE Disk read failed");
        return false;
    }
    lsiLog(kLogInfo, "LSIIDE Disk read successfully");
    return true;
}
