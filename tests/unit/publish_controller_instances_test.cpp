/*
 * Fills controller and raw-output records by hand, publishes them by class name and compares the
 * resulting CIM instances with exact lists of property name, type and value. A test puts its data
 * into the shared store, selects the controller family with SetControllerType, calls Publish and
 * reads the result through Describe or PropertyText. The family is shared state consulted on
 * publishing, so the same stored controllers can give different instances after it is switched.
 * Describe is compared as an ordered vector, so moving, adding or dropping a property in a builder
 * breaks these expectations.
 */
#include <string>
#include <vector>

#include "support/publication_fixture.h"

namespace {

using NZORVYN20::TRecordingLogger;

class ControllerInstances : public PublicationTest {
  protected:
    // A SAS controller with a background operation in progress.
    static TLSIController BusySASController() {
        TLSIController controller;
        controller.setControllerInformation(eCtrlNum, "0");
        // This text ends up in ControllerType and in the identifying text. The family comes from
        // SetControllerType instead, which is why a later test can publish this same record as
        // parallel SCSI.
        controller.setControllerInformation(eCtrlType, "SAS1064");
        controller.setControllerInformation(eCtrlBiosVersion, "6.10.00.00");
        controller.setControllerInformation(eCtrlFirmwareVersion, "1.20.00.00");
        controller.setControllerInformation(eCtrlSCSIChannelDescription, "1 Serial SAS");
        controller.setControllerInformation(eCtrlInitiatorIDsFirst, "63");
        controller.setControllerInformation(eCtrlSubSysDevID, "0x1F0A");
        // The current operation is what makes the controller busy; the idle controller further
        // down has a status and a percentage but no operation, and both are left out.
        controller.setControllerInformation(eCtrlCurrentOperation, "Synchronize");
        controller.setControllerInformation(eCtrlVolumeID, "2");
        controller.setControllerInformation(eCtrlLogicalDriveInProgress, "1");
        controller.setControllerInformation(eCtrlVolumeStatus, "Enabled");
        controller.setControllerInformation(eCtrlVolumeState, "Degraded");
        // The figures agree with each other: 143374744 remaining sectors are half of 286749488,
        // which matches the 50 percent below.
        controller.setControllerInformation(eCtrlLogicalDriveSize, "286749488");
        controller.setControllerInformation(eCtrlNumRemainingSectors, "143374744");
        controller.setControllerInformation(eCtrlPercentComplete, "50");
        return controller;
    }
};

TEST_F(ControllerInstances, RawDataPublishesEveryRecordInOrder) {
    // The texts cover how output is cut into lines: leading blanks survive, the empty line in
    // "a\n\nb\n" stays as an empty element, and the final newline adds none, giving [a,,b].
    LSIRawData display("./lsicontroller/cfggen", "DISPLAY", "ControllerResult", 0,
                       "Controller information\n  Controller type : SAS1064\n");
    LSIRawData status("./lsicontroller/cfg1030", "GETSTATUS", "ControllerStatus", 1, "a\n\nb\n");
    // Records are handed over by address, so they are locals that stay in scope until the last
    // Publish of the test.
    Store().setRawData(&display);
    Store().setRawData(&status);

    TPublished published = Publish("ZORSG_lsiRawData");
    ASSERT_EQ(2u, published.size());
    EXPECT_EQ((std::vector<std::string>{
                  "Command:string=./lsicontroller/cfggen 0 DISPLAY ControllerResult",
                  "RawResults:string[]=[Controller information,  Controller type : SAS1064]"}),
              Describe(*published[0]));
    // The index is placed differently in the two commands. The cfggen record has it before the
    // verb as given (0), while the cfg1030 record has it after the verb and raised by one, so
    // index 1 reads 2.
    EXPECT_EQ((std::vector<std::string>{
                  "Command:string=./lsicontroller/cfg1030 GETSTATUS 2 ControllerStatus",
                  "RawResults:string[]=[a,,b]"}),
              Describe(*published[1]));
    // Publishing existing records leaves the log empty; the next test shows the entry that an
    // empty store causes.
    EXPECT_TRUE(TRecordingLogger::Instance().Entries().empty());
}

TEST_F(ControllerInstances, RawDataWithoutRecordsOrLinesIsReported) {
    EXPECT_TRUE(Publish("ZORSG_lsiRawData").empty());
    // Exactly one entry is expected, so this also relies on the log being empty when the test
    // starts.
    ASSERT_EQ(1u, TRecordingLogger::Instance().Entries().size());
    EXPECT_EQ(3, TRecordingLogger::Instance().Entries()[0].level);
    EXPECT_EQ("LSIRawDataVector is empty: inside LSIPluginCallback",
              TRecordingLogger::Instance().Entries()[0].message);

    // A record without any line still names its command; it has no lines to publish.
    LSIRawData silent("./lsicontroller/cfggen", "STATUS", "ControllerStatus", 0, "");
    Store().setRawData(&silent);
    TPublished published = Publish("ZORSG_lsiRawData");
    ASSERT_EQ(1u, published.size());
    // RawResults is missing altogether here, not published as an empty array.
    EXPECT_EQ((std::vector<std::string>{
                  "Command:string=./lsicontroller/cfggen 0 STATUS ControllerStatus"}),
              Describe(*published[0]));
}

TEST_F(ControllerInstances, ProtocolControllerOfABusySASController) {
    AddController(BusySASController());
    // The family is published too: eLsi1064 comes out as LSIType 3, and eLsi1030 as 0 in the next
    // test.
    TLSIInformation::SetControllerType(eLsi1064);
    TPublished published = Publish("ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(1u, published.size());
    // With this family the first controller reads Controller:0 in the identifying text although
    // its DeviceID ends in 1. The blank after the comma belongs to the value, since Describe joins
    // array elements with a bare comma.
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR",
                  "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSISCSIProtocolController",
                  "DeviceID:string=LSISCSIController1",
                  "LSIType:uint8=3",
                  "OtherIdentifyingInfo:string[]=[SAS1064, Controller:0]",
                  "ControllerNum:uint32=0",
                  "ControllerType:string=SAS1064",
                  "SubSysDevID:string=0x1F0A",
                  "SCSIChannelDescription:string=1 Serial SAS",
                  "InitiatorIDs:uint32=63",
                  "VolumeID:uint8=2",
                  "CurrentOperation:string=Synchronize",
                  "LogicalDriveInProgress:uint8=1",
                  "VolumeStatus:string=Enabled",
                  "VolumeState:string=Degraded",
                  "LogicalDriveSize:uint64=286749488",
                  "NumRemainingSectors:uint64=143374744",
                  "PercentComplete:uint32=50",
              }),
              Describe(*published[0]));
}

TEST_F(ControllerInstances, ProtocolControllerConditionsAndNumbering) {
    // On the parallel-SCSI family a busy controller has no VolumeID and counts from 1.
    TLSIController busy = BusySASController();
    TLSIController idle;
    // A number that cannot be read gives ControllerNum 0. DeviceID and the identifying text do not
    // depend on it: this controller is the second one added and gets 2 in both.
    idle.setControllerInformation(eCtrlNum, "N/A");
    idle.setControllerInformation(eCtrlType, "LSI53C1030");
    // Status texts without a current operation are not published.
    idle.setControllerInformation(eCtrlVolumeStatus, "Enabled");
    idle.setControllerInformation(eCtrlPercentComplete, "10");
    AddController(busy);
    AddController(idle);
    // The busy record still says SAS1064, but the selected family decides, so it is published by
    // the parallel-SCSI rules.
    TLSIInformation::SetControllerType(eLsi1030);

    TPublished published = Publish("ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(2u, published.size());
    EXPECT_EQ("LSISCSIController1", PropertyText(*published[0], "DeviceID"));
    EXPECT_EQ("0", PropertyText(*published[0], "LSIType"));
    EXPECT_EQ("[SAS1064, Controller:1]", PropertyText(*published[0], "OtherIdentifyingInfo"));
    EXPECT_EQ("<unset>", PropertyText(*published[0], "VolumeID"));
    EXPECT_EQ("Synchronize", PropertyText(*published[0], "CurrentOperation"));
    // The previous test lists 19 properties for the same record; losing VolumeID alone leaves 18.
    EXPECT_EQ(18u, published[0]->GetProperties().size());

    // Values that were never set are handled in two ways. SCSIChannelDescription and InitiatorIDs
    // appear as an empty text and 0, whereas SubSysDevID is left out.
    EXPECT_EQ((std::vector<std::string>{
                  "SystemCreationClassName:string=ZOR",
                  "SystemName:string=LOCALHOST",
                  "CreationClassName:string=ZORSG_LSISCSIProtocolController",
                  "DeviceID:string=LSISCSIController2",
                  "LSIType:uint8=0",
                  "OtherIdentifyingInfo:string[]=[LSI53C1030, Controller:2]",
                  "ControllerNum:uint32=0",
                  "ControllerType:string=LSI53C1030",
                  "SCSIChannelDescription:string=",
                  "InitiatorIDs:uint32=0",
              }),
              Describe(*published[1]));
}

TEST_F(ControllerInstances, FirmwareAndBIOSElements) {
    struct TEfiCase {
        const char* efiVersion;
        bool driverPublished;
    };
    // An empty version, N/A and a version that merely contains N/A in brackets all count as no
    // driver, so "4.17 (N/A)" publishes nothing despite its leading number.
    const TEfiCase cases[] = {
        {"", false}, {"N/A", false}, {"4.17 (N/A)", false}, {"4.17.00.00", true}};
    // One controller is added per case, so the case position plus one is the controller number;
    // the case with a usable version becomes controller 4.
    for (const TEfiCase& c : cases) {
        TLSIController controller = BusySASController();
        controller.setControllerInformation(eCtrlEfiBsdVersion, c.efiVersion);
        AddController(controller);
    }
    TLSIInformation::SetControllerType(eLsi1064);

    // Firmware elements do not depend on the driver version, so all four controllers yield one.
    TPublished firmware = Publish("ZORSG_LSIFirmwareElement");
    ASSERT_EQ(4u, firmware.size());
    EXPECT_EQ((std::vector<std::string>{
                  "Name:string=LSISCSIController4 Firmware", "Version:string=1.20.00.00",
                  "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSI Firmware4",
                  "TargetOperatingSystem:uint16=58", "DeviceID:string=LSISCSIController4",
                  "Manufacturer:string=LSI Logic Corporation", "ProductID:string=SAS1064"}),
              Describe(*firmware[3]));

    TPublished bios = Publish("ZORSG_LSIBIOSElement");
    std::vector<std::string> names;
    // Comparing the collected names checks count and order together: four BIOS elements plus one
    // driver, which follows the BIOS element of controller 4.
    for (const auto& element : bios) names.push_back(PropertyText(*element, "Name"));
    EXPECT_EQ((std::vector<std::string>{"LSISCSIController1 BIOS", "LSISCSIController2 BIOS",
                                        "LSISCSIController3 BIOS", "LSISCSIController4 BIOS",
                                        "LSISCSIController4 uEFI Driver"}),
              names);
    // The driver uses the BIOS element class and the "LSI Bios" identifier; its name and version
    // are what set it apart from the BIOS of the same controller.
    EXPECT_EQ((std::vector<std::string>{
                  "Name:string=LSISCSIController4 uEFI Driver", "Version:string=4.17.00.00",
                  "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSI Bios4",
                  "TargetOperatingSystem:uint16=58", "DeviceID:string=LSISCSIController4",
                  "Manufacturer:string=LSI Logic Corporation", "ProductID:string=SAS1064"}),
              Describe(*bios[4]));
    EXPECT_EQ("6.10.00.00", PropertyText(*bios[3], "Version"));
}

TEST_F(ControllerInstances, EnclosuresOnlyForTheSASFamily) {
    TLSIController controller;
    controller.setEnclosureInformation({{eEnclNum, "1"},
                                        {eEnclLogicalID, "500605b0:00a1b2c3"},
                                        {eEnclNumSlots, "8"},
                                        {eEnclStartSlot, "0"},
                                        {eEnclStartTargetID, "2"},
                                        {eEnclStartBus, "0"}});
    // A second call adds a second enclosure. With just its number given, the missing numbers are
    // published as 0 and the missing LogicalID as an empty text.
    controller.setEnclosureInformation({{eEnclNum, "2"}});
    AddController(controller);
    TLSIInformation::SetControllerType(eLsi1030);
    EXPECT_TRUE(Publish("ZORSG_LSIEnclosureInformation").empty());

    // The controller is not added again: the stored enclosures were there all along and the family
    // alone held them back.
    TLSIInformation::SetControllerType(eLsi1064);
    TPublished published = Publish("ZORSG_LSIEnclosureInformation");
    ASSERT_EQ(2u, published.size());
    EXPECT_EQ((std::vector<std::string>{
                  "EnclosureNum:uint8=1", "LogicalID:string=500605b0:00a1b2c3", "Numslots:uint8=8",
                  "StartSlot:uint8=0", "StartTargetID:uint8=2", "StartBus:uint8=0"}),
              Describe(*published[0]));
    EXPECT_EQ((std::vector<std::string>{
                  "EnclosureNum:uint8=2", "LogicalID:string=", "Numslots:uint8=0",
                  "StartSlot:uint8=0", "StartTargetID:uint8=0", "StartBus:uint8=0"}),
              Describe(*published[1]));
}

TEST_F(ControllerInstances, NoControllersOrAnUnknownClassPublishNothing) {
    // The SAS family is selected so that the empty enclosure result comes from the lack of
    // controllers and not from the family rule.
    TLSIInformation::SetControllerType(eLsi1064);
    for (const char* className :
         {"ZORSG_LSISCSIProtocolController", "ZORSG_LSIFirmwareElement", "ZORSG_LSIBIOSElement",
          "ZORSG_LSIEnclosureInformation", "ZORSG_LSIProtocolControllerForUnit"})
        EXPECT_TRUE(Publish(className).empty()) << className;
    // With a controller present, the empty result below can only be due to the class name, which
    // differs from ZORSG_LSIDiskFirmwareElement by its ending.
    AddController(BusySASController());
    EXPECT_TRUE(Publish("ZORSG_LSIDiskFirmware").empty());
}

}  // namespace
