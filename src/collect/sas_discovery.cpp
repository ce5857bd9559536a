// Discovery: the dispatch by family, the cfggen scan of the SAS1064 controllers, and the
// splitting of the cfggen reports it keeps.
#include <string>
#include <utility>
#include <vector>

#include "collect/aligned_report_list.h"
#include "collect/lsi_output_parser.h"
#include "collect/utility_runs.h"
#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/cfggen_reports.h"
#include "vyn/core.h"

const std::vector<std::string>& lsiUtilities() {
    static const std::vector<std::string> all = {cfg1064Linux, sas2ircuLinux, sas3ircuLinux,
                                                 cfg1030Linux, hyperwinLinux};
    return all;
}

std::vector<std::string> familyUtilities(eLsiType type) {
    if (type == eLsiIDE) return {hyperwinLinux};
    if (type != eLsi1064) return {cfg1030Linux};
    std::vector<std::string> sas = lsiUtilities();
    sas.pop_back();
    return sas;
}

void TLSIOutputParser::lookForUtilities() {
    utilitiesPresent.clear();
    for (const std::string& utility : familyUtilities(lsiType))
        if (CurrentMachine().HasProgram(utility)) utilitiesPresent.insert(utility);
}

std::string TLSIOutputParser::runLsiUtility(const std::string& program,
                                            const std::vector<std::string>& arguments) {
    if (utilitiesPresent.count(program) == 0) return std::string();
    return runUtility(program, arguments);
}

unsigned int TLSIOutputParser::TLSICallSpawnProcess() {
    lookForUtilities();
    return discover();
}

unsigned int TLSIOutputParser::discover() {
    utilitiesListed.clear();
    switch (lsiType) {
        case eLsiIDE:
            return TLSIDiscoverIDE();
        case eLsi1064:
            TLSIDiscover1064();
            if (lsiType == eLsi1064) assignListRows(0, "cfggen");
            TLSIDiscoverIrcu(sas2ircuLinux, "sas2ircu", "SAS2");
            TLSIDiscoverIrcu(sas3ircuLinux, "sas3ircu", "SAS3");
            return controllerCount;
        default:
            return 0;
    }
}

void logIndexBound(const std::string& utility) {
    lsiLog(kLogInfo, "LSIController: controller indexes are probed up to " +
                         std::to_string(kLastControllerIndex) + ": " + utility +
                         " controllers past index " + std::to_string(kLastControllerIndex) +
                         " are left out");
}

unsigned int TLSIOutputParser::TLSIDiscover1064() {
    unsigned int index = 0;
    // Set once cfggen has reported a controller of its own family.
    bool sasFound = false;
    unsigned int lastProbed = 0;
    // The LSI53C1020/1030 family takes over from the current index.
    auto handOverTo1030 = [&] {
        lsiType = eLsi1030;
        found1030 = true;
        recover1030(index);
    };
    while (!sasScanDone && index <= kLastControllerIndex) {
        const std::string indexText = std::to_string(index);
        lastProbed = index;
        std::string display = runLsiUtility(cfg1064Linux, {indexText, get1064Display, opt1064Fru});

        if (reportHolds(display, noLSIController)) break;

        if (reportHolds(display, lsi1030Device)) {
            // A parallel-SCSI controller. After SAS controllers, switching families would read
            // their reports with the wrong reader: this one is left out instead.
            if (sasFound) {
                logPassedOver("LSI53C1020/1030", index, "cfggen");
                ++index;
                continue;
            }
            handOverTo1030();
            unsigned int next = controllerCount == 0 ? 1 : controllerCount;
            // Always move on: when cfg1030 found no controller beyond this index, probing the
            // same index again would repeat the same answer forever.
            if (next <= index) next = index + 1;
            index = next;
            continue;
        }

        if (reportHolds(display, mptctlScsi)) {
            // Only a missing management driver asks whether the machine has LSI devices at all.
            if (reportHolds(runUtility("lspci", {"-b"}), "LSI Logic")) {
                lsiLog(kLogDriverMissing, "LSIController: Couldn't open /dev/mptctl");
                lsiLog(kLogDriverMissing, "LSIController: Make sure the mptctl driver is loaded");
                lsiLog(kLogDriverMissing,
                       "LSIController: Unable to determine LSIController Informtion");
            }
            break;
        }

        if (!reportHolds(display, cfggenStop) && !reportHolds(display, cfggenNoFind)) {
            // No cfggen report at all. Once cfggen has reported controllers it is there, so the
            // answer is a failed run: the scan ends with what it found.
            if (sasFound) {
                lsiLog(kLogInfo, "LSIController: cfggen gave no report for controller index " +
                                     indexText + "; the SAS scan ends with the controllers found");
                break;
            }
            // cfggen missing or failing from the start: try the cfg1030 family.
            handOverTo1030();
            return controllerCount;
        }

        if (reportHolds(display, controllerInfo) && found1030) {
            // A SAS controller after the run switched to the LSI53C1020/1030 family.
            logPassedOver("SAS1064", index, "cfggen");
        } else if (reportHolds(display, controllerInfo)) {
            sasFound = true;
            fileSasController(index, cfg1064Linux, "cfggen", indexText, std::move(display));
        } else if (index != 0) {
            sasScanDone = true;
        }
        ++index;
    }
    // cfggen itself still answered at the last index: the scan stopped at the bound.
    if (!sasScanDone && index > kLastControllerIndex && lastProbed == kLastControllerIndex)
        logIndexBound("cfggen");
    return controllerCount;
}

void TLSIOutputParser::TLSISort1064(std::string report) {
    TDisplaySections sections = lsiparse::splitDisplayReport(report);
    controllerSections.push_back(std::move(sections.controller));
    logicalSections.push_back(std::move(sections.logical));
    physicalSections.push_back(std::move(sections.physical));
    enclosureSections.push_back(std::move(sections.enclosure));
}

void TLSIOutputParser::fileSasController(unsigned int index, const std::string& program,
                                         const std::string& utility, const std::string& numberText,
                                         std::string display) {
    padReportList(controllerSections, index);
    padReportList(logicalSections, index);
    padReportList(physicalSections, index);
    padReportList(enclosureSections, index);
    TLSISort1064(std::move(display));

    if (utilitiesListed.insert(program).second) {
        std::string list = runLsiUtility(program, {get1064List});
        TLSISort1064ListOpt(list, utility);
    }

    controllerCount = index + 1;

    const std::string status = runLsiUtility(program, {numberText, get1064Status});
    storeReportAt(statusReports, index, keptReport(status, controllerStatusInfo));
}

void TLSIOutputParser::TLSISort1064ListOpt(std::string& list, const std::string& utility) {
    // Rows past the controller indexes probed name no controller of the run: one more is read to
    // see that the list has them, and they are left out.
    const unsigned int rowBound = kLastControllerIndex + 1;
    TListTable table = lsiparse::readListTable(list, utility, rowBound + 1);
    // A list without its table leaves the column as it was, and a table without rows keeps the
    // rows an earlier run gave.
    if (!table.present || (table.rows.empty() && !listRows.empty())) return;
    if (table.rows.size() > rowBound) {
        table.rows.resize(rowBound);
        NZORVYN20::TOSSpecific::RecordRunFailure(
            "./lsicontroller/" + utility + " " + get1064List,
            "lists more than " + std::to_string(rowBound) +
                " controllers, the controller indexes probed; the rest is left out");
    }
    listRows = std::move(table.rows);
    listDevIdColumn = table.devIdColumn;
    listDevIdWidth = table.devIdWidth;
    listDevIdWord = table.devIdWord;
}
