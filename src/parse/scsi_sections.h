// The section grammar that cfggen (eLsi1064) and cfg1030 (eLsi1030) share: the same lines with
// a few family-specific markers. The family entry points are in cfggen_reports.h and
// cfg1030_reports.h.
#pragma once

#include <string>
#include <vector>

#include "inventory/lsi_enumerations.h"
#include "parse/report_items.h"
#include "parse/working_text.h"

namespace lsiparse {

// number is the controller number as the family's utility counts it.
TControllerValues readControllerSection(eLsiType family, const std::string& section,
                                        const TListField& list, unsigned int number);
TControllerValues readStatusReport(eLsiType family, const std::string& report);
// One volume's lines, read from text in the order the utility prints them; consumes them.
TLogicalItem readVolumeLines(eLsiType family, TLSIWorkingText& text);
// Each reads at most limit items.
std::vector<TLogicalItem> readLogicalSection(eLsiType family, const std::string& section,
                                             unsigned int limit = kAllItems);
TDeviceSection readPhysicalSection(eLsiType family, const std::string& section,
                                   unsigned int limit = kAllItems);
// The "Maximum physical devices" a controller section prints; 0 when it prints no number.
unsigned int readMaximumDevices(const std::string& section);

}  // namespace lsiparse
