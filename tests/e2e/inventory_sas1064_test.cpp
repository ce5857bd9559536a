// The SCSI and SAS instance classes published for the sas1064 machine (two SAS1064 controllers,
// a volume synchronising on the first, an enclosure services device before the second's disks)
// and for the machines of the later SAS IR utilities, sas2008 and sas3008.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// Compares what an inventory run publishes for SAS machines with literal expected values. The
// fixture's tests take the sas1064 output, pick instances by class name and check them either
// whole, as the [name, type, value] rows that Flat gives, or one property at a time across a class
// with ColumnOf. A table-driven test at the end does the same for two later machines, through
// Rows. Expected values are JSON arrays, which compare by position, so the order of controllers,
// volumes, devices and properties is checked along with their values.
class Sas1064Inventory : public ::testing::Test {
  protected:
    // Returns a reference into the run, so the run that ScsiSasInventoryOf hands out has to
    // outlive the call.
    const json& Output() { return ScsiSasInventoryOf("sas1064").output; }
};

// The two assertions come first because the lookups by key below need a JSON object: a run that
// failed or printed something else stops here and shows its own stderr or stdout.
TEST_F(Sas1064Inventory, EveryRequestIsAnsweredWithinTheSchema) {
    const TInventoryRun& run = ScsiSasInventoryOf("sas1064");
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
    EXPECT_EQ(json::array(), run.output["schemaViolations"]);
    // An error here belongs to a single request while the run as a whole still exits with 0, so
    // each request is looked at and dumped on failure.
    for (const json& request : run.output["requests"])
        EXPECT_TRUE(request["error"].is_null()) << request.dump();
}

TEST_F(Sas1064Inventory, RawRecordsCarryCommandsAndReportLines) {
    // Records are grouped by controller, in the order the commands are listed. Controller 0 has a
    // STATUS record and controller 1 has none, which makes nine records and not ten.
    EXPECT_EQ(json({"./lsicontroller/cfggen 0 DISPLAY ControllerResult",
                    "./lsicontroller/cfggen 0 STATUS ControllerStatus",
                    "./lsicontroller/cfggen 0 DISPLAY LogicalDevice",
                    "./lsicontroller/cfggen 0 DISPLAY PhysicalDevice",
                    "./lsicontroller/cfggen 0 DISPLAY EnclosureInformation",
                    "./lsicontroller/cfggen 1 DISPLAY ControllerResult",
                    "./lsicontroller/cfggen 1 DISPLAY LogicalDevice",
                    "./lsicontroller/cfggen 1 DISPLAY PhysicalDevice",
                    "./lsicontroller/cfggen 1 DISPLAY EnclosureInformation"}),
              ColumnOf(Output(), "ZORSG_lsiRawData", "Command"));

    // The status record holds the whole report, line by line.
    std::ifstream file(std::string(LSI_SIM_DIR) + "/machines/sas1064/reports/cfggen_0_STATUS");
    // getline drops the newline and keeps everything else, so each array element is one report
    // line, with blank lines kept as empty strings.
    json lines = json::array();
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // A report that can't be opened leaves lines empty. This assertion stops the test there, so
    // that an empty expectation is not compared with the record.
    ASSERT_GT(lines.size(), 10u);
    // Index 1 is the second command of the list above, controller 0's STATUS. A record added
    // before it would shift the index.
    EXPECT_EQ(lines, ColumnOf(Output(), "ZORSG_lsiRawData", "RawResults")[1]);
}

// Both controllers are compared whole, so an extra property fails as surely as a missing one. In
// the first, PercentComplete follows from the two sizes: (142577664 - 98156544) / 142577664 is
// 0.3116, published as 31. LogicalDriveInProgress 1 and VolumeID 2 point at the volume
// LSISCSIController1Volume1, whose VolumeID the LogicalDisks test expects to be 2.
TEST_F(Sas1064Inventory, ProtocolControllers) {
    const std::vector<json> controllers = InstancesOf(Output(), "ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(2u, controllers.size());
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSISCSIProtocolController"],
        ["DeviceID", "string", "LSISCSIController1"],
        ["LSIType", "uint8", 3],
        ["OtherIdentifyingInfo", "string[]", ["SAS1064", " Controller:0"]],
        ["ControllerNum", "uint32", 0],
        ["ControllerType", "string", "SAS1064"],
        ["SubSysDevID", "string", "0396h"],
        ["SCSIChannelDescription", "string", "1 Serial Attached SCSI"],
        ["InitiatorIDs", "uint32", 63],
        ["VolumeID", "uint8", 2],
        ["CurrentOperation", "string", "Synchronize"],
        ["LogicalDriveInProgress", "uint8", 1],
        ["VolumeStatus", "string", "Enabled"],
        ["VolumeState", "string", "Optimal"],
        ["LogicalDriveSize", "uint64", 142577664],
        ["NumRemainingSectors", "uint64", 98156544],
        ["PercentComplete", "uint32", 31]])"),
              Flat(controllers[0]));
    // No background operation: none of the status properties.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSISCSIProtocolController"],
        ["DeviceID", "string", "LSISCSIController2"],
        ["LSIType", "uint8", 3],
        ["OtherIdentifyingInfo", "string[]", ["SAS1064", " Controller:1"]],
        ["ControllerNum", "uint32", 1],
        ["ControllerType", "string", "SAS1064"],
        ["SubSysDevID", "string", "0397h"],
        ["SCSIChannelDescription", "string", "1 Serial Attached SCSI"],
        ["InitiatorIDs", "uint32", 63]])"),
              Flat(controllers[1]));
}

// Names and SoftwareElementIDs count controllers from 1, like DeviceID, while ControllerNum counts
// from 0: the element "LSI Firmware2" belongs to the controller with ControllerNum 1.
TEST_F(Sas1064Inventory, FirmwareAndBIOSElements) {
    const std::vector<json> firmware = InstancesOf(Output(), "ZORSG_LSIFirmwareElement");
    ASSERT_EQ(2u, firmware.size());
    EXPECT_EQ(json::parse(R"([
        ["Name", "string", "LSISCSIController2 Firmware"],
        ["Version", "string", "1.18.00.00"],
        ["SoftwareElementState", "uint16", 3],
        ["SoftwareElementID", "string", "LSI Firmware2"],
        ["TargetOperatingSystem", "uint16", 58],
        ["DeviceID", "string", "LSISCSIController2"],
        ["Manufacturer", "string", "LSI Logic Corporation"],
        ["ProductID", "string", "SAS1064"]])"),
              Flat(firmware[1]));
    // No uEFI driver version in the reports: one BIOS element per controller.
    EXPECT_EQ(json({"LSISCSIController1 BIOS", "LSISCSIController2 BIOS"}),
              ColumnOf(Output(), "ZORSG_LSIBIOSElement", "Name"));
    // A column has one entry per instance, so equal versions on the two controllers appear twice
    // and are not merged.
    EXPECT_EQ(json({"6.10.00.00", "6.10.00.00"}),
              ColumnOf(Output(), "ZORSG_LSIBIOSElement", "Version"));
}

// None of the properties expected here names a controller, so an enclosure is told from the others
// by its LogicalID and its place in the output. Index 2 is the last of the three.
TEST_F(Sas1064Inventory, Enclosures) {
    const std::vector<json> enclosures = InstancesOf(Output(), "ZORSG_LSIEnclosureInformation");
    ASSERT_EQ(3u, enclosures.size());
    EXPECT_EQ(json::parse(R"([
        ["EnclosureNum", "uint8", 2],
        ["LogicalID", "string", "5005076b:07401f00"],
        ["Numslots", "uint8", 12],
        ["StartSlot", "uint8", 1],
        ["StartTargetID", "uint8", 0],
        ["StartBus", "uint8", 0]])"),
              Flat(enclosures[2]));
    // The columns cover all three enclosures in one order: the first LogicalID goes with 8 slots,
    // the second with 4 and the third with 12.
    EXPECT_EQ(json({"500062b0:000fa1c0", "500062b0:000fb2e0", "5005076b:07401f00"}),
              ColumnOf(Output(), "ZORSG_LSIEnclosureInformation", "LogicalID"));
    EXPECT_EQ(json({8, 4, 12}), ColumnOf(Output(), "ZORSG_LSIEnclosureInformation", "Numslots"));
}

// BlockSize carries the size of the volume, in units of 2048 sectors: 69618 * 2048 = 142577664,
// the LogicalDriveSize published while the first volume synchronises. The second volume, with
// three members at RAIDLevel 2, has 104427, one and a half times the 69618 of the two-member one.
TEST_F(Sas1064Inventory, LogicalDisks) {
    const std::vector<json> volumes = InstancesOf(Output(), "ZORSG_LSILogicalDisk");
    ASSERT_EQ(2u, volumes.size());
    // The 1 that ends the DeviceID is the VolumeNumber, which starts again on each controller; the
    // VolumeID, here 3, is a separate number and can't stand in for it.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSILogicalDisk"],
        ["DeviceID", "string", "LSISCSIController2Volume1"],
        ["VolumeNumber", "uint8", 1],
        ["VolumeID", "uint8", 3],
        ["VolumeStatus", "uint8", 0],
        ["RAIDLevel", "uint8", 2],
        ["BlockSize", "uint64", 104427],
        ["PhysicalHardDisks", "string", "0 1 2"]])"),
              Flat(volumes[1]));
    // Values of different types sit in one array, so a single comparison covers the first volume's
    // main properties without its full row.
    EXPECT_EQ(json({"LSISCSIController1Volume1", 2, 1, 69618, "0 1"}),
              json({PropertyOf(volumes[0], "DeviceID"), PropertyOf(volumes[0], "VolumeID"),
                    PropertyOf(volumes[0], "RAIDLevel"), PropertyOf(volumes[0], "BlockSize"),
                    PropertyOf(volumes[0], "PhysicalHardDisks")}));
}

TEST_F(Sas1064Inventory, DiskDrivesAndTheirFirmware) {
    const std::vector<json> drives = InstancesOf(Output(), "ZORSG_LSIDiskDrive");
    // Two devices on the first controller and four on the second. The fixed indexes below rest on
    // this: 1 is the first controller's second disk, and 2 is the second controller's first
    // device.
    ASSERT_EQ(6u, drives.size());
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSIDiskDrive"],
        ["DeviceID", "string", "LSISCSIController1Physical Device2"],
        ["Bus", "uint32", 0],
        ["EnclosureNum", "uint32", 1],
        ["SlotID", "uint32", 1],
        ["ConnectorID", "uint32", 0],
        ["TargetID", "uint32", 1],
        ["DeviceType", "uint32", 14],
        ["State", "uint8", 1],
        ["MaxMediaSize", "uint64", 70007],
        ["InquiryData", "string", "IBM-ESXS"],
        ["OtherIdentifyingInfo", "string[]", ["LSISCSIController", "Slot:1|Target ID:1"]],
        ["ModelNumber", "string", "ST973401SS"],
        ["FirmwareRevision", "string", "B512"],
        ["ZORFruCru", "string", "26K5777"],
        ["ZORPartNumber", "string", "26K5776"],
        ["SerialNo", "string", "3LB1XLQ500009729G0QN"],
        ["DriveType", "string", "SAS_HDD"],
        ["Protocol", "string", "SAS"]])"),
              Flat(drives[1]));
    // The enclosure services device comes first on the second controller.
    EXPECT_EQ(json::parse(R"([
        ["SystemCreationClassName", "string", "ZOR"],
        ["SystemName", "string", "LOCALHOST"],
        ["CreationClassName", "string", "ZORSG_LSIDiskDrive"],
        ["DeviceID", "string", "LSISCSIController2Physical Device1"],
        ["Bus", "uint32", 0],
        ["EnclosureNum", "uint32", 2],
        ["SlotID", "uint32", 12],
        ["ConnectorID", "uint32", 1],
        ["TargetID", "uint32", 8],
        ["DeviceType", "uint32", 2],
        ["State", "uint8", 6],
        ["MaxMediaSize", "uint64", 0],
        ["InquiryData", "string", "IBM"],
        ["OtherIdentifyingInfo", "string[]", ["LSISCSIController", "Slot:12|Target ID:8"]],
        ["ModelNumber", "string", "SAS SES-2 DEVICE"],
        ["FirmwareRevision", "string", "1.08"],
        ["ZORFruCru", "string", ""],
        ["ZORPartNumber", "string", ""],
        ["SerialNo", "string", ""],
        ["DriveType", "string", "SES"],
        ["Protocol", "string", "SAS"]])"),
              Flat(drives[2]));
    // The third entry is the enclosure services device. Its serial is published as an empty
    // string, not left out, so the column still lines up with the six drives.
    EXPECT_EQ(json({"3LB1XJ9T00009728B1PA", "3LB1XLQ500009729G0QN", "", "3TA0FV3K00009803Z2K7",
                    "3TA0FTWN00009803Z2LM", "3TA0G13400009804A1C6"}),
              ColumnOf(Output(), "ZORSG_LSIDiskDrive", "SerialNo"));

    // Firmware for the hard disks only, numbered by their place among the devices.
    const std::vector<json> firmware = InstancesOf(Output(), "ZORSG_LSIDiskFirmwareElement");
    ASSERT_EQ(5u, firmware.size());
    // The second controller's names start at Physical Device2, because number 1 went to the
    // enclosure services device. Renumbering the disks from 1 would break the match with their
    // drives.
    EXPECT_EQ(json({"LSISCSIController1 Physical Device1", "LSISCSIController1 Physical Device2",
                    "LSISCSIController2 Physical Device2", "LSISCSIController2 Physical Device3",
                    "LSISCSIController2 Physical Device4"}),
              ColumnOf(Output(), "ZORSG_LSIDiskFirmwareElement", "Name"));
    // The firmware's Name has a space after the controller part and the drive's DeviceID has none
    // ("LSISCSIController2 Physical Device2" against "LSISCSIController2Physical Device2"), so the
    // two strings are not interchangeable as keys.
    EXPECT_EQ(json::parse(R"([
        ["Name", "string", "LSISCSIController2 Physical Device2"],
        ["Version", "string", "BA17"],
        ["SoftwareElementState", "uint16", 3],
        ["SoftwareElementID", "string", "LSI Disk Firmware2Physical2"],
        ["TargetOperatingSystem", "uint16", 58],
        ["Manufacturer", "string", "IBM-ESXS"],
        ["ProductID", "string", "ST973451SS"]])"),
              Flat(firmware[2]));
}

}  // namespace

// The machines of the later SAS IR utilities, inventoried through the same classes: every
// device with its serial, enclosure, slot and state, and the volumes with their member pairs.
namespace {

// Expected values for one machine. The first three fields are arrays of rows whose columns must
// follow the order of the property list passed to Rows for that class; a column added in one place
// has to be added in the other.
struct TIrcuMachine {
    const char* machine;
    nlohmann::json controllers;  // [DeviceID, ControllerType, ControllerNum, SubSysDevID]
    nlohmann::json drives;       // [DeviceID, SerialNo, EnclosureNum, SlotID, State]
    nlohmann::json volumes;      // [DeviceID, RAIDLevel, VolumeStatus, PhysicalHardDisks]
    nlohmann::json rawCommands;  // the first controller's records
};

// Projects a class onto chosen properties: one inner array per instance, in output order, with
// cells in the order of properties. Even a single property gives nested rows, unlike the flat
// array of ColumnOf.
nlohmann::json Rows(const nlohmann::json& output, const std::string& className,
                    const std::vector<std::string>& properties) {
    // Starts as an array and not as a default json, which is null: a class without instances then
    // gives [], which can be compared with an empty list of rows.
    nlohmann::json rows = nlohmann::json::array();
    for (const nlohmann::json& instance : InstancesOf(output, className)) {
        nlohmann::json row = nlohmann::json::array();
        for (const std::string& property : properties)
            row.push_back(PropertyOf(instance, property));
        // The row goes in as one element, so the result stays an array of arrays.
        rows.push_back(row);
    }
    return rows;
}

// The raw-data commands of the first controller of utility, in output order.
nlohmann::json FirstControllerRecords(const std::string& utility) {
    // The 0 is the utility's own number for the controller that is published as
    // LSISCSIController1.
    const std::string run = "./lsicontroller/" + utility + " 0 ";
    return json({run + "DISPLAY ControllerResult", run + "STATUS ControllerStatus",
                 run + "DISPLAY LogicalDevice", run + "DISPLAY PhysicalDevice",
                 run + "DISPLAY EnclosureInformation"});
}

// Runs the same comparisons on both machines, then checks the running operation of each. An ASSERT
// that fails leaves the whole test, so the machines after it are not checked.
TEST(IrcuInventory, DisksVolumesAndControllersOfBothMachines) {
    const std::string c1 = "LSISCSIController1Physical Device",
                      c2 = "LSISCSIController2Physical Device";
    // PhysicalHardDisks lists enclosure:slot pairs that can be found in the drive rows: on
    // sas3008, "3:0 3:1" are devices 7 and 8, with EnclosureNum 3 and SlotIDs 0 and 1. A device in
    // slot 255 takes a number like the others, so on sas2008 the drive after device 5 is device 6.
    // Keep more than two values in the braced rows: nlohmann::json turns a braced list of pairs
    // that start with a string into an object.
    const std::vector<TIrcuMachine> machines = {
        {"sas2008", json::parse(R"([["LSISCSIController1", "SAS2308_2", 0, "1f38h"],
                         ["LSISCSIController2", "SAS2008", 1, "1f1dh"]])"),
         // optimal 1, out of sync 10, missing 7, hot spare 2, standby 6, available 4, ready 3
         json({{c1 + "1", "WD-WMAW3A100001", 1, 0, 1},
               {c1 + "2", "WD-WMAW3A100002", 1, 1, 10},
               {c1 + "3", "WD-WMAW3A100003", 1, 2, 7},
               {c1 + "4", "WD-WMAW3A100004", 1, 3, 2},
               {c1 + "5", "x0c14", 2, 255, 6},
               {c1 + "6", "S0M1ABCD", 2, 0, 4},
               {c2 + "1", "Z1Z2A001", 1, 0, 3},
               {c2 + "2", "Z1Z2A002", 1, 1, 3}}),
         json({{"LSISCSIController1Volume1", 2, 1, "1:0 1:1 1:2"}}),
         FirstControllerRecords("sas2ircu")},
        {"sas3008", json::parse(R"([["LSISCSIController1", "SAS3008", 0, "1f45h"],
                         ["LSISCSIController2", "SAS3008", 1, "1f46h"]])"),
         // rebuilding 9, degraded 8
         json({{c1 + "1", "S40AAA01", 2, 0, 1},
               {c1 + "2", "S40AAA02", 2, 1, 1},
               {c1 + "3", "S40AAA03", 2, 2, 1},
               {c1 + "4", "S40AAA04", 2, 3, 9},
               {c1 + "5", "S40AAA05", 2, 4, 2},
               {c1 + "6", "", 2, 255, 6},
               {c1 + "7", "PHDV7000000A480B", 3, 0, 1},
               {c1 + "8", "PHDV7000000B480B", 3, 1, 8},
               {c2 + "1", "0QV1A0B1", 1, 0, 3},
               {c2 + "2", "0QV1A0B2", 1, 1, 3}}),
         json({{"LSISCSIController1Volume1", 3, 1, "2:0 2:1 2:2 2:3"},
               {"LSISCSIController1Volume2", 1, 0, "3:0 3:1"}}),
         FirstControllerRecords("sas3ircu")},
    };
    for (const TIrcuMachine& m : machines) {
        // Adds the machine's name to each failure in this pass, since the assertions are the same
        // lines for both machines.
        SCOPED_TRACE(m.machine);
        const TInventoryRun& run = ScsiSasInventoryOf(m.machine);
        ASSERT_EQ(0, run.exitCode) << run.stderrText;
        const json& output = run.output;
        EXPECT_EQ(json::array(), output["schemaViolations"]);
        EXPECT_EQ(m.controllers,
                  Rows(output, "ZORSG_LSISCSIProtocolController",
                       {"DeviceID", "ControllerType", "ControllerNum", "SubSysDevID"}));
        EXPECT_EQ(m.drives, Rows(output, "ZORSG_LSIDiskDrive",
                                 {"DeviceID", "SerialNo", "EnclosureNum", "SlotID", "State"}));
        EXPECT_EQ(m.volumes, Rows(output, "ZORSG_LSILogicalDisk",
                                  {"DeviceID", "RAIDLevel", "VolumeStatus", "PhysicalHardDisks"}));
        json commands = ColumnOf(output, "ZORSG_lsiRawData", "Command");
        // The erase below starts at begin() + 5, which is a valid position only when there are at
        // least five records. With exactly five it removes nothing.
        ASSERT_GE(commands.size(), 5u);
        commands.erase(commands.begin() + 5, commands.end());
        // Only the first controller's five records are left to compare; those of the second were
        // cut off above.
        EXPECT_EQ(m.rawCommands, commands);
        // The second controller has no volume, and each machine's enclosures are published.
        EXPECT_GE(InstancesOf(output, "ZORSG_LSIEnclosureInformation").size(), 3u);
    }
    // No operation runs on sas2008 ("None"): no progress is published.
    EXPECT_EQ(json({nullptr, nullptr}),
              ColumnOf(ScsiSasInventoryOf("sas2008").output, "ZORSG_LSISCSIProtocolController",
                       "CurrentOperation"));
    // The column keeps a null for the idle second controller, so position still tells which
    // controller is rebuilding. The rebuild agrees with device 4 of the first controller, whose
    // State is 9 in the table.
    EXPECT_EQ(json({"Rebuild", nullptr}),
              ColumnOf(ScsiSasInventoryOf("sas3008").output, "ZORSG_LSISCSIProtocolController",
                       "CurrentOperation"));
}

}  // namespace
