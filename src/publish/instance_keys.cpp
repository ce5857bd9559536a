// Key properties of published instances, set through the key form of the class's row.
#include "publish/instance_keys.h"

#include "inventory/lsi_vocabulary.h"
#include "publish/instance_identifiers.h"
#include "publish/publication.h"
#include "publish/published_classes.h"

using namespace NZORVYN20;
using namespace lsiidentifiers;

namespace lsipublish {

namespace {

// The fixed state and target operating system codes that every published element carries.
const unsigned short kSoftwareElementState = 3;
const unsigned short kTargetOperatingSystem = 58;

// The key property names, made once rather than for every instance.
const std::string kName = "Name";
const std::string kVersion = "Version";
const std::string kSoftwareElementStateName = "SoftwareElementState";
const std::string kSoftwareElementID = "SoftwareElementID";
const std::string kTargetOperatingSystemName = "TargetOperatingSystem";
const std::string kSystemCreationClassName = "SystemCreationClassName";
const std::string kSystemName = "SystemName";
const std::string kCreationClassName = "CreationClassName";
const std::string kDeviceID = "DeviceID";

// Sets the five key properties of a software element. Callers supply the name, version and element
// ID; the state and operating system codes are the same for all elements.
void setElementKeys(ICIMInstance& instance, const std::string& name, const std::string& version,
                    const std::string& softwareElementID) {
    instance.SetProperty(kName, TCIMValue(name), TCIMContext());
    instance.SetProperty(kVersion, TCIMValue(version), TCIMContext());
    // The two codes are declared unsigned short so that the value is made from a 16-bit number; a
    // plain int constant would hand over another type.
    instance.SetProperty(kSoftwareElementStateName, TCIMValue(kSoftwareElementState),
                         TCIMContext());
    instance.SetProperty(kSoftwareElementID, TCIMValue(softwareElementID), TCIMContext());
    instance.SetProperty(kTargetOperatingSystemName, TCIMValue(kTargetOperatingSystem),
                         TCIMContext());
}

// Sets the four key properties of a device. Only the class name and the device ID vary, so within
// one class the device ID alone must tell the instances apart.
void setDeviceKeys(ICIMInstance& instance, const std::string& className,
                   const std::string& deviceID) {
    // The same for every device: made once, and shared by every instance that holds them.
    static const TCIMValue systemCreationClass("ZOR");
    static const TCIMValue systemName("LOCALHOST");
    instance.SetProperty(kSystemCreationClassName, systemCreationClass, TCIMContext());
    instance.SetProperty(kSystemName, systemName, TCIMContext());
    instance.SetProperty(kCreationClassName, TCIMValue(className), TCIMContext());
    instance.SetProperty(kDeviceID, TCIMValue(deviceID), TCIMContext());
}

// Gives a software element the DeviceID of its controller. The callers build it with the same
// identifier helper as the controller's own key form, so the two texts are equal and can be
// matched.
void setControllerID(ICIMInstance& instance, const std::string& deviceID) {
    instance.SetProperty(kDeviceID, TCIMValue(deviceID), TCIMContext());
}

}  // namespace

// Only the controller number enters the ID; args.m is ignored, so a class with several items per
// controller needs one of the forms below that use both.
void scsiControllerKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, scsiController(args.n));
}
void scsiVolumeKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, scsiVolume(args.n, args.m));
}
void scsiDriveKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, scsiDrive(args.n, args.m));
}
void ideControllerKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, ideController(args.n));
}
void ideVolumeKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, ideVolume(args.n, args.m));
}
void ideDriveKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, ideDrive(args.n, args.m));
}
// The fallback form: the device keys are all set, but DeviceID is empty, so instances of one class
// get equal keys.
void noDeviceKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, std::string());
}

// The name, the element ID and the DeviceID are all built from the controller number, and the
// version text is stored as it was given.
void controllerFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiFirmwareName(args.n), args.versionText,
                   joined({lsiControllerFirmware, args.n}));
    setControllerID(instance, scsiController(args.n));
}
// The one key form here that reads nameSuffix. A controller's BIOS and uEFI driver elements share
// the element ID and the DeviceID, so the suffix in the name has to keep them apart.
void controllerBiosKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiBiosName(args.n, args.nameSuffix), args.versionText,
                   joined({lsiControllerBios, args.n}));
    setControllerID(instance, scsiController(args.n));
}
// Both the name and the element ID contain the controller and the drive number. This form sets no
// DeviceID, unlike the other element forms.
void diskFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiDiskFirmwareName(args.n, args.m), args.versionText,
                   scsiDiskFirmwareID(args.n, args.m));
}
// The DeviceID set last names the controller, not the drive; the drive number appears in the name
// and the element ID.
void ideDiskFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, ideDiskFirmwareName(args.n, args.m), args.versionText,
                   ideDiskFirmwareID(args.n, args.m));
    setControllerID(instance, ideController(args.n));
}
void ideBiosKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, ideBiosName(args.n), args.versionText, ideBiosID(args.n));
    setControllerID(instance, ideController(args.n));
}

// Never returns null: a class without a row, or a row without a key form, gets noDeviceKeys. The
// result can therefore be called without a test.
TKeyForm keyFormOf(const TPublishedClass* row) {
    return row != nullptr && row->keys ? row->keys : &noDeviceKeys;
}

void prepareKeyedInstance(ICIMClass& cimClass, const std::string& className, TKeyForm keys,
                          boost::shared_ptr<ICIMInstance>& instance, unsigned int controllerNum,
                          unsigned int itemIndex, const std::string& versionText,
                          const std::string& nameSuffix) {
    // Whatever the caller's handle held before is replaced here, also when creation fails.
    instance = cimClass.CreateInstance(TCIMContext());
    // A class that cannot make instances leaves the handle null; the callers skip it.
    if (!instance) return;

    const std::string n = std::to_string(controllerNum);
    // The key forms take both numbers as text counted from 1. controllerNum already is, itemIndex
    // is not: controllerNum 2 with itemIndex 0 gives n = "2" and m = "1".
    const std::string m = std::to_string(itemIndex + 1);
    const TKeyArgs args = {className, n, m, versionText, nameSuffix};
    // The keys are set before the instance goes back to the builder, which then adds the other
    // properties and commits. keys must not be null; keyFormOf guarantees that for the overload
    // below.
    keys(*instance, args);
}

void prepareInstance(TClassList& classes, boost::shared_ptr<ICIMInstance>& instance,
                     unsigned int controllerNum, unsigned int itemIndex,
                     const std::string& versionText, const std::string& nameSuffix) {
    // This return leaves the handle as it was passed in, whereas a failed creation sets it to
    // null. A caller that tests the handle must therefore pass in a null one.
    if (classes.empty() || !classes.front()) return;
    ICIMClass& cimClass = *classes.front();
    const std::string& className = cimClass.GetName(TCIMContext());
    // The key form is looked up by class name on each call. Code that already holds the name and
    // the form can call prepareKeyedInstance directly and save the lookup.
    prepareKeyedInstance(cimClass, className, keyFormOf(FindPublishedClass(className)), instance,
                         controllerNum, itemIndex, versionText, nameSuffix);
}

}  // namespace lsipublish
