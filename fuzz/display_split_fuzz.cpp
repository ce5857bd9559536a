// The cfggen DISPLAY splitter and raw capture: the report is cut into its four sections, each
// section becomes a raw-output record and its lines a text array. The sections must put the report
// back together, and the record's lines must be the section's (a bare CR ending a line too).
#include <cstdlib>

#include "fuzz_support.h"
#include "inventory/lsi_raw_data.h"
#include "inventory/lsi_vocabulary.h"
#include "parse/cfggen_reports.h"

// The section as its raw lines give it back joined by LFs: a bare CR ends a line as an LF does,
// and a CR before an LF stays in its line.
std::string RejoinedForm(std::string text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string report(reinterpret_cast<const char*>(data), size);
    const TDisplaySections sections = lsiparse::splitDisplayReport(report);
    const std::string joined =
        sections.controller + sections.logical + sections.physical + sections.enclosure;
    // Either nothing was split, or the sections are the whole report from its start.
    if (!joined.empty() && joined != report.substr(0, joined.size())) std::abort();
    if (!sections.physical.empty() && joined != report) std::abort();

    int index = 0;
    for (const std::string* section :
         {&sections.controller, &sections.logical, &sections.physical, &sections.enclosure}) {
        LSIRawData record(cfg1064Linux, get1064Display, "PhysicalDevice", index++, *section);
        std::string lines;
        for (const std::string& line : record.GetOutputLines()) lines += line + "\n";
        const std::string text = RejoinedForm(*section);
        if (lines.substr(0, text.size()) != text) std::abort();
        NZORVYN20::TCIMValue value = record.GetRawData();
        if (value.IsNull() != record.GetOutputLines().empty()) std::abort();
    }
    ResetPluginState();
    return 0;
}
