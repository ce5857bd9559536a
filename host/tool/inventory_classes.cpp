/*
 * Builds the class names that a run without requests of its own asks for, joining a SCSI and SAS
 * list and a MegaIDE list into one. Each list is built on first use and then shared by reference
 * until the process ends.
 */
#include "inventory_classes.h"

// Run resolves these names against the schema before it loads the plug-in, so one the schema lacks
// ends a default run as a usage error.
const std::vector<std::string>& ScsiSasInventoryClasses() {
    static const std::vector<std::string> classes = {
        "ZORSG_lsiRawData",
        "ZORSG_LSISCSIProtocolController",
        "ZORSG_LSIFirmwareElement",
        "ZORSG_LSIBIOSElement",
        "ZORSG_LSIEnclosureInformation",
        "ZORSG_LSILogicalDisk",
        "ZORSG_LSIDiskDrive",
        "ZORSG_LSIDiskFirmwareElement",
        // Associations, linking the instances published above.
        "ZORSG_LSIProtocolControllerForUnit",
        "ZORSG_LSIProtocolControllerForPhysicalDisk",
        "ZORSG_LSIControllerFirmwareElement",
        "ZORSG_LSIControllerBIOSElement",
        "ZORSG_LSIDiskFirmware",
    };
    return classes;
}

const std::vector<std::string>& MegaIdeInventoryClasses() {
    static const std::vector<std::string> classes = {
        "ZORSG_LSIIDEProtocolController",
        "ZORSG_LSIIDELogicalDisk",
        "ZORSG_LSIIDEDiskDrive",
        "ZORSG_LSIIDEFirmwareElement",
        "ZORSG_LSIIDEBIOSElement",
        // Associations.
        "ZORSG_LSIIDEProtocolControllerForUnit",
        "ZORSG_LSIIDEProtocolControllerForPhysicalDisk",
        "ZORSG_LSIIDEControllerFirmwareElement",
        "ZORSG_LSIIDEControllerBIOSElement",
    };
    return classes;
}

const std::vector<std::string>& FullInventoryClasses() {
    // The lambda runs once: 13 names, then 9, give 22 requests.
    static const std::vector<std::string> classes = [] {
        std::vector<std::string> all = ScsiSasInventoryClasses();
        // Both calls return the same static vector, so the two iterators form a valid range.
        all.insert(all.end(), MegaIdeInventoryClasses().begin(), MegaIdeInventoryClasses().end());
        return all;
    }();
    return classes;
}
