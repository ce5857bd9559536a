/*
 * Checks the classifiers that turn device and controller text into short code strings, by running
 * tables of input and expected code through each function. Every test hands one or more tables to
 * ExpectCodes, which calls the classifier once per row, so a new case is just a new row. Rows
 * don't depend on one another. Besides the plain wordings, the tables pin down letter case, the
 * result for unknown or empty text, and which word wins when a text holds several.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/value_classifiers.h"

namespace {

// A plain function pointer, so a classifier fits only if it is a free or static function with this
// signature.
typedef std::string (*TClassifier)(const std::string&);

// One row, filled by position: the text to classify comes first, the expected code second.
struct ClassCase {
    std::string value;
    std::string code;
};

void ExpectCodes(TClassifier classify, const std::vector<ClassCase>& cases) {
    // EXPECT_EQ doesn't stop the loop, so one run reports every failing row, and the streamed
    // value tells which input it was.
    for (const ClassCase& c : cases) EXPECT_EQ(c.code, classify(c.value)) << c.value;
}

TEST(ValueClassifiers, PhysicalDeviceType) {
    // The codes are not the order of precedence: Hard disk (14) beats Enclosure (2), yet
    // Simplified (1) beats Hard disk. Optical gives 0 even next to Processor, while the optical
    // memory wording must still reach 7. Text that matches nothing, such as Tape, gives 15 and not
    // an empty code.
    ExpectCodes(lsiparse::physicalDeviceType, {{"Optical card reader/writer", "0"},
                                               {"Simplified hard disk", "1"},
                                               {"Enclosure services device", "2"},
                                               {"Storage array controller", "3"},
                                               {"Graphics arts pre-press device", "4"},
                                               {"Communications device", "5"},
                                               {"Medium changer", "6"},
                                               {"Optical memory device", "7"},
                                               {"Scanner", "8"},
                                               {"CD-ROM", "9"},
                                               {"Write-once device", "10"},
                                               {"Processor device", "11"},
                                               {"Printer", "12"},
                                               {"Sequential access device", "13"},
                                               {"Hard disk", "14"},
                                               {"hard disk", "15"},  // case-sensitive
                                               {"Tape", "15"},
                                               {"", "15"},
                                               // The order decides when several words occur.
                                               {"Hard disk in an Enclosure", "14"},
                                               {"Simplified Hard disk", "1"},
                                               {"Optical Processor", "0"}});
}

TEST(ValueClassifiers, LogicalDeviceStatusAndRaidLevel) {
    // Okay wins when Degraded occurs too. The empty string gives 3, the same as Missing, so the
    // code alone can't tell these two apart.
    ExpectCodes(lsiparse::logicalDeviceStatus, {{"Okay (OKY)", "0"},
                                                {"Degraded (DGD)", "1"},
                                                {"Failed (FLD)", "2"},
                                                {"Okay but Degraded", "0"},
                                                {"Online (ONL)", "0"},
                                                {"Initializing (INIT)", "4"},
                                                {"Inactive", "5"},
                                                {"Missing (MIS)", "3"},
                                                {"", "3"}});
    // The levels overlap as text: 10 contains 0 but must give 3, 1E0 gives 0 and not 2, and 1E
    // gives 2 although it contains 1. Looking for 10, then 0, then 1E, then 1 satisfies all rows.
    // An unlisted level such as 5 gives an empty code.
    ExpectCodes(lsiparse::raidLevel, {{"0", "0"},
                                      {"1", "1"},
                                      {"1E", "2"},
                                      {"IME 1E", "2"},
                                      {"10", "3"},
                                      {"RAID10", "3"},
                                      {"RAID0", "0"},
                                      {"RAID1", "1"},
                                      {"RAID1E", "2"},
                                      {"1E0", "0"},
                                      {"5", ""},
                                      {"", ""}});
}

TEST(ValueClassifiers, PhysicalDeviceState) {
    // ONL and OPT share code 1. Lower-case online is not recognized and gives 0, as empty text
    // does.
    ExpectCodes(lsiparse::physicalDeviceState, {{"ONL (Online)", "1"},
                                                {"HSP", "2"},
                                                {"RDY", "3"},
                                                {"AVL", "4"},
                                                {"FLD", "5"},
                                                {"SBY", "6"},
                                                {"MIS", "7"},
                                                {"Optimal (OPT)", "1"},
                                                {"Degraded (DGD)", "8"},
                                                {"Rebuilding (RBLD)", "9"},
                                                {"Out of Sync (OSY)", "10"},
                                                {"online", "0"},
                                                {"", "0"}});
}

TEST(ValueClassifiers, IdeTransferModes) {
    // Unlike the two DMA classifiers below, this one has no code for Not Supported: it gives the
    // same empty result as mode 5, which is out of range.
    ExpectCodes(lsiparse::idePIONumber, {{"PIO Mode 0", "0"},
                                         {"PIO Mode 4", "4"},
                                         {"Not Supported", ""},
                                         {"PIO Mode 5", ""},
                                         {"", ""}});
    // Not Supported takes the number after the highest listed mode: 3 here, after mode 2, and 7
    // for UDMA, after mode 6. The prefix counts too, as UDMA Mode 2 and MDMA Mode 2 differ only in
    // their first letter.
    ExpectCodes(lsiparse::ideMDMANumber, {{"MDMA Mode 0", "0"},
                                          {"MDMA Mode 2", "2"},
                                          {"Not Supported", "3"},
                                          {"UDMA Mode 2", ""},
                                          {"", ""}});
    ExpectCodes(lsiparse::ideUDMANumber, {{"UDMA Mode 0", "0"},
                                          {"UDMA Mode 5", "5"},
                                          {"UDMA Mode 6", "6"},
                                          {"Not Supported", "7"},
                                          {"MDMA Mode 2", ""},
                                          {"", ""}});
}

TEST(ValueClassifiers, IdeFlagsAndArrayKinds) {
    // YES wins wherever it stands, so NO YES gives 0 as well.
    ExpectCodes(
        lsiparse::ideYesNoNumber,
        {{"YES", "0"}, {"NO", "1"}, {"YES NO", "0"}, {"NO YES", "0"}, {"yes", ""}, {"", ""}});
    ExpectCodes(lsiparse::ideRaidNumber, {{"STRIPE", "0"},
                                          {"MIRROR", "1"},
                                          {"RAID10", "2"},
                                          {"SPARE", "3"},
                                          {"MIRROR SPARE", "1"},
                                          {"JBOD", ""},
                                          {"", ""}});
}

}  // namespace
