// The identifiers of published instances, composed from the controller number N and the item
// number M (both counted from 1). Instance keys set them and the association records name them,
// so both take them from here. Blanks are part of the texts, and they differ between families.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "inventory/lsi_vocabulary.h"

namespace lsiidentifiers {

// The parts one after the other, in a text allocated once.
inline std::string joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) text.append(part.data(), part.size());
    return text;
}

// SCSI and SAS families.
inline std::string scsiController(const std::string& n) { return joined({lsiControllerDevice, n}); }
inline std::string scsiVolume(const std::string& n, const std::string& m) {
    return joined({lsiScsiController, n, lsiScsiLogical, m});
}
inline std::string scsiDrive(const std::string& n, const std::string& m) {
    return joined({lsiControllerDevice, n, lsiControllerPhysicalDevice, m});
}
inline std::string scsiFirmwareName(const std::string& n) {
    return joined({lsiControllerDevice, n, " Firmware"});
}
// Name suffixes of a controller's BIOS element and of its uEFI driver element.
const std::string scsiBiosSuffix = " BIOS";
const std::string scsiEfiDriverSuffix = " uEFI Driver";
inline std::string scsiBiosName(const std::string& n, const std::string& suffix) {
    return joined({lsiControllerDevice, n, suffix});
}
inline std::string scsiDiskFirmwareName(const std::string& n, const std::string& m) {
    return joined({lsiControllerDevice, n, " ", lsiControllerPhysicalDevice, m});
}
inline std::string scsiDiskFirmwareID(const std::string& n, const std::string& m) {
    return joined({lsiDiskFirmware, n, lsiScsiPhysical, m});
}

// MegaIDE family.
inline std::string ideController(const std::string& n) { return joined({lsiideScsiController, n}); }
inline std::string ideVolume(const std::string& n, const std::string& m) {
    return joined({lsiideScsiController, n, lsiScsiLogical, m});
}
inline std::string ideDrive(const std::string& n, const std::string& m) {
    return joined({lsiideScsiController, n, lsiScsiPhysical, m});
}
inline std::string ideDiskFirmwareName(const std::string& n, const std::string& m) {
    return joined({lsiideControllerDevice, n, lsiControllerPhysicalDevice, m});
}
inline std::string ideDiskFirmwareID(const std::string& n, const std::string& m) {
    return joined({lsiideDiskFirmware, n, lsiScsiPhysical, m});
}
inline std::string ideBiosName(const std::string& n) {
    return joined({lsiideControllerDevice, n, lsiideControllerBios});
}
inline std::string ideBiosID(const std::string& n) { return joined({lsiideControllerBios, n}); }

}  // namespace lsiidentifiers
