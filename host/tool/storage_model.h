// One model of the published storage inventory, built from the instances as the host received
// them: the controllers with their versions and background operation, their volumes and devices,
// the MegaIDE arrays and drives, the enclosures. The metrics, the table and the check all read it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vyn/cim_value.h"

typedef std::map<std::string, NZORVYN20::TCIMValue> TPublishedProperties;

struct TPublishedInstance {
    std::string className;
    TPublishedProperties properties;
};

// The words of the published codes. Label names use underscores, the table blanks.
// State of a SCSI or SAS device: 1 online ... 10 out_of_sync; anything else unknown.
std::string DiskStateName(int state);
// VolumeStatus of a RAID volume: 0 okay, 1 degraded, 2 failed, 3 other, 4 initializing,
// 5 inactive; any other code other.
std::string VolumeStatusName(int status);
// RAIDLevel of a RAID volume (RAID 0, RAID 1, RAID 1E, RAID 10) and of a MegaIDE array (stripe,
// mirror, RAID 10, spare); "" for an unknown code.
std::string RaidLevelName(int level);
std::string IdeRaidLevelName(int level);
// DeviceType of a SCSI or SAS device in a few words (14 "hard disk").
std::string DeviceTypeName(long long type);
// Underscores as blanks, for the table.
std::string InWords(const std::string& name);

enum EDiskState {
    eStateUnknown = 0,
    eStateOnline = 1,
    eStateHotSpare = 2,
    eStateReady = 3,
    eStateAvailable = 4,
    eStateFailed = 5,
    eStateStandby = 6,
    eStateMissing = 7,
    eStateDegraded = 8,
    eStateRebuilding = 9,
    eStateOutOfSync = 10
};
enum EVolumeStatus {
    eVolumeOkay = 0,
    eVolumeDegraded = 1,
    eVolumeFailed = 2,
    eVolumeOther = 3,
    eVolumeInitializing = 4,
    eVolumeInactive = 5
};
const int kHardDiskType = 14;
// The drive id of a MegaIDE slot without a drive.
const long long kNoIdeDrive = 255;

struct TBackgroundOperation {
    std::string name;  // CurrentOperation: Rebuild, Synchronize, ...
    // From 0 to 1: 1 - NumRemainingSectors / LogicalDriveSize when the sector counts are
    // published, else the percentage (PercentCompleteText to its decimals, else
    // PercentComplete) / 100.
    std::optional<double> ratio;
    std::string volume;  // the DeviceID of the volume it runs on, "" when none is published
};
// A progress ratio as a percentage for people, rounded down to two decimals ("4.19").
std::string PercentText(double ratio);

struct TStorageController {
    std::string deviceID;
    bool ide = false;
    std::optional<int> lsiType;  // SCSI and SAS controllers
    std::string model;           // ControllerType
    std::string firmware;
    std::string bios;
    // Every operation that runs on the controller: those its volumes publish, else the one the
    // controller publishes (CurrentOperation set and not "None").
    std::vector<TBackgroundOperation> operations;
    // "MegaIDE", else by LSIType: "LSI53C1020/1030", "SAS1064", or "SAS2"/"SAS3" for a SAS
    // controller whose ControllerType names such a chip (SAS2308_2, SAS3008); "" when unknown.
    std::string Family() const;
    // A controller of sas2ircu or sas3ircu, whose reports name devices by enclosure and slot.
    bool LaterSasLayout() const;
};

struct TStorageVolume {
    std::string deviceID;
    std::string controller;
    std::optional<int> raidLevel;
    std::optional<int> status;
    std::optional<double> sizeBytes;
    std::optional<long long> number;    // VolumeNumber
    std::optional<long long> volumeID;  // VolumeID (SAS)
    std::string members;                // PhysicalHardDisks as published
    bool hasOperation = false;          // the volume publishes the operation that runs on it
    TBackgroundOperation operation;
    // Initializing or inactive: not in service yet, though nothing failed.
    bool NotInService() const {
        return status.has_value() && (*status == eVolumeInitializing || *status == eVolumeInactive);
    }
    // Any other status than okay: degraded, failed, other.
    bool Degraded() const {
        return status.has_value() && *status != eVolumeOkay && !NotInService();
    }
};

struct TStorageDisk {
    std::string deviceID;
    std::string controller;
    // "" when the instance carries no value; no target either for a device of sas2ircu or
    // sas3ircu (their reports give none, and TargetID is a default).
    std::string enclosure, slot, target;
    std::optional<int> state;
    std::optional<long long> deviceType;  // published as a uint32
    std::string model, serial, firmware;
    std::optional<double> sizeBytes;
    bool HardDisk() const { return deviceType.has_value() && *deviceType == kHardDiskType; }
    bool Failed() const;     // failed, missing or degraded
    bool Resyncing() const;  // rebuilding or out of sync
};

struct TIdeArray {
    std::string deviceID;
    std::string controller;
    std::optional<int> raidLevel;
    std::vector<long long> members;  // drive ids
    // Member drive ids that are 255 or whose drive is not present.
    std::vector<long long> missingMembers;
    bool Degraded() const { return !missingMembers.empty(); }
};

struct TIdeDrive {
    std::string deviceID;
    std::string controller;
    std::string channel;  // Bus
    std::optional<long long> driveID;
    std::optional<int> status;  // DriveStatus: 1 present
    std::string model, serial, firmware;
    std::optional<double> sizeBytes;
    // A slot without a drive: no device at all.
    bool EmptySlot() const { return driveID.has_value() && *driveID == kNoIdeDrive; }
    bool Present() const { return status.has_value() && *status == 1; }
};

struct TStorageEnclosure {
    std::string number;  // EnclosureNum, "" when not published
    std::string logicalID;
    std::optional<long long> slots;
};

class TStorageModel {
  public:
    // Instances of classes the model does not describe are passed over. An object published
    // more than once (the same class requested again) is described by its last publication, in
    // the place of its first.
    explicit TStorageModel(const std::vector<TPublishedInstance>& instances);

    std::vector<TStorageController> controllers;
    std::vector<TStorageVolume> volumes;
    std::vector<TStorageDisk> disks;
    std::vector<TIdeArray> ideArrays;
    std::vector<TIdeDrive> ideDrives;  // empty slots included
    std::vector<TStorageEnclosure> enclosures;
};

// Appends a copy of the instance to kept when the model reads its class.
void KeepPublished(std::vector<TPublishedInstance>& kept, const std::string& className,
                   const std::vector<std::pair<std::string, NZORVYN20::TCIMValue> >& properties);
