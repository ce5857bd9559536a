// A whole collection run through the constructor: the VMware check, discovery, raw capture and
// the parse pass into the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "support/recorded_machine.h"

using ::testing::ElementsAre;

namespace {

// Builds a TLSIOutputParser against a recorded machine and checks what it started, what it handed
// back through count and found1030, and what it left in the TLSIInformation store. The constructor
// does the whole collection, so the machine's answers and the store have to be ready before it is
// called. The store is shared by the whole process, so the fixture renews it before each test and
// clears it afterwards.
const char kCat[] = "cat /proc/scsi/scsi";

// One disk whose vendor field reads VMware. Given as the answer to kCat, it ends the collection
// after that single run.
const char kVMwareGuest[] =
    "Attached devices:\n"
    "Host: scsi0 Channel: 00 Id: 00 Lun: 00\n"
    "  Vendor: VMware   Model: Virtual disk     Rev: 1.0 \n"
    "  Type:   Direct-Access                    ANSI  SCSI revision: 02\n";

// Holds the four section headings in the order the report is cut: controller, IR volume, physical,
// enclosure. A missing or misplaced heading would leave sections empty and change the records
// expected below.
std::string SasDisplay(unsigned int index) {
    const std::string n = std::to_string(index);
    return "Read configuration has been initiated for controller " + n +
           "\n"
           "Controller information\n  Controller type : SAS1064\n"
           "IR Volume information\n  IR volume 1\n"
           "Physical device information\n  Initiator at ID #" +
           n +
           "\n"
           "Enclosure information\n  Enclosure# : 1\n";
}

// Reads the commands in store order. It needs an initialised store, since GetInstance() gives null
// after ClearInstance().
std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (LSIRawData& record : TLSIInformation::GetInstance()->getRawData())
        commands.push_back(record.GetCommand());
    return commands;
}

class CollectionRunTest : public ::testing::Test {
  protected:
    // Starting from an empty store means that the records and controllers counted in a test come
    // from its own run.
    void SetUp() override {
        TLSIInformation::ClearInstance();
        TLSIInformation::Initialize();
    }
    void TearDown() override { TLSIInformation::ClearInstance(); }

    TRecordedMachine spawn;
    unsigned int count = 0;
    bool found1030 = false;
};

TEST_F(CollectionRunTest, VMwareGuestRunsNothingElse) {
    spawn.Answer(kCat, kVMwareGuest);
    // Both utilities have to be present: with none of its family's utilities a collection skips
    // even the VMware check, and the test would prove nothing about it.
    spawn.Install("./lsicontroller/cfggen");
    spawn.Install("./lsicontroller/hyperlin");

    for (eLsiType family : {eLsi1064, eLsiIDE}) {
        // Without this, the second family's list would also hold the first family's run.
        spawn.Clear();
        TLSIOutputParser run(family, count, found1030);
        EXPECT_THAT(spawn.Commands(), ElementsAre(kCat));  // no MegaIDE run either
        EXPECT_EQ(count, 0u);
    }
    EXPECT_TRUE(TLSIInformation::GetInstance()->getRawData().empty());
    EXPECT_TRUE(TLSIInformation::GetInstance()->getControllers().empty());
}

TEST_F(CollectionRunTest, SasRunRecordsRawOutputAndParsesEveryController) {
    spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru", SasDisplay(0));
    spawn.Answer("./lsicontroller/cfggen 1 DISPLAY zorfru", SasDisplay(1));
    // The reply names controller 2 but has no controller section, so discovery ends there and the
    // count stays 2.
    spawn.Answer("./lsicontroller/cfggen 2 DISPLAY zorfru",
                 "Read configuration has been initiated for controller 2\ncontroller not found\n");
    // Only controller 1 has a status answer, so only it gets a ControllerStatus record.
    spawn.Answer("./lsicontroller/cfggen 1 STATUS",
                 "Background command progress status for controller 1...\n");

    TLSIOutputParser run(eLsi1064, count, found1030);

    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(found1030);
    // One DISPLAY run gives up to four records, each with the section's name in place of the last
    // argument. Controller 0 has four records and controller 1 has five, its status coming second:
    // nine in all.
    EXPECT_THAT(Commands(), ElementsAre("./lsicontroller/cfggen 0 DISPLAY ControllerResult",
                                        "./lsicontroller/cfggen 0 DISPLAY LogicalDevice",
                                        "./lsicontroller/cfggen 0 DISPLAY PhysicalDevice",
                                        "./lsicontroller/cfggen 0 DISPLAY EnclosureInformation",
                                        "./lsicontroller/cfggen 1 DISPLAY ControllerResult",
                                        "./lsicontroller/cfggen 1 STATUS ControllerStatus",
                                        "./lsicontroller/cfggen 1 DISPLAY LogicalDevice",
                                        "./lsicontroller/cfggen 1 DISPLAY PhysicalDevice",
                                        "./lsicontroller/cfggen 1 DISPLAY EnclosureInformation"));
    EXPECT_EQ(TLSIInformation::GetInstance()->getControllers().size(), 2u);
}

// Without cfggen the SAS request is served by cfg1030, and its raw output is still recorded.
TEST_F(CollectionRunTest, SasRunThatSwitchedToCfg1030RecordsCfg1030Commands) {
    // cfggen has no answer here, so although eLsi1064 is requested, cfg1030 delivers the
    // controller and found1030 becomes true. GETSTATUS is left unanswered and therefore gives no
    // record.
    spawn.Answer("./lsicontroller/cfg1030 GETCONFIG 1 AD", "Controller information\n");
    spawn.Answer("./lsicontroller/cfg1030 GETCONFIG 1 LD", "Logical drive information\n");
    spawn.Answer("./lsicontroller/cfg1030 GETCONFIG 1 PD", "Physical device information\n");

    TLSIOutputParser run(eLsi1064, count, found1030);

    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(found1030);
    EXPECT_THAT(Commands(), ElementsAre("./lsicontroller/cfg1030 GETCONFIG 1 AD",
                                        "./lsicontroller/cfg1030 GETCONFIG 1 LD",
                                        "./lsicontroller/cfg1030 GETCONFIG 1 PD"));
    EXPECT_EQ(TLSIInformation::GetInstance()->getControllers().size(), 1u);
}

TEST_F(CollectionRunTest, RunWithoutControllersStoresNothing) {
    // cfggen is there but its reply has no controller section, so discovery ends at index 0.
    spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru", "no controllers found\n");

    TLSIOutputParser run(eLsi1064, count, found1030);

    EXPECT_EQ(count, 0u);
    // The later SAS IR utilities are not there: they are not started.
    EXPECT_THAT(spawn.Commands(), ElementsAre(kCat, "./lsicontroller/cfggen 0 DISPLAY zorfru"));
    EXPECT_TRUE(TLSIInformation::GetInstance()->getRawData().empty());
    EXPECT_TRUE(TLSIInformation::GetInstance()->getControllers().empty());
}

// Each collection looks once at which of its family's utilities lsicontroller/ holds and starts
// none that is not there; without any of them it runs nothing at all, not even the VMware check.
TEST_F(CollectionRunTest, UtilitiesThatAreNotThereAreNeverStarted) {
    // Looks() is compared as a vector, so the order of these names matters and each may be looked
    // for only once.
    const std::vector<std::string> sas = {"./lsicontroller/cfggen", "./lsicontroller/sas2ircu",
                                          "./lsicontroller/sas3ircu", "./lsicontroller/cfg1030"};
    const std::vector<std::string> ide = {"./lsicontroller/hyperlin"};
    const struct {
        const char* machine;
        eLsiType family;
        std::vector<std::string> programs;  // those the collection starts
    } cases[] = {
        {"sas1064", eLsi1064, {"cat", "./lsicontroller/cfggen"}},
        {"sas3008", eLsi1064, {"cat", "./lsicontroller/sas3ircu"}},
        {"scsi1030", eLsi1064, {"cat", "./lsicontroller/cfg1030"}},
        {"megaide", eLsiIDE, {"cat", "./lsicontroller/hyperlin"}},
        {"sas1064", eLsiIDE, {}},
        {"empty", eLsi1064, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.family == eLsiIDE ? " MegaIDE" : " SAS"));
        // SetUp runs once per test, not once per case, so each case renews the store itself.
        TLSIInformation::ClearInstance();
        TLSIInformation::Initialize();
        // Stands in for the fixture's machine until the end of this pass of the loop.
        TRecordedMachine machine(c.machine);
        unsigned int runCount = 0;
        bool runFound1030 = false;
        TLSIOutputParser run(c.family, runCount, runFound1030);

        // What is looked for depends on the family alone: the sas1064 machine is asked only for
        // hyperlin when the family is eLsiIDE.
        EXPECT_EQ(machine.Looks(), c.family == eLsiIDE ? ide : sas);
        std::set<std::string> started;
        // Keeps the text before the first blank, so "cat /proc/scsi/scsi" becomes "cat". The set
        // folds repeated runs of one utility into a single entry.
        for (const std::string& command : machine.Commands())
            started.insert(command.substr(0, command.find(' ')));
        EXPECT_EQ(started, std::set<std::string>(c.programs.begin(), c.programs.end()));
    }
}

}  // namespace
