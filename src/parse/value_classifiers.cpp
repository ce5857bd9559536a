#include "parse/value_classifiers.h"

#include <initializer_list>
#include <utility>
#include <vector>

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
    // The device kinds' names in the order of their codes: a kind's code is its position, and
    // the first word of its name is what a value is searched for.
    static const std::vector<std::string> kWords = [] {
        std::vector<std::string> words;
        for (const std::string* name :
             {&physDeviceTypeOPT, &physDeviceTypeSHD, &physDeviceTypeEND, &physDeviceTypeSAC,
              &physDeviceTypeGAP, &physDeviceTypeCOMD, &physDeviceTypeMC, &physDeviceTypeOPTMD,
              &physDeviceTypeSCAN, &physDeviceTypeCD, &physDeviceTypeWOD, &physDeviceTypePD,
              &physDeviceTypePRNT, &physDeviceTypeSAD, &physDeviceTypeHD})
            words.push_back(name->substr(0, name->find(' ')));
        return words;
    }();
    // "Simplified hard disk" must win over "Hard disk". Both optical kinds begin with "Optical":
    // the whole name of the optical memory device tells them apart.
    const size_t kOpticalMemory = 7;
    for (const size_t code : {1, 14, 0, 11, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13}) {
        if (value.find(kWords[code]) == std::string::npos) continue;
        if (code == 0 && value.find(physDeviceTypeOPTMD) != std::string::npos)
            return std::to_string(kOpticalMemory);
        return std::to_string(code);
    }
    return std::to_string(kWords.size());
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
