#include <string>

#include "inventory/lsi_vocabulary.h"
#include "plugin/lsi_controller_plugin.h"

using namespace NZORVYN20;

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
    if (className == "ZORSG_LSISCSIProtocolController") return lsiControllerDevice + n;
    if (className == "ZORSG_LSILogicalDisk") return lsiScsiController + n + lsiScsiLogical + m;
    if (className == "ZORSG_LSIDiskDrive")
        return lsiControllerDevice + n + lsiControllerPhysicalDevice + m;
    if (className == "ZORSG_LSIIDEProtocolController") return lsiideScsiController + n;
    if (className == "ZORSG_LSIIDELogicalDisk")
        return lsiideScsiController + n + lsiScsiLogical + m;
    if (className == "ZORSG_LSIIDEDiskDrive") return lsiideScsiController + n + lsiScsiPhysical + m;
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
        setElementKeys(*instance, lsiControllerDevice + n + " Firmware", versionText,
                       lsiControllerFirmware + n);
        instance->SetProperty("DeviceID", TCIMValue(lsiControllerDevice + n), TCIMContext());
    } else if (className == "ZORSG_LSIBIOSElement") {
        setElementKeys(*instance, lsiControllerDevice + n + nameSuffix, versionText,
                       lsiControllerBios + n);
        instance->SetProperty("DeviceID", TCIMValue(lsiControllerDevice + n), TCIMContext());
    } else if (className == "ZORSG_LSIDiskFirmwareElement") {
        setElementKeys(*instance, lsiControllerDevice + n + " " + lsiControllerPhysicalDevice + m,
                       versionText, lsiDiskFirmware + n + lsiScsiPhysical + m);
    } else if (className == "ZORSG_LSIIDEFirmwareElement") {
        setElementKeys(*instance, lsiideControllerDevice + n + lsiControllerPhysicalDevice + m,
                       versionText, lsiideDiskFirmware + n + lsiScsiPhysical + m);
        instance->SetProperty("DeviceID", TCIMValue(lsiideScsiController + n), TCIMContext());
    } else if (className == "ZORSG_LSIIDEBIOSElement") {
        setElementKeys(*instance, lsiideControllerDevice + n + lsiideControllerBios, versionText,
                       lsiideControllerBios + n);
        instance->SetProperty("DeviceID", TCIMValue(lsiideScsiController + n), TCIMContext());
    } else {
        instance->SetProperty("SystemCreationClassName", TCIMValue("ZOR"), TCIMContext());
        instance->SetProperty("SystemName", TCIMValue("LOCALHOST"), TCIMContext());
        instance->SetProperty("CreationClassName", TCIMValue(className), TCIMContext());
        instance->SetProperty("DeviceID", TCIMValue(deviceIDFor(className, n, m)), TCIMContext());
    }
}
