// Printing the inventory as Prometheus metrics.
#include "prometheus_printer.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "text_escaping.h"

using namespace NZORVYN20;

namespace {

// Turns the gathered inventory into gauges in the Prometheus text format. TPrometheusReportWriter
// takes the session's calls and hands instances and request results to TPrometheusWriter, which
// only stores them. Nothing is printed until End, which collects the duration, the utility counts
// and the log finding into TInventoryRunFacts and calls Text. Text builds one TStorageModel from
// the stored instances, fills one TFamily per metric from it and then writes the families in a
// fixed order. The two SetupFailureMetrics functions take the same path with a fresh writer and no
// instances, so that a run that is not up still yields metrics.
typedef std::vector<std::pair<std::string, std::string> > TLabels;

// The shortest text that reads back as the same number.
std::string FormatNumber(double value) {
    // to_chars ignores the locale, so the decimal separator is a point everywhere. It picks the
    // shorter of plain and exponent form: 0.25 stays "0.25", while 1000000 becomes "1e+06".
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating NUL, so the string has to end at result.ptr.
    return std::string(text, result.ptr);
}

// Appends a label value with \, " and newline escaped.
void AppendLabelValue(std::string& out, const std::string& text) {
    // Built once and shared by all calls. Any other character yields nullptr and is written as it
    // stands, since the text format knows escapes for these three only. Set has already made the
    // value valid UTF-8, so the variant that also validates is not needed here.
    static const TEscapeTable escapes([](char c, char*) -> const char* {
        return c == '\\' || c == '"' || c == '\n' ? CommonEscape(c) : nullptr;
    });
    AppendEscaped(out, text, escapes);
}

// One gauge family. Its series keep the order they were first set in; setting a label set again
// replaces the value, so no series is written twice.
class TFamily {
  public:
    // The help text is written unescaped on a single line, so it must hold no line break or
    // backslash.
    TFamily(const char* name, const char* help) : fName(name), fHelp(help) {}

    // The first identity labels name the object (all when 0); a series of the same object
    // replaces the earlier one, also where its other labels differ.
    // A label value is UTF-8: bytes that are not become U+FFFD. Objects are told apart by their
    // labels as written, so that two names that differ only in such bytes do not write one series
    // twice.
    void Set(TLabels labels, double value, size_t identity = 0) {
        // Repair comes before the key is built, so the key is made of the same bytes that Write
        // will print. Pure ASCII is already valid UTF-8 and skips the conversion. Label names are
        // not checked, so callers must pass valid ones.
        for (std::pair<std::string, std::string>& label : labels)
            if (!IsASCII(label.second)) label.second = ValidUTF8(label.second);
        // The object's key: the names and values of its identity labels, each after its length,
        // so that two label sets never make one key. One hashed text per series, where a map of
        // label sets compared label by label.
        const size_t named = identity == 0 ? labels.size() : std::min(identity, labels.size());
        // The key depends on label order as well as content, so all callers of one family must
        // list the identity labels in the same order. With no labels the key is empty, which gives
        // the family a single unlabelled series.
        fKey.clear();
        for (size_t i = 0; i < named; ++i) {
            AppendPart(labels[i].first);
            AppendPart(labels[i].second);
        }
        const std::unordered_map<std::string, size_t>::const_iterator found = fIndex.find(fKey);
        if (found != fIndex.end()) {
            // The new labels and value take over the old slot, so the series keeps its place in
            // the output and fIndex stays right. A volume set first with raid_level 0 and then
            // with raid_level 1 under identity 2 ends as one series with raid_level 1.
            fSeries[found->second] = std::make_pair(std::move(labels), value);
            return;
        }
        // The size before the append is the position the new series will get, so this has to come
        // before emplace_back.
        fIndex.emplace(fKey, fSeries.size());
        fSeries.emplace_back(std::move(labels), value);
    }

    void Write(std::string& out) const {
        // A family without series leaves out its HELP and TYPE lines too, so a metric with no data
        // is absent from the output.
        if (fSeries.empty()) return;
        out += "# HELP " + fName + " " + fHelp + "\n# TYPE " + fName + " gauge\n";
        for (const std::pair<TLabels, double>& series : fSeries) {
            out += fName;
            // The opening brace comes with the first label and the closing one only if there was a
            // label, so an unlabelled series reads "lsi_inventory_up 1" without empty braces.
            for (size_t i = 0; i < series.first.size(); ++i) {
                out += i == 0 ? '{' : ',';
                out += series.first[i].first;
                out += "=\"";
                AppendLabelValue(out, series.first[i].second);
                out += '"';
            }
            if (!series.first.empty()) out += '}';
            out += ' ';
            out += FormatNumber(series.second);
            out += '\n';
        }
    }

  private:
    // The length marks where each part ends. Controller "0" with volume "1" gives
    // "10:controller1:06:volume1:1"; without lengths, parts such as "1", "23" and "12", "3" would
    // both run together as "123".
    void AppendPart(const std::string& part) {
        fKey += std::to_string(part.size());
        fKey += ':';
        fKey += part;
    }

    std::string fName;
    std::string fHelp;
    // Holds the output order. Entries are replaced in place but never removed or moved, because
    // fIndex stores positions in this vector.
    std::vector<std::pair<TLabels, double> > fSeries;
    // Series by the key of their object.
    std::unordered_map<std::string, size_t> fIndex;
    std::string fKey;  // reused for every key made
};

// labels followed by more.
TLabels With(TLabels labels, const TLabels& more) {
    // Additions go to the end, so the identity labels stay in front, where the identity count of
    // Set expects them.
    labels.insert(labels.end(), more.begin(), more.end());
    return labels;
}

// The RAIDLevel code of a volume or array as a label, "" when it has none.
std::string RaidLevelLabel(const std::optional<int>& level) {
    // Level 0 is a real level and becomes "0"; only a missing level gives the empty label.
    return level.has_value() ? std::to_string(*level) : "";
}

}  // namespace

std::string SetupFailureMetrics(unsigned utilitiesFound) {
    TInventoryRunFacts facts;
    facts.up = false;
    // Without this flag Text leaves the gauge out, so a count of 0 found utilities could not be
    // told from an unknown count.
    facts.utilitiesFoundKnown = true;
    facts.utilitiesFound = utilitiesFound;
    return TPrometheusWriter().Text(facts);
}

// For a failure where the number of utilities was not determined: the count and its flag are left
// at their defaults.
std::string SetupFailureMetrics() {
    TInventoryRunFacts facts;
    facts.up = false;
    return TPrometheusWriter().Text(facts);
}

// Goes by the level alone: one entry at level 1 is enough, whatever its message says.
bool DriverMissingLogged(const std::vector<TLogEntry>& log) {
    for (const TLogEntry& entry : log)
        if (entry.level == 1) return true;
    return false;
}

void TPrometheusWriter::AddInstance(const std::string& className, const TProperties& properties) {
    // Text reads the store as a whole, so an instance added after Text was called appears only in
    // a later call's result.
    KeepPublished(fInstances, className, properties);
}

void TPrometheusWriter::AddRequestResult(bool failed) {
    // Counts requests whose own call failed. A request that was answered but has failed utility
    // runs is not counted here; those runs show in lsi_inventory_utility_runs_failed.
    if (failed) ++fFailedRequests;
}

// The families are local and the writer is left unchanged, so each call starts from empty
// families. A new metric needs three things here: its declaration, its Set calls and an entry in
// the list at the end, without which it is filled but not written.
std::string TPrometheusWriter::Text(const TInventoryRunFacts& facts) const {
    TFamily controllerInfo(
        "lsi_controller_info",
        "Storage controller, always 1: DeviceID, family (LSIType or MegaIDE), model "
        "(ControllerType), the Version of its firmware and BIOS elements.");
    TFamily progress(
        "lsi_background_operation_progress_ratio",
        "Progress of the background operation (CurrentOperation: rebuild, synchronisation) on "
        "a volume, 1 - NumRemainingSectors / LogicalDriveSize, else the percentage complete / "
        "100; one series per operation, only while it runs.");
    TFamily logicalInfo("lsi_logical_disk_info",
                        "RAID volume, always 1; raid_level is the RAIDLevel code: 0 RAID 0, 1 "
                        "RAID 1, 2 RAID 1E, 3 RAID 10.");
    TFamily logicalStatus(
        "lsi_logical_disk_status",
        "VolumeStatus code of the RAID volume: 0 okay, 1 degraded, 2 failed, 3 other, 4 "
        "initializing, 5 inactive.");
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

    TFamily ideLogicalStatus(
        "lsi_ide_logical_disk_status",
        "Health of the MegaIDE array: 0 okay, 1 degraded (a member drive id is 255 or a member "
        "drive is not present).");
    TFamily up("lsi_inventory_up",
               "1 when the inventory ran; 0 when it could not: a work directory that cannot be "
               "entered, a plug-in or schema that cannot be loaded.");
    TFamily controllers("lsi_inventory_controllers", "Number of controllers published.");
    TFamily utilitiesFound(
        "lsi_inventory_utilities_found",
        "Number of the utilities the plug-in runs that are found in the work directory.");
    TFamily driverMissing("lsi_inventory_driver_missing",
                          "1 when the plug-in logged that the management driver is missing.");

    const TStorageModel model(fInstances);
    for (const TStorageController& controller : model.controllers) {
        // Only the DeviceID identifies the controller. If the same controller comes again with
        // another firmware version, it replaces the earlier series instead of standing beside it.
        controllerInfo.Set({{"controller", controller.deviceID},
                            {"family", controller.Family()},
                            {"model", controller.model},
                            {"firmware_version", controller.firmware},
                            {"bios_version", controller.bios}},
                           1, 1);
        // All three labels form the identity here, so a rebuild and a synchronisation on the same
        // volume keep separate series. An operation without a known ratio gets none, rather than a
        // misleading 0.
        for (const TBackgroundOperation& operation : controller.operations)
            if (operation.ratio.has_value())
                progress.Set({{"controller", controller.deviceID},
                              {"volume", operation.volume},
                              {"operation", operation.name}},
                             *operation.ratio);
    }
    for (const TStorageVolume& volume : model.volumes) {
        // These two labels identify the volume in all its families, which lets a query join size
        // or status with the info series.
        const TLabels labels = {{"controller", volume.controller}, {"volume", volume.deviceID}};
        logicalInfo.Set(With(labels, {{"raid_level", RaidLevelLabel(volume.raidLevel)}}), 1, 2);
        // The code is the value and its name a label. The identity of 2 keeps that label out of
        // the key, so a volume has one status at a time. An unknown status writes no series, as 0
        // would mean okay.
        if (volume.status.has_value())
            logicalStatus.Set(With(labels, {{"status", VolumeStatusName(*volume.status)}}),
                              *volume.status, 2);
        if (volume.sizeBytes.has_value()) logicalSize.Set(labels, *volume.sizeBytes);
    }
    for (const TStorageDisk& disk : model.disks) {
        // The disk's place; a label the instance has no value for is left out.
        TLabels labels = {{"controller", disk.controller}, {"disk", disk.deviceID}};
        // Appended after controller and disk, these labels stay outside the identity of 2: the
        // same disk reported with another slot replaces its earlier series. The pointers refer to
        // members of disk and are used only within this iteration.
        for (const std::pair<const char*, const std::string*>& place :
             {std::make_pair("enclosure", &disk.enclosure), std::make_pair("slot", &disk.slot),
              std::make_pair("target", &disk.target)})
            if (!place.second->empty()) labels.emplace_back(place.first, *place.second);
        // Model, serial and firmware go on the info series alone, so the labels of state, type and
        // size do not change with a firmware update.
        physicalInfo.Set(With(labels, {{"model", disk.model},
                                       {"serial", disk.serial},
                                       {"firmware_revision", disk.firmware}}),
                         1, 2);
        if (disk.state.has_value())
            physicalState.Set(With(labels, {{"state", DiskStateName(*disk.state)}}), *disk.state,
                              2);
        if (disk.deviceType.has_value())
            physicalType.Set(labels, static_cast<double>(*disk.deviceType), 2);
        if (disk.sizeBytes.has_value()) physicalSize.Set(labels, *disk.sizeBytes, 2);
    }
    for (const TIdeArray& array : model.ideArrays) {
        const TLabels labels = {{"controller", array.controller}, {"volume", array.deviceID}};
        ideLogicalInfo.Set(With(labels, {{"raid_level", RaidLevelLabel(array.raidLevel)}}), 1, 2);
        ideLogicalMembers.Set(labels, static_cast<double>(array.members.size()));
        // Written for every array, unlike the status of a RAID volume, which may be unknown.
        ideLogicalStatus.Set(labels, array.Degraded() ? 1 : 0);
    }
    for (const TIdeDrive& drive : model.ideDrives) {
        // Skipping before the first Set keeps such an entry out of the info, state and size
        // families alike.
        if (drive.EmptySlot()) continue;  // no drive there
        TLabels labels = {{"controller", drive.controller}, {"disk", drive.deviceID}};
        if (!drive.channel.empty()) labels.emplace_back("channel", drive.channel);
        if (drive.driveID.has_value()) labels.emplace_back("drive", std::to_string(*drive.driveID));
        idePhysicalInfo.Set(With(labels, {{"model", drive.model},
                                          {"serial", drive.serial},
                                          {"firmware_revision", drive.firmware}}),
                            1, 2);
        if (drive.status.has_value()) idePhysicalState.Set(labels, *drive.status, 2);
        if (drive.sizeBytes.has_value()) idePhysicalSize.Set(labels, *drive.sizeBytes, 2);
    }
    for (const TStorageEnclosure& enclosure : model.enclosures) {
        // Enclosures carry no controller; their number and SAS address name them.
        const TLabels labels = {{"enclosure", enclosure.number},
                                {"logical_id", enclosure.logicalID}};
        // No identity count is given, so number and logical ID together form the key: two
        // enclosures with the same number but different IDs both stay.
        enclosureInfo.Set(labels, 1);
        if (enclosure.slots.has_value())
            enclosureSlots.Set(labels, static_cast<double>(*enclosure.slots));
    }

    duration.Set({}, facts.durationSeconds);
    failedRequests.Set({}, static_cast<double>(fFailedRequests));
    // An unknown count leaves the metric out, so that it is not mistaken for a run with 0
    // failures.
    if (facts.utilityFailuresKnown) failedRuns.Set({}, static_cast<double>(facts.utilityFailures));
    up.Set({}, facts.up ? 1 : 0);
    controllers.Set({}, static_cast<double>(model.controllers.size()));
    if (facts.utilitiesFoundKnown) utilitiesFound.Set({}, facts.utilitiesFound);
    driverMissing.Set({}, facts.driverMissing ? 1 : 0);

    std::string out;
    // This list sets the order of the output, whatever the order of the declarations or of the Set
    // calls.
    for (const TFamily* family : {&controllerInfo,  &progress,          &logicalInfo,
                                  &logicalStatus,   &logicalSize,       &physicalInfo,
                                  &physicalState,   &physicalType,      &physicalSize,
                                  &ideLogicalInfo,  &ideLogicalMembers, &ideLogicalStatus,
                                  &idePhysicalInfo, &idePhysicalState,  &idePhysicalSize,
                                  &enclosureInfo,   &enclosureSlots,    &duration,
                                  &failedRequests,  &failedRuns,        &up,
                                  &controllers,     &utilitiesFound,    &driverMissing})
        family->Write(out);
    return out;
}

void TPrometheusReportWriter::BeginRequest(const TRequestOutcome& request) {
    // The session calls this once the request has been answered, so the failed flag is already
    // final. The classes and the message have no place in the metrics.
    fWriter.AddRequestResult(request.failed);
}

void TPrometheusReportWriter::Instance(const TCIMRepositoryInstance& instance) {
    fWriter.AddInstance(instance.GetClassName(), instance.GetProperties());
}

void TPrometheusReportWriter::End(const TReportEnd& end) {
    TInventoryRunFacts facts;
    // The steady clock does not jump when the system time is set, so the duration cannot come out
    // negative or distorted by that.
    facts.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
    facts.utilityFailuresKnown = true;
    // The session passes the failed runs of its whole course here, so a run shared by several
    // requests is not counted once per request.
    facts.utilityFailures = end.utilityFailures.size();
    facts.utilitiesFoundKnown = fUtilitiesFoundKnown;
    facts.utilitiesFound = fUtilitiesFound;
    facts.driverMissing = DriverMissingLogged(end.log);
    // Assigned rather than appended: the calls before End add no text, so this is the whole
    // report, passed on by the Flush that follows.
    fText = fWriter.Text(facts);
    Flush();
}
