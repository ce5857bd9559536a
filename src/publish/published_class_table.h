// The table of published classes: one row per class. Adding a class is a schema entry, a row
// here and its builder. The table is a list macro so that inventory-host can read the names,
// groups and kinds without the plug-in's code; the plug-in expands it in published_classes.cpp.
//
// ROW(name, group, kind, collection, builder, keys):
//   group       ScsiSas (the LSI53C1020/1030 and SAS1064 families) or MegaIde;
//   kind        Instance or Association;
//   collection  Refresh (the class discards the store so that the group collects afresh) or Reuse;
//   builder     what publishes the class (instance_builders.h, association_builders.h);
//   keys        how prepareCIMInstances sets the key properties (instance_keys.h), or nullptr.
// Rows stand in the order of a full inventory: each group's instances, then its associations.
#pragma once

#define LSI_PUBLISHED_CLASSES(ROW)                                                                 \
    ROW("ZORSG_lsiRawData", ScsiSas, Instance, Refresh, buildRawData, nullptr)                     \
    ROW("ZORSG_LSISCSIProtocolController", ScsiSas, Instance, Reuse, buildProtocolControllers,     \
        scsiControllerKeys)                                                                        \
    ROW("ZORSG_LSIFirmwareElement", ScsiSas, Instance, Reuse, buildFirmwareElements,               \
        controllerFirmwareKeys)                                                                    \
    ROW("ZORSG_LSIBIOSElement", ScsiSas, Instance, Reuse, buildBIOSElements, controllerBiosKeys)   \
    ROW("ZORSG_LSIEnclosureInformation", ScsiSas, Instance, Reuse, buildEnclosures, nullptr)       \
    ROW("ZORSG_LSILogicalDisk", ScsiSas, Instance, Reuse, buildLogicalDisks, scsiVolumeKeys)       \
    ROW("ZORSG_LSIDiskDrive", ScsiSas, Instance, Reuse, buildDiskDrives, scsiDriveKeys)            \
    ROW("ZORSG_LSIDiskFirmwareElement", ScsiSas, Instance, Reuse, buildDiskFirmwareElements,       \
        diskFirmwareKeys)                                                                          \
    ROW("ZORSG_LSIProtocolControllerForUnit", ScsiSas, Association, Reuse,                         \
        linkControllersToVolumes, nullptr)                                                         \
    ROW("ZORSG_LSIProtocolControllerForPhysicalDisk", ScsiSas, Association, Refresh,               \
        linkControllersToDrives, nullptr)                                                          \
    ROW("ZORSG_LSIControllerFirmwareElement", ScsiSas, Association, Reuse,                         \
        linkFirmwareToControllers, nullptr)                                                        \
    ROW("ZORSG_LSIControllerBIOSElement", ScsiSas, Association, Reuse, linkBiosToControllers,      \
        nullptr)                                                                                   \
    ROW("ZORSG_LSIDiskFirmware", ScsiSas, Association, Reuse, linkDiskFirmwareToDrives, nullptr)   \
    ROW("ZORSG_LSIIDEProtocolController", MegaIde, Instance, Refresh, buildIDEProtocolControllers, \
        ideControllerKeys)                                                                         \
    ROW("ZORSG_LSIIDELogicalDisk", MegaIde, Instance, Reuse, buildIDELogicalDisks, ideVolumeKeys)  \
    ROW("ZORSG_LSIIDEDiskDrive", MegaIde, Instance, Reuse, buildIDEDiskDrives, ideDriveKeys)       \
    ROW("ZORSG_LSIIDEFirmwareElement", MegaIde, Instance, Reuse, buildIDEFirmwareElements,         \
        ideDiskFirmwareKeys)                                                                       \
    ROW("ZORSG_LSIIDEBIOSElement", MegaIde, Instance, Reuse, buildIDEBIOSElements, ideBiosKeys)    \
    ROW("ZORSG_LSIIDEProtocolControllerForUnit", MegaIde, Association, Reuse,                      \
        linkIDEControllersToArrays, nullptr)                                                       \
    ROW("ZORSG_LSIIDEProtocolControllerForPhysicalDisk", MegaIde, Association, Refresh,            \
        linkIDEControllersToDrives, nullptr)                                                       \
    ROW("ZORSG_LSIIDEControllerFirmwareElement", MegaIde, Association, Reuse,                      \
        linkIDEFirmwareToDrives, nullptr)                                                          \
    ROW("ZORSG_LSIIDEControllerBIOSElement", MegaIde, Association, Reuse,                          \
        linkIDEBiosToControllers, nullptr)
