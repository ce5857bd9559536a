// The key forms of published instances: which key properties prepareCIMInstances sets, with the
// identifiers of instance_identifiers.h composed from controller number N and item number M.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "vyn/cim_interfaces.h"

struct TPublishedClass;

namespace lsipublish {

struct TKeyArgs {
    const std::string& className;
    const std::string& n;  // controller number
    const std::string& m;  // item number, from 1
    const std::string& versionText;
    const std::string& nameSuffix;
};

typedef void (*TKeyForm)(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);

// Devices: SystemCreationClassName, SystemName, CreationClassName and DeviceID.
void scsiControllerKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void scsiVolumeKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void scsiDriveKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void ideControllerKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void ideVolumeKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void ideDriveKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
// A class without a key form of its own: the device keys with an empty DeviceID.
void noDeviceKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);

// Software elements: Name, Version, SoftwareElementState, SoftwareElementID,
// TargetOperatingSystem, and for most the DeviceID of their controller.
void controllerFirmwareKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void controllerBiosKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void diskFirmwareKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void ideDiskFirmwareKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);
void ideBiosKeys(NZORVYN20::ICIMInstance& instance, const TKeyArgs& args);

// The key form of a class's row (null: no row): the row's own, or noDeviceKeys.
TKeyForm keyFormOf(const TPublishedClass* row);
// A new instance of cimClass, named className, with the keys of the form; instance is null when
// the class made none.
void prepareKeyedInstance(NZORVYN20::ICIMClass& cimClass, const std::string& className,
                          TKeyForm keys, boost::shared_ptr<NZORVYN20::ICIMInstance>& instance,
                          unsigned int controllerNum, unsigned int itemIndex,
                          const std::string& versionText, const std::string& nameSuffix);

}  // namespace lsipublish
