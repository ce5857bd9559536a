// Splitting of cfggen DISPLAY reports into sections and of the LIST table into rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "parse/cfggen_reports.h"
#include "support/recorded_machine.h"
#include "vyn/core_logger.h"

using ::testing::ElementsAre;

namespace {

// Checks how TLSISort1064 cuts a DISPLAY report into four sections, and how TLSISort1064ListOpt
// turns a LIST table into rows and the place of their "Dev ID" column. Rows and column stay in the
// parser frame between calls, and listRowOfIndex later picks a row from them by its index.
// Messages go to a recorder shared by the process, so it is cleared before each test. Level 4
// holds one message per row and level 3 reports a table that could not be split.
const char kUnexpected[] = "cfggen LIST output not as expected";

class ReportSplittingTest : public ::testing::Test {
  protected:
    void SetUp() override { NZORVYN20::TRecordingLogger::Instance().Clear(); }

    // Returns the messages of exactly this level, in the order they were logged.
    std::vector<std::string> Logged(int level) {
        std::vector<std::string> messages;
        for (const NZORVYN20::TLogEntry& entry : NZORVYN20::TRecordingLogger::Instance().Entries())
            if (entry.level == level) messages.push_back(entry.message);
        return messages;
    }

    unsigned int count = 0;
    bool found1030 = false;
    TPreparedFrame parser{eLsi1064, count, found1030};
};

TEST_F(ReportSplittingTest, DisplayReportIsCutAtItsMarkersInOrder) {
    const std::string head = "Controller information\n  Controller type : SAS1064\n";
    const std::string volumes = "IR Volume information\n  IR volume 1\n";
    const std::string devices = "Physical device information\n  Target on ID #1\n";
    const std::string enclosures = "Enclosure information\n  Enclosure# : 1\n";
    struct Case {
        std::string report;
        std::vector<std::string> sections;  // controller, logical, physical, enclosure
    };
    // Markers are searched for one after another, each below the previous one. Without the
    // enclosure marker only the last section is empty; without the physical one only the
    // controller section is kept; without the IR volume one all four are empty. Every list still
    // gets one entry, so positions stay aligned between controllers.
    const std::vector<Case> cases = {
        {head + volumes + devices + enclosures, {head, volumes, devices, enclosures}},
        {head + volumes + devices, {head, volumes, devices, ""}},
        {head + devices + enclosures, {"", "", "", ""}},
        {head + volumes + enclosures, {head, "", "", ""}},
        // A marker printed above the previous one is not looked for there.
        {head + "Enclosure information\n" + volumes + devices,
         {head + "Enclosure information\n", volumes, devices, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        unsigned int caseCount = 0;
        bool caseFound = false;
        // A frame of its own lets each list be compared with exactly one entry per case.
        TPreparedFrame split(eLsi1064, caseCount, caseFound);
        split.TLSISort1064(c.report);
        EXPECT_EQ(split.controllerSections, std::vector<std::string>{c.sections[0]});
        EXPECT_EQ(split.logicalSections, std::vector<std::string>{c.sections[1]});
        EXPECT_EQ(split.physicalSections, std::vector<std::string>{c.sections[2]});
        EXPECT_EQ(split.enclosureSections, std::vector<std::string>{c.sections[3]});
    }
}

TEST_F(ReportSplittingTest, ListTableKeepsRowsAndTheDevIdColumn) {
    const std::string heading =
        " Ioc#  Type      Bus  Slot  Vendor ID  Device ID  SubSys Ven  Dev ID  FW Ver\n";
    std::string list =
        "LSI Logic SAS Configuration Utility.\n" + heading +
        " ----  --------  ---  ----  ---------  ---------  ----------  ------  ------\n"
        "   0   SAS1064     2     1  0x1000     0x0050     0x1014      0x0396  1.10\n"
        "   1   SAS1064     3     1  0x1000     0x0050     0x1014      0x0397  1.10\n"
        "Utility complete.";

    // The call consumes the text it is given, which is why the table is held in a variable.
    parser.TLSISort1064ListOpt(list);

    // "Device ID" does not match the search for "Dev ID", so this finds the later column, under
    // which 0x0396 stands.
    EXPECT_EQ(parser.listDevIdColumn, heading.find("Dev ID"));
    EXPECT_EQ(parser.listDevIdWidth, 6u);
    ASSERT_EQ(parser.listRows.size(), 2u);
    EXPECT_EQ(parser.listRows[0].substr(parser.listDevIdColumn, 6), "0x0396");
    // Rows keep their line end, so code that reads the last column has to limit its width.
    EXPECT_EQ(parser.listRows[1].back(), '\n');
    EXPECT_THAT(Logged(4), ElementsAre("cfggen LIST controller 0", "cfggen LIST controller 1"));
    // The last line without its line end is what the caller's text keeps.
    EXPECT_EQ(list, "Utility complete.");

    // A later run's rows replace the earlier run's; a later table without rows keeps them.
    std::string again = heading + " ----\n   0\n   1\n";
    parser.TLSISort1064ListOpt(again);
    EXPECT_THAT(parser.listRows, ElementsAre("   0\n", "   1\n"));
    std::string empty = heading + " ----\n";
    parser.TLSISort1064ListOpt(empty);
    EXPECT_THAT(parser.listRows, ElementsAre("   0\n", "   1\n"));
}

// The later utilities' table is headed by an indented "Index"; its column counts from the start
// of the heading's line, only lines that begin with an index are rows, and rows are found by
// their index column.
TEST_F(ReportSplittingTest, IndexTableAndRowsByIndex) {
    const std::string heading =
        "     Index    Type          ID      ID    Pci Address          Ven ID  Dev ID\n";
    const size_t column = heading.find("Dev ID");
    // Pads the start of a row with blanks up to the heading's column, so devId lands exactly under
    // "Dev ID". A start longer than the column would be cut by resize.
    auto row = [column](const std::string& start, const std::string& devId) {
        std::string text = start;
        text.resize(column, ' ');
        return text + devId + "\n";
    };
    // Index 1 is listed before index 0, with a blank line between them and a closing line that has
    // a line end. Neither of those two lines may become a row.
    std::string list =
        "XYZ Corporation SAS2 IR Configuration Utility.\n"
        "             Adapter      Vendor  Device                       SubSys  SubSys\n" +
        heading +
        "     -----  ------------  ------  ------  -----------------    ------  ------\n" +
        row("       1     SAS2008     1000h    72h   00h:01h:00h:00h      1028h", "1f1dh") + "\n" +
        row("       0     SAS2308_2   1000h    87h   00h:02h:00h:00h      1028h", "1f38h") +
        "SAS2IRCU: Utility Completed Successfully.\n";
    // The second argument is the utility's name used in the log messages; without it they say
    // cfggen.
    parser.TLSISort1064ListOpt(list, "sas2ircu");
    EXPECT_EQ(parser.listDevIdColumn, heading.find("Dev ID"));
    ASSERT_EQ(parser.listRows.size(), 2u);
    EXPECT_EQ(parser.listRows[0].substr(parser.listDevIdColumn, 5), "1f1dh");
    // The logged number is the row's position, not its index: the first row has index 1 but is
    // logged as controller 0. Code that needs a certain controller therefore has to search by
    // index.
    EXPECT_THAT(Logged(4), ElementsAre("sas2ircu LIST controller 0", "sas2ircu LIST controller 1"));

    struct Case {
        unsigned int index;
        const char* rowStart;  // null: no row
    };
    for (const Case& c : {Case{0, "       0 "}, Case{1, "       1 "}, Case{2, nullptr}}) {
        const std::string* row = lsiparse::listRowOfIndex(parser.listRows, c.index);
        if (c.rowStart == nullptr) {
            EXPECT_EQ(row, nullptr) << c.index;
        } else {
            // A fatal check, because the next line dereferences the pointer.
            ASSERT_NE(row, nullptr) << c.index;
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(row->rfind(c.rowStart, 0), 0u) << *row;
        }
    }
    // Only a whole number in the first column is an index.
    EXPECT_EQ(lsiparse::listRowOfIndex({" 10x SAS\n", "SAS2IRCU: 1\n", "  99999999999 x\n"}, 10),
              nullptr);
}

TEST_F(ReportSplittingTest, DevIdColumnIsCountedFromTheIocHeading) {
    // The two leading characters are not counted: " Ioc#" takes 5 places and the blanks 53, so the
    // column is 58 and not 60.
    std::string list = "xx" + std::string(" Ioc#") + std::string(53, ' ') + "Dev ID\n---\n";
    parser.TLSISort1064ListOpt(list);
    EXPECT_EQ(parser.listDevIdColumn, 58u);
    EXPECT_EQ(parser.listDevIdWidth, 6u);
    EXPECT_TRUE(parser.listRows.empty());
}

TEST_F(ReportSplittingTest, MalformedListTablesStoreNoRow) {
    struct Case {
        std::string list;
        bool logged;
    };
    // Text without an " Ioc#" heading is passed over silently. Once the heading is found, a
    // missing "Dev ID" or a missing line end after the heading or the dashes is logged, and no row
    // is stored.
    const std::vector<Case> cases = {
        {"", false},
        {"couldn't open /dev/mptctl!\n", false},
        {" Ioc#  Type\n ----  ----\n   0   SAS1064\n", true},  // no "Dev ID"
        {" Ioc#  Dev ID", true},                               // heading without line end
        {" Ioc#  Dev ID\n ----  ------", true},                // dashes without line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        NZORVYN20::TRecordingLogger::Instance().Clear();
        // The call changes its argument and the cases are const, so each one is copied first.
        std::string list = c.list;
        parser.TLSISort1064ListOpt(list);
        // The frame is shared by all cases, so a row stored by an earlier case would also fail
        // here.
        EXPECT_TRUE(parser.listRows.empty());
        if (c.logged)
            EXPECT_THAT(Logged(3), ElementsAre(kUnexpected));
        else
            EXPECT_TRUE(NZORVYN20::TRecordingLogger::Instance().Entries().empty());
    }
}

TEST_F(ReportSplittingTest, ListWithoutDevIdRecordsTheNotFoundColumn) {
    std::string list = " Ioc#  Type\n";
    parser.TLSISort1064ListOpt(list);
    // The largest unsigned int marks "not found". A caller has to test for it before using the
    // column, as substr throws when the position lies beyond the end of the row.
    EXPECT_EQ(parser.listDevIdColumn, std::numeric_limits<unsigned int>::max());
}

}  // namespace
