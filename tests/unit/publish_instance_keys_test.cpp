/*
 * Calls prepareCIMInstances directly and checks the properties it sets on a new instance before a
 * builder adds the rest. A table supplies the arguments and the exact property list for a range of
 * classes, covering both the device style of keys and the software element style. The last test
 * covers an empty class list and a class that returns no instance, first in the call itself and
 * then in a builder that depends on it.
 */
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "support/publication_fixture.h"

namespace {

using NZORVYN20::ICIMInstance;

// One call of prepareCIMInstances: the class to look up, the four arguments in the order they are
// passed, and the complete result.
struct TKeyCase {
    const char* className;
    // Used as it stands in names and identifiers, so it counts from one.
    unsigned int controllerNum;
    // Counts from zero and is raised by one in the text: controller 12 with index 9 gives
    // "LSISCSIController12 Physical Device10". Rows for classes without items pass 0.
    unsigned int itemIndex;
    // Becomes Version of the software element classes; an empty text still produces the property.
    const char* versionText;
    // Completes the name of a ZORSG_LSIBIOSElement, which is how the BIOS and the uEFI driver of
    // one controller get different names with the same SoftwareElementID.
    const char* nameSuffix;
    // Lists everything the call sets, in order, so an extra property fails the test as surely as a
    // missing one.
    std::vector<std::string> expected;
};

class InstanceKeys : public PublicationTest {};

TEST_F(InstanceKeys, EveryClassGetsItsKeysInOrder) {
    const TKeyCase cases[] = {
        {"ZORSG_LSISCSIProtocolController",
         2,
         0,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSISCSIProtocolController",
          "DeviceID:string=LSISCSIController2"}},
        {"ZORSG_LSILogicalDisk",
         1,
         1,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSILogicalDisk",
          "DeviceID:string=LSISCSIController1Volume2"}},
        {"ZORSG_LSIDiskDrive",
         12,
         9,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSIDiskDrive",
          "DeviceID:string=LSISCSIController12Physical Device10"}},
        {"ZORSG_LSIIDEProtocolController",
         1,
         0,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSIIDEProtocolController",
          "DeviceID:string=LSIIDEController1"}},
        {"ZORSG_LSIIDELogicalDisk",
         1,
         0,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSIIDELogicalDisk",
          "DeviceID:string=LSIIDEController1Volume1"}},
        {"ZORSG_LSIIDEDiskDrive",
         1,
         0,
         "",
         "",
         {"SystemCreationClassName:string=ZOR", "SystemName:string=LOCALHOST",
          "CreationClassName:string=ZORSG_LSIIDEDiskDrive",
          "DeviceID:string=LSIIDEController1Physical1"}},
        {"ZORSG_LSIFirmwareElement",
         3,
         0,
         "1.10.00",
         "",
         {"Name:string=LSISCSIController3 Firmware", "Version:string=1.10.00",
          "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSI Firmware3",
          "TargetOperatingSystem:uint16=58", "DeviceID:string=LSISCSIController3"}},
        {"ZORSG_LSIBIOSElement",
         1,
         0,
         "",
         " BIOS",
         {"Name:string=LSISCSIController1 BIOS", "Version:string=", "SoftwareElementState:uint16=3",
          "SoftwareElementID:string=LSI Bios1", "TargetOperatingSystem:uint16=58",
          "DeviceID:string=LSISCSIController1"}},
        {"ZORSG_LSIBIOSElement",
         1,
         0,
         "2.01",
         " uEFI Driver",
         {"Name:string=LSISCSIController1 uEFI Driver", "Version:string=2.01",
          "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSI Bios1",
          "TargetOperatingSystem:uint16=58", "DeviceID:string=LSISCSIController1"}},
        {"ZORSG_LSIDiskFirmwareElement",
         12,
         9,
         "S40F",
         "",
         {"Name:string=LSISCSIController12 Physical Device10", "Version:string=S40F",
          "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSI Disk Firmware12Physical10",
          "TargetOperatingSystem:uint16=58"}},
        {"ZORSG_LSIIDEFirmwareElement",
         1,
         1,
         "3.AA",
         "",
         {"Name:string=LSIIDE Controller1Physical Device2", "Version:string=3.AA",
          "SoftwareElementState:uint16=3",
          "SoftwareElementID:string=LSIIDE Disk Firmware1Physical2",
          "TargetOperatingSystem:uint16=58", "DeviceID:string=LSIIDEController1"}},
        // The IDE BIOS element ignores the name suffix.
        {"ZORSG_LSIIDEBIOSElement",
         1,
         0,
         "",
         " BIOS",
         {"Name:string=LSIIDE Controller1LSIIDE Bios", "Version:string=",
          "SoftwareElementState:uint16=3", "SoftwareElementID:string=LSIIDE Bios1",
          "TargetOperatingSystem:uint16=58", "DeviceID:string=LSIIDEController1"}},
    };
    for (const TKeyCase& c : cases) {
        // The call takes a list of classes, so the class under test is wrapped in a list of one.
        TLSIControllerPluginCallbacks::TClassList classes(1, Class(c.className));
        // The handle starts empty and is filled by the call, which makes the check below
        // meaningful.
        boost::shared_ptr<ICIMInstance> instance;
        fPlugin->prepareCIMInstances(classes, instance, c.controllerNum, c.itemIndex, c.versionText,
                                     c.nameSuffix);
        // Stops the test before the empty handle would be dereferenced.
        ASSERT_TRUE(instance) << c.className;
        // The interface is cast to the repository's own instance type to reach the class name and
        // commit state; a different type would throw std::bad_cast.
        auto& created = dynamic_cast<NZORVYN20::TCIMRepositoryInstance&>(*instance);
        EXPECT_EQ(c.className, created.GetClassName());
        // The call must not commit, since properties that follow the keys are still to be added by
        // the caller.
        EXPECT_FALSE(created.IsCommitted()) << c.className;
        EXPECT_EQ(c.expected, Describe(created)) << c.className;
    }
}

// A class that refuses to make instances.
class TBarrenClass : public NZORVYN20::ICIMClass {
  public:
    const std::string& GetName(NZORVYN20::TCIMContext) override { return fName; }
    // Returns an empty pointer, the way this class signals that no instance was made.
    boost::shared_ptr<ICIMInstance> CreateInstance(NZORVYN20::TCIMContext) override {
        return boost::shared_ptr<ICIMInstance>();
    }
    void EnumerateInstances(NZORVYN20::TInstanceCallback, int, NZORVYN20::TCIMContext) override {}

    // The name is one the builders handle, so the last step of the test runs the real drive
    // builder up to the failed creation.
    std::string fName = "ZORSG_LSIDiskDrive";
};

TEST_F(InstanceKeys, NoClassOrNoInstanceLeavesNothingToUse) {
    TLSIControllerPluginCallbacks::TClassList none;
    // A real instance is put in the handle first, so that both leaving it alone and overwriting it
    // can be observed.
    boost::shared_ptr<ICIMInstance> kept = Class("ZORSG_LSIDiskDrive")->CreateInstance({});
    boost::shared_ptr<ICIMInstance> handle = kept;
    fPlugin->prepareCIMInstances(none, handle, 1, 0, "", "");
    EXPECT_EQ(kept, handle);  // an empty class list leaves the handle as it was

    TLSIControllerPluginCallbacks::TClassList barren(1, boost::make_shared<TBarrenClass>());
    fPlugin->prepareCIMInstances(barren, handle, 1, 0, "", "");
    // Unlike the empty list, a class that makes nothing does overwrite the handle: the earlier
    // instance is gone from it, though kept still holds it.
    EXPECT_FALSE(handle);

    // The builders skip an instance the class did not make.
    TLSIController controller;
    // One drive is stored so that the builder has a record to work on; without it the commit count
    // would be 0 for the wrong reason.
    controller.setPhysicalInformation({{ePhysTargetID, "1"}});
    AddController(controller);
    TLSIInformation::SetControllerType(eLsi1064);
    fPlugin->buildCIMInstances(barren.begin(), fRepository, barren);
    // The instance created at the start of the test was never committed, so a count of 0 shows
    // that the builder committed nothing.
    EXPECT_EQ(0u, fRepository->CommitCount());
}

}  // namespace
