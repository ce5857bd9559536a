// The SCSI and SAS association classes published for the scsi1030 machine, where cfg1030 counts
// controllers from 1 and the disks sit on channel 0.
#include <gtest/gtest.h>

#include <string>

#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// Compares the association pairs published for the scsi1030 machine with complete expected lists,
// one association class at a time. The machine has an uneven layout, with one volume and two
// drives on the first controller but two volumes and five drives on the second, so pairing by
// overall position instead of by controller would show up. The exit code and schema violations are
// checked in the first test only.
class Scsi1030Associations : public ::testing::Test {
  protected:
    const json& Output() { return ScsiSasInventoryOf("scsi1030").output; }
};

TEST_F(Scsi1030Associations, ControllersWithTheirVolumesAndDrives) {
    // Stops this test at once if the host failed, before its output is compared.
    ASSERT_EQ(0, ScsiSasInventoryOf("scsi1030").exitCode);
    EXPECT_EQ(json::array(), Output()["schemaViolations"]);
    // Volume numbers start again at 1 for the second controller, so Volume1 occurs twice and only
    // the controller part tells the two apart.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1", "LSISCSIController1Volume1"],
        ["LSISCSIController2", "LSISCSIController2Volume1"],
        ["LSISCSIController2", "LSISCSIController2Volume2"]])"),
              LinksOf(Output(), "ZORSG_LSIProtocolControllerForUnit"));
    // Device1 of the second controller is its backplane processor; it counts as a drive here and
    // takes a number, which leaves 2 to 5 for the disks.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1", "LSISCSIController1Physical Device1"],
        ["LSISCSIController1", "LSISCSIController1Physical Device2"],
        ["LSISCSIController2", "LSISCSIController2Physical Device1"],
        ["LSISCSIController2", "LSISCSIController2Physical Device2"],
        ["LSISCSIController2", "LSISCSIController2Physical Device3"],
        ["LSISCSIController2", "LSISCSIController2Physical Device4"],
        ["LSISCSIController2", "LSISCSIController2Physical Device5"]])"),
              LinksOf(Output(), "ZORSG_LSIProtocolControllerForPhysicalDisk"));
}

TEST_F(Scsi1030Associations, ControllerFirmwareAndBIOS) {
    // One element per controller, paired by controller number however many volumes or drives the
    // controller has.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 Firmware", "LSISCSIController1"],
        ["LSISCSIController2 Firmware", "LSISCSIController2"]])"),
              LinksOf(Output(), "ZORSG_LSIControllerFirmwareElement"));
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 BIOS", "LSISCSIController1"],
        ["LSISCSIController2 BIOS", "LSISCSIController2"]])"),
              LinksOf(Output(), "ZORSG_LSIControllerBIOSElement"));
}

// Seven drives give six pairs, as the backplane processor has no firmware element. The disk after
// it is still Device2 on both sides, so the numbering must not close the gap.
TEST_F(Scsi1030Associations, EachDiskWithItsOwnFirmwareOnBothControllers) {
    // Channel 0 differs from both controller numbers, and the second controller lists its
    // backplane processor first: every disk still gets its own firmware element.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 Physical Device1", "LSISCSIController1Physical Device1"],
        ["LSISCSIController1 Physical Device2", "LSISCSIController1Physical Device2"],
        ["LSISCSIController2 Physical Device2", "LSISCSIController2Physical Device2"],
        ["LSISCSIController2 Physical Device3", "LSISCSIController2Physical Device3"],
        ["LSISCSIController2 Physical Device4", "LSISCSIController2Physical Device4"],
        ["LSISCSIController2 Physical Device5", "LSISCSIController2Physical Device5"]])"),
              LinksOf(Output(), "ZORSG_LSIDiskFirmware"));
}

}  // namespace
