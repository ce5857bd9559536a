// Raw-output capture and the parse pass over a report store filled by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "support/recorded_machine.h"

using ::testing::ElementsAre;

namespace {

// Fills the parser's section lists by hand and calls the capture and parse steps directly, without
// discovery or any utility run. Position i of every list belongs to controller i, and count
// decides how many positions are visited. The parser refers to the fixture's count, so a test can
// set it after building the parser but has to do so before the call. Records() then reads the
// store back as short text lines for comparison.
class RawOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TLSIInformation::ClearInstance();
        TLSIInformation::Initialize();
    }
    void TearDown() override { TLSIInformation::ClearInstance(); }

    // Command text and the first line of every record, in store order.
    static std::vector<std::string> Records() {
        std::vector<std::string> records;
        for (LSIRawData& record : TLSIInformation::GetInstance()->getRawData()) {
            const std::vector<std::string>& lines = record.GetOutputLines();
            // A record without lines shows an empty text here; lines[0] would read past the end of
            // an empty vector.
            records.push_back(record.GetCommand() + " | " + (lines.empty() ? "" : lines[0]));
        }
        return records;
    }

    unsigned int count = 0;
    bool found1030 = false;
};

TEST_F(RawOutputTest, SasControllersGiveFiveRecordsEachInOrder) {
    TPreparedFrame parser(eLsi1064, count, found1030);
    parser.controllerSections = {"ctrl 0\n", "ctrl 1\n"};
    parser.statusReports = {"status 0\n", "status 1\n"};
    parser.logicalSections = {"volumes 0\n", "volumes 1\n"};
    parser.physicalSections = {"devices 0\n", "devices 1\n"};
    // Controller 1 has an empty enclosure entry and so gets four records: nine in total, not ten.
    parser.enclosureSections = {"enclosures 0\n", ""};
    count = 2;

    parser.TLSIFillRawData();

    // Records are grouped by controller, and the status record comes directly after the controller
    // record, ahead of the volumes.
    EXPECT_THAT(Records(),
                ElementsAre("./lsicontroller/cfggen 0 DISPLAY ControllerResult | ctrl 0",
                            "./lsicontroller/cfggen 0 STATUS ControllerStatus | status 0",
                            "./lsicontroller/cfggen 0 DISPLAY LogicalDevice | volumes 0",
                            "./lsicontroller/cfggen 0 DISPLAY PhysicalDevice | devices 0",
                            "./lsicontroller/cfggen 0 DISPLAY EnclosureInformation | enclosures 0",
                            "./lsicontroller/cfggen 1 DISPLAY ControllerResult | ctrl 1",
                            "./lsicontroller/cfggen 1 STATUS ControllerStatus | status 1",
                            "./lsicontroller/cfggen 1 DISPLAY LogicalDevice | volumes 1",
                            "./lsicontroller/cfggen 1 DISPLAY PhysicalDevice | devices 1"));
}

TEST_F(RawOutputTest, ScsiControllerRecordsNameTheCfg1030Runs) {
    TPreparedFrame parser(eLsi1030, count, found1030);
    parser.controllerSections = {"ctrl 1\n", "ctrl 2\n"};
    // Controller 1 has no status text, so it gets three records and controller 2 gets four.
    parser.statusReports = {"", "status 2\n"};
    parser.logicalSections = {"volumes 1\n", "volumes 2\n"};
    parser.physicalSections = {"devices 1\n", "devices 2\n"};
    // The enclosure list of this family holds only empty entries; anything there is ignored.
    parser.enclosureSections = {"", "not a cfg1030 report\n"};
    count = 2;

    parser.TLSIFillRawData();

    // List index 0 is recorded as cfg1030 number 1, and index 1 as number 2. Only the GETSTATUS
    // form carries a section name at its end.
    EXPECT_THAT(Records(),
                ElementsAre("./lsicontroller/cfg1030 GETCONFIG 1 AD | ctrl 1",
                            "./lsicontroller/cfg1030 GETCONFIG 1 LD | volumes 1",
                            "./lsicontroller/cfg1030 GETCONFIG 1 PD | devices 1",
                            "./lsicontroller/cfg1030 GETCONFIG 2 AD | ctrl 2",
                            "./lsicontroller/cfg1030 GETSTATUS 2 ControllerStatus | status 2",
                            "./lsicontroller/cfg1030 GETCONFIG 2 LD | volumes 2",
                            "./lsicontroller/cfg1030 GETCONFIG 2 PD | devices 2"));
}

// A SAS controller that a later utility reported is recorded in the SAS form under that
// utility and its own number, also for a utility the plug-in has no name for.
TEST_F(RawOutputTest, SasRecordsNameTheUtilityThatReportedTheController) {
    TPreparedFrame parser(eLsi1064, count, found1030);
    parser.controllerSections = {"ctrl 0\n", "ctrl 1\n"};
    parser.statusReports = {"", "status 1\n"};
    // The empty origin falls back to cfggen and the list index, 0. The second one replaces both
    // parts: list index 1 is recorded as number 3 of sas4ircu. The other tests leave this list
    // empty and get the fallback throughout.
    parser.controllerOrigins = {{}, {"./lsicontroller/sas4ircu", 3}};
    count = 2;

    parser.TLSIFillRawData();

    EXPECT_THAT(Records(),
                ElementsAre("./lsicontroller/cfggen 0 DISPLAY ControllerResult | ctrl 0",
                            "./lsicontroller/sas4ircu 3 DISPLAY ControllerResult | ctrl 1",
                            "./lsicontroller/sas4ircu 3 STATUS ControllerStatus | status 1"));
}

// A controller whose reports lacked their markers has empty or no positions: it gets no
// record, and no other controller's report is recorded under its number.
TEST_F(RawOutputTest, MissingAndEmptyPositionsGiveNoRecord) {
    TPreparedFrame parser(eLsi1064, count, found1030);
    parser.controllerSections = {"", "ctrl 1\n"};
    parser.statusReports = {"", "status 1\n"};
    parser.logicalSections = {"", "volumes 1\n"};
    // One entry for three controllers: index 0 is empty, and indexes 1 and 2 lie past the end.
    // Capture has to check each list's own length, as the lists may differ.
    parser.physicalSections = {""};
    // Index 2 has no position in any list, so it is visited without leaving a record.
    count = 3;

    parser.TLSIFillRawData();

    EXPECT_THAT(Records(),
                ElementsAre("./lsicontroller/cfggen 1 DISPLAY ControllerResult | ctrl 1",
                            "./lsicontroller/cfggen 1 STATUS ControllerStatus | status 1",
                            "./lsicontroller/cfggen 1 DISPLAY LogicalDevice | volumes 1"));
}

TEST_F(RawOutputTest, NoControllerGivesNoRecordAndNoController) {
    TPreparedFrame parser(eLsi1064, count, found1030);
    // A section is present but count stays 0. The count decides, not the length of the list, so
    // neither step stores anything.
    parser.controllerSections = {"ctrl 0\n"};

    parser.TLSIFillRawData();
    parser.TLSIParseMeSomeData();

    EXPECT_TRUE(TLSIInformation::GetInstance()->getRawData().empty());
    EXPECT_TRUE(TLSIInformation::GetInstance()->getControllers().empty());
}

TEST_F(RawOutputTest, ParsePassFilesOneControllerPerIndexEvenWithoutReports) {
    TPreparedFrame parser(eLsi1064, count, found1030);
    // All lists are empty, yet three controllers are filed, so a controller's place in the store
    // still matches its index. The parse pass also works without a capture before it.
    count = 3;

    parser.TLSIParseMeSomeData();

    EXPECT_EQ(TLSIInformation::GetInstance()->getControllers().size(), 3u);
}

TEST_F(RawOutputTest, CaptureWithoutAStoreDoesNothing) {
    // Undoes the Initialize() of SetUp, so both steps meet a null instance.
    TLSIInformation::ClearInstance();
    TPreparedFrame parser(eLsi1064, count, found1030);
    parser.controllerSections = {"ctrl 0\n"};
    count = 1;

    parser.TLSIFillRawData();
    parser.TLSIParseMeSomeData();

    // Neither step creates a store of its own; that remains the caller's task.
    EXPECT_EQ(TLSIInformation::GetInstance(), nullptr);
}

}  // namespace
