/*
 * Checks how a raw data record turns one utility run into three things: the output split into
 * lines, the command text, and a CIM value holding those lines. The records are built from a
 * program, two arguments, a zero-based index and the printed output, and each check reads one
 * getter. The form of the command comes from the program path, or from the family when one is
 * passed first. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "inventory/lsi_raw_data.h"

namespace {

std::vector<std::string> linesOf(const std::string& output) {
    return LSIRawData("./lsicontroller/cfggen", "DISPLAY", "ControllerResult", 0, output)
        .GetOutputLines();
}

TEST(RawDataRecord, SplitsOutputIntoLinesKeepingTextAfterTheLastLineEnd) {
    struct Case {
        std::string output;
        std::vector<std::string> lines;
    };
    // In the last case the first CR ends "a", the second ends an empty line, the CR before the LF
    // stays in "b\r", and the final LF closes "c" without adding a line.
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},  // the unterminated end is still part of the
                               // report
        {"a", {"a"}},
        {"\n\n", {"", ""}},
        {"", {}},
        // A CR alone ends a line; the CR of a CR LF pair stays, as printed.
        {"x\r\n", {"x\r"}},
        {"a\rb\r", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\rb\r\nc\n", {"a", "", "b\r", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lines, linesOf(c.output)) << c.output;
}

TEST(RawDataRecord, CommandTextFollowsTheUtilitysNumbering) {
    struct Case {
        std::string program, argument1, argument2;
        int index;
        std::string command;
    };
    // The cfggen form puts the index as given before the first argument; the cfg1030 form puts
    // index + 1 after it. So index 2 prints as 2 for cfggen and as 3 for cfg1030.
    const Case cases[] = {
        {"./lsicontroller/cfggen", "DISPLAY", "ControllerResult", 0,
         "./lsicontroller/cfggen 0 DISPLAY ControllerResult"},
        {"./lsicontroller/cfggen", "STATUS", "ControllerStatus", 2,
         "./lsicontroller/cfggen 2 STATUS ControllerStatus"},
        {"lsicontroller//cfggen.exe", "STATUS", "ControllerStatus", 1,
         "lsicontroller//cfggen.exe 1 STATUS ControllerStatus"},
        {"./lsicontroller/cfg1030", "GETCONFIG", "LD", 0, "./lsicontroller/cfg1030 GETCONFIG 1 LD"},
        {"./lsicontroller/cfg1030", "GETSTATUS", "ControllerStatus", 2,
         "./lsicontroller/cfg1030 GETSTATUS 3 ControllerStatus"},
        // Anything but the exact cfggen paths takes the cfg1030 form.
        {"cfggen", "DISPLAY", "ControllerResult", 0, "cfggen DISPLAY 1 ControllerResult"},
    };
    for (const Case& c : cases) {
        LSIRawData record(c.program, c.argument1, c.argument2, c.index, "");
        EXPECT_EQ(c.command, record.GetCommand());
    }
}

// Given the family, the form is the family's, whatever the utility is called.
TEST(RawDataRecord, CommandTextFollowsTheFamilyItIsGiven) {
    struct Case {
        eLsiType family;
        std::string program;
        std::string command;
    };
    // The last row pairs a cfggen path with eLsi1030 and still expects 3 after DISPLAY, so a given
    // family overrides the path rule.
    const Case cases[] = {
        {eLsi1064, "./lsicontroller/sas3ircu", "./lsicontroller/sas3ircu 2 DISPLAY LogicalDevice"},
        {eLsi1064, "./lsicontroller/sas4ircu", "./lsicontroller/sas4ircu 2 DISPLAY LogicalDevice"},
        {eLsi1030, "./lsicontroller/cfggen", "./lsicontroller/cfggen DISPLAY 3 LogicalDevice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.command,
                  LSIRawData(c.family, c.program, "DISPLAY", "LogicalDevice", 2, "").GetCommand());
}

TEST(RawDataRecord, RawDataIsATextArrayOrNullWithoutLines) {
    EXPECT_TRUE(
        LSIRawData("./lsicontroller/cfggen", "LIST", "x", 0, "no line end").GetRawData().IsArray());
    EXPECT_TRUE(LSIRawData().GetRawData().IsNull());
    EXPECT_TRUE(LSIRawData("./lsicontroller/cfggen", "LIST", "x", 0, "").GetRawData().IsNull());

    // A blank line keeps its place as an empty element, so this output gives three elements and
    // not two.
    NZORVYN20::TCIMValue value =
        LSIRawData("./lsicontroller/cfggen", "LIST", "x", 0, "a\n\nb\n").GetRawData();
    ASSERT_TRUE(value.IsArray());
    EXPECT_EQ(NZORVYN20::eCIMTypeString, value.GetType());
    // Stops the test on a wrong size, since the reads below index up to element 2.
    ASSERT_EQ(3u, value.GetArray().size());
    EXPECT_EQ("a", std::string(value.GetArray()[0]));
    EXPECT_EQ("", std::string(value.GetArray()[1]));
    EXPECT_EQ("b", std::string(value.GetArray()[2]));
}

}  // namespace
