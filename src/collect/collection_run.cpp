// Construction of a collection run: the look at which utilities are there, the VMware check,
// discovery, raw capture and the parse pass.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"

TLSIOutputParser::TLSIOutputParser(eLsiType type, unsigned int& count, bool& found)
    : lsiType(type), controllerCount(count), found1030(found) {
    run(type);
}

TLSIOutputParser::~TLSIOutputParser() {}

void TLSIOutputParser::run(eLsiType type) {
    // Without any of the family's utilities nothing could run, the VMware check included.
    lookForUtilities();
    if (utilitiesPresent.empty()) return;

    // Inside a VMware guest the controllers are virtual: nothing else runs.
    const std::string scsiDevices = runUtility("cat", {"/proc/scsi/scsi"});
    if (scsiDevices.find("VMware") != std::string::npos) return;

    if (type == eLsiIDE) ideHelper = std::make_unique<LSIIDEHelper>();

    if (discover() == 0) {
        ideHelper.reset();
        return;
    }

    // The choice follows the requested family, not lsiType: a SAS run that switched to the
    // LSI53C1020/1030 family still records its raw output.
    if (type == eLsiIDE) {
        TLSIParseMeSomeData();
        ideHelper.reset();
    } else {
        TLSIFillRawData();
        TLSIParseMeSomeData();
    }
}
