// Readers of the reports cfggen prints for SAS1064 controllers: the DISPLAY report and its
// sections, the STATUS report and the LIST table.
#pragma once

#include <string>
#include <vector>

#include "parse/ircu_reports.h"
#include "parse/report_items.h"
#include "parse/scsi_sections.h"

namespace lsiparse {

// Cuts a DISPLAY report at its section markers, each searched after the previous one.
TDisplaySections splitDisplayReport(const std::string& report);
// The data rows of the LIST table and its "Dev ID" column; consumes list through the last row.
// A table without its column or its heading lines is logged and keeps no row. The table is
// headed by " Ioc#" (cfggen) or by " Index" (the later utilities); utility names the utility
// in the log. At most limit rows are read; the rest of the list is left unread.
TListTable readListTable(std::string& list, const std::string& utility = "cfggen",
                         unsigned int limit = kAllItems);
// The row of the controller with this index in its first column; null when there is none.
const std::string* listRowOfIndex(const std::vector<std::string>& rows, unsigned int index);

// number is the controller index, as cfggen counts.
inline TControllerValues readCfggenController(const std::string& section, const TListField& list,
                                              unsigned int number) {
    return readControllerSection(eLsi1064, section, list, number);
}
// cfggen's STATUS has the later utilities' volume blocks: each is read.
inline TControllerValues readCfggenStatus(const std::string& report) {
    return readSasStatus(report);
}
inline std::vector<TLogicalItem> readCfggenVolumes(const std::string& section,
                                                   unsigned int limit = kAllItems) {
    return readLogicalSection(eLsi1064, section, limit);
}
inline TDeviceSection readCfggenDevices(const std::string& section,
                                        unsigned int limit = kAllItems) {
    return readPhysicalSection(eLsi1064, section, limit);
}
std::vector<TEnclosureItem> readCfggenEnclosures(const std::string& section,
                                                 unsigned int limit = kAllItems);

}  // namespace lsiparse
