/*
 * Checks how the cfggen enclosure section becomes rows of a controller's enclosure table. The
 * number of rows comes from how often "Enclosure#" occurs, and the fields are then read in one
 * forward pass over the text. That pass does not stop at block borders, so a block with a missing
 * line shifts the values of those after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "parse/cfggen_reports.h"
#include "support/parse_fixture.h"

namespace {

const std::string kEnclosures =
    "Enclosure information\n"
    "------------------------------------------------------------------------\n"
    "  Enclosure#                              : 1\n"
    "  Logical ID                              : 500605b0:0001b2c0\n"
    "  Numslots                                : 8\n"
    "  StartSlot                               : 0\n"
    "  Start TargetID                          : 0\n"
    "  Start Bus                               : 0\n"
    "  Enclosure#                              : 2\n"
    "  Logical ID                              : 500605b0:0001b2c1\n"
    "  Numslots                                : 4\n"
    "  StartSlot                               : 8\n"
    "  Start TargetID                          : 8\n"
    "  Start Bus                               : 1\n";

class EnclosureParsing : public ParseTest {};

TEST_F(EnclosureParsing, EachBlockBecomesOneEnclosureInReportOrder) {
    const TLSIController c = Stored(lsiparse::readCfggenEnclosures(kEnclosures));
    ASSERT_EQ(2u, c.getEnclosureVectorSize());
    // Column k of each row belongs to keys[k] below, so the two lists must be kept in the same
    // order.
    const char* expected[2][6] = {{"1", "500605b0:0001b2c0", "8", "0", "0", "0"},
                                  {"2", "500605b0:0001b2c1", "4", "8", "8", "1"}};
    const eLsiEnclosureInformation keys[6] = {eEnclNum,       eEnclLogicalID,     eEnclNumSlots,
                                              eEnclStartSlot, eEnclStartTargetID, eEnclStartBus};
    for (unsigned int e = 0; e < 2; ++e) {
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(expected[e][k], c.getEnclosureInformation(e, keys[k])) << e << "/" << k;
        }
    }
}

TEST_F(EnclosureParsing, MissingLineIsTakenFromTheNextBlock) {
    // Block 1 has no Numslots line, so the search runs on to the 4 of block 2. StartSlot is then
    // looked for below that point and gives 8, not the 0 of block 1.
    const TLSIController c = Stored(lsiparse::readCfggenEnclosures(
        "Enclosure# : 1\nLogical ID : A\nStartSlot : 0\nStart TargetID : 0\nStart Bus : 0\n"
        "Enclosure# : 2\nLogical ID : B\nNumslots : 4\nStartSlot : 8\n"));
    // Both phrases are still counted, so there are two rows, but the pass is already beyond the
    // second block's number and logical ID and leaves them empty.
    ASSERT_EQ(2u, c.getEnclosureVectorSize());
    EXPECT_EQ("4", c.getEnclosureInformation(0, eEnclNumSlots));
    EXPECT_EQ("8", c.getEnclosureInformation(0, eEnclStartSlot));
    EXPECT_EQ("", c.getEnclosureInformation(1, eEnclNum));
    EXPECT_EQ("", c.getEnclosureInformation(1, eEnclLogicalID));
}

// "Enclosure #" with a blank is a device line, not an enclosure block.
TEST_F(EnclosureParsing, NothingWithoutTheCountingPhrase) {
    EXPECT_EQ(
        0u,
        Stored(lsiparse::readCfggenEnclosures("Enclosure # : 1\nLogical ID : A\nNumslots : 8\n"))
            .getEnclosureVectorSize());
}

}  // namespace
