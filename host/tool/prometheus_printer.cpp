// Printing the inventory as Prometheus metrics.
#include "prometheus_printer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

using namespace NZORVYN20;

namespace {

typedef std::map<std::string, TCIMValue> TPropertyMap;
typedef std::vector<std::pair<std::string, std::string> > TLabels;

// Sizes are published in MB.
const double kBytesPerMegabyte = 1048576.0;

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

bool HasMetrics(const std::string& className) {
    for (const char* name :
         {kScsiController, kFirmware, kBios, kEnclosure, kLogicalDisk, kDiskDrive, kIdeController,
          kIdeLogicalDisk, kIdeDiskDrive, kIdeFirmware, kIdeBios})
        if (className == name) return true;
    return false;
}

// The shortest text that reads back as the same number.
std::string FormatNumber(double value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A label value is UTF-8 (bytes that are not become U+FFFD) with \, " and newline escaped.
std::string LabelValue(const std::string& raw) {
    const std::string quoted =
        nlohmann::json(raw).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string text = nlohmann::json::parse(quoted).get<std::string>();
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// One gauge family. Its series keep the order they were first set in; setting a label set again
// replaces the value, so no series is written twice.
class TFamily {
  public:
    TFamily(const char* name, const char* help) : fName(name), fHelp(help) {}

    // The first identity labels name the object (all when 0); a series of the same object
    // replaces the earlier one, also where its other labels differ.
    void Set(const TLabels& labels, double value, size_t identity = 0) {
        const TLabels key(labels.begin(), identity == 0 ? labels.end() : labels.begin() + identity);
        const std::map<TLabels, size_t>::const_iterator found = fIndex.find(key);
        if (found != fIndex.end()) {
            fSeries[found->second] = std::make_pair(labels, value);
            return;
        }
        fIndex[key] = fSeries.size();
        fSeries.emplace_back(labels, value);
    }

    void Write(std::string& out) const {
        if (fSeries.empty()) return;
        out += "# HELP " + fName + " " + fHelp + "\n# TYPE " + fName + " gauge\n";
        for (const std::pair<TLabels, double>& series : fSeries) {
            out += fName;
            for (size_t i = 0; i < series.first.size(); ++i)
                out += (i == 0 ? "{" : ",") + series.first[i].first + "=\"" +
                       LabelValue(series.first[i].second) + "\"";
            if (!series.first.empty()) out += "}";
            out += " " + FormatNumber(series.second) + "\n";
        }
    }

  private:
    std::string fName;
    std::string fHelp;
    std::vector<std::pair<TLabels, double> > fSeries;
    std::map<TLabels, size_t> fIndex;
};

// A text property; "" when it is not set or not a text.
std::string TextOf(const TPropertyMap& properties, const std::string& name) {
    const TPropertyMap::const_iterator found = properties.find(name);
    if (found == properties.end() || found->second.IsArray() ||
        found->second.GetType() != eCIMTypeString)
        return "";
    return found->second;
}

// A numeric property; false when it is not set or not a number.
bool NumberOf(const TPropertyMap& properties, const std::string& name, double& value) {
    const TPropertyMap::const_iterator found = properties.find(name);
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

// Identity texts with the blanks that fixed-width report fields pad them with left out.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsSas(const TPropertyMap& controller) {
    double type = 0;
    return NumberOf(controller, "LSIType", type) && type == 3;
}

// The published family of a SCSI or SAS controller, by its LSIType; a SAS controller whose
// ControllerType names a SAS2 or SAS3 chip (SAS2308_2, SAS3008) is of that generation.
std::string ScsiFamily(const TPropertyMap& controller) {
    double type = 0;
    if (!NumberOf(controller, "LSIType", type)) return "";
    if (type == 0) return "LSI53C1020/1030";
    if (type == 3) {
        const std::string chip = Trimmed(TextOf(controller, "ControllerType"));
        if (chip.compare(0, 4, "SAS2") == 0) return "SAS2";
        if (chip.compare(0, 4, "SAS3") == 0) return "SAS3";
        return "SAS1064";
    }
    return FormatNumber(type);
}

}  // namespace

void TPrometheusWriter::AddInstance(const std::string& className, const TProperties& properties) {
    if (!HasMetrics(className)) return;
    TInstance instance;
    instance.className = className;
    for (const std::pair<std::string, TCIMValue>& property : properties)
        instance.properties[property.first] = property.second;
    fInstances.push_back(instance);
}

void TPrometheusWriter::AddRequestResult(bool failed) {
    if (failed) ++fFailedRequests;
}

std::string TPrometheusWriter::Text(const TInventoryRunFacts& facts) const {
    TFamily controllerInfo(
        "lsi_controller_info",
        "Storage controller, always 1: DeviceID, family (LSIType or MegaIDE), model "
        "(ControllerType), the Version of its firmware and BIOS elements.");
    TFamily progress(
        "lsi_background_operation_progress_ratio",
        "Progress of the background operation (CurrentOperation: rebuild, synchronisation) on "
        "a volume, PercentComplete / 100; only while one runs.");
    TFamily logicalInfo("lsi_logical_disk_info",
                        "RAID volume, always 1; raid_level is the RAIDLevel code: 0 RAID 0, 1 "
                        "RAID 1, 2 RAID 1E, 3 RAID 10.");
    TFamily logicalStatus(
        "lsi_logical_disk_status",
        "VolumeStatus code of the RAID volume: 0 okay, 1 degraded, 2 failed, 3 other.");
    TFamily logicalSize("lsi_logical_disk_size_bytes",
                        "Size of the RAID volume in bytes (BlockSize, published in MB).");
    TFamily physicalInfo("lsi_physical_disk_info",
                         "Device behind a SCSI or SAS controller, always 1: ModelNumber, SerialNo, "
                         "FirmwareRevision.");
    TFamily physicalState(
        "lsi_physical_disk_state",
        "State code of the device: 0 unknown, 1 online or optimal, 2 hot spare, 3 ready, 4 "
        "available, 5 failed, 6 standby, 7 missing, 8 degraded, 9 rebuilding, 10 out of sync.");
    TFamily physicalType(
        "lsi_physical_disk_device_type",
        "DeviceType code of the device: 14 hard disk, 1 simplified hard disk, 2 enclosure "
        "services, 3 storage array controller, 4 graphics, 5 communications, 6 medium changer, 7 "
        "optical memory, 0 optical card, 8 scanner, 9 CD-ROM, 10 write-once, 11 processor, 12 "
        "printer, 13 sequential access, 15 other.");
    TFamily physicalSize("lsi_physical_disk_size_bytes",
                         "Size of the device in bytes (MaxMediaSize, published in MB); 0 for "
                         "devices without a size.");
    TFamily ideLogicalInfo("lsi_ide_logical_disk_info",
                           "MegaIDE array, always 1; raid_level is the RAIDLevel code: 0 stripe, 1 "
                           "mirror, 2 RAID 10, 3 spare.");
    TFamily ideLogicalMembers("lsi_ide_logical_disk_member_drives",
                              "Number of drives of the MegaIDE array (PhysicalHardDisks).");
    TFamily idePhysicalInfo("lsi_ide_physical_disk_info",
                            "MegaIDE drive, always 1: ModelString, SerialNumber, the Version of "
                            "its firmware element.");
    TFamily idePhysicalState(
        "lsi_ide_physical_disk_state",
        "DriveStatus code of the MegaIDE drive: 0 no drive (drive id 255), 1 present.");
    TFamily idePhysicalSize("lsi_ide_physical_disk_size_bytes",
                            "Size of the MegaIDE drive in bytes (MaxMediaSize, published in MB).");
    TFamily enclosureInfo("lsi_enclosure_info",
                          "SAS enclosure, always 1: EnclosureNum and LogicalID.");
    TFamily enclosureSlots("lsi_enclosure_slots",
                           "Number of slots of the SAS enclosure (Numslots).");
    TFamily duration("lsi_inventory_duration_seconds",
                     "Time the inventory took, from loading the plug-in to unloading it.");
    TFamily failedRequests("lsi_inventory_requests_failed",
                           "Number of data requests of the inventory that failed.");
    TFamily failedRuns(
        "lsi_inventory_utility_runs_failed",
        "Number of utility runs of the inventory that failed: timed out, killed, stopped at the "
        "output bound, or impossible to start.");

    // Versions and volumes that other instances refer to; a later publication replaces an earlier.
    std::map<std::string, std::string> firmwareVersions;                  // by controller DeviceID
    std::map<std::string, std::string> biosVersions;                      // by controller DeviceID
    std::map<std::vector<std::string>, std::string> ideFirmwareVersions;  // by drive numbers
    std::vector<const TPropertyMap*> volumes;
    for (const TInstance& instance : fInstances) {
        const TPropertyMap& p = instance.properties;
        const std::string deviceID = TextOf(p, "DeviceID");
        if (instance.className == kFirmware) {
            firmwareVersions[deviceID] = TextOf(p, "Version");
        } else if (instance.className == kBios) {
            // The uEFI driver is an element of the same controller, named differently.
            if (EndsWith(TextOf(p, "Name"), " BIOS")) biosVersions[deviceID] = TextOf(p, "Version");
        } else if (instance.className == kIdeBios) {
            biosVersions[deviceID] = TextOf(p, "Version");
        } else if (instance.className == kIdeFirmware) {
            ideFirmwareVersions[NumbersIn(TextOf(p, "Name"))] = TextOf(p, "Version");
        } else if (instance.className == kLogicalDisk) {
            volumes.push_back(&p);
        }
    }

    // The volume a background operation runs on: by VolumeID for SAS, by number otherwise.
    auto volumeOf = [&volumes](const std::string& controller, const TPropertyMap& p) {
        const bool sas = IsSas(p);
        double wanted = 0;
        if (!NumberOf(p, sas ? "VolumeID" : "LogicalDriveInProgress", wanted)) return std::string();
        std::string found;
        for (const TPropertyMap* volume : volumes) {
            double number = 0;
            const std::string deviceID = TextOf(*volume, "DeviceID");
            if (ControllerOf(deviceID) == controller &&
                NumberOf(*volume, sas ? "VolumeID" : "VolumeNumber", number) && number == wanted) {
                // Two volumes of the same number (IDs past the uint8 range all read as 0)
                // cannot tell which one runs the operation.
                if (!found.empty() && found != deviceID) return std::string();
                found = deviceID;
            }
        }
        return found;
    };

    for (const TInstance& instance : fInstances) {
        const TPropertyMap& p = instance.properties;
        const std::string deviceID = TextOf(p, "DeviceID");
        const std::string controller = ControllerOf(deviceID);
        double value = 0;
        if (instance.className == kScsiController || instance.className == kIdeController) {
            const bool ide = instance.className == kIdeController;
            controllerInfo.Set({{"controller", deviceID},
                                {"family", ide ? std::string("MegaIDE") : ScsiFamily(p)},
                                {"model", Trimmed(TextOf(p, "ControllerType"))},
                                {"firmware_version", Trimmed(firmwareVersions[deviceID])},
                                {"bios_version", Trimmed(biosVersions[deviceID])}},
                               1, 1);
            const std::string operation = TextOf(p, "CurrentOperation");
            if (!ide && !operation.empty() && NumberOf(p, "PercentComplete", value))
                progress.Set({{"controller", deviceID},
                              {"volume", volumeOf(deviceID, p)},
                              {"operation", operation}},
                             std::min(std::max(value, 0.0), 100.0) / 100);
        } else if (instance.className == kLogicalDisk) {
            const TLabels labels = {{"controller", controller}, {"volume", deviceID}};
            double level = 0;
            logicalInfo.Set({{"controller", controller},
                             {"volume", deviceID},
                             {"raid_level", NumberOf(p, "RAIDLevel", level) ? FormatNumber(level)
                                                                            : std::string()}},
                            1, 2);
            if (NumberOf(p, "VolumeStatus", value)) logicalStatus.Set(labels, value);
            if (NumberOf(p, "BlockSize", value)) logicalSize.Set(labels, value * kBytesPerMegabyte);
        } else if (instance.className == kDiskDrive) {
            const TLabels labels = {{"controller", controller}, {"disk", deviceID}};
            physicalInfo.Set({{"controller", controller},
                              {"disk", deviceID},
                              {"model", Trimmed(TextOf(p, "ModelNumber"))},
                              {"serial", Trimmed(TextOf(p, "SerialNo"))},
                              {"firmware_revision", Trimmed(TextOf(p, "FirmwareRevision"))}},
                             1, 2);
            if (NumberOf(p, "State", value)) physicalState.Set(labels, value);
            if (NumberOf(p, "DeviceType", value)) physicalType.Set(labels, value);
            if (NumberOf(p, "MaxMediaSize", value))
                physicalSize.Set(labels, value * kBytesPerMegabyte);
        } else if (instance.className == kIdeLogicalDisk) {
            double level = 0;
            ideLogicalInfo.Set({{"controller", controller},
                                {"volume", deviceID},
                                {"raid_level", NumberOf(p, "RAIDLevel", level) ? FormatNumber(level)
                                                                               : std::string()}},
                               1, 2);
            const TPropertyMap::const_iterator members = p.find("PhysicalHardDisks");
            // An array published without members has no PhysicalHardDisks at all.
            ideLogicalMembers.Set({{"controller", controller}, {"volume", deviceID}},
                                  members != p.end() && members->second.IsArray()
                                      ? static_cast<double>(members->second.GetArray().size())
                                      : 0);
        } else if (instance.className == kIdeDiskDrive) {
            const TLabels labels = {{"controller", controller}, {"disk", deviceID}};
            idePhysicalInfo.Set(
                {{"controller", controller},
                 {"disk", deviceID},
                 {"model", Trimmed(TextOf(p, "ModelString"))},
                 {"serial", Trimmed(TextOf(p, "SerialNumber"))},
                 {"firmware_revision", Trimmed(ideFirmwareVersions[NumbersIn(deviceID)])}},
                1, 2);
            if (NumberOf(p, "DriveStatus", value)) idePhysicalState.Set(labels, value);
            if (NumberOf(p, "MaxMediaSize", value))
                idePhysicalSize.Set(labels, value * kBytesPerMegabyte);
        } else if (instance.className == kEnclosure) {
            // Enclosures carry no controller; their number and SAS address name them.
            double number = 0;
            const TLabels labels = {
                {"enclosure", NumberOf(p, "EnclosureNum", number) ? FormatNumber(number) : ""},
                {"logical_id", TextOf(p, "LogicalID")}};
            enclosureInfo.Set(labels, 1);
            if (NumberOf(p, "Numslots", value)) enclosureSlots.Set(labels, value);
        }
    }

    duration.Set({}, facts.durationSeconds);
    failedRequests.Set({}, static_cast<double>(fFailedRequests));
    if (facts.utilityFailuresKnown) failedRuns.Set({}, static_cast<double>(facts.utilityFailures));

    std::string out;
    for (const TFamily* family :
         {&controllerInfo, &progress, &logicalInfo, &logicalStatus, &logicalSize, &physicalInfo,
          &physicalState, &physicalType, &physicalSize, &ideLogicalInfo, &ideLogicalMembers,
          &idePhysicalInfo, &idePhysicalState, &idePhysicalSize, &enclosureInfo, &enclosureSlots,
          &duration, &failedRequests, &failedRuns})
        family->Write(out);
    return out;
}

void TPrometheusReportWriter::BeginRequest(const TRequestOutcome& request) {
    fWriter.AddRequestResult(request.failed);
}

void TPrometheusReportWriter::Instance(const TCIMRepositoryInstance& instance) {
    fWriter.AddInstance(instance.GetClassName(), instance.GetProperties());
}

void TPrometheusReportWriter::End(const TReportEnd& end) {
    TInventoryRunFacts facts;
    facts.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
    facts.utilityFailuresKnown = true;
    facts.utilityFailures = end.utilityFailures.size();
    fText = fWriter.Text(facts);
    Flush();
}
