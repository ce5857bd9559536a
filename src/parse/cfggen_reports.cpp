#include "parse/cfggen_reports.h"

#include <algorithm>
#include <string_view>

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

namespace {

// The blank-separated column of a line of dashes that stands under column..column+width of the
// heading above it; -1 when none does.
int dashRunUnder(std::string_view dashes, size_t column, size_t width) {
    int run = 0;
    for (size_t start = dashes.find('-'); start != std::string_view::npos; ++run) {
        const size_t end = std::min(dashes.find_first_not_of('-', start), dashes.size());
        if (start < column + width && column < end) return run;
        start = dashes.find('-', end);
    }
    return -1;
}

// A data row of the " Index" layout: its first field is the controller's index.
bool isIndexRow(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] >= '0' && line[first] <= '9';
}

}  // namespace

TListTable readListTable(std::string& list, const std::string& utility, unsigned int limit) {
    TListTable table;
    // Every line end (CR, LF, CR LF) reads as an LF before the table's columns are counted.
    list = withLineFeeds(std::move(list));
    size_t tableStart = list.find(controllerListIocNum);
    const bool indexLayout = tableStart == std::string::npos;
    if (indexLayout) {
        // The later utilities' table is headed by "Index", indented: its columns count from
        // the start of the heading's line, as the data rows' do.
        tableStart = list.find(ircuListIndex);
        if (tableStart == std::string::npos) return table;
        const size_t lineEnd =
            tableStart == 0 ? std::string::npos : list.rfind('\n', tableStart - 1);
        tableStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    list.erase(0, tableStart);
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
        // The later utilities print their rows a few columns left of the headings, so their
        // rows are read by blank-separated columns: the one whose dashes stand under "Dev ID".
        if (line == 1 && indexLayout)
            table.devIdWord =
                dashRunUnder(std::string_view(list).substr(0, end), devIdColumn, table.devIdWidth);
        list.erase(0, end + 1);
    }

    // One row per line; a last line without its line end is not a row. In the " Index" layout
    // only lines that begin with an index are rows: the heading may stand again before each
    // adapter's row.
    size_t rowStart = 0;
    unsigned int row = 0;
    for (size_t end = list.find('\n'); end != std::string::npos && row < limit;
         end = list.find('\n', rowStart)) {
        const std::string_view line = std::string_view(list).substr(rowStart, end + 1 - rowStart);
        rowStart = end + 1;
        if (indexLayout && table.devIdWord >= 0 && !isIndexRow(line)) continue;
        table.rows.emplace_back(line);
        lsiLog(kLogTrace, utility + " LIST controller " + std::to_string(row));
        ++row;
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
