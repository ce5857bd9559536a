/*
 * Turns table records of volumes and drives into logical disk, disk drive and disk firmware
 * instances and checks them property by property. Records hold plain text, and publishing converts
 * it to typed values, so the cases include missing, negative and non-numeric input. The selected
 * family decides which properties exist and how a drive is identified: by channel and SCSI ID on
 * parallel SCSI, by slot and target on SAS. Device numbers follow the order in which controllers
 * and records were added, starting at one.
 */
#include <string>
#include <vector>

#include "support/publication_fixture.h"

namespace {

class DiskInstances : public PublicationTest {};

TEST_F(DiskInstances, LogicalDisksCarryVolumeIDOnlyOnTheSASFamily) {
    TLSIController controller;
    controller.setLogicalInformation({{eLogVolumeNumber, "0"},
                                      {eLogVolumeID, "5"},
                                      {eLogVolumeStatus, "1"},
                                      {eLogRAIDLevel, "1"},
                                      {eLogSize, "69472 MB"},
                                      {eLogPhysicalHardDisks, "0 1"}});
    controller.setLogicalInformation({{eLogVolumeNumber, "1"}});
    AddController(controller);

    TLSIInformation::SetControllerType(eLsi1064);
    TPublished sas = Publish("ZORSG_LSILogicalDisk");
    ASSERT_EQ(2u, sas.size());
    // The size text "69472 MB" is read up to the end of its digits and published as 69472, without
    // the unit. The member list stays a text here, while the IDE class turns it into an array.
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSILogicalDisk",
                  "DeviceID:string=LSISCSIController1Volume1", "VolumeNumber:uint8=0",
                  "VolumeID:uint8=5", "VolumeStatus:uint8=1", "RAIDLevel:uint8=1",
                  "BlockSize:uint64=69472", "PhysicalHardDisks:string=0 1"}),
              Describe(*sas[0]));
    // DeviceID counts volumes from one, so the record with VolumeNumber 1 is Volume2.
    EXPECT_EQ("LSISCSIController1Volume2", PropertyText(*sas[1], "DeviceID"));
    // A missing member list is published as an empty text; PropertyText would return <unset> if
    // the property were absent.
    EXPECT_EQ("", PropertyText(*sas[1], "PhysicalHardDisks"));

    // The same stored volumes are published again under the other family, so a difference can only
    // come from the family.
    TLSIInformation::SetControllerType(eLsi1030);
    TPublished scsi = Publish("ZORSG_LSILogicalDisk");
    ASSERT_EQ(2u, scsi.size());
    EXPECT_EQ("<unset>", PropertyText(*scsi[0], "VolumeID"));
    // The SAS list above has ten properties; without VolumeID nine remain.
    EXPECT_EQ(9u, scsi[0]->GetProperties().size());
}

TEST_F(DiskInstances, ParallelSCSIDriveIdentifiesByChannelAndSCSIID) {
    TLSIController controller;
    // The record has a slot and a protocol, yet the expected list has neither, because these
    // belong to the SAS form of a drive.
    controller.setPhysicalInformation({{ePhysBus, "0"},
                                       {ePhysTargetID, "5"},
                                       {ePhysDeviceType, "14"},
                                       {ePhysState, "0"},
                                       {ePhysMaxMediaSize, "70007"},
                                       {ePhysInquiryData, "SEAGATE ST373307LC 0006"},
                                       {ePhysSlotID, "3"},
                                       {ePhysProtocol, "SAS"}});
    // A target id of -1 keeps its bit pattern; a bus that is no number is copied as it stands.
    controller.setPhysicalInformation({{ePhysBus, "B"}, {ePhysTargetID, "-1"}});
    AddController(controller);
    TLSIInformation::SetControllerType(eLsi1030);

    TPublished published = Publish("ZORSG_LSIDiskDrive");
    ASSERT_EQ(2u, published.size());
    // Texts missing from the record, from ModelNumber to DriveType, are still published, each as
    // an empty string.
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR",
                  "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSIDiskDrive",
                  "DeviceID:string=LSISCSIController1Physical Device1",
                  "Bus:uint32=0",
                  "TargetID:uint32=5",
                  "DeviceType:uint32=14",
                  "State:uint8=0",
                  "MaxMediaSize:uint64=70007",
                  "InquiryData:string=SEAGATE ST373307LC 0006",
                  "OtherIdentifyingInfo:string[]=[LSI53C1020/1030,Channel:0|SCSI ID:5]",
                  "ModelNumber:string=",
                  "FirmwareRevision:string=",
                  "ZORFruCru:string=",
                  "ZORPartNumber:string=",
                  "SerialNo:string=",
                  "DriveType:string=",
              }),
              Describe(*published[0]));
    EXPECT_EQ("LSISCSIController1Physical Device2", PropertyText(*published[1], "DeviceID"));
    // The numeric property falls back to 0 for "B", while the identifying text below keeps the
    // letter.
    EXPECT_EQ("0", PropertyText(*published[1], "Bus"));
    // As an unsigned 32-bit value, -1 is 2^32 - 1 = 4294967295.
    EXPECT_EQ("4294967295", PropertyText(*published[1], "TargetID"));
    // The identifying text is built from the record's own text and so shows -1, not the converted
    // number.
    EXPECT_EQ("[LSI53C1020/1030,Channel:B|SCSI ID:-1]",
              PropertyText(*published[1], "OtherIdentifyingInfo"));
}

TEST_F(DiskInstances, SASDriveIdentifiesBySlotAndTarget) {
    // This controller has no drives but still takes number 1, which is why the drive below belongs
    // to LSISCSIController2.
    TLSIController first;
    AddController(first);  // no drives: contributes nothing
    TLSIController controller;
    // Slot -1 goes through the same conversion as a target id: SlotID becomes 4294967295, and the
    // identifying text keeps -1.
    controller.setPhysicalInformation({{ePhysBus, "0"},
                                       {ePhysTargetID, "9"},
                                       {ePhysSlotID, "-1"},
                                       {ePhysEnclosureNum, "1"},
                                       {ePhysConnectorID, "2"},
                                       {ePhysDeviceType, "14"},
                                       {ePhysState, "0"},
                                       {ePhysMaxMediaSize, "286749488"},
                                       {ePhysInquiryData, "SEAGATE"},
                                       {ePhysModelNumber, "ST3146855SS"},
                                       {ePhysFirmwareRevision, "S40F"},
                                       {ePhysFruCru, "FRU123"},
                                       {ePhysPartNumber, "PN456"},
                                       {ePhysSerialNo, "3LN1ABCD"},
                                       {ePhysDriveType, "SAS_HDD"},
                                       {ePhysProtocol, "SAS"}});
    AddController(controller);
    TLSIInformation::SetControllerType(eLsi1064);

    TPublished published = Publish("ZORSG_LSIDiskDrive");
    ASSERT_EQ(1u, published.size());
    // Compared with the 17 properties of a parallel-SCSI drive there are 21 here: EnclosureNum,
    // SlotID, ConnectorID and Protocol are added. The order counts, with the first three placed
    // between Bus and TargetID.
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR",
                  "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSIDiskDrive",
                  "DeviceID:string=LSISCSIController2Physical Device1",
                  "Bus:uint32=0",
                  "EnclosureNum:uint32=1",
                  "SlotID:uint32=4294967295",
                  "ConnectorID:uint32=2",
                  "TargetID:uint32=9",
                  "DeviceType:uint32=14",
                  "State:uint8=0",
                  "MaxMediaSize:uint64=286749488",
                  "InquiryData:string=SEAGATE",
                  "OtherIdentifyingInfo:string[]=[LSISCSIController,Slot:-1|Target ID:9]",
                  "ModelNumber:string=ST3146855SS",
                  "FirmwareRevision:string=S40F",
                  "ZORFruCru:string=FRU123",
                  "ZORPartNumber:string=PN456",
                  "SerialNo:string=3LN1ABCD",
                  "DriveType:string=SAS_HDD",
                  "Protocol:string=SAS",
              }),
              Describe(*published[0]));
}

TEST_F(DiskInstances, FirmwareElementsOnlyForHardDisksNumberedByTablePosition) {
    TLSIController controller;
    // Device type 14 is what qualifies a record for a firmware element; the records with type 13
    // and with no type are passed over.
    controller.setPhysicalInformation({{ePhysDeviceType, "14"},
                                       {ePhysFirmwareRevision, "S40F"},
                                       {ePhysInquiryData, "SEAGATE"},
                                       {ePhysModelNumber, "ST3146855SS"}});
    controller.setPhysicalInformation({{ePhysDeviceType, "13"}});  // enclosure services device
    controller.setPhysicalInformation({{ePhysDeviceType, "14"}});
    controller.setPhysicalInformation({});  // no device type at all
    AddController(controller);
    TLSIInformation::SetControllerType(eLsi1064);

    TPublished published = Publish("ZORSG_LSIDiskFirmwareElement");
    // Four records give two elements, from the first and third.
    ASSERT_EQ(2u, published.size());
    // Manufacturer is taken from the inquiry data and ProductID from the model number. Name has a
    // blank before "Physical", unlike the DeviceID of the drive itself.
    EXPECT_EQ(
        (std::vector<std::string>{"Name:string=LSISCSIController1 Physical Device1",
                                  "Version:string=S40F", "SoftwareElementState:uint16=3",
                                  "SoftwareElementID:string=LSI Disk Firmware1Physical1",
                                  "TargetOperatingSystem:uint16=58", "Manufacturer:string=SEAGATE",
                                  "ProductID:string=ST3146855SS"}),
        Describe(*published[0]));
    // Skipped records use up a number: the second element published comes from the third record
    // and is called Device3. Numbering just the published elements would break the match with the
    // drive numbers.
    EXPECT_EQ("LSISCSIController1 Physical Device3", PropertyText(*published[1], "Name"));
    EXPECT_EQ("LSI Disk Firmware1Physical3", PropertyText(*published[1], "SoftwareElementID"));
    // A missing firmware revision gives an empty Version and does not suppress the element.
    EXPECT_EQ("", PropertyText(*published[1], "Version"));
}

}  // namespace
