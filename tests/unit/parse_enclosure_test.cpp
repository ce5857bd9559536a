#include <gtest/gtest.h>

#include <string>

#include "collect/lsi_output_parser.h"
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
    TParseBench bench(eLsi1064);
    bench.owner.enclosureSections = {"", kEnclosures};
    bench.parser.TLSIGetEnclosureInformation(1, bench.controller);
    TLSIController& c = bench.controller;
    ASSERT_EQ(2u, c.getEnclosureVectorSize());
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
    TParseBench bench(eLsi1064);
    bench.owner.enclosureSections = {
        "Enclosure# : 1\nLogical ID : A\nStartSlot : 0\nStart TargetID : 0\nStart Bus : 0\n"
        "Enclosure# : 2\nLogical ID : B\nNumslots : 4\nStartSlot : 8\n"};
    bench.parser.TLSIGetEnclosureInformation(0, bench.controller);
    TLSIController& c = bench.controller;
    ASSERT_EQ(2u, c.getEnclosureVectorSize());
    EXPECT_EQ("4", c.getEnclosureInformation(0, eEnclNumSlots));
    EXPECT_EQ("8", c.getEnclosureInformation(0, eEnclStartSlot));
    EXPECT_EQ("", c.getEnclosureInformation(1, eEnclNum));
    EXPECT_EQ("", c.getEnclosureInformation(1, eEnclLogicalID));
}

TEST_F(EnclosureParsing, NothingWithoutTheCountingPhraseASectionOrTheSasFamily) {
    TParseBench noPhrase(eLsi1064);
    // "Enclosure #" with a blank is a device line, not an enclosure block.
    noPhrase.owner.enclosureSections = {"Enclosure # : 1\nLogical ID : A\nNumslots : 8\n"};
    noPhrase.parser.TLSIGetEnclosureInformation(0, noPhrase.controller);
    noPhrase.parser.TLSIGetEnclosureInformation(1, noPhrase.controller);
    EXPECT_EQ(0u, noPhrase.controller.getEnclosureVectorSize());

    TParseBench scsi(eLsi1030);
    scsi.owner.enclosureSections = {kEnclosures};
    scsi.parser.TLSIGetEnclosureInformation(0, scsi.controller);
    EXPECT_EQ(0u, scsi.controller.getEnclosureVectorSize());
}

}  // namespace
