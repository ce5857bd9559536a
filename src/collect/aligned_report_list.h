// The per-controller report lists of a collection run hold position k for controller index k.
// A report that lacked its marker is kept as an empty entry, so that a later controller's report
// never slides into an earlier controller's position.
#pragma once

#include <string>
#include <vector>

// Pads list with empty entries up to position index (exclusive).
inline void padReportList(std::vector<std::string>& list, unsigned int index) {
    if (list.size() < index) list.resize(index);
}

// Stores report at position index, padding the positions before it. A position that already
// holds an entry keeps it: the first run that reached a controller index decides its report.
inline void storeReportAt(std::vector<std::string>& list, unsigned int index,
                          const std::string& report) {
    padReportList(list, index);
    if (list.size() == index) list.push_back(report);
}
