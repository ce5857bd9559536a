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

void setElementKeys(ICIMInstance& instance, const std::string& name, const std::string& version,
                    const std::string& softwareElementID) {
    instance.SetProperty("Name", TCIMValue(name), TCIMContext());
    instance.SetProperty("Version", TCIMValue(version), TCIMContext());
    instance.SetProperty("SoftwareElementState", TCIMValue(kSoftwareElementState), TCIMContext());
    instance.SetProperty("SoftwareElementID", TCIMValue(softwareElementID), TCIMContext());
    instance.SetProperty("TargetOperatingSystem", TCIMValue(kTargetOperatingSystem), TCIMContext());
}

void setDeviceKeys(ICIMInstance& instance, const std::string& className,
                   const std::string& deviceID) {
    instance.SetProperty("SystemCreationClassName", TCIMValue("ZOR"), TCIMContext());
    instance.SetProperty("SystemName", TCIMValue("LOCALHOST"), TCIMContext());
    instance.SetProperty("CreationClassName", TCIMValue(className), TCIMContext());
    instance.SetProperty("DeviceID", TCIMValue(deviceID), TCIMContext());
}

void setControllerID(ICIMInstance& instance, const std::string& deviceID) {
    instance.SetProperty("DeviceID", TCIMValue(deviceID), TCIMContext());
}

}  // namespace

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
void noDeviceKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setDeviceKeys(instance, args.className, std::string());
}

void controllerFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiFirmwareName(args.n), args.versionText,
                   lsiControllerFirmware + args.n);
    setControllerID(instance, scsiController(args.n));
}
void controllerBiosKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiBiosName(args.n, args.nameSuffix), args.versionText,
                   lsiControllerBios + args.n);
    setControllerID(instance, scsiController(args.n));
}
void diskFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, scsiDiskFirmwareName(args.n, args.m), args.versionText,
                   scsiDiskFirmwareID(args.n, args.m));
}
void ideDiskFirmwareKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, ideDiskFirmwareName(args.n, args.m), args.versionText,
                   ideDiskFirmwareID(args.n, args.m));
    setControllerID(instance, ideController(args.n));
}
void ideBiosKeys(ICIMInstance& instance, const TKeyArgs& args) {
    setElementKeys(instance, ideBiosName(args.n), args.versionText, ideBiosID(args.n));
    setControllerID(instance, ideController(args.n));
}

void prepareInstance(TClassList& classes, boost::shared_ptr<ICIMInstance>& instance,
                     unsigned int controllerNum, unsigned int itemIndex,
                     const std::string& versionText, const std::string& nameSuffix) {
    if (classes.empty() || !classes.front()) return;
    ICIMClass& cimClass = *classes.front();
    const std::string className = cimClass.GetName(TCIMContext());
    instance = cimClass.CreateInstance(TCIMContext());
    // A class that cannot make instances leaves the handle null; the callers skip it.
    if (!instance) return;

    const std::string n = std::to_string(controllerNum);
    const std::string m = std::to_string(itemIndex + 1);
    const TKeyArgs args = {className, n, m, versionText, nameSuffix};
    const TPublishedClass* row = FindPublishedClass(className);
    const TKeyForm keys = row != nullptr && row->keys ? row->keys : &noDeviceKeys;
    keys(*instance, args);
}

}  // namespace lsipublish
