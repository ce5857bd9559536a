// Readers of the reports cfg1030 prints for LSI53C1020/1030 controllers: the GETCONFIG sections
// AD, LD and PD and the GETSTATUS report. This family has no enclosure report.
#pragma once

#include <string>
#include <vector>

#include "parse/report_items.h"
#include "parse/scsi_sections.h"

namespace lsiparse {

// number is the controller number as cfg1030 counts (index + 1).
inline TControllerValues readCfg1030Controller(const std::string& section, const TListField& list,
                                               unsigned int number) {
    return readControllerSection(eLsi1030, section, list, number);
}
inline TControllerValues readCfg1030Status(const std::string& report) {
    return readStatusReport(eLsi1030, report);
}
inline std::vector<TLogicalItem> readCfg1030Volumes(const std::string& section,
                                                    unsigned int limit = kAllItems) {
    return readLogicalSection(eLsi1030, section, limit);
}
inline TDeviceSection readCfg1030Devices(const std::string& section,
                                         unsigned int limit = kAllItems) {
    return readPhysicalSection(eLsi1030, section, limit);
}

}  // namespace lsiparse
