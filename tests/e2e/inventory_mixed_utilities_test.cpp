// Machines whose controllers come from two utilities: sas2-sas3 (sas2ircu and sas3ircu, each
// numbering its controllers from 0) and sas1064's cfggen with sas3008's sas3ircu. Every
// association joins a controller to its own volumes, drives and firmware; and the sas2-sas3
// machine's later-layout reports are read whole: every STATUS block, the LIST rows left of their
// headings and with bare CRs, the enclosure services device's serial, no target line.
#include <gtest/gtest.h>

#include <string>

#include "support/fault_machine.h"
#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// The controller an identifier belongs to: its first number (LSISCSIController3Volume2,
// LSISCSIController3 Physical Device1, LSISCSIController3 Firmware).
std::string OwnerOf(const std::string& identifier) {
    const size_t start = identifier.find_first_of("0123456789");
    if (start == std::string::npos) return identifier;
    return identifier.substr(start, identifier.find_first_not_of("0123456789", start) - start);
}

// Every association of the run joins instances of one controller, and each class links as many
// pairs as the machine has partners of that kind.
void ExpectEachControllerLinksItsOwn(const json& output, const json& linkCounts) {
    for (const auto& count : linkCounts.items()) {
        SCOPED_TRACE(count.key());
        const json links = LinksOf(output, count.key());
        EXPECT_EQ(count.value().get<size_t>(), links.size());
        for (const json& link : links) EXPECT_EQ(OwnerOf(link[0]), OwnerOf(link[1])) << link.dump();
    }
}

TEST(MixedUtilities, Sas2AndSas3ControllersKeepTheirOwnPartners) {
    const TInventoryRun& run = ScsiSasInventoryOf("sas2-sas3");
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    EXPECT_EQ(json::array(), run.output["schemaViolations"]);
    // Two sas2ircu controllers numbered 0 and 1, then the sas3ircu one numbered 0 again; the
    // SubSys Dev IDs read whole from rows left of their headings, and from a LIST of bare CRs.
    EXPECT_EQ(
        json::parse(R"([["LSISCSIController1", 0, "1f1ch"], ["LSISCSIController2", 1, "1f1eh"],
                              ["LSISCSIController3", 0, "1f53h"]])"),
        [&] {
            json rows = json::array();
            for (const json& c : InstancesOf(run.output, "ZORSG_LSISCSIProtocolController"))
                rows.push_back({PropertyOf(c, "DeviceID"), PropertyOf(c, "ControllerNum"),
                                PropertyOf(c, "SubSysDevID")});
            return rows;
        }());
    ExpectEachControllerLinksItsOwn(run.output, {{"ZORSG_LSIProtocolControllerForUnit", 5},
                                                 {"ZORSG_LSIProtocolControllerForPhysicalDisk", 12},
                                                 {"ZORSG_LSIDiskFirmware", 10},
                                                 {"ZORSG_LSIControllerFirmwareElement", 3},
                                                 {"ZORSG_LSIControllerBIOSElement", 3}});
}

TEST(MixedUtilities, CfggenAndSas3ircuControllersKeepTheirOwnPartners) {
    TFaultMachine machine("sas1064");
    machine.Add("sas3008");
    const TInventoryRun run = RunInventoryHost(machine.Path(), ScsiSasInventoryClasses());
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    EXPECT_EQ(json({0, 1, 0, 1}),
              ColumnOf(run.output, "ZORSG_LSISCSIProtocolController", "ControllerNum"));
    // sas1064: 2 volumes, 6 devices (5 disks); sas3008: 2 volumes, 10 devices (9 disks).
    ExpectEachControllerLinksItsOwn(run.output, {{"ZORSG_LSIProtocolControllerForUnit", 4},
                                                 {"ZORSG_LSIProtocolControllerForPhysicalDisk", 16},
                                                 {"ZORSG_LSIDiskFirmware", 14},
                                                 {"ZORSG_LSIControllerFirmwareElement", 4},
                                                 {"ZORSG_LSIControllerBIOSElement", 4}});
}

TEST(MixedUtilities, EveryRunningOperationIsPublishedOnItsVolume) {
    const json& output = ScsiSasInventoryOf("sas2-sas3").output;
    // The controller names the first operation that runs, by the STATUS block's number, which
    // is the volume's VolumeNumber: its ID, 286, does not fit the uint8 VolumeID.
    const std::vector<json> controllers = InstancesOf(output, "ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(3u, controllers.size());
    EXPECT_EQ("Rebuild", PropertyOf(controllers[2], "CurrentOperation"));
    EXPECT_EQ(2, PropertyOf(controllers[2], "LogicalDriveInProgress"));
    EXPECT_EQ(4, PropertyOf(controllers[2], "PercentComplete"));
    EXPECT_EQ(nullptr, PropertyOf(controllers[0], "CurrentOperation"));

    // Each volume carries the operation of its own block; an idle one none.
    json operations = json::array();
    for (const json& volume : InstancesOf(output, "ZORSG_LSILogicalDisk"))
        operations.push_back(
            {PropertyOf(volume, "DeviceID"), PropertyOf(volume, "VolumeNumber"),
             PropertyOf(volume, "VolumeStatus"), PropertyOf(volume, "CurrentOperation"),
             PropertyOf(volume, "LogicalDriveSize"), PropertyOf(volume, "NumRemainingSectors"),
             PropertyOf(volume, "PercentCompleteText")});
    // Status codes: 0 okay (also "Online (ONL)"), 1 degraded, 4 initializing, 5 inactive.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1Volume1", 1, 0, null, null, null, null],
        ["LSISCSIController2Volume1", 1, 5, null, null, null, null],
        ["LSISCSIController3Volume1", 1, 0, null, null, null, null],
        ["LSISCSIController3Volume2", 2, 1, "Rebuild", 2343043072, 2244868096, "4.19%"],
        ["LSISCSIController3Volume3", 3, 4, "Background Init", 0, 0, "12.57%"]])"),
              operations);
}

TEST(MixedUtilities, LaterLayoutDevicesKeepTheirSerialAndThePublishedTargetForm) {
    const json& output = ScsiSasInventoryOf("sas2-sas3").output;
    json devices = json::array();
    for (const json& drive : InstancesOf(output, "ZORSG_LSIDiskDrive"))
        if (PropertyOf(drive, "SlotID") == 255 || PropertyOf(drive, "SlotID") == 0)
            devices.push_back({PropertyOf(drive, "DeviceID"), PropertyOf(drive, "TargetID"),
                               PropertyOf(drive, "OtherIdentifyingInfo"),
                               PropertyOf(drive, "SerialNo")});
    // TargetID keeps its default and OtherIdentifyingInfo its published form; the table and
    // the metrics, which a person reads, show no target for these devices.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1Physical Device1", 0, ["LSISCSIController", "Slot:0|Target ID:0"], "ZA1B2C01"],
        ["LSISCSIController1Physical Device3", 0, ["LSISCSIController", "Slot:255|Target ID:0"], "x5a31e0f2"],
        ["LSISCSIController2Physical Device1", 0, ["LSISCSIController", "Slot:0|Target ID:0"], "ZA1B2D01"],
        ["LSISCSIController3Physical Device1", 0, ["LSISCSIController", "Slot:0|Target ID:0"], "WBN0A001"],
        ["LSISCSIController3Physical Device7", 0, ["LSISCSIController", "Slot:255|Target ID:0"], "25503C9"]])"),
              devices);
}

}  // namespace
