// The identifiers of published instances, composed from the controller number N and the item
// number M (both counted from 1). Instance keys set them and the association records name them,
// so both take them from here. Blanks are part of the texts, and they differ between families.
#pragma once

#include <string>

#include "inventory/lsi_vocabulary.h"

namespace lsiidentifiers {

// SCSI and SAS families.
inline std::string scsiController(const std::string& n) { return lsiControllerDevice + n; }
inline std::string scsiVolume(const std::string& n, const std::string& m) {
    return lsiScsiController + n + lsiScsiLogical + m;
}
inline std::string scsiDrive(const std::string& n, const std::string& m) {
    return lsiControllerDevice + n + lsiControllerPhysicalDevice + m;
}
inline std::string scsiFirmwareName(const std::string& n) {
    return lsiControllerDevice + n + " Firmware";
}
// Name suffixes of a controller's BIOS element and of its uEFI driver element.
const std::string scsiBiosSuffix = " BIOS";
const std::string scsiEfiDriverSuffix = " uEFI Driver";
inline std::string scsiBiosName(const std::string& n, const std::string& suffix) {
    return lsiControllerDevice + n + suffix;
}
inline std::string scsiDiskFirmwareName(const std::string& n, const std::string& m) {
    return lsiControllerDevice + n + " " + lsiControllerPhysicalDevice + m;
}
inline std::string scsiDiskFirmwareID(const std::string& n, const std::string& m) {
    return lsiDiskFirmware + n + lsiScsiPhysical + m;
}

// MegaIDE family.
inline std::string ideController(const std::string& n) { return lsiideScsiController + n; }
inline std::string ideVolume(const std::string& n, const std::string& m) {
    return lsiideScsiController + n + lsiScsiLogical + m;
}
inline std::string ideDrive(const std::string& n, const std::string& m) {
    return lsiideScsiController + n + lsiScsiPhysical + m;
}
inline std::string ideDiskFirmwareName(const std::string& n, const std::string& m) {
    return lsiideControllerDevice + n + lsiControllerPhysicalDevice + m;
}
inline std::string ideDiskFirmwareID(const std::string& n, const std::string& m) {
    return lsiideDiskFirmware + n + lsiScsiPhysical + m;
}
inline std::string ideBiosName(const std::string& n) {
    return lsiideControllerDevice + n + lsiideControllerBios;
}
inline std::string ideBiosID(const std::string& n) { return lsiideControllerBios + n; }

}  // namespace lsiidentifiers
