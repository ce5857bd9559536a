// The table of published classes and the lookups on it.
#include "publish/published_classes.h"

#include <unordered_map>

using namespace lsipublish;

namespace {

// Holds the fixed table of published classes, finds a row by class name and relates class groups
// to controller families. FindPublishedClass builds its index from PublishedClasses on the first
// call and hands out pointers into that table, so the rows must stay in place once built.
// CollectedFamily names the one family to collect for a group, while GroupServesFamily tells
// whether a store already collected fits the group.
const bool kRefresh = true;  // the class discards the store, so that its group collects afresh
const bool kReuse = false;

}  // namespace

// One row per class, in the order of a full inventory: each group's instances, then its
// associations. Adding a class is a schema entry, a row here and its builder.
const std::vector<TPublishedClass>& PublishedClasses() {
    // Built on the first call and constant afterwards, so row addresses stay valid until static
    // destruction. The fields are positional. The builder function's signature picks the
    // TClassBuilder constructor: buildRawData fills instances, linkBiosToControllers fills
    // associations. Nothing here checks that the kind column agrees, so change the two together.
    static const std::vector<TPublishedClass> rows = {
        {"ZORSG_lsiRawData", eGroupScsiSas, eInstanceClass, kRefresh, TClassBuilder(buildRawData),
         nullptr},
        {"ZORSG_LSISCSIProtocolController", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildProtocolControllers), scsiControllerKeys},
        {"ZORSG_LSIFirmwareElement", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildFirmwareElements), controllerFirmwareKeys},
        {"ZORSG_LSIBIOSElement", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildBIOSElements), controllerBiosKeys},
        {"ZORSG_LSIEnclosureInformation", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildEnclosures), nullptr},
        {"ZORSG_LSILogicalDisk", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildLogicalDisks), scsiVolumeKeys},
        {"ZORSG_LSIDiskDrive", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildDiskDrives), scsiDriveKeys},
        {"ZORSG_LSIDiskFirmwareElement", eGroupScsiSas, eInstanceClass, kReuse,
         TClassBuilder(buildDiskFirmwareElements), diskFirmwareKeys},
        {"ZORSG_LSIProtocolControllerForUnit", eGroupScsiSas, eAssociationClass, kReuse,
         TClassBuilder(linkControllersToVolumes), nullptr},
        {"ZORSG_LSIProtocolControllerForPhysicalDisk", eGroupScsiSas, eAssociationClass, kRefresh,
         TClassBuilder(linkControllersToDrives), nullptr},
        {"ZORSG_LSIControllerFirmwareElement", eGroupScsiSas, eAssociationClass, kReuse,
         TClassBuilder(linkFirmwareToControllers), nullptr},
        {"ZORSG_LSIControllerBIOSElement", eGroupScsiSas, eAssociationClass, kReuse,
         TClassBuilder(linkBiosToControllers), nullptr},
        {"ZORSG_LSIDiskFirmware", eGroupScsiSas, eAssociationClass, kReuse,
         TClassBuilder(linkDiskFirmwareToDrives), nullptr},
        {"ZORSG_LSIIDEProtocolController", eGroupMegaIde, eInstanceClass, kRefresh,
         TClassBuilder(buildIDEProtocolControllers), ideControllerKeys},
        {"ZORSG_LSIIDELogicalDisk", eGroupMegaIde, eInstanceClass, kReuse,
         TClassBuilder(buildIDELogicalDisks), ideVolumeKeys},
        {"ZORSG_LSIIDEDiskDrive", eGroupMegaIde, eInstanceClass, kReuse,
         TClassBuilder(buildIDEDiskDrives), ideDriveKeys},
        {"ZORSG_LSIIDEFirmwareElement", eGroupMegaIde, eInstanceClass, kReuse,
         TClassBuilder(buildIDEFirmwareElements), ideDiskFirmwareKeys},
        {"ZORSG_LSIIDEBIOSElement", eGroupMegaIde, eInstanceClass, kReuse,
         TClassBuilder(buildIDEBIOSElements), ideBiosKeys},
        {"ZORSG_LSIIDEProtocolControllerForUnit", eGroupMegaIde, eAssociationClass, kReuse,
         TClassBuilder(linkIDEControllersToArrays), nullptr},
        {"ZORSG_LSIIDEProtocolControllerForPhysicalDisk", eGroupMegaIde, eAssociationClass,
         kRefresh, TClassBuilder(linkIDEControllersToDrives), nullptr},
        {"ZORSG_LSIIDEControllerFirmwareElement", eGroupMegaIde, eAssociationClass, kReuse,
         TClassBuilder(linkIDEFirmwareToDrives), nullptr},
        {"ZORSG_LSIIDEControllerBIOSElement", eGroupMegaIde, eAssociationClass, kReuse,
         TClassBuilder(linkIDEBiosToControllers), nullptr},
    };
    return rows;
}

const TPublishedClass* FindPublishedClass(const std::string& name) {
    // The lambda is called on the spot and its result kept, so the index is filled once, on the
    // first lookup.
    static const std::unordered_map<std::string, const TPublishedClass*> byName = [] {
        std::unordered_map<std::string, const TPublishedClass*> index;
        // The loop variable must be a reference: &row then points into the static table, where a
        // copy would leave a dangling pointer. With duplicate names emplace would keep the earlier
        // row.
        for (const TPublishedClass& row : PublishedClasses()) index.emplace(row.name, &row);
        return index;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

// The SCSI and SAS group is collected under eLsi1030 even though it also covers eLsi1064. To test
// a store's family use GroupServesFamily, as comparing with this result would reject an eLsi1064
// store.
eLsiType CollectedFamily(eClassGroup group) { return group == eGroupMegaIde ? eLsiIDE : eLsi1030; }

bool GroupServesFamily(eClassGroup group, eLsiType family) {
    // The conditional binds more loosely than ||, so both family tests belong to its last branch:
    // eGroupScsiSas with eLsi1064 gives true, eGroupMegaIde with eLsi1030 gives false.
    return group == eGroupMegaIde ? family == eLsiIDE : family == eLsi1030 || family == eLsi1064;
}
