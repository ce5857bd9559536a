#include "inventory_classes.h"

const std::vector<std::string>& FullInventoryClasses() {
    static const std::vector<std::string> classes = {
        // SCSI and SAS instances. ZORSG_lsiRawData comes first: it makes the plug-in collect
        // afresh, and the classes after it reuse that collection.
        "ZORSG_lsiRawData",
        "ZORSG_LSISCSIProtocolController",
        "ZORSG_LSIFirmwareElement",
        "ZORSG_LSIBIOSElement",
        "ZORSG_LSIEnclosureInformation",
        "ZORSG_LSILogicalDisk",
        "ZORSG_LSIDiskDrive",
        "ZORSG_LSIDiskFirmwareElement",
        // SCSI and SAS associations, linking the instances published above.
        "ZORSG_LSIProtocolControllerForUnit",
        "ZORSG_LSIProtocolControllerForPhysicalDisk",
        "ZORSG_LSIControllerFirmwareElement",
        "ZORSG_LSIControllerBIOSElement",
        "ZORSG_LSIDiskFirmware",
        // MegaIDE instances; ZORSG_LSIIDEProtocolController collects afresh.
        "ZORSG_LSIIDEProtocolController",
        "ZORSG_LSIIDELogicalDisk",
        "ZORSG_LSIIDEDiskDrive",
        "ZORSG_LSIIDEFirmwareElement",
        "ZORSG_LSIIDEBIOSElement",
        // MegaIDE associations.
        "ZORSG_LSIIDEProtocolControllerForUnit",
        "ZORSG_LSIIDEProtocolControllerForPhysicalDisk",
        "ZORSG_LSIIDEControllerFirmwareElement",
        "ZORSG_LSIIDEControllerBIOSElement",
    };
    return classes;
}
