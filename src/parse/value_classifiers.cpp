#include "parse/value_classifiers.h"

#include <initializer_list>
#include <utility>

#include "inventory/lsi_vocabulary.h"

namespace {

typedef std::pair<const char*, const char*> TTest;

std::string classify(const std::string& value, std::initializer_list<TTest> tests,
                     const char* dflt) {
    for (const TTest& test : tests) {
        if (value.find(test.first) != std::string::npos) return test.second;
    }
    return dflt;
}

}  // namespace

namespace lsiparse {

std::string physicalDeviceType(const std::string& value) {
    // "Simplified hard disk" must win over "Hard disk"; the codes are the positions of the device
    // kinds in the list of type names.
    if (value.find("Simplified") != std::string::npos) return "1";
    if (value.find("Hard") != std::string::npos) return "14";
    if (value.find("Optical") != std::string::npos) {
        return value.find(physDeviceTypeOPTMD) != std::string::npos ? "7" : "0";
    }
    return classify(value,
                    {{"Processor", "11"},
                     {"Enclosure", "2"},
                     {"Storage", "3"},
                     {"Graphics", "4"},
                     {"Communications", "5"},
                     {"Medium", "6"},
                     {"Scanner", "8"},
                     {"CD-ROM", "9"},
                     {"Write-once", "10"},
                     {"Printer", "12"},
                     {"Sequential", "13"}},
                    "15");
}

std::string logicalDeviceStatus(const std::string& value) {
    // The later utilities' "Online (ONL)" is a well volume (a RAID 0 has no redundancy to lose);
    // a volume being initialised and one not activated (foreign, or imported and not yet in
    // use) have codes of their own rather than "other".
    return classify(value,
                    {{"Okay", "0"},
                     {"Degraded", "1"},
                     {"Failed", "2"},
                     {"Online", "0"},
                     {"Initializing", "4"},
                     {"Inactive", "5"}},
                    "3");
}

std::string raidLevel(const std::string& value) {
    // "10" (RAID10) before the single digits, "1E" before "1".
    return classify(value, {{"10", "3"}, {"0", "0"}, {"1E", "2"}, {"1", "1"}}, "");
}

std::string physicalDeviceState(const std::string& value) {
    return classify(value,
                    {{"ONL", "1"},
                     {"OPT", "1"},  // the later utilities' name of online
                     {"HSP", "2"},
                     {"RDY", "3"},
                     {"AVL", "4"},
                     {"FLD", "5"},
                     {"SBY", "6"},
                     {"MIS", "7"},
                     {"DGD", "8"},
                     {"RBLD", "9"},
                     {"OSY", "10"}},
                    "0");
}

std::string idePIONumber(const std::string& value) {
    return classify(value,
                    {{"PIO Mode 0", "0"},
                     {"PIO Mode 1", "1"},
                     {"PIO Mode 2", "2"},
                     {"PIO Mode 3", "3"},
                     {"PIO Mode 4", "4"}},
                    "");
}

std::string ideMDMANumber(const std::string& value) {
    return classify(
        value,
        {{"MDMA Mode 0", "0"}, {"MDMA Mode 1", "1"}, {"MDMA Mode 2", "2"}, {"Not Supported", "3"}},
        "");
}

std::string ideUDMANumber(const std::string& value) {
    return classify(value,
                    {{"UDMA Mode 0", "0"},
                     {"UDMA Mode 1", "1"},
                     {"UDMA Mode 2", "2"},
                     {"UDMA Mode 3", "3"},
                     {"UDMA Mode 4", "4"},
                     {"UDMA Mode 5", "5"},
                     {"UDMA Mode 6", "6"},
                     {"Not Supported", "7"}},
                    "");
}

std::string ideYesNoNumber(const std::string& value) {
    return classify(value, {{"YES", "0"}, {"NO", "1"}}, "");
}

std::string ideRaidNumber(const std::string& value) {
    return classify(value, {{"STRIPE", "0"}, {"MIRROR", "1"}, {"RAID10", "2"}, {"SPARE", "3"}}, "");
}

}  // namespace lsiparse
