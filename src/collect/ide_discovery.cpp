// MegaIDE discovery and the per-drive boot-sector check, both through the hyperlin runner.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/host_log.h"

unsigned int TLSIOutputParser::TLSIDiscoverIDE() {
    if (!ideHelper) ideHelper = std::make_unique<LSIIDEHelper>();

    // The array list names the controller's PCI location; without it there is no controller.
    const std::string arrays = ideHelper->SpawnProcess(0, "");
    if (!reportHolds(arrays, idePhysBusInfo)) return 0;
    ideArrayReport = arrays;
    controllerCount = 1;  // one MegaIDE controller at most

    // Drive details, the identification dump and the BIOS version; a report without the PCI
    // location leaves its text empty.
    ideDriveReport = keptReport(ideHelper->SpawnProcess(1, ""), idePhysBusInfo);
    ideIdentifyReport = keptReport(ideHelper->SpawnProcess(2, ""), idePhysBusInfo);
    ideBiosReport = keptReport(ideHelper->SpawnProcess(3, ""), idePhysBusInfo);
    return controllerCount;
}

bool TLSIOutputParser::TLSIIDECheckBootSector(unsigned int drive) {
    if (drive == 255) return true;  // an empty slot: nothing to read
    logToHost(3, "Checking for read capability");
    if (!ideHelper) ideHelper = std::make_unique<LSIIDEHelper>();
    ideBootReport = ideHelper->SpawnProcess(4, ideBootDataLin + std::to_string(drive));
    if (TLSICountPhrase(ideBootReport, ideControllerSuccess) == 0) {
        logToHost(3, "LSIIDE Disk read failed");
        return false;
    }
    logToHost(3, "LSIIDE Disk read successfully");
    return true;
}
