// Splitting of cfggen reports: a DISPLAY report into its four sections, the LIST table into its
// data rows and the column of the subsystem device ID.
#include <string>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/host_log.h"

namespace {

const char kListUnexpected[] = "cfggen LIST output not as expected";

}  // namespace

void TLSIOutputParser::TLSISort1064(std::string report) {
    std::string controllerPart;
    std::string logicalPart;
    std::string physicalPart;
    std::string enclosurePart;

    // Each marker is searched only after the previous one, in the order cfggen prints them.
    const size_t logicalStart = report.find(logical1064DeviceInfo);
    if (logicalStart != std::string::npos) {
        controllerPart = report.substr(0, logicalStart);
        const size_t physicalStart = report.find(physDeviceInfo, logicalStart);
        if (physicalStart != std::string::npos) {
            logicalPart = report.substr(logicalStart, physicalStart - logicalStart);
            const size_t enclosureStart = report.find(enclosureDeviceInfo, physicalStart);
            if (enclosureStart != std::string::npos) {
                physicalPart = report.substr(physicalStart, enclosureStart - physicalStart);
                enclosurePart = report.substr(enclosureStart);
            } else {
                physicalPart = report.substr(physicalStart);
            }
        }
    }

    controllerSections.push_back(controllerPart);
    logicalSections.push_back(logicalPart);
    physicalSections.push_back(physicalPart);
    enclosureSections.push_back(enclosurePart);
}

void TLSIOutputParser::TLSISort1064ListOpt(std::string& list) {
    const size_t tableStart = list.find(controllerListIocNum);
    if (tableStart == std::string::npos) return;
    list.erase(0, tableStart);

    const size_t devIdColumn = list.find(controllerListDevID);
    listDevIdColumn = static_cast<unsigned int>(devIdColumn);
    listDevIdWidth = static_cast<unsigned int>(controllerListDevID.size());
    if (devIdColumn == std::string::npos) {
        logToHost(3, kListUnexpected);
        return;
    }

    // The heading line and the line of dashes under it.
    for (int line = 0; line < 2; ++line) {
        const size_t end = list.find('\n');
        if (end == std::string::npos) {
            logToHost(3, kListUnexpected);
            return;
        }
        list.erase(0, end + 1);
    }

    // One row per line; a last line without its line end is not a row.
    size_t rowStart = 0;
    unsigned int row = 0;
    for (size_t end = list.find('\n'); end != std::string::npos; end = list.find('\n', rowStart)) {
        listRows.push_back(list.substr(rowStart, end + 1 - rowStart));
        logToHost(4, "cfggen LIST controller " + std::to_string(row));
        ++row;
        rowStart = end + 1;
    }
    list.erase(0, rowStart);
}
