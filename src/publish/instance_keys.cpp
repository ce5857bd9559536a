#include <string>

#include "inventory/lsi_vocabulary.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/instance_identifiers.h"

using namespace NZORVYN20;
using namespace lsiidentifiers;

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

std::string deviceIDFor(const std::string& className, const std::string& n, const std::string& m) {
    if (className == "ZORSG_LSISCSIProtocolController") return scsiController(n);
    if (className == "ZORSG_LSILogicalDisk") return scsiVolume(n, m);
    if (className == "ZORSG_LSIDiskDrive") return scsiDrive(n, m);
    if (className == "ZORSG_LSIIDEProtocolController") return ideController(n);
    if (className == "ZORSG_LSIIDELogicalDisk") return ideVolume(n, m);
    if (className == "ZORSG_LSIIDEDiskDrive") return ideDrive(n, m);
    return std::string();
}

}  // namespace

void TLSIControllerPluginCallbacks::prepareCIMInstances(
    TClassList& classes, boost::shared_ptr<ICIMInstance>& instance, unsigned int controllerNum,
    unsigned int itemIndex, std::string versionText, std::string nameSuffix) {
    if (classes.empty() || !classes.front()) return;
    ICIMClass& cimClass = *classes.front();
    const std::string className = cimClass.GetName(TCIMContext());
    instance = cimClass.CreateInstance(TCIMContext());
    // A class that cannot make instances leaves the handle null; the callers skip it.
    if (!instance) return;

    const std::string n = std::to_string(controllerNum);
    const std::string m = std::to_string(itemIndex + 1);

    if (className == "ZORSG_LSIFirmwareElement") {
        setElementKeys(*instance, scsiFirmwareName(n), versionText, lsiControllerFirmware + n);
        instance->SetProperty("DeviceID", TCIMValue(scsiController(n)), TCIMContext());
    } else if (className == "ZORSG_LSIBIOSElement") {
        setElementKeys(*instance, scsiBiosName(n, nameSuffix), versionText, lsiControllerBios + n);
        instance->SetProperty("DeviceID", TCIMValue(scsiController(n)), TCIMContext());
    } else if (className == "ZORSG_LSIDiskFirmwareElement") {
        setElementKeys(*instance, scsiDiskFirmwareName(n, m), versionText,
                       scsiDiskFirmwareID(n, m));
    } else if (className == "ZORSG_LSIIDEFirmwareElement") {
        setElementKeys(*instance, ideDiskFirmwareName(n, m), versionText, ideDiskFirmwareID(n, m));
        instance->SetProperty("DeviceID", TCIMValue(ideController(n)), TCIMContext());
    } else if (className == "ZORSG_LSIIDEBIOSElement") {
        setElementKeys(*instance, ideBiosName(n), versionText, ideBiosID(n));
        instance->SetProperty("DeviceID", TCIMValue(ideController(n)), TCIMContext());
    } else {
        instance->SetProperty("SystemCreationClassName", TCIMValue("ZOR"), TCIMContext());
        instance->SetProperty("SystemName", TCIMValue("LOCALHOST"), TCIMContext());
        instance->SetProperty("CreationClassName", TCIMValue(className), TCIMContext());
        instance->SetProperty("DeviceID", TCIMValue(deviceIDFor(className, n, m)), TCIMContext());
    }
}
