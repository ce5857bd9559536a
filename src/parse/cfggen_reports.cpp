#include "parse/cfggen_reports.h"

#include <algorithm>

#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/text_scanning.h"

namespace lsiparse {

namespace {

const char kListUnexpected[] = "cfggen LIST output not as expected";

}  // namespace

TDisplaySections splitDisplayReport(const std::string& report) {
    TDisplaySections sections;
    // Each marker is searched only after the previous one, in the order cfggen prints them.
    const size_t logicalStart = report.find(logical1064DeviceInfo);
    if (logicalStart == std::string::npos) return sections;
    sections.controller = report.substr(0, logicalStart);
    const size_t physicalStart = report.find(physDeviceInfo, logicalStart);
    if (physicalStart == std::string::npos) return sections;
    sections.logical = report.substr(logicalStart, physicalStart - logicalStart);
    const size_t enclosureStart = report.find(enclosureDeviceInfo, physicalStart);
    if (enclosureStart != std::string::npos) {
        sections.physical = report.substr(physicalStart, enclosureStart - physicalStart);
        sections.enclosure = report.substr(enclosureStart);
    } else {
        sections.physical = report.substr(physicalStart);
    }
    return sections;
}

TListTable readListTable(std::string& list, unsigned int limit) {
    TListTable table;
    const size_t tableStart = list.find(controllerListIocNum);
    if (tableStart == std::string::npos) return table;
    list.erase(0, tableStart);
    list = withLineFeeds(std::move(list));
    table.present = true;

    const size_t devIdColumn = list.find(controllerListDevID);
    table.devIdColumn = static_cast<unsigned int>(devIdColumn);
    table.devIdWidth = static_cast<unsigned int>(controllerListDevID.size());
    if (devIdColumn == std::string::npos) {
        lsiLog(kLogInfo, kListUnexpected);
        return table;
    }

    // The heading line and the line of dashes under it.
    for (int line = 0; line < 2; ++line) {
        const size_t end = list.find('\n');
        if (end == std::string::npos) {
            lsiLog(kLogInfo, kListUnexpected);
            return table;
        }
        list.erase(0, end + 1);
    }

    // One row per line; a last line without its line end is not a row.
    size_t rowStart = 0;
    unsigned int row = 0;
    for (size_t end = list.find('\n'); end != std::string::npos && row < limit;
         end = list.find('\n', rowStart)) {
        table.rows.push_back(list.substr(rowStart, end + 1 - rowStart));
        lsiLog(kLogTrace, "cfggen LIST controller " + std::to_string(row));
        ++row;
        rowStart = end + 1;
    }
    list.erase(0, rowStart);
    return table;
}

std::vector<TEnclosureItem> readCfggenEnclosures(const std::string& section, unsigned int limit) {
    // "Enclosure#" without a blank: the device lines' "Enclosure #" does not count.
    const unsigned int count = std::min(countPhrase(section, enclosureNum), limit);
    const std::pair<eLsiEnclosureInformation, const std::string*> reads[] = {
        {eEnclNum, &enclosureNum},
        {eEnclLogicalID, &enclosureLogicalId},
        {eEnclNumSlots, &enclosureNumSlots},
        {eEnclStartSlot, &enclosureStartSlot},
        {eEnclStartTargetID, &enclosureStartTargetID},
        {eEnclStartBus, &enclosureStartBus},
    };
    std::vector<TEnclosureItem> enclosures;
    TLSIWorkingText text(section);
    for (unsigned int e = 0; e < count; ++e) {
        TEnclosureItem enclosure;
        for (const auto& read : reads) enclosure[read.first] = parseColonValue(text, *read.second);
        enclosures.push_back(enclosure);
    }
    return enclosures;
}

}  // namespace lsiparse
