// Building the model of the published storage inventory.
#include "storage_model.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

using namespace NZORVYN20;

namespace {

const char* const kScsiController = "ZORSG_LSISCSIProtocolController";
const char* const kFirmware = "ZORSG_LSIFirmwareElement";
const char* const kBios = "ZORSG_LSIBIOSElement";
const char* const kEnclosure = "ZORSG_LSIEnclosureInformation";
const char* const kLogicalDisk = "ZORSG_LSILogicalDisk";
const char* const kDiskDrive = "ZORSG_LSIDiskDrive";
const char* const kIdeController = "ZORSG_LSIIDEProtocolController";
const char* const kIdeLogicalDisk = "ZORSG_LSIIDELogicalDisk";
const char* const kIdeDiskDrive = "ZORSG_LSIIDEDiskDrive";
const char* const kIdeFirmware = "ZORSG_LSIIDEFirmwareElement";
const char* const kIdeBios = "ZORSG_LSIIDEBIOSElement";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A text property; "" when it is not set or not a text.
std::string TextOf(const TPublishedProperties& properties, const std::string& name) {
    const TPublishedProperties::const_iterator found = properties.find(name);
    if (found == properties.end() || found->second.IsArray() ||
        found->second.GetType() != eCIMTypeString)
        return "";
    return found->second;
}

// An identity text without the blanks that fixed-width report fields pad it with.
std::string TrimmedTextOf(const TPublishedProperties& properties, const std::string& name) {
    const std::string text = TextOf(properties, name);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A numeric property; false when it is not set or not a number.
bool NumberOf(const TPublishedProperties& properties, const std::string& name, double& value) {
    const TPublishedProperties::const_iterator found = properties.find(name);
    if (found == properties.end() || found->second.IsArray()) return false;
    switch (found->second.GetType()) {
        case eCIMTypeUInt8:
        case eCIMTypeUInt16:
        case eCIMTypeUInt32:
        case eCIMTypeUInt64:
            value = static_cast<double>(found->second.GetUnsigned());
            return true;
        case eCIMTypeSInt8:
        case eCIMTypeSInt16:
        case eCIMTypeSInt32:
        case eCIMTypeSInt64:
            value = static_cast<double>(found->second.GetSigned());
            return true;
        default:
            return false;
    }
}

// A numeric property that T can hold; one it cannot is left unknown.
template <typename T>
void Read(const TPublishedProperties& p, const std::string& name, std::optional<T>& target) {
    static_assert(std::numeric_limits<T>::is_integer && std::numeric_limits<T>::is_signed, "");
    // T's range is [min, -min), both bounds exact as doubles.
    const double least = static_cast<double>(std::numeric_limits<T>::min());
    double value = 0;
    if (NumberOf(p, name, value) && value >= least && value < -least)
        target = static_cast<T>(value);
}

// A number as a label or table text: "" when the instance lacks it.
std::string NumberText(const TPublishedProperties& p, const std::string& name) {
    std::optional<long long> value;
    Read(p, name, value);
    return value.has_value() ? std::to_string(*value) : "";
}

const double kBytesPerMegabyte = 1048576.0;

void ReadSize(const TPublishedProperties& p, const std::string& name,
              std::optional<double>& target) {
    double value = 0;
    if (NumberOf(p, name, value)) target = value * kBytesPerMegabyte;
}

// The controller a device identifier belongs to: its leading letters and the number after them
// (LSISCSIController2 of LSISCSIController2Physical Device1).
std::string ControllerOf(const std::string& deviceID) {
    size_t end = 0;
    while (end < deviceID.size() && std::isalpha(static_cast<unsigned char>(deviceID[end]))) ++end;
    while (end < deviceID.size() && std::isdigit(static_cast<unsigned char>(deviceID[end]))) ++end;
    return deviceID.substr(0, end);
}

// The numbers in an identifier, in order: the controller and item numbers, which tie a MegaIDE
// firmware element (LSIIDE Controller1Physical Device2) to its drive (LSIIDEController1Physical2).
std::vector<std::string> NumbersIn(const std::string& text) {
    std::vector<std::string> numbers;
    std::string current;
    for (char c : text + " ") {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            current += c;
        } else if (!current.empty()) {
            numbers.push_back(current);
            current.clear();
        }
    }
    return numbers;
}

// The operation an instance publishes (CurrentOperation set and not "None"), with its
// progress; false when none runs.
bool ReadOperation(const TPublishedProperties& p, TBackgroundOperation& operation) {
    operation.name = TextOf(p, "CurrentOperation");
    if (operation.name.empty() || strcasecmp(operation.name.c_str(), "None") == 0) return false;
    double size = 0, remaining = 0, percent = 0;
    const std::string printed = TextOf(p, "PercentCompleteText");
    char* end = nullptr;
    const double printedPercent = std::strtod(printed.c_str(), &end);
    if (NumberOf(p, "LogicalDriveSize", size) && size > 0 &&
        NumberOf(p, "NumRemainingSectors", remaining) && remaining <= size)
        operation.ratio = 1 - remaining / size;
    else if (end != printed.c_str() && std::isfinite(printedPercent))
        operation.ratio = printedPercent / 100;
    else if (NumberOf(p, "PercentComplete", percent))
        operation.ratio = percent / 100;
    if (operation.ratio.has_value())
        operation.ratio = std::min(std::max(*operation.ratio, 0.0), 1.0);
    return true;
}

// Appends a volume, device, array or drive with its DeviceID and the controller that names.
template <typename TItem>
TItem& Added(std::vector<TItem>& items, const std::string& deviceID) {
    items.emplace_back();
    items.back().deviceID = deviceID;
    items.back().controller = ControllerOf(deviceID);
    return items.back();
}

// What names one published object: the class and its DeviceID, or what stands for it.
std::string ObjectKey(const TPublishedInstance& instance) {
    const TPublishedProperties& p = instance.properties;
    if (instance.className == kEnclosure)
        return instance.className + "\n" + NumberText(p, "EnclosureNum") + "\n" +
               TextOf(p, "LogicalID");
    if (instance.className == kIdeFirmware) return instance.className + "\n" + TextOf(p, "Name");
    // The BIOS and the uEFI driver of a controller share its DeviceID.
    return instance.className + "\n" + TextOf(p, "DeviceID") + "\n" + TextOf(p, "Name");
}

// Whether the model reads instances of the class.
bool DescribesClass(const std::string& className) {
    for (const char* name :
         {kScsiController, kFirmware, kBios, kEnclosure, kLogicalDisk, kDiskDrive, kIdeController,
          kIdeLogicalDisk, kIdeDiskDrive, kIdeFirmware, kIdeBios})
        if (className == name) return true;
    return false;
}

// The operation a controller publishes, before its volume is known.
struct TPublishedOperation {
    size_t controller = 0;  // its position in the model
    TBackgroundOperation operation;
    std::optional<long long> volumeID;
    std::optional<long long> logicalDrive;  // LogicalDriveInProgress
};

// The controller's volume whose number equals wanted, "" when none or several do.
template <typename TNumberOf>
std::string VolumeNumbered(const TStorageController& controller,
                           const std::optional<long long>& wanted,
                           const std::vector<TStorageVolume>& volumes, TNumberOf numberOf) {
    if (!wanted.has_value()) return "";
    std::string found;
    for (const TStorageVolume& volume : volumes) {
        const std::optional<long long>& number = numberOf(volume);
        if (volume.controller != controller.deviceID || !number.has_value() || *number != *wanted)
            continue;
        // Two volumes of the same number (IDs past the uint8 range all read as 0) cannot tell
        // which one runs the operation.
        if (!found.empty() && found != volume.deviceID) return "";
        found = volume.deviceID;
    }
    return found;
}

// The volume a controller's operation runs on: the one whose VolumeNumber is the logical drive
// in progress (the STATUS block's number); on the SAS families, failing that, the one whose
// VolumeID is the controller's.
std::string OperationVolume(const TStorageController& controller,
                            const TPublishedOperation& published,
                            const std::vector<TStorageVolume>& volumes) {
    const bool parallel = controller.lsiType.has_value() && *controller.lsiType == 0;
    if (published.logicalDrive.has_value() && (parallel || *published.logicalDrive > 0)) {
        const std::string byNumber =
            VolumeNumbered(controller, published.logicalDrive, volumes,
                           [](const TStorageVolume& volume) { return volume.number; });
        if (!byNumber.empty() || parallel) return byNumber;
    }
    return VolumeNumbered(controller, published.volumeID, volumes,
                          [](const TStorageVolume& volume) { return volume.volumeID; });
}

}  // namespace

std::string DiskStateName(int state) {
    static const char* const kNames[] = {"unknown",   "online",     "hot_spare",  "ready",
                                         "available", "failed",     "standby",    "missing",
                                         "degraded",  "rebuilding", "out_of_sync"};
    return state >= 0 && state <= eStateOutOfSync ? kNames[state] : "unknown";
}

std::string VolumeStatusName(int status) {
    static const char* const kNames[] = {"okay",  "degraded",     "failed",
                                         "other", "initializing", "inactive"};
    return status >= eVolumeOkay && status <= eVolumeInactive ? kNames[status] : "other";
}

std::string PercentText(double ratio) {
    // Hundredths, rounded down (a hair of slack for ratios made from printed decimals), so
    // that no operation reads as done before it is.
    const long long hundredths =
        static_cast<long long>(std::floor(std::min(std::max(ratio, 0.0), 1.0) * 10000 + 1e-6));
    std::string text = std::to_string(hundredths / 100);
    const long long decimals = hundredths % 100;
    if (decimals != 0) {
        text += '.';
        text += static_cast<char>('0' + decimals / 10);
        if (decimals % 10 != 0) text += static_cast<char>('0' + decimals % 10);
    }
    return text;
}

std::string RaidLevelName(int level) {
    static const char* const kNames[] = {"RAID 0", "RAID 1", "RAID 1E", "RAID 10"};
    return level >= 0 && level <= 3 ? kNames[level] : "";
}

std::string IdeRaidLevelName(int level) {
    static const char* const kNames[] = {"stripe", "mirror", "RAID 10", "spare"};
    return level >= 0 && level <= 3 ? kNames[level] : "";
}

std::string DeviceTypeName(long long type) {
    static const char* const kNames[] = {"optical card", "simplified disk",
                                         "enclosure",    "array controller",
                                         "graphics",     "communications",
                                         "changer",      "optical memory",
                                         "scanner",      "CD-ROM",
                                         "write-once",   "processor",
                                         "printer",      "tape",
                                         "hard disk"};
    return type >= 0 && type <= kHardDiskType ? kNames[type] : "other";
}

std::string InWords(const std::string& name) {
    std::string words = name;
    for (char& c : words)
        if (c == '_') c = ' ';
    return words;
}

std::string TStorageController::Family() const {
    if (ide) return "MegaIDE";
    if (!lsiType.has_value()) return "";
    if (*lsiType == 0) return "LSI53C1020/1030";
    if (*lsiType == 3) {
        if (model.compare(0, 4, "SAS2") == 0) return "SAS2";
        if (model.compare(0, 4, "SAS3") == 0) return "SAS3";
        return "SAS1064";
    }
    return std::to_string(*lsiType);
}

bool TStorageController::LaterSasLayout() const {
    const std::string family = Family();
    return family == "SAS2" || family == "SAS3";
}

bool TStorageDisk::Failed() const {
    return state.has_value() &&
           (*state == eStateFailed || *state == eStateMissing || *state == eStateDegraded);
}

bool TStorageDisk::Resyncing() const {
    return state.has_value() && (*state == eStateRebuilding || *state == eStateOutOfSync);
}

void KeepPublished(std::vector<TPublishedInstance>& kept, const std::string& className,
                   const std::vector<std::pair<std::string, TCIMValue> >& properties) {
    if (!DescribesClass(className)) return;
    kept.emplace_back();
    kept.back().className = className;
    for (const std::pair<std::string, TCIMValue>& property : properties)
        kept.back().properties[property.first] = property.second;
}

TStorageModel::TStorageModel(const std::vector<TPublishedInstance>& instances) {
    // Each object once, with its last publication, in the place of its first.
    std::vector<const TPublishedInstance*> objects;
    std::map<std::string, size_t> index;
    for (const TPublishedInstance& instance : instances) {
        if (!DescribesClass(instance.className)) continue;
        const std::pair<std::map<std::string, size_t>::iterator, bool> added =
            index.insert(std::make_pair(ObjectKey(instance), objects.size()));
        if (added.second)
            objects.push_back(&instance);
        else
            objects[added.first->second] = &instance;
    }

    std::vector<TPublishedOperation> controllerOperations;

    // Versions that the controllers refer to.
    std::map<std::string, std::string> firmware, bios;            // by controller DeviceID
    std::map<std::vector<std::string>, std::string> ideFirmware;  // by drive numbers
    for (const TPublishedInstance* instance : objects) {
        const TPublishedProperties& p = instance->properties;
        const std::string deviceID = TextOf(p, "DeviceID");
        if (instance->className == kFirmware) {
            firmware[deviceID] = TrimmedTextOf(p, "Version");
        } else if (instance->className == kBios) {
            // The uEFI driver is an element of the same controller, named differently.
            if (EndsWith(TextOf(p, "Name"), " BIOS")) bios[deviceID] = TrimmedTextOf(p, "Version");
        } else if (instance->className == kIdeBios) {
            bios[deviceID] = TrimmedTextOf(p, "Version");
        } else if (instance->className == kIdeFirmware) {
            ideFirmware[NumbersIn(TextOf(p, "Name"))] = TrimmedTextOf(p, "Version");
        }
    }

    for (const TPublishedInstance* instance : objects) {
        const TPublishedProperties& p = instance->properties;
        const std::string deviceID = TextOf(p, "DeviceID");
        const std::string& className = instance->className;
        if (className == kScsiController || className == kIdeController) {
            TStorageController controller;
            controller.deviceID = deviceID;
            controller.ide = className == kIdeController;
            Read(p, "LSIType", controller.lsiType);
            controller.model = TrimmedTextOf(p, "ControllerType");
            controller.firmware = firmware[deviceID];
            controller.bios = bios[deviceID];
            // The operation the controller publishes, and what its volume is found by.
            TPublishedOperation published;
            published.controller = controllers.size();
            if (!controller.ide && ReadOperation(p, published.operation)) {
                Read(p, "VolumeID", published.volumeID);
                Read(p, "LogicalDriveInProgress", published.logicalDrive);
                controllerOperations.push_back(published);
            }
            controllers.push_back(controller);
        } else if (className == kLogicalDisk) {
            TStorageVolume& volume = Added(volumes, deviceID);
            Read(p, "RAIDLevel", volume.raidLevel);
            Read(p, "VolumeStatus", volume.status);
            ReadSize(p, "BlockSize", volume.sizeBytes);
            Read(p, "VolumeNumber", volume.number);
            Read(p, "VolumeID", volume.volumeID);
            volume.members = TrimmedTextOf(p, "PhysicalHardDisks");
            volume.hasOperation = ReadOperation(p, volume.operation);
            if (volume.hasOperation) volume.operation.volume = volume.deviceID;
        } else if (className == kDiskDrive) {
            TStorageDisk& disk = Added(disks, deviceID);
            disk.enclosure = NumberText(p, "EnclosureNum");
            disk.slot = NumberText(p, "SlotID");
            disk.target = NumberText(p, "TargetID");
            Read(p, "State", disk.state);
            Read(p, "DeviceType", disk.deviceType);
            disk.model = TrimmedTextOf(p, "ModelNumber");
            disk.serial = TrimmedTextOf(p, "SerialNo");
            disk.firmware = TrimmedTextOf(p, "FirmwareRevision");
            ReadSize(p, "MaxMediaSize", disk.sizeBytes);
        } else if (className == kIdeLogicalDisk) {
            TIdeArray& array = Added(ideArrays, deviceID);
            Read(p, "RAIDLevel", array.raidLevel);
            const TPublishedProperties::const_iterator members = p.find("PhysicalHardDisks");
            // An array published without members has no PhysicalHardDisks at all.
            if (members != p.end() && members->second.IsArray())
                for (const TCIMValue& member : members->second.GetArray())
                    array.members.push_back(member.GetSigned());
        } else if (className == kIdeDiskDrive) {
            TIdeDrive& drive = Added(ideDrives, deviceID);
            drive.channel = NumberText(p, "Bus");
            Read(p, "TargetID", drive.driveID);
            Read(p, "DriveStatus", drive.status);
            drive.model = TrimmedTextOf(p, "ModelString");
            drive.serial = TrimmedTextOf(p, "SerialNumber");
            drive.firmware = ideFirmware[NumbersIn(deviceID)];
            ReadSize(p, "MaxMediaSize", drive.sizeBytes);
        } else if (className == kEnclosure) {
            TStorageEnclosure enclosure;
            enclosure.number = NumberText(p, "EnclosureNum");
            enclosure.logicalID = TextOf(p, "LogicalID");
            Read(p, "Numslots", enclosure.slots);
            enclosures.push_back(enclosure);
        }
    }

    // The controllers by DeviceID, which their volumes and disks name.
    std::multimap<std::string, size_t> controllersByID;
    for (size_t i = 0; i < controllers.size(); ++i)
        controllersByID.emplace(controllers[i].deviceID, i);

    // The operations of each controller: those its volumes publish, each on its own volume;
    // else the one it publishes itself.
    for (const TStorageVolume& volume : volumes) {
        if (!volume.hasOperation) continue;
        const auto named = controllersByID.equal_range(volume.controller);
        for (auto it = named.first; it != named.second; ++it)
            controllers[it->second].operations.push_back(volume.operation);
    }
    for (TPublishedOperation& published : controllerOperations) {
        TStorageController& controller = controllers[published.controller];
        if (!controller.operations.empty()) continue;
        published.operation.volume = OperationVolume(controller, published, volumes);
        controller.operations.push_back(published.operation);
    }

    // The later SAS utilities print no target line: a device of their controllers has none,
    // whatever default TargetID carries.
    for (TStorageDisk& disk : disks) {
        const auto named = controllersByID.equal_range(disk.controller);
        for (auto it = named.first; it != named.second; ++it)
            if (controllers[it->second].LaterSasLayout()) disk.target.clear();
    }

    // A MegaIDE array misses a member whose drive id is 255 or whose drive is not present.
    std::set<std::pair<std::string, long long> > absentDrives;  // by controller and drive id
    for (const TIdeDrive& drive : ideDrives)
        if (drive.driveID.has_value() && !drive.Present())
            absentDrives.emplace(drive.controller, *drive.driveID);
    for (TIdeArray& array : ideArrays)
        for (long long member : array.members)
            if (member == kNoIdeDrive ||
                absentDrives.count(std::make_pair(array.controller, member)))
                array.missingMembers.push_back(member);
}
