// MegaIDE discovery (the four hyperlin runs and what is kept of them) and the per-drive
// boot-sector check, against a recorded machine.
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "gtest/gtest.h"
#include "support/recorded_machine.h"
#include "vyn/core_logger.h"

using NZORVYN20::TLogEntry;
using NZORVYN20::TRecordingLogger;

namespace {

// Runs the discovery and the boot-sector check of a parser against scripted hyperlin answers. A
// test registers a text for each argument list, calls the parser, and then compares three things:
// the reports the parser kept in its public strings, the argument lists hyperlin was called with,
// in order, and the log. Discovery starts with /L and goes on to the other three runs only if that
// listing has a PCI location; the boot-sector check is a separate run for one drive.
class IdeDiscoveryTest : public ::testing::Test {
  protected:
    // The logger is one instance shared by the whole process, so entries left by another test
    // would otherwise show up in Messages().
    void SetUp() override { TRecordingLogger::Instance().Clear(); }
    void TearDown() override { TRecordingLogger::Instance().Clear(); }

    static std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const TLogEntry& entry : TRecordingLogger::Instance().Entries()) {
            // The level goes in front of the text, so one string comparison checks both: level 3
            // gives "3 Checking for read capability".
            messages.push_back(std::to_string(entry.level) + " " + entry.message);
        }
        return messages;
    }

    // hyperlin's answer to an argument list such as "/R /D3".
    void Report(const std::string& arguments, const std::string& text) {
        machine.Answer("./lsicontroller/hyperlin " + arguments, text);
    }
    std::vector<std::string> Calls() const { return machine.Calls("./lsicontroller/hyperlin"); }

    TRecordedMachine machine;
    unsigned int count = 0;
    bool found1030 = false;
    // The parser reports through count and found1030, which the tests read after the calls; they
    // must be declared before it so that they are initialized first and outlive it.
    TPreparedFrame parser{eLsiIDE, count, found1030};
};

TEST_F(IdeDiscoveryTest, KeepsTheFourReportsOfAController) {
    Report("/L", "PCI Bus : 0, Device : 0F\nTOTAL_LOGICAL_ARRAYS : 1\n");
    Report("/Ia /Wv", "PCI Bus : 0, Device : 0F\nPHYSICAL_DRIVE : 0\n");
    Report("/Ia", "PCI Bus : 0, Device : 0F\n00 40\n");
    Report("/V", "PCI Bus : 0, Device : 0F\nBIOS Version : 2.1\n");

    EXPECT_EQ(1u, parser.TLSICallSpawnProcess());
    EXPECT_EQ(1u, count);
    // The order matters as well as the set: /L decides whether the other runs take place.
    EXPECT_EQ((std::vector<std::string>{"/L", "/Ia /Wv", "/Ia", "/V"}), Calls());
    EXPECT_EQ("PCI Bus : 0, Device : 0F\nTOTAL_LOGICAL_ARRAYS : 1\n", parser.ideArrayReport);
    EXPECT_EQ("PCI Bus : 0, Device : 0F\nPHYSICAL_DRIVE : 0\n", parser.ideDriveReport);
    EXPECT_EQ("PCI Bus : 0, Device : 0F\n00 40\n", parser.ideIdentifyReport);
    EXPECT_EQ("PCI Bus : 0, Device : 0F\nBIOS Version : 2.1\n", parser.ideBiosReport);
    EXPECT_FALSE(found1030);
}

TEST_F(IdeDiscoveryTest, NoControllerWithoutPciLocation) {
    // hyperlin printing nothing, then a listing without a controller.
    machine.Install("./lsicontroller/hyperlin");
    EXPECT_EQ(0u, parser.TLSICallSpawnProcess());
    Report("/L", "No MegaIDE adapter found\n");
    // This answer has a PCI location and would be kept if it were asked for. The call list below
    // shows it is not: each of the two discoveries stops after its own /L.
    Report("/Ia /Wv", "PCI Bus : 0, Device : 0F\n");

    EXPECT_EQ(0u, parser.TLSICallSpawnProcess());
    EXPECT_EQ(0u, count);
    EXPECT_EQ((std::vector<std::string>{"/L", "/L"}), Calls());
    EXPECT_EQ("", parser.ideArrayReport);
    EXPECT_EQ("", parser.ideDriveReport);
}

TEST_F(IdeDiscoveryTest, LaterReportWithoutPciLocationStaysEmpty) {
    Report("/L", "PCI Bus : 0, Device : 0F\n");
    Report("/Ia /Wv", "PCI Bus : 0, Device : 0F\nPHYSICAL_DRIVE : 0\n");
    // Without a PCI location the text is dropped, but the controller still counts and the /V run
    // after it still takes place and is kept.
    Report("/Ia", "Identify failed\n");
    Report("/V", "PCI Bus : 0, Device : 0F\nBIOS Version : 2.1\n");

    EXPECT_EQ(1u, parser.TLSICallSpawnProcess());
    EXPECT_EQ("", parser.ideIdentifyReport);
    EXPECT_NE("", parser.ideDriveReport);
    EXPECT_NE("", parser.ideBiosReport);
}

TEST_F(IdeDiscoveryTest, BootSectorCheckOfEachDrive) {
    Report("/R /D3", "Reading boot sector of drive 3 ... Success\n");
    Report("/R /D0", "Reading boot sector of drive 0 ... Read error\n");

    EXPECT_TRUE(parser.TLSIIDECheckBootSector(3));
    EXPECT_EQ("Reading boot sector of drive 3 ... Success\n", parser.ideBootReport);
    EXPECT_EQ((std::vector<std::string>{"3 Checking for read capability",
                                        "3 LSIIDE Disk read successfully"}),
              Messages());

    // Emptied so that the next comparison sees the messages of drive 0 alone.
    TRecordingLogger::Instance().Clear();
    EXPECT_FALSE(parser.TLSIIDECheckBootSector(0));
    EXPECT_EQ("Reading boot sector of drive 0 ... Read error\n", parser.ideBootReport);
    EXPECT_EQ(
        (std::vector<std::string>{"3 Checking for read capability", "3 LSIIDE Disk read failed"}),
        Messages());

    // No report for drive 7: the utility prints nothing, which is a failed read.
    EXPECT_FALSE(parser.TLSIIDECheckBootSector(7));
    // The report of drive 0 is replaced even by an empty answer, so a stale text cannot pass for
    // that of drive 7.
    EXPECT_EQ("", parser.ideBootReport);
    EXPECT_EQ((std::vector<std::string>{"/R /D3", "/R /D0", "/R /D7"}), Calls());
}

TEST_F(IdeDiscoveryTest, EmptySlotIsNotChecked) {
    parser.ideBootReport = "earlier check\n";
    // Drive number 255 marks an empty slot: the check returns true without running hyperlin or
    // logging, and the report of the earlier check stays as it was.
    EXPECT_TRUE(parser.TLSIIDECheckBootSector(255));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ("earlier check\n", parser.ideBootReport);
}

}  // namespace
