// The scans of the later SAS IR utilities (sas2ircu, sas3ircu), after cfggen's: the same
// commands without cfggen's FRU option, their controllers appended after cfggen's and numbered
// on, and the LIST rows each controller takes by its utility's index.
#include <string>
#include <utility>

#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/cfggen_reports.h"

TLSIOutputParser::TControllerOrigin TLSIOutputParser::sasOrigin(unsigned int index) const {
    if (index < controllerOrigins.size() && !controllerOrigins[index].program.empty())
        return controllerOrigins[index];
    return TControllerOrigin{cfg1064Linux, index};
}

void TLSIOutputParser::assignListRows(unsigned int first, const std::string& utility) {
    if (listFields.size() < controllerCount) listFields.resize(controllerCount);
    for (unsigned int index = first; index < controllerCount; ++index) {
        // A position without a report is no controller to describe.
        if (index >= controllerSections.size() || controllerSections[index].empty()) continue;
        const unsigned int number = sasOrigin(index).number;
        const std::string* row = lsiparse::listRowOfIndex(listRows, number);
        if (row == nullptr) {
            lsiLog(kLogInfo, "LSIController: the " + utility +
                                 " LIST table has no row for controller index " +
                                 std::to_string(number) + "; its SubSys Dev ID is left out");
            continue;
        }
        listFields[index] = TListField{*row, listDevIdColumn, listDevIdWidth, listDevIdWord};
    }
}

void TLSIOutputParser::TLSIDiscoverIrcu(const std::string& program, const std::string& utility,
                                        const std::string& family) {
    // cfggen handed the run over to cfg1030, which found nothing: the run is a SAS run again.
    if (lsiType == eLsi1030 && controllerCount == 0) {
        lsiType = eLsi1064;
        found1030 = false;
    }
    // Each utility numbers its own controllers and prints its own LIST table.
    listRows.clear();
    listDevIdColumn = 0;
    listDevIdWidth = 0;
    listDevIdWord = -1;
    const unsigned int first = controllerCount;

    bool scanEnded = false;
    for (unsigned int number = 0; number <= kLastControllerIndex; ++number) {
        const std::string numberText = std::to_string(number);
        std::string display = runLsiUtility(program, {numberText, get1064Display});

        if (!reportHolds(display, controllerInfo)) {
            // The not-found answer past the last controller, or a utility that is not there.
            if (reportHolds(display, ircuNotFound) || reportHolds(display, noLSIController) ||
                (number == 0 && !reportHolds(display, cfggenStop))) {
                scanEnded = true;
                break;
            }
            if (!reportHolds(display, cfggenStop)) {
                lsiLog(kLogInfo, "LSIController: " + utility +
                                     " gave no report for controller index " + numberText +
                                     "; its scan ends with the controllers found");
                scanEnded = true;
                break;
            }
            // A read begun without a controller: index 0 never ends the scan by itself.
            if (number != 0) {
                scanEnded = true;
                break;
            }
            continue;
        }
        if (lsiType != eLsi1064) {
            // A SAS controller after the run switched to the LSI53C1020/1030 family.
            logPassedOver(family, number, utility);
            continue;
        }

        const unsigned int index = first + number;
        if (controllerOrigins.size() <= index) controllerOrigins.resize(index + 1);
        controllerOrigins[index] = TControllerOrigin{program, number};
        fileSasController(index, program, utility, numberText, std::move(display));
    }
    if (!scanEnded) logIndexBound(utility);
    if (lsiType == eLsi1064) assignListRows(first, utility);
}
