/*
 * Checks the instances published for the IDE family: controller, arrays, drives, and firmware and
 * BIOS elements. SetUp stores one controller with one array and two drives and selects eLsiIDE,
 * and the tests publish from that. A test that needs other data must first clear and initialize
 * TLSIInformation again and then select the family, because otherwise the controller from SetUp
 * would still be published next to its own.
 */
#include <string>
#include <vector>

#include "support/publication_fixture.h"

namespace {

class IDEInstances : public PublicationTest {
  protected:
    // The override replaces the base version, so it has to call it itself, and does so before any
    // controller is added.
    void SetUp() override {
        PublicationTest::SetUp();
        TLSIController controller;
        controller.setControllerInformation(eCtrlNum, "1");
        controller.setControllerInformation(eCtrlType, "LSI MegaIDE");
        // For an IDE controller this value is published as the text property ControllerDevNum, not
        // as InitiatorIDs.
        controller.setControllerInformation(eCtrlInitiatorIDsFirst, "5");
        // The stripe total of 300 does not fit the 8-bit property it is published in; LogicalDisk
        // below shows the outcome.
        controller.setLogicalInformation({{eLogVolumeNumber, "0"},
                                          {eLogRAIDLevel, "1"},
                                          {eLogStripeSize, "64"},
                                          {eLogTotalStripe, "300"},
                                          {eLogPhysicalHardDisks, "0:1:"}});
        controller.setPhysicalInformation({{ePhysIDEBus, "2"},
                                           {ePhysIDEDriveID, "1"},
                                           {ePhysDriveStatus, "1"},
                                           {ePhysMaxMediaSize, "76319"},
                                           {ePhysModelString, "ST380011A"},
                                           {ePhysSerialNumber, "5JVABCDE"},
                                           {ePhysMaxAddSector, "156301488"},
                                           {ePhysMaxPIOModeSupport, "4"},
                                           {ePhysMaxMDMAModeSupport, "2"},
                                           {ePhysMaxUDMAModeSupport, "5"},
                                           {ePhysMDMAModeProgrammed, "0"},
                                           {ePhysUDMAModeProgrammed, "5"},
                                           {ePhysSMARTFeatureSupport, "1"},
                                           {ePhysHOSTFeatureSupport, "0"},
                                           {ePhysPwrFeatureSupport, "1"},
                                           {ePhysSMARTFeatureEnable, "1"},
                                           {ePhysHOSTFeatureEnabled, "0"},
                                           {ePhysPwrFeatureEnable, "1"},
                                           {ePhysIDEFirmwareRevision, "3.06"}});
        // This drive has a bus and an id of -1 and nothing else, for the conversion and numbering
        // checks.
        controller.setPhysicalInformation({{ePhysIDEBus, "2"}, {ePhysIDEDriveID, "-1"}});
        AddController(controller);
        TLSIInformation::SetControllerType(eLsiIDE);
    }
};

TEST_F(IDEInstances, ControllerAndDrives) {
    TPublished controllers = Publish("ZORSG_LSIIDEProtocolController");
    ASSERT_EQ(1u, controllers.size());
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSIIDEProtocolController",
                  "DeviceID:string=LSIIDEController1", "ControllerNum:uint32=1",
                  "ControllerType:string=LSI MegaIDE", "ControllerDevNum:string=5",
                  "OtherIdentifyingInfo:string[]=[LSI MegaRaid,Controller:1]"}),
              Describe(*controllers[0]));

    TPublished drives = Publish("ZORSG_LSIIDEDiskDrive");
    ASSERT_EQ(2u, drives.size());
    // Bus and TargetID come from the IDE bus and drive id. MaxAddSector stays a text, and the
    // firmware revision is not listed here because it is published as Version of the firmware
    // element. The identifying text has no separator between channel and drive, so bus 2 and drive
    // 1 read "Channel:2Drive:1".
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR",
                  "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSIIDEDiskDrive",
                  "DeviceID:string=LSIIDEController1Physical1",
                  "Bus:uint32=2",
                  "DriveStatus:uint8=1",
                  "TargetID:uint32=1",
                  "MaxMediaSize:uint64=76319",
                  "ModelString:string=ST380011A",
                  "SerialNumber:string=5JVABCDE",
                  "MaxAddSector:string=156301488",
                  "MaxPIOModeSupport:uint8=4",
                  "MaxMDMAModeSupport:uint8=2",
                  "MaxUDMAModeSupport:uint8=5",
                  "MDMAModeProgrammed:uint8=0",
                  "UDMAModeProgrammed:uint8=5",
                  "SMARTFeatureSupport:uint8=1",
                  "HOSTFeatureSupport:uint8=0",
                  "PwrFeatureSupport:uint8=1",
                  "SMARTFeatureEnable:uint8=1",
                  "HOSTFeatureEnabled:uint8=0",
                  "PwrFeatureEnable:uint8=1",
                  "OtherIdentifyingInfo:string[]=[LSI MegaRaid,Channel:2Drive:1]",
              }),
              Describe(*drives[0]));
    EXPECT_EQ("LSIIDEController1Physical2", PropertyText(*drives[1], "DeviceID"));
    // The id -1 wraps to 4294967295 in the 32-bit property, while the identifying text keeps the
    // sign.
    EXPECT_EQ("4294967295", PropertyText(*drives[1], "TargetID"));
    EXPECT_EQ("[LSI MegaRaid,Channel:2Drive:-1]", PropertyText(*drives[1], "OtherIdentifyingInfo"));
}

TEST_F(IDEInstances, ArrayMemberListsBecomeSignedArrays) {
    struct TMemberCase {
        const char* members;
        const char* expected;
    };
    // A number counts once a colon closes it. So "3:4" yields just 3, and "5" yields no member,
    // which leaves the property unset as an empty list does. An empty field between two colons is
    // read as 0, so "0::1:" gives [0,0,1].
    const TMemberCase cases[] = {
        {"0:1:", "[0,1]"}, {"1:0:", "[1,0]"}, {"2:", "[2]"},   {"0::1:", "[0,0,1]"},
        {"3:4", "[3]"},    {"5", "<unset>"},  {"", "<unset>"},
    };
    // The controller from SetUp has to go: its array would come first, making eight instead of
    // seven and shifting the match between arrays and cases.
    TLSIInformation::ClearInstance();
    TLSIInformation::Initialize();
    TLSIInformation::SetControllerType(eLsiIDE);
    TLSIController controller;
    // Arrays are added in table order to a single controller, so the array at position k belongs
    // to case k.
    for (const TMemberCase& c : cases)
        controller.setLogicalInformation(
            {{eLogVolumeNumber, "0"}, {eLogPhysicalHardDisks, c.members}});
    AddController(controller);

    TPublished arrays = Publish("ZORSG_LSIIDELogicalDisk");
    // Arrays without a usable member list are still published and lack just that property.
    // Stopping on a wrong count also keeps the loop below within the table.
    ASSERT_EQ(7u, arrays.size());
    for (size_t k = 0; k < arrays.size(); ++k)
        EXPECT_EQ(cases[k].expected, PropertyText(*arrays[k], "PhysicalHardDisks"))
            << "members '" << cases[k].members << "'";
    // PropertyText gives the value without its type, so the type is read from the property itself,
    // which is the last one of the array.
    EXPECT_EQ("sint32[]", arrays[0]->GetProperties().back().second.GetTypeName());
}

TEST_F(IDEInstances, LogicalDisk) {
    TPublished arrays = Publish("ZORSG_LSIIDELogicalDisk");
    ASSERT_EQ(1u, arrays.size());
    // BlockSize is filled from the stripe size, 64. TotalStripe shows that a number too large for
    // its type becomes 0: 300 is above the 8-bit limit of 255 and is not reduced to 300 - 256 =
    // 44.
    EXPECT_EQ(
        (std::vector<std::string>{
            "SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
            "CreationClassName:string=ZORSG_LSIIDELogicalDisk",
            "DeviceID:string=LSIIDEController1Volume1", "VolumeNumber:uint8=0", "RAIDLevel:uint8=1",
            "BlockSize:uint64=64", "TotalStripe:uint8=0", "PhysicalHardDisks:sint32[]=[0,1]"}),
        Describe(*arrays[0]));
}

TEST_F(IDEInstances, FirmwareNeedsAnArrayAndBIOSAlwaysComes) {
    TPublished firmware = Publish("ZORSG_LSIIDEFirmwareElement");
    ASSERT_EQ(2u, firmware.size());
    // There is one element per drive, but its DeviceID names the controller; the drive number
    // appears in Name and SoftwareElementID.
    EXPECT_EQ((std::vector<std::string>{"Name:string=LSIIDE Controller1Physical Device1",
                                        "Version:string=3.06", "SoftwareElementState:uint16=3",
                                        "SoftwareElementID:string=LSIIDE Disk Firmware1Physical1",
                                        "TargetOperatingSystem:uint16=58",
                                        "DeviceID:string=LSIIDEController1"}),
              Describe(*firmware[0]));
    EXPECT_EQ("LSIIDE Controller1Physical Device2", PropertyText(*firmware[1], "Name"));

    TPublished bios = Publish("ZORSG_LSIIDEBIOSElement");
    ASSERT_EQ(1u, bios.size());
    // SetUp gives no BIOS version, and the element is published all the same with an empty
    // Version.
    EXPECT_EQ((std::vector<std::string>{
                  "Name:string=LSIIDE Controller1LSIIDE Bios", "Version:string=",
                  "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSIIDE Bios1",
                  "TargetOperatingSystem:uint16=58", "DeviceID:string=LSIIDEController1",
                  "Manufacturer:string=LSI Logic Corporation"}),
              Describe(*bios[0]));

    // A controller with drives but no array: drives, but no drive firmware.
    TLSIInformation::ClearInstance();
    // Starting afresh is needed here because the array stored by SetUp would satisfy the condition
    // under test.
    TLSIInformation::Initialize();
    TLSIInformation::SetControllerType(eLsiIDE);
    TLSIController bare;
    bare.setPhysicalInformation({{ePhysIDEDriveID, "0"}});
    AddController(bare);
    // The drive instance proves that the drive was stored, so the missing firmware element is due
    // to the missing array.
    EXPECT_EQ(1u, Publish("ZORSG_LSIIDEDiskDrive").size());
    EXPECT_TRUE(Publish("ZORSG_LSIIDEFirmwareElement").empty());
}

}  // namespace
