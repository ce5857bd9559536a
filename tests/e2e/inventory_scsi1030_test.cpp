// The SCSI and SAS instance classes published for the scsi1030 machine: two LSI53C1030
// controllers through cfg1030, a rebuild on the first, a processor device before the second's
// disks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// Compares the inventory of a parallel-SCSI machine with literal expected values. Each test takes
// the output of the scsi1030 run, selects instances by class and checks some of them whole through
// Flat and the rest as columns through ColumnOf. Whole rows also prove absence: SAS properties
// such as SlotID or VolumeID would fail the comparison if they appeared. Arrays compare by
// position, and the tests index into them, so the first controller's instances have to come before
// the second's. The utility counts controllers from 1, so ControllerNum here equals the number in
// DeviceID.
class Scsi1030Inventory : public ::testing::Test {
  protected:
    const json& Output() { return ScsiSasInventoryOf("scsi1030").output; }
};

// The exit code and the object check come before any lookup by key, so a failed run is reported
// with its own output and not as a JSON error.
TEST_F(Scsi1030Inventory, EveryRequestIsAnsweredWithinTheSchema) {
    const TInventoryRun& run = ScsiSasInventoryOf("scsi1030");
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
    EXPECT_EQ(json::array(), run.output["schemaViolations"]);
    for (const json& request : run.output["requests"])
        EXPECT_TRUE(request["error"].is_null()) << request.dump();
    // The parallel-SCSI family has no enclosures.
    EXPECT_TRUE(InstancesOf(run.output, "ZORSG_LSIEnclosureInformation").empty());
}

TEST_F(Scsi1030Inventory, RawRecordsCarryCommandsAndReportLines) {
    // Seven records: GETSTATUS appears for controller 1 alone, and neither controller has a record
    // for enclosures.
    EXPECT_EQ(
        json({"./lsicontroller/cfg1030 GETCONFIG 1 AD",
              "./lsicontroller/cfg1030 GETSTATUS 1 ControllerStatus",
              "./lsicontroller/cfg1030 GETCONFIG 1 LD", "./lsicontroller/cfg1030 GETCONFIG 1 PD",
              "./lsicontroller/cfg1030 GETCONFIG 2 AD", "./lsicontroller/cfg1030 GETCONFIG 2 LD",
              "./lsicontroller/cfg1030 GETCONFIG 2 PD"}),
        ColumnOf(Output(), "ZORSG_lsiRawData", "Command"));
    std::ifstream file(std::string(LSI_SIM_DIR) +
                       "/machines/scsi1030/reports/cfg1030_GETCONFIG_2_LD");
    // If the report can't be opened the loop adds nothing, and the size assertion below ends the
    // test before the comparison.
    json lines = json::array();
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 10u);
    // Index 5 is the sixth command above, GETCONFIG 2 LD, the same report that was read from disk.
    EXPECT_EQ(lines, ColumnOf(Output(), "ZORSG_lsiRawData", "RawResults")[5]);
}

// PercentComplete can be traced from the sizes in the first controller's row: (71096640 -
// 45321216) / 71096640 is 0.3625, published as 36.
TEST_F(Scsi1030Inventory, ProtocolControllersAndElements) {
    const std::vector<json> controllers = InstancesOf(Output(), "ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(2u, controllers.size());
    // A rebuild on the parallel-SCSI family: the status properties without VolumeID.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSISCSIProtocolController"],
        ["DeviceID", "string", "LSISCSIController1"],
        ["LSIType", "uint8", 0],
        ["OtherIdentifyingInfo", "string[]", ["LSI53C1030", " Controller:1"]],
        ["ControllerNum", "uint32", 1],
        ["ControllerType", "string", "LSI53C1030"],
        ["SCSIChannelDescription", "string", "2 Ultra320 SCSI"],
        ["InitiatorIDs", "uint32", 0],
        ["CurrentOperation", "string", "Rebuild"],
        ["LogicalDriveInProgress", "uint8", 1],
        ["VolumeStatus", "string", "Enabled"],
        ["VolumeState", "string", "Degraded"],
        ["LogicalDriveSize", "uint64", 71096640],
        ["NumRemainingSectors", "uint64", 45321216],
        ["PercentComplete", "uint32", 36]])"),
              Flat(controllers[0]));
    // The row ends at InitiatorIDs: with no operation running, any status property published for
    // this controller would make the comparison fail.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSISCSIProtocolController"],
        ["DeviceID", "string", "LSISCSIController2"],
        ["LSIType", "uint8", 0],
        ["OtherIdentifyingInfo", "string[]", ["LSI53C1030", " Controller:2"]],
        ["ControllerNum", "uint32", 2],
        ["ControllerType", "string", "LSI53C1030"],
        ["SCSIChannelDescription", "string", "2 Ultra320 SCSI"],
        ["InitiatorIDs", "uint32", 0]])"),
              Flat(controllers[1]));

    EXPECT_EQ(json({"1.03.35.00", "1.03.35.00"}),
              ColumnOf(Output(), "ZORSG_LSIFirmwareElement", "Version"));
    // at() throws when the instance is missing, so this check needs no size assertion before it.
    EXPECT_EQ(json::parse(R"([
        ["Name", "string", "LSISCSIController1 BIOS"],
        ["Version", "string", "1.10.19.00"],
        ["SoftwareElementState", "uint16", 3],
        ["SoftwareElementID", "string", "LSI Bios1"],
        ["TargetOperatingSystem", "uint16", 58],
        ["DeviceID", "string", "LSISCSIController1"],
        ["Manufacturer", "string", "LSI Logic Corporation"],
        ["ProductID", "string", "LSI53C1030"]])"),
              Flat(InstancesOf(Output(), "ZORSG_LSIBIOSElement").at(0)));
}

TEST_F(Scsi1030Inventory, LogicalDisksHaveNoVolumeID) {
    const std::vector<json> volumes = InstancesOf(Output(), "ZORSG_LSILogicalDisk");
    // One volume on the first controller and two on the second, with numbering that starts again
    // at 1 on each.
    ASSERT_EQ(3u, volumes.size());
    // BlockSize is the volume's size in whole units of 2048 sectors: the rebuild's
    // LogicalDriveSize, 71096640, divided by 2048 is 34715.16, and 34715 is published. The members
    // "0/0 0/1" end in the TargetIDs of that controller's two drives.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSILogicalDisk"],
        ["DeviceID", "string", "LSISCSIController1Volume1"],
        ["VolumeNumber", "uint8", 1],
        ["VolumeStatus", "uint8", 1],
        ["RAIDLevel", "uint8", 1],
        ["BlockSize", "uint64", 34715],
        ["PhysicalHardDisks", "string", "0/0 0/1"]])"),
              Flat(volumes[0]));
    EXPECT_EQ(json({"LSISCSIController1Volume1", "LSISCSIController2Volume1",
                    "LSISCSIController2Volume2"}),
              ColumnOf(Output(), "ZORSG_LSILogicalDisk", "DeviceID"));
    // The 1 is the rebuilding volume, the one whose controller reports a VolumeState of Degraded.
    EXPECT_EQ(json({1, 0, 0}), ColumnOf(Output(), "ZORSG_LSILogicalDisk", "VolumeStatus"));
    EXPECT_EQ(json({1, 1, 0}), ColumnOf(Output(), "ZORSG_LSILogicalDisk", "RAIDLevel"));
    // The sizes fit the levels in the line above: 70006 at RAIDLevel 1 is the size of one drive on
    // that controller, and 140012 at RAIDLevel 0 is twice that.
    EXPECT_EQ(json({34715, 70006, 140012}),
              ColumnOf(Output(), "ZORSG_LSILogicalDisk", "BlockSize"));
}

TEST_F(Scsi1030Inventory, DiskDrivesAndTheirFirmware) {
    const std::vector<json> drives = InstancesOf(Output(), "ZORSG_LSIDiskDrive");
    // Two devices on the first controller and five on the second, so index 2 below is the second
    // controller's first device.
    ASSERT_EQ(7u, drives.size());
    // No SAS-only properties; the Device ID text split into model and firmware revision.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSIDiskDrive"],
        ["DeviceID", "string", "LSISCSIController2Physical Device1"],
        ["Bus", "uint32", 0],
        ["TargetID", "uint32", 6],
        ["DeviceType", "uint32", 11],
        ["State", "uint8", 3],
        ["MaxMediaSize", "uint64", 0],
        ["InquiryData", "string", "ESG-SHV SCA HSBP M24    1.07"],
        ["OtherIdentifyingInfo", "string[]", ["LSI53C1020/1030", "Channel:0|SCSI ID:6"]],
        ["ModelNumber", "string", "SCA HSBP M24    "],
        ["FirmwareRevision", "string", "1.07"],
        ["ZORFruCru", "string", ""],
        ["ZORPartNumber", "string", ""],
        ["SerialNo", "string", ""],
        ["DriveType", "string", ""]])"),
              Flat(drives[2]));
    // Devices are not sorted by target: ID 6, the processor device, stands before IDs 0 to 3 on
    // its controller. The columns below follow the same order, so their third entry is that device
    // too.
    EXPECT_EQ(json({0, 1, 6, 0, 1, 2, 3}), ColumnOf(Output(), "ZORSG_LSIDiskDrive", "TargetID"));
    // Online is 1, rebuilding 9.
    EXPECT_EQ(json({1, 9, 3, 1, 1, 1, 1}), ColumnOf(Output(), "ZORSG_LSIDiskDrive", "State"));
    // The processor device has no media and is published with 0, not left out.
    EXPECT_EQ(json({34715, 34715, 0, 70006, 70006, 70006, 70006}),
              ColumnOf(Output(), "ZORSG_LSIDiskDrive", "MaxMediaSize"));
    // Each revision is the last four characters of the inquiry text, which has the SCSI INQUIRY
    // widths of 8, 16 and 4: "ESG-SHV ", "SCA HSBP M24    " and "1.07".
    EXPECT_EQ(json({"B41D", "B41D", "1.07", "0005", "0005", "0005", "0005"}),
              ColumnOf(Output(), "ZORSG_LSIDiskDrive", "FirmwareRevision"));

    // Six elements for seven devices: the processor device has none but keeps its number, so the
    // second controller's names start at Physical Device2.
    EXPECT_EQ(json({"LSISCSIController1 Physical Device1", "LSISCSIController1 Physical Device2",
                    "LSISCSIController2 Physical Device2", "LSISCSIController2 Physical Device3",
                    "LSISCSIController2 Physical Device4", "LSISCSIController2 Physical Device5"}),
              ColumnOf(Output(), "ZORSG_LSIDiskFirmwareElement", "Name"));
    // Manufacturer holds the whole inquiry text on this machine, not just the vendor. ProductID
    // keeps the spaces that pad the model to 16 characters, so trimming either one would fail
    // here.
    EXPECT_EQ(json::parse(R"([
        ["Name", "string", "LSISCSIController1 Physical Device2"],
        ["Version", "string", "B41D"],
        ["SoftwareElementState", "uint16", 3],
        ["SoftwareElementID", "string", "LSI Disk Firmware1Physical2"],
        ["TargetOperatingSystem", "uint16", 58],
        ["Manufacturer", "string", "IBM-ESXSST336754LC      B41D"],
        ["ProductID", "string", "ST336754LC      "]])"),
              Flat(InstancesOf(Output(), "ZORSG_LSIDiskFirmwareElement").at(1)));
}

}  // namespace
