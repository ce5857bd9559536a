// A whole collection run through the constructor: the VMware check, discovery, raw capture and
// the parse pass into the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "support/recorded_machine.h"

using ::testing::ElementsAre;

namespace {

const char kCat[] = "cat /proc/scsi/scsi";

const char kVMwareGuest[] =
    "Attached devices:\n"
    "Host: scsi0 Channel: 00 Id: 00 Lun: 00\n"
    "  Vendor: VMware   Model: Virtual disk     Rev: 1.0 \n"
    "  Type:   Direct-Access                    ANSI  SCSI revision: 02\n";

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

std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (LSIRawData& record : TLSIInformation::GetInstance()->getRawData())
        commands.push_back(record.GetCommand());
    return commands;
}

class CollectionRunTest : public ::testing::Test {
  protected:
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

    for (eLsiType family : {eLsi1064, eLsiIDE}) {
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
    spawn.Answer("./lsicontroller/cfggen 2 DISPLAY zorfru",
                 "Read configuration has been initiated for controller 2\ncontroller not found\n");
    spawn.Answer("./lsicontroller/cfggen 1 STATUS",
                 "Background command progress status for controller 1...\n");

    TLSIOutputParser run(eLsi1064, count, found1030);

    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(found1030);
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
    spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru", "no controllers found\n");

    TLSIOutputParser run(eLsi1064, count, found1030);

    EXPECT_EQ(count, 0u);
    // The later SAS IR utilities are asked after cfggen, without its FRU option.
    EXPECT_THAT(spawn.Commands(), ElementsAre(kCat, "./lsicontroller/cfggen 0 DISPLAY zorfru",
                                              "./lsicontroller/sas2ircu 0 DISPLAY",
                                              "./lsicontroller/sas3ircu 0 DISPLAY"));
    EXPECT_TRUE(TLSIInformation::GetInstance()->getRawData().empty());
    EXPECT_TRUE(TLSIInformation::GetInstance()->getControllers().empty());
}

}  // namespace
