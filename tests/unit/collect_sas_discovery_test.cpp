// Run sequences of the cfggen scan: which utilities run for which answers, and what the report
// store holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "support/recorded_machine.h"
#include "vyn/core_logger.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;

namespace {

const char kCat[] = "cat /proc/scsi/scsi";
const char kLspci[] = "lspci -b";
const char kList[] = "./lsicontroller/cfggen LIST";

std::string Display(unsigned int index) {
    return "./lsicontroller/cfggen " + std::to_string(index) + " DISPLAY zorfru";
}
std::string Status(unsigned int index) {
    return "./lsicontroller/cfggen " + std::to_string(index) + " STATUS";
}
std::string Cfg1030(const std::string& arguments) { return "./lsicontroller/cfg1030 " + arguments; }

// A complete DISPLAY report of one SAS1064 controller, tagged so that its sections can be told
// apart from another controller's.
std::string SasDisplay(const std::string& tag) {
    return "LSI Logic SAS Configuration Utility.\n"
           "Read configuration has been initiated for controller 0\n"
           "Controller information\n"
           "  Controller type : SAS1064 " +
           tag +
           "\n"
           "IR Volume information\n"
           "  IR volume 1 " +
           tag +
           "\n"
           "Physical device information\n"
           "  Target on ID #0 " +
           tag +
           "\n"
           "Enclosure information\n"
           "  Enclosure# : 1 " +
           tag + "\n";
}

const char kNotFound[] =
    "LSI Logic SAS Configuration Utility.\n"
    "Read configuration has been initiated for controller 2\n"
    "controller not found\n";

const char kList2[] =
    " Ioc#  Type   FW Version  Dev ID\n"
    " ----  -----  ----------  ------\n"
    "   0   1064   1.10.00.00  0x0050\n"
    "   1   1064   1.10.00.00  0x0050\n";

std::string StatusReport(const std::string& tag) {
    return "Background command progress status for controller " + tag +
           "...\n"
           "Current operation : Synchronize\n";
}

// Without a background operation cfggen prints no progress status.
const char kIdleStatus[] = "No background command is in progress on controller 1.\n";

// The runs of the cfggen scan and of cfg1030; the later SAS IR utilities, asked after them, are
// left out (their scans have tests of their own below).
std::vector<std::string> ScanCommands(const TRecordedMachine& machine) {
    std::vector<std::string> commands;
    for (const std::string& command : machine.Commands())
        if (command.rfind("./lsicontroller/sas", 0) != 0) commands.push_back(command);
    return commands;
}

class SasDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override { NZORVYN20::TRecordingLogger::Instance().Clear(); }

    // Discovery alone, on a parser that runs nothing in its constructor.
    unsigned int Discover() { return parser.TLSICallSpawnProcess(); }

    TRecordedMachine spawn;
    unsigned int count = 0;
    bool found1030 = false;
    TPreparedFrame parser{eLsi1064, count, found1030};
};

// The LIST runs once, at the first controller: each run prints the same table. The PCI scan is
// left out, as no report says that the management driver is missing.
TEST_F(SasDiscoveryTest, TwoControllersMakeThreeDisplayRunsOneListAndTwoStatusRuns) {
    spawn.Answer(Display(0), SasDisplay("zero"));
    spawn.Answer(Display(1), SasDisplay("one"));
    spawn.Answer(Display(2), kNotFound);
    spawn.Answer(kList, kList2);
    spawn.Answer(Status(0), StatusReport("zero"));
    spawn.Answer(Status(1), kIdleStatus);

    EXPECT_EQ(Discover(), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(found1030);
    EXPECT_EQ(parser.lsiType, eLsi1064);
    EXPECT_TRUE(parser.sasScanDone);
    EXPECT_THAT(ScanCommands(spawn),
                ElementsAre(Display(0), kList, Status(0), Display(1), Status(1), Display(2)));

    ASSERT_EQ(parser.controllerSections.size(), 2u);
    EXPECT_NE(parser.controllerSections[0].find("zero"), std::string::npos);
    EXPECT_NE(parser.controllerSections[1].find("one"), std::string::npos);
    EXPECT_EQ(parser.logicalSections.size(), 2u);
    EXPECT_EQ(parser.physicalSections.size(), 2u);
    EXPECT_EQ(parser.enclosureSections.size(), 2u);
    // Each controller has its own row of the LIST, found by its index.
    ASSERT_EQ(parser.listFields.size(), 2u);
    EXPECT_EQ(parser.listFields[0].row, "   0   1064   1.10.00.00  0x0050\n");
    EXPECT_EQ(parser.listFields[1].row, "   1   1064   1.10.00.00  0x0050\n");
    // Controller 1 runs no background operation: its position stays empty.
    EXPECT_THAT(parser.statusReports, ElementsAre(StatusReport("zero"), ""));
}

TEST_F(SasDiscoveryTest, NoControllersFoundAtIndexZeroEndsBeforeThePciScan) {
    spawn.Answer(Display(0), "LSI Logic SAS Configuration Utility.\nno controllers found\n");

    EXPECT_EQ(Discover(), 0u);
    EXPECT_THAT(ScanCommands(spawn), ElementsAre(Display(0)));
}

TEST_F(SasDiscoveryTest, IndexZeroWithoutControllerInformationKeepsAnEmptyPosition) {
    spawn.Answer(Display(0),
                 "Read configuration has been initiated for controller 0\ncontroller not found\n");
    spawn.Answer(Display(1), SasDisplay("one"));
    spawn.Answer(Display(2), kNotFound);
    spawn.Answer(Status(1), StatusReport("one"));

    EXPECT_EQ(Discover(), 2u);
    EXPECT_THAT(ScanCommands(spawn),
                ElementsAre(Display(0), Display(1), kList, Status(1), Display(2)));
    // Controller 1's report stays at position 1; position 0 has no report.
    for (const std::vector<std::string>* list :
         {&parser.controllerSections, &parser.logicalSections, &parser.physicalSections,
          &parser.enclosureSections, &parser.statusReports}) {
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0], "");
        EXPECT_NE((*list)[1].find("one"), std::string::npos);
    }
}

TEST_F(SasDiscoveryTest, ParallelScsiDisplayHandsOverToCfg1030AndResumesAtTheCount) {
    const std::string scsiDisplay =
        "Read configuration has been initiated for controller 0\n"
        "Controller type : LSI53C1020/1030\n";
    spawn.Answer(Display(0), scsiDisplay);
    spawn.Answer(Display(2), kNotFound);
    spawn.Answer(Cfg1030("GETCONFIG 1 AD"), "Controller information\n  Controller type : 1030\n");
    spawn.Answer(Cfg1030("GETCONFIG 2 AD"), "Controller information\n  Controller type : 1030\n");

    EXPECT_EQ(Discover(), 2u);
    EXPECT_TRUE(found1030);
    EXPECT_EQ(parser.lsiType, eLsi1030);
    EXPECT_THAT(
        ScanCommands(spawn),
        ElementsAre(Display(0), Cfg1030("GETCONFIG 1 AD"), Cfg1030("GETCONFIG 2 AD"),
                    Cfg1030("GETCONFIG 3 AD"), Cfg1030("GETCONFIG 1 LD"), Cfg1030("GETCONFIG 1 PD"),
                    Cfg1030("GETSTATUS 1"), Cfg1030("GETCONFIG 2 LD"), Cfg1030("GETCONFIG 2 PD"),
                    Cfg1030("GETSTATUS 2"), Display(2)));
}

// A cfggen that prints nothing and one that is not there (and is not started) both hand the run
// to cfg1030 at index 0, and the scan returns at once: no further cfggen display run.
TEST_F(SasDiscoveryTest, EmptyOrMissingCfggenFallsBackToCfg1030AtIndexZero) {
    const std::vector<std::string> cfg1030Runs = {
        Cfg1030("GETCONFIG 1 AD"), Cfg1030("GETCONFIG 2 AD"), Cfg1030("GETCONFIG 1 LD"),
        Cfg1030("GETCONFIG 1 PD"), Cfg1030("GETSTATUS 1")};
    for (bool cfggenThere : {true, false}) {
        SCOPED_TRACE(cfggenThere);
        spawn.Clear();
        unsigned int runCount = 0;
        bool runFound1030 = false;
        TPreparedFrame run(eLsi1064, runCount, runFound1030);
        spawn.Answer(Cfg1030("GETCONFIG 1 AD"), "Controller information\n");
        if (cfggenThere)
            spawn.Install("./lsicontroller/cfggen");
        else
            spawn.Remove("./lsicontroller/cfggen");

        EXPECT_EQ(run.TLSICallSpawnProcess(), 1u);
        EXPECT_TRUE(runFound1030);
        EXPECT_EQ(run.lsiType, eLsi1030);
        std::vector<std::string> expected = cfg1030Runs;
        if (cfggenThere) expected.insert(expected.begin(), Display(0));
        EXPECT_EQ(ScanCommands(spawn), expected);
    }
}

TEST_F(SasDiscoveryTest, MissingManagementDriverEndsTheScanAndLogsOnlyWithAnLsiDevice) {
    struct Case {
        const char* pciScan;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"00:03.0 SCSI storage controller: LSI Logic / Symbios Logic SAS1064\n",
         {"LSIController: Couldn't open /dev/mptctl",
          "LSIController: Make sure the mptctl driver is loaded",
          "LSIController: Unable to determine LSIController Informtion"}},
        {"00:02.0 VGA compatible controller: ATI Technologies Inc ES1000\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pciScan);
        NZORVYN20::TRecordingLogger::Instance().Clear();
        spawn.Clear();
        unsigned int runCount = 0;
        bool runFound = false;
        TPreparedFrame run(eLsi1064, runCount, runFound);
        spawn.Answer(Display(0),
                     "LSI Logic SAS Configuration Utility.\n"
                     "couldn't open /dev/mptctl!\n");
        spawn.Answer(kLspci, c.pciScan);

        EXPECT_EQ(run.TLSICallSpawnProcess(), 0u);
        EXPECT_THAT(ScanCommands(spawn), ElementsAre(Display(0), kLspci));
        std::vector<std::string> logged;
        for (const NZORVYN20::TLogEntry& entry :
             NZORVYN20::TRecordingLogger::Instance().Entries()) {
            EXPECT_EQ(entry.level, 1);
            logged.push_back(entry.message);
        }
        EXPECT_EQ(logged, c.messages);
    }
}

TEST_F(SasDiscoveryTest, MissingManagementDriverKeepsTheControllersFoundBefore) {
    spawn.Answer(Display(0), SasDisplay("zero"));
    spawn.Answer(Display(1), "couldn't open /dev/mptctl!\n");

    EXPECT_EQ(Discover(), 1u);
    EXPECT_EQ(parser.controllerSections.size(), 1u);
}

// cfggen names a parallel-SCSI controller at every index while cfg1030 finds none: the scan
// must still end, after the last index.
TEST_F(SasDiscoveryTest, ParallelScsiNamedAtEveryIndexWithoutCfg1030Ends) {
    // A scan that would never end fails instead of hanging the test.
    spawn.StopAfter(1000);
    spawn.Install("./lsicontroller/cfg1030");
    for (unsigned int index = 0; index <= 255; ++index)
        spawn.Answer(Display(index), "Controller type : LSI53C1020/1030\n");

    EXPECT_EQ(Discover(), 0u);
    ASSERT_EQ(ScanCommands(spawn).size(), 256u);
    EXPECT_EQ(ScanCommands(spawn)[1], Cfg1030("GETCONFIG 1 AD"));
    EXPECT_EQ(ScanCommands(spawn).back(), Display(254));
}

std::vector<std::string> Logged(int level) {
    std::vector<std::string> messages;
    for (const NZORVYN20::TLogEntry& entry : NZORVYN20::TRecordingLogger::Instance().Entries())
        if (entry.level == level) messages.push_back(entry.message);
    return messages;
}

// Once cfggen has reported a controller, a later answer that is no cfggen report (nothing, or a
// failing utility's words) ends the scan there with what was found, logged once; the run never
// switches to cfg1030 then.
TEST_F(SasDiscoveryTest, LaterAnswerWithoutACfggenReportEndsTheScanKeepingTheControllers) {
    for (const char* answer : {"", "Segmentation fault\n", "Controller information\n"}) {
        SCOPED_TRACE(answer);
        NZORVYN20::TRecordingLogger::Instance().Clear();
        spawn.Clear();
        unsigned int runCount = 0;
        bool runFound1030 = false;
        TPreparedFrame run(eLsi1064, runCount, runFound1030);
        spawn.Answer(Display(0), SasDisplay("zero"));
        spawn.Answer(Display(1), SasDisplay("one"));
        spawn.Answer(Display(2), answer);
        spawn.Answer(kList, kList2);

        EXPECT_EQ(run.TLSICallSpawnProcess(), 2u);
        EXPECT_EQ(run.lsiType, eLsi1064);
        EXPECT_FALSE(runFound1030);
        EXPECT_EQ(ScanCommands(spawn).back(), Display(2));
        EXPECT_TRUE(spawn.Calls("./lsicontroller/cfg1030").empty());
        EXPECT_EQ(run.physicalSections.size(), 2u);
        EXPECT_THAT(Logged(3), ElementsAre("LSIController: cfggen gave no report for controller "
                                           "index 2; the SAS scan ends with the controllers "
                                           "found"));
    }
}

// A machine with a SAS1064 controller at cfggen index 0 and a parallel-SCSI one at index 1: the
// run keeps the SAS family and passes over the parallel-SCSI controller, logged.
TEST_F(SasDiscoveryTest, MixedMachinePassesOverTheParallelScsiControllerAfterSas) {
    spawn.StopAfter(100);
    const std::map<std::string, std::string> answers = {
        {Display(0), SasDisplay("zero")},
        {Status(0), StatusReport("zero")},
        {Display(1),
         "Read configuration has been initiated for controller 1\n"
         "Controller type : LSI53C1020/1030\n"},
        {Display(2), kNotFound},
        {kList, kList2},
    };
    for (const auto& answer : answers) spawn.Answer(answer.first, answer.second);

    EXPECT_EQ(Discover(), 1u);
    EXPECT_EQ(parser.lsiType, eLsi1064);
    EXPECT_FALSE(found1030);
    EXPECT_THAT(ScanCommands(spawn),
                ElementsAre(Display(0), kList, Status(0), Display(1), Display(2)));
    EXPECT_THAT(Logged(3), ElementsAre("LSIController: passed over the LSI53C1020/1030 "
                                       "controller at cfggen index 1: the run collects the "
                                       "other family"));
}

// After the run switched to cfg1030, a SAS1064 report at a later index is passed over, logged.
TEST_F(SasDiscoveryTest, MixedMachinePassesOverASasControllerAfterTheSwitch) {
    spawn.StopAfter(100);
    spawn.Answer(Display(0), "Controller type : LSI53C1020/1030\n");
    spawn.Answer(Cfg1030("GETCONFIG 1 AD"), "Controller information\n");
    spawn.Answer(Display(1), SasDisplay("one"));
    spawn.Answer(Display(2), kNotFound);

    EXPECT_EQ(Discover(), 1u);
    EXPECT_EQ(parser.lsiType, eLsi1030);
    EXPECT_EQ(parser.controllerSections.size(), 1u);
    EXPECT_THAT(ScanCommands(spawn), ::testing::Not(::testing::Contains(kList)));
    EXPECT_THAT(Logged(3), ElementsAre("LSIController: passed over the SAS1064 controller at "
                                       "cfggen index 1: the run collects the other family"));
}

TEST_F(SasDiscoveryTest, OtherFamiliesDiscoverNothing) {
    unsigned int otherCount = 0;
    bool otherFound = false;
    TPreparedFrame other(eLsi1030, otherCount, otherFound);
    EXPECT_EQ(other.TLSICallSpawnProcess(), 0u);
    EXPECT_TRUE(ScanCommands(spawn).empty());
}

// A short LIST: each controller takes the row of its own index from the LIST, and a
// controller without one gets no field, logged, instead of another controller's row.
TEST_F(SasDiscoveryTest, ShortListGivesEachControllerOnlyItsOwnRow) {
    for (unsigned int index = 0; index < 3; ++index)
        spawn.Answer(Display(index), SasDisplay(std::to_string(index)));
    spawn.Answer(Display(3), kNotFound);
    spawn.Answer(kList,
                 " Ioc#  Type   FW Version  Dev ID\n"
                 " ----  -----  ----------  ------\n"
                 "   1   1064   1.10.00.00  0x0397\n");

    EXPECT_EQ(Discover(), 3u);
    ASSERT_EQ(parser.listFields.size(), 3u);
    EXPECT_EQ(parser.listFields[0].row, "");
    EXPECT_EQ(parser.listFields[1].row, "   1   1064   1.10.00.00  0x0397\n");
    EXPECT_EQ(parser.listFields[2].row, "");
    EXPECT_THAT(Logged(3),
                ElementsAre("LSIController: the cfggen LIST table has no row for controller index "
                            "0; its SubSys Dev ID is left out",
                            "LSIController: the cfggen LIST table has no row for controller index "
                            "2; its SubSys Dev ID is left out"));
}

std::string Ircu(const std::string& utility, const std::string& arguments) {
    return "./lsicontroller/" + utility + " " + arguments;
}

std::string IrcuList(const std::string& rows) {
    return "     Index    Type     SubSys Dev ID\n"
           "     -----  --------  ------  ------\n" +
           rows + "SAS3IRCU: Utility Completed Successfully.\n";
}

const char kIrcuNotFound[] = "SAS3IRCU: Controller number 2 not found.\n";

// The later SAS IR utilities are scanned after cfggen, each from index 0 to its not-found
// answer; their controllers are numbered on after cfggen's, each with its utility and index. A
// utility that is not there is not started, and each LIST runs once.
TEST_F(SasDiscoveryTest, LaterUtilitiesAppendTheirControllersAfterCfggens) {
    spawn.Answer(Display(0), SasDisplay("cfggen"));
    spawn.Answer(Display(1), kNotFound);
    spawn.Answer(kList, kList2);
    spawn.Remove("./lsicontroller/sas2ircu");
    spawn.Answer(Ircu("sas2ircu", "0 DISPLAY"), SasDisplay("never asked"));
    spawn.Answer(Ircu("sas3ircu", "0 DISPLAY"), SasDisplay("sas3-0"));
    spawn.Answer(Ircu("sas3ircu", "1 DISPLAY"), SasDisplay("sas3-1"));
    spawn.Answer(Ircu("sas3ircu", "2 DISPLAY"), kIrcuNotFound);
    spawn.Answer(Ircu("sas3ircu", "LIST"),
                 IrcuList("       1     SAS3008   1f46h\n       0     SAS3008   1f45h\n"));
    spawn.Answer(Ircu("sas3ircu", "0 STATUS"), StatusReport("sas3-0"));

    EXPECT_EQ(Discover(), 3u);
    EXPECT_EQ(parser.lsiType, eLsi1064);
    EXPECT_THAT(spawn.Commands(),
                ElementsAre(Display(0), kList, Status(0), Display(1), Ircu("sas3ircu", "0 DISPLAY"),
                            Ircu("sas3ircu", "LIST"), Ircu("sas3ircu", "0 STATUS"),
                            Ircu("sas3ircu", "1 DISPLAY"), Ircu("sas3ircu", "1 STATUS"),
                            Ircu("sas3ircu", "2 DISPLAY")));
    ASSERT_EQ(parser.physicalSections.size(), 3u);
    EXPECT_NE(parser.physicalSections[2].find("sas3-1"), std::string::npos);
    EXPECT_THAT(parser.statusReports, ElementsAre("", StatusReport("sas3-0"), ""));
    EXPECT_EQ(parser.sasOrigin(0).program, "./lsicontroller/cfggen");
    EXPECT_EQ(parser.sasOrigin(2).program, "./lsicontroller/sas3ircu");
    EXPECT_EQ(parser.sasOrigin(2).number, 1u);
    ASSERT_EQ(parser.listFields.size(), 3u);
    EXPECT_EQ(parser.listFields[1].row, "       0     SAS3008   1f45h\n");
    EXPECT_EQ(parser.listFields[2].row, "       1     SAS3008   1f46h\n");
    EXPECT_TRUE(Logged(3).empty());
}

// After cfggen handed the run to cfg1030: with cfg1030 controllers the later utilities' are
// passed over; without any, the run is a SAS run again.
TEST_F(SasDiscoveryTest, LaterUtilitiesAfterTheSwitchToCfg1030) {
    for (bool cfg1030Found : {true, false}) {
        SCOPED_TRACE(cfg1030Found);
        NZORVYN20::TRecordingLogger::Instance().Clear();
        spawn.Clear();
        unsigned int runCount = 0;
        bool runFound1030 = false;
        TPreparedFrame run(eLsi1064, runCount, runFound1030);
        spawn.Answer(Cfg1030("GETCONFIG 1 AD"), cfg1030Found ? "Controller information\n" : "");
        spawn.Answer(Ircu("sas2ircu", "0 DISPLAY"), SasDisplay("sas2"));
        spawn.Answer(Ircu("sas2ircu", "1 DISPLAY"), kIrcuNotFound);

        EXPECT_EQ(run.TLSICallSpawnProcess(), 1u);
        EXPECT_EQ(runFound1030, cfg1030Found);
        EXPECT_EQ(run.lsiType, cfg1030Found ? eLsi1030 : eLsi1064);
        EXPECT_EQ(run.controllerSections.size(), 1u);
        if (cfg1030Found) {
            EXPECT_THAT(Logged(3), ElementsAre("LSIController: passed over the SAS2 controller at "
                                               "sas2ircu index 0: the run collects the other "
                                               "family"));
        } else {
            EXPECT_NE(run.controllerSections[0].find("sas2"), std::string::npos);
            EXPECT_EQ(run.sasOrigin(0).program, "./lsicontroller/sas2ircu");
        }
    }
}

// A later index answered with no report at all ends that utility's scan, logged; the next
// utility is still scanned.
TEST_F(SasDiscoveryTest, LaterUtilityWithoutAReportEndsItsScan) {
    spawn.Answer(Display(0), "no controllers found\n");
    spawn.Answer(Ircu("sas2ircu", "0 DISPLAY"), SasDisplay("sas2"));
    spawn.Answer(Ircu("sas2ircu", "LIST"), IrcuList("       0     SAS2008   1f1dh\n"));
    spawn.Answer(Ircu("sas3ircu", "0 DISPLAY"), SasDisplay("sas3"));
    spawn.Answer(Ircu("sas3ircu", "1 DISPLAY"), kIrcuNotFound);
    spawn.Answer(Ircu("sas3ircu", "LIST"), IrcuList("       0     SAS3008   1f45h\n"));

    EXPECT_EQ(Discover(), 2u);
    EXPECT_THAT(Logged(3), ElementsAre("LSIController: sas2ircu gave no report for controller "
                                       "index 1; its scan ends with the controllers found"));
    EXPECT_EQ(parser.listFields[0].row, "       0     SAS2008   1f1dh\n");
    EXPECT_EQ(parser.listFields[1].row, "       0     SAS3008   1f45h\n");
}

}  // namespace
