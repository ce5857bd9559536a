#include "parse/cfggen_reports.h"

#include <algorithm>

#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/text_scanning.h"

namespace lsiparse {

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

TListTable readListTable(std::string& list, const std::string& utility, unsigned int limit) {
    TListTable table;
    size_t tableStart = list.find(controllerListIocNum);
    if (tableStart == std::string::npos) {
        // The later utilities' table is headed by "Index", indented: its columns count from
        // the start of the heading's line, as the data rows' do.
        tableStart = list.find(ircuListIndex);
        if (tableStart == std::string::npos) return table;
        const size_t lineEnd =
            tableStart == 0 ? std::string::npos : list.rfind('\n', tableStart - 1);
        tableStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    list.erase(0, tableStart);
    list = withLineFeeds(std::move(list));
    const std::string unexpected = utility + " LIST output not as expected";
    table.present = true;

    const size_t devIdColumn = list.find(controllerListDevID);
    table.devIdColumn = static_cast<unsigned int>(devIdColumn);
    table.devIdWidth = static_cast<unsigned int>(controllerListDevID.size());
    if (devIdColumn == std::string::npos) {
        lsiLog(kLogInfo, unexpected);
        return table;
    }

    // The heading line and the line of dashes under it.
    for (int line = 0; line < 2; ++line) {
        const size_t end = list.find('\n');
        if (end == std::string::npos) {
            lsiLog(kLogInfo, unexpected);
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
        lsiLog(kLogTrace, utility + " LIST controller " + std::to_string(row));
        ++row;
        rowStart = end + 1;
    }
    list.erase(0, rowStart);
    return table;
}

const std::string* listRowOfIndex(const std::vector<std::string>& rows, unsigned int index) {
    for (const std::string& row : rows) {
        const size_t first = row.find_first_not_of(" \t");
        if (first == std::string::npos || row[first] < '0' || row[first] > '9') continue;
        // The index column: digits up to the next blank or the end of the row.
        unsigned long long number = 0;
        size_t at = first;
        for (; at < row.size() && row[at] >= '0' && row[at] <= '9'; ++at) {
            number = number * 10 + static_cast<unsigned int>(row[at] - '0');
            if (number > 0xffffffffULL) break;
        }
        if (at < row.size() && row[at] != ' ' && row[at] != '\t' && row[at] != '\r' &&
            row[at] != '\n')
            continue;
        if (number == index) return &row;
    }
    return nullptr;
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
