/*
 * Checks, character by character, the text that printForDebug writes to standard output for the
 * controllers held in the TLSIInformation store. The store is reached through static calls, so the
 * fixture initializes it before a test and clears it afterwards. A test fills TLSIController
 * objects, hands them over with Add, and then compares the result of Dump with one complete
 * expected string. Labels, blank lines and trailing spaces are therefore part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"

namespace {

class DebugDump : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must run before Add, which calls through GetInstance() without a null check.
        TLSIInformation::Initialize();
        fPlugin = new TLSIControllerPluginCallbacks();
    }
    void TearDown() override {
        delete fPlugin;
        // Without this, controllers added by one test would still be in the static store for
        // whatever runs next.
        TLSIInformation::ClearInstance();
    }

    // The capture covers just the one call. GetCapturedStdout ends it, so gtest's own failure
    // messages reach the console as usual.
    std::string Dump() {
        testing::internal::CaptureStdout();
        fPlugin->printForDebug();
        return testing::internal::GetCapturedStdout();
    }

    // Taking the controller by value lets a test pass a temporary such as TLSIController(). The
    // address handed on is that of the parameter and is valid only until Add returns.
    void Add(TLSIController controller) {
        TLSIInformation::GetInstance()->setControllers(&controller);
    }

    TLSIControllerPluginCallbacks* fPlugin = nullptr;
};

// With no controllers the output is empty, without even the leading newline or a heading.
TEST_F(DebugDump, EmptyStorePrintsNothing) { EXPECT_EQ("", Dump()); }

// Unset fields keep their label with nothing after it. The two initiator IDs are joined by a
// space, so "0" and "" give "InitiatorIDs: 0 " with a trailing space.
TEST_F(DebugDump, BareControllerPrintsItsHeadingsAndIdentity) {
    TLSIController controller;
    controller.setControllerInformation(eCtrlInitiatorIDsFirst, "0");
    controller.setControllerInformation(eCtrlInitiatorIDsSecond, "");
    // Status texts without a current operation are not printed.
    controller.setControllerInformation(eCtrlVolumeStatus, "Enabled");
    Add(controller);
    EXPECT_EQ(
        "\n"
        "Controller Information--------\n"
        "\n"
        "ControllerNum: \n"
        "ControllerType: \n"
        "SCSIChannelDescription: \n"
        "InitiatorIDs: 0 \n"
        "Logical Drives-------\n"
        "\n"
        "Physical Drives------\n"
        "\n",
        Dump());
}

TEST_F(DebugDump, FullControllerPrintsStatusDrivesAndDevices) {
    TLSIController controller;
    controller.setControllerInformation(eCtrlNum, "1");
    controller.setControllerInformation(eCtrlType, "LSI53C1030");
    controller.setControllerInformation(eCtrlSCSIChannelDescription, "Ultra320 SCSI");
    controller.setControllerInformation(eCtrlInitiatorIDsFirst, "0");
    controller.setControllerInformation(eCtrlInitiatorIDsSecond, "7");
    controller.setControllerInformation(eCtrlCurrentOperation, "Resync");
    controller.setControllerInformation(eCtrlLogicalDriveInProgress, "1");
    controller.setControllerInformation(eCtrlVolumeStatus, "Enabled");
    controller.setControllerInformation(eCtrlVolumeState, "Degraded");
    controller.setControllerInformation(eCtrlLogicalDriveSize, "143374744");
    controller.setControllerInformation(eCtrlNumRemainingSectors, "71687372");
    controller.setControllerInformation(eCtrlPercentComplete, "50");
    // eLogVolumeID is set to show that it is left out of the dump. The value of eLogSize appears
    // under the label BlockSize.
    controller.setLogicalInformation({{eLogVolumeNumber, "0"},
                                      {eLogVolumeStatus, "1"},
                                      {eLogRAIDLevel, "1"},
                                      {eLogSize, "69472"},
                                      {eLogPhysicalHardDisks, "0/1 0/2"},
                                      {eLogVolumeID, "not printed"}});
    // A second call adds a second drive. LogicalNum counts from 1 by position, so this drive
    // prints LogicalNum 2 beside its stored VolumeNumber 1, and its unset fields print empty.
    controller.setLogicalInformation({{eLogVolumeNumber, "1"}});
    controller.setPhysicalInformation({{ePhysBus, "0"},
                                       {ePhysTargetID, "1"},
                                       {ePhysDeviceType, "14"},
                                       {ePhysState, "0"},
                                       {ePhysMaxMediaSize, "70007"},
                                       {ePhysInquiryData, "SEAGATE ST373307LC"},
                                       {ePhysSlotID, "not printed"}});
    Add(controller);
    // An empty controller after a full one shows that no values carry over. With both initiator
    // IDs empty, the label is followed by two spaces.
    Add(TLSIController());
    const std::string bare =
        "\nController Information--------\n\nControllerNum: \nControllerType: \n"
        "SCSIChannelDescription: \nInitiatorIDs:  \nLogical Drives-------\n\n"
        "Physical Drives------\n\n";
    EXPECT_EQ(
        "\n"
        "Controller Information--------\n"
        "\n"
        "ControllerNum: 1\n"
        "ControllerType: LSI53C1030\n"
        "SCSIChannelDescription: Ultra320 SCSI\n"
        "InitiatorIDs: 0 7\n"
        "CurrentOperation: Resync\n"
        "LogicalDriveInProgress: 1\n"
        "VolumeStatus: Enabled\n"
        "VolumeState: Degraded\n"
        "LogicalDriveSize: 143374744\n"
        "NumRemainingSectors: 71687372\n"
        "PercentComplete: 50\n"
        "Logical Drives-------\n"
        "\n"
        "LogicalNum: 1\n"
        "VolumeNumber: 0\n"
        "VolumeStatus: 1\n"
        "RAIDLevel: 1\n"
        "BlockSize: 69472\n"
        "PhysicalHardDisks: 0/1 0/2\n"
        "LogicalNum: 2\n"
        "VolumeNumber: 1\n"
        "VolumeStatus: \n"
        "RAIDLevel: \n"
        "BlockSize: \n"
        "PhysicalHardDisks: \n"
        "Physical Drives------\n"
        "\n"
        "Bus: 0\n"
        "TargetID: 1\n"
        "DeviceType: 14\n"
        "State: 0\n"
        "MaxMediaSize: 70007\n"
        "InquiryData: SEAGATE ST373307LC\n" +
            bare,
        Dump());
}

}  // namespace
