/*
 * Tests how the association classes join published instances: which controller, volume, drive,
 * firmware or BIOS element each link refers to, in which property order and with what result code.
 * A test builds controllers in memory and passes them to Collect, which stores them, records the
 * associations and publishes the instance classes. Associate then makes the links of one
 * association class, and Links and Path turn both sides into text to compare. Collect has to run
 * before links can be expected, because they refer to published instances. The store is reached
 * through static calls of TLSIInformation, so a test that wants a second store clears and
 * initializes it first.
 */
#include <string>
#include <vector>

#include "support/publication_fixture.h"

namespace {

using NZORVYN20::TCIMRepositoryInstance;

// "Antecedent -> Dependent" of every association, by the object paths of the two instances, in
// the order the properties were set.
std::vector<std::string> Links(const TPublished& associations) {
    std::vector<std::string> links;
    for (const auto& association : associations) {
        std::string link;
        // Each property becomes Name=path, with the separator put in only from the second one on.
        // Comparing these strings checks the property order along with the paths: Dependent before
        // Antecedent is not equal to the reverse.
        for (const auto& property : association->GetProperties())
            link += (link.empty() ? "" : " ; ") + property.first + "=" +
                    property.second.GetReference().ToObjectPath();
        links.push_back(link);
    }
    return links;
}

// Instances are addressed by their position in the list. at() throws for a position past the end,
// so a missing instance fails the test instead of being read out of bounds.
std::string Path(const TPublished& instances, size_t k) { return instances.at(k)->GetObjectPath(); }

// Keeps what was published per class, so that a test can name the expected ends of a link by class
// and position.
class AssociationReferences : public PublicationTest {
  protected:
    // Stores the controllers, records the family and the association records, and publishes
    // every instance class of the family, as a full request would.
    void Collect(const std::vector<TLSIController>& controllers, eLsiType family) {
        // The order matters: the association records depend on both the stored controllers and the
        // family, so CreateAssociations comes after these two steps.
        for (const TLSIController& controller : controllers) AddController(controller);
        TLSIInformation::SetControllerType(family);
        fPlugin->CreateAssociations();
        // The association classes are not listed here; the tests ask for those through Associate.
        const char* scsiClasses[] = {"ZORSG_LSISCSIProtocolController",
                                     "ZORSG_LSIFirmwareElement",
                                     "ZORSG_LSIBIOSElement",
                                     "ZORSG_LSILogicalDisk",
                                     "ZORSG_LSIDiskDrive",
                                     "ZORSG_LSIDiskFirmwareElement"};
        const char* ideClasses[] = {"ZORSG_LSIIDEProtocolController", "ZORSG_LSIIDELogicalDisk",
                                    "ZORSG_LSIIDEDiskDrive", "ZORSG_LSIIDEFirmwareElement",
                                    "ZORSG_LSIIDEBIOSElement"};
        // Only eLsiIDE takes the IDE names; every other family, such as eLsi1030 or eLsi1064,
        // takes the SCSI names.
        if (family == eLsiIDE)
            for (const char* name : ideClasses) fPublished[name] = Publish(name);
        else
            for (const char* name : scsiClasses) fPublished[name] = Publish(name);
    }

    // Both versions are set so that a controller yields two BIOS elements, one for the BIOS and
    // one for the uEFI driver.
    static TLSIController Controller(const std::string& number) {
        TLSIController controller;
        controller.setControllerInformation(eCtrlNum, number);
        controller.setControllerInformation(eCtrlBiosVersion, "1.0");
        controller.setControllerInformation(eCtrlEfiBsdVersion, "2.0");
        return controller;
    }

    // Changes the controller in place, so it must be called before the controller is copied into
    // the list for Collect. The order of the calls fixes the drive's number. The device type
    // decides whether a disk firmware element is expected as well: 14 has one, 3 has none.
    static void AddDrive(TLSIController& controller, const std::string& deviceType,
                         const std::string& bus = "0") {
        controller.setPhysicalInformation(
            {{ePhysDeviceType, deviceType}, {ePhysBus, bus}, {ePhysFirmwareRevision, "F1"}});
    }

    // Instances by class name, filled by Collect. Looking up a class that was not published adds
    // an empty list, on which Path then throws.
    std::map<std::string, TPublished> fPublished;
};

TEST_F(AssociationReferences, ControllerWithItsVolumes) {
    TLSIController controller = Controller("1");
    controller.setLogicalInformation({{eLogVolumeNumber, "0"}});
    controller.setLogicalInformation({{eLogVolumeNumber, "1"}});
    Collect({controller}, eLsi1030);

    // The tests expect 0 or 1 from Associate, so a remaining -1 shows that the result was never
    // set.
    int result = -1;
    TPublished links = Associate("ZORSG_LSIProtocolControllerForUnit", &result);
    EXPECT_EQ(1, result);
    const TPublished& controllers = fPublished["ZORSG_LSISCSIProtocolController"];
    const TPublished& volumes = fPublished["ZORSG_LSILogicalDisk"];
    // One link per volume, in volume order, both to the same controller. This class sets its
    // Dependent first, so the texts begin with the volume.
    EXPECT_EQ((std::vector<std::string>{
                  "Dependent=" + Path(volumes, 0) + " ; Antecedent=" + Path(controllers, 0),
                  "Dependent=" + Path(volumes, 1) + " ; Antecedent=" + Path(controllers, 0)}),
              Links(links));
    EXPECT_EQ("ZORSG_LSIProtocolControllerForUnit", links[0]->GetClassName());
}

TEST_F(AssociationReferences, SASControllersLinkOnlyTheirOwnDrives) {
    // cfggen numbers from 0; the second controller reports a number of its own (as a later
    // utility's controller does), which its records carry.
    TLSIController first = Controller("0");
    AddDrive(first, "14");
    AddDrive(first, "14");
    TLSIController second = Controller("7");
    AddDrive(second, "14");
    // The numbers 0 and 7 leave a gap, so pairing by a running count instead of the recorded
    // number would lose the second controller's drive.
    Collect({first, second}, eLsi1064);

    TPublished links = Associate("ZORSG_LSIProtocolControllerForPhysicalDisk");
    const TPublished& controllers = fPublished["ZORSG_LSISCSIProtocolController"];
    const TPublished& drives = fPublished["ZORSG_LSIDiskDrive"];
    // Guards the positions used below: drives 0 and 1 come from the first controller, drive 2 from
    // the second.
    ASSERT_EQ(3u, drives.size());
    // This class sets its Antecedent first.
    EXPECT_EQ((std::vector<std::string>{
                  "Antecedent=" + Path(controllers, 0) + " ; Dependent=" + Path(drives, 0),
                  "Antecedent=" + Path(controllers, 0) + " ; Dependent=" + Path(drives, 1),
                  "Antecedent=" + Path(controllers, 1) + " ; Dependent=" + Path(drives, 2)}),
              Links(links));
}

// Controllers of two utilities (sas2ircu 0 and 1, then sas3ircu 0) share numbers: every
// association joins a controller to its own volumes, drives and firmware, and to nothing else.
TEST_F(AssociationReferences, ControllersSharingANumberKeepTheirOwn) {
    std::vector<TLSIController> controllers;
    // The first and third controllers report the same number. A join by number alone would give
    // too many links: for the drives, 2 controllers x 4 drives for number 0 plus 2 for number 1,
    // which is 10 instead of 6.
    for (const char* number : {"0", "1", "0"}) {
        TLSIController controller = Controller(number);
        controller.setLogicalInformation({{eLogVolumeNumber, "1"}});
        AddDrive(controller, "14");
        AddDrive(controller, "14");
        controllers.push_back(controller);
    }
    Collect(controllers, eLsi1064);

    // The controller a published path belongs to: the number after its first
    // "LSISCSIController".
    auto owner = [](const std::string& path) {
        // 17 is the length of "LSISCSIController", so at is the position just after it. Taking the
        // whole run of digits keeps a number such as 12 from being cut to 1. If the path ends with
        // the digits, the length becomes very large and substr stops at the end.
        const size_t at = path.find("LSISCSIController") + 17;
        return path.substr(at, path.find_first_not_of("0123456789", at) - at);
    };
    // Totals for three controllers: one volume each gives 3, two drives each give 6, and so do the
    // firmware elements of those drives. The BIOS association stays at 3 because the uEFI driver
    // elements get no link.
    const struct {
        const char* association;
        size_t links;
    } cases[] = {{"ZORSG_LSIProtocolControllerForUnit", 3},
                 {"ZORSG_LSIProtocolControllerForPhysicalDisk", 6},
                 {"ZORSG_LSIDiskFirmware", 6},
                 {"ZORSG_LSIControllerFirmwareElement", 3},
                 {"ZORSG_LSIControllerBIOSElement", 3}};
    for (const auto& c : cases) {
        // Adds the association name to any failure message from this pass of the loop.
        SCOPED_TRACE(c.association);
        const TPublished links = Associate(c.association);
        EXPECT_EQ(c.links, links.size());
        for (const auto& link : links) {
            std::vector<std::string> owners;
            for (const auto& property : link->GetProperties())
                owners.push_back(owner(property.second.GetReference().ToObjectPath()));
            // Stops the test before the indexing below if a link doesn't have exactly two ends.
            ASSERT_EQ(2u, owners.size());
            EXPECT_EQ(owners[0], owners[1]);
        }
    }
}

// The records of the current store decide, also after a store of as many records was published
// and discarded: here the numbers of the first store's records would match nothing.
TEST_F(AssociationReferences, EachStoreIsPairedByItsOwnRecords) {
    // One controller with one drive and no volume gives four records: controller firmware, BIOS,
    // drive and drive firmware.
    TLSIController sas = Controller("0");
    AddDrive(sas, "14");
    Collect({sas}, eLsi1064);
    EXPECT_EQ(1u, Associate("ZORSG_LSIProtocolControllerForPhysicalDisk").size());

    // Without this reset the second Collect would add its controller to the first one's store.
    TLSIInformation::ClearInstance();
    TLSIInformation::Initialize();
    // A new repository with the same schema keeps the instances of the first run out of the
    // second.
    fRepository =
        NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    fPublished.clear();
    TLSIController scsi = Controller("1");
    AddDrive(scsi, "14");
    Collect({scsi}, eLsi1030);
    // The count equals that of the first store, so it can't reveal that the records changed.
    // Pairing with the old ones would look for number 0, while the controller is now number 1.
    ASSERT_EQ(Store().associationTable().size(), 4u);
    const TPublished links = Associate("ZORSG_LSIProtocolControllerForPhysicalDisk");
    EXPECT_EQ((std::vector<std::string>{
                  "Antecedent=" + Path(fPublished["ZORSG_LSISCSIProtocolController"], 0) +
                  " ; Dependent=" + Path(fPublished["ZORSG_LSIDiskDrive"], 0)}),
              Links(links));
}

TEST_F(AssociationReferences, ControllerElementsLinkFirmwareAndBIOSButNotTheDriver) {
    Collect({Controller("1"), Controller("2")}, eLsi1030);
    const TPublished& controllers = fPublished["ZORSG_LSISCSIProtocolController"];

    TPublished firmware = Associate("ZORSG_LSIControllerFirmwareElement");
    const TPublished& elements = fPublished["ZORSG_LSIFirmwareElement"];
    EXPECT_EQ((std::vector<std::string>{
                  "Dependent=" + Path(controllers, 0) + " ; Antecedent=" + Path(elements, 0),
                  "Dependent=" + Path(controllers, 1) + " ; Antecedent=" + Path(elements, 1)}),
              Links(firmware));

    const TPublished& bios = fPublished["ZORSG_LSIBIOSElement"];
    ASSERT_EQ(4u, bios.size());  // BIOS and uEFI driver of each controller
    // Positions 0 and 1 belong to the first controller, 2 and 3 to the second. Only the BIOS of
    // each couple is linked, so 1 and 3 must not appear.
    EXPECT_EQ((std::vector<std::string>{
                  "Dependent=" + Path(controllers, 0) + " ; Antecedent=" + Path(bios, 0),
                  "Dependent=" + Path(controllers, 1) + " ; Antecedent=" + Path(bios, 2)}),
              Links(Associate("ZORSG_LSIControllerBIOSElement")));
}

TEST_F(AssociationReferences, DiskFirmwarePairsByControllerAndDriveNumber) {
    // A processor device before the disks, disks on bus 0, and a second controller.
    TLSIController first = Controller("1");
    // Type 3 gives a drive instance but no disk firmware, which shifts the two lists against each
    // other by one.
    AddDrive(first, "3");
    AddDrive(first, "14");
    AddDrive(first, "14", "1");
    TLSIController second = Controller("2");
    AddDrive(second, "14");
    Collect({first, second}, eLsi1030);
    const TPublished& drives = fPublished["ZORSG_LSIDiskDrive"];
    const TPublished& firmware = fPublished["ZORSG_LSIDiskFirmwareElement"];
    ASSERT_EQ(4u, drives.size());
    ASSERT_EQ(3u, firmware.size());

    // Other classes before the association in the request do not matter.
    TLSIControllerPluginCallbacks::TClassList classes = {Class("ZORSG_LSIDiskDrive"),
                                                         Class("ZORSG_LSIDiskFirmware")};
    TPublished links = AssociateWith(classes, "ZORSG_LSIDiskFirmware");
    // Drive 1 pairs with firmware 0, drive 2 with 1 and drive 3 with 2, so joining equal list
    // positions would be wrong. Drive 0 has no partner. The last pair also needs the controller:
    // that drive is number 1 of its controller, just as drive 0 is of the first.
    EXPECT_EQ((std::vector<std::string>{
                  "Dependent=" + Path(drives, 1) + " ; Antecedent=" + Path(firmware, 0),
                  "Dependent=" + Path(drives, 2) + " ; Antecedent=" + Path(firmware, 1),
                  "Dependent=" + Path(drives, 3) + " ; Antecedent=" + Path(firmware, 2)}),
              Links(links));
    for (const auto& link : links) EXPECT_EQ("ZORSG_LSIDiskFirmware", link->GetClassName());
}

TEST_F(AssociationReferences, NothingToPairGivesNothing) {
    int result = -1;
    EXPECT_TRUE(Associate("ZORSG_LSIProtocolControllerForUnit", &result).empty());
    EXPECT_EQ(0, result);  // no controllers published yet

    // This controller has neither volumes nor drives, so each of the associations below lacks at
    // least one end.
    Collect({Controller("1")}, eLsi1030);
    for (const char* className :
         {"ZORSG_LSIProtocolControllerForUnit", "ZORSG_LSIProtocolControllerForPhysicalDisk",
          "ZORSG_LSIDiskFirmware"}) {
        // Reset on each pass, so that a 0 left by the previous class can't pass for a new result.
        result = -1;
        EXPECT_TRUE(Associate(className, &result).empty()) << className;
        EXPECT_EQ(0, result) << className;
    }
    // An empty list can come with 0 or with 1, so only the result tells a class without pairs from
    // one that is no association.
    result = -1;
    EXPECT_TRUE(Associate("ZORSG_LSIDiskDrive", &result).empty());
    EXPECT_EQ(1, result);  // not an association class: nothing to do

    // Asks between ClearInstance and Initialize: the call must still return normally, with 0 and
    // no links.
    TLSIInformation::ClearInstance();
    result = -1;
    EXPECT_TRUE(Associate("ZORSG_LSIControllerFirmwareElement", &result).empty());
    EXPECT_EQ(0, result);
    // Sets the store up again, so that the test doesn't end with it cleared.
    TLSIInformation::Initialize();
}

TEST_F(AssociationReferences, MegaIDEClasses) {
    TLSIController controller;
    controller.setControllerInformation(eCtrlNum, "1");
    controller.setLogicalInformation({{eLogPhysicalHardDisks, "0:1:"}});
    // The two drives share a bus and differ only in their drive ID, and the links below must keep
    // them apart.
    controller.setPhysicalInformation({{ePhysIDEBus, "2"}, {ePhysIDEDriveID, "0"}});
    controller.setPhysicalInformation({{ePhysIDEBus, "2"}, {ePhysIDEDriveID, "1"}});
    Collect({controller}, eLsiIDE);
    const std::string ctrl = Path(fPublished["ZORSG_LSIIDEProtocolController"], 0);
    const TPublished& drives = fPublished["ZORSG_LSIIDEDiskDrive"];
    const TPublished& firmware = fPublished["ZORSG_LSIIDEFirmwareElement"];

    EXPECT_EQ(
        (std::vector<std::string>{"Dependent=" + Path(fPublished["ZORSG_LSIIDELogicalDisk"], 0) +
                                  " ; Antecedent=" + ctrl}),
        Links(Associate("ZORSG_LSIIDEProtocolControllerForUnit")));
    EXPECT_EQ((std::vector<std::string>{"Dependent=" + Path(drives, 0) + " ; Antecedent=" + ctrl,
                                        "Dependent=" + Path(drives, 1) + " ; Antecedent=" + ctrl}),
              Links(Associate("ZORSG_LSIIDEProtocolControllerForPhysicalDisk")));
    // Despite the class name, the Dependent is a drive and not the controller: each drive is
    // joined to its own firmware element.
    EXPECT_EQ((std::vector<std::string>{
                  "Dependent=" + Path(drives, 0) + " ; Antecedent=" + Path(firmware, 0),
                  "Dependent=" + Path(drives, 1) + " ; Antecedent=" + Path(firmware, 1)}),
              Links(Associate("ZORSG_LSIIDEControllerFirmwareElement")));
    // Here the controller is the Dependent, so its path comes first, unlike in the two controller
    // associations above.
    EXPECT_EQ((std::vector<std::string>{"Dependent=" + ctrl + " ; Antecedent=" +
                                        Path(fPublished["ZORSG_LSIIDEBIOSElement"], 0)}),
              Links(Associate("ZORSG_LSIIDEControllerBIOSElement")));
}

}  // namespace
