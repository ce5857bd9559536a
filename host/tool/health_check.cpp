// The verdict of inventory-host --check.
#include "health_check.h"

#include <cmath>
#include <set>

using namespace NZORVYN20;

namespace {

// One finding of JudgeHealth. The status counts towards the verdict; the line goes to the long
// output and, unless the verdict is critical, may serve as the summary.
struct TProblem {
    EHealthStatus status;
    std::string line;  // the long output's line
};

// The status line's word for each status, and the order in which problems are listed.
const char* StatusWord(EHealthStatus status) {
    switch (status) {
        case eHealthOK:
            return "OK";
        case eHealthWarning:
            return "WARNING";
        case eHealthCritical:
            return "CRITICAL";
        default:
            return "UNKNOWN";
    }
}

// Unknown stands between critical and warning: a failure that was seen outweighs a gap in what
// could be seen, and such a gap outweighs a warning. The loop that writes the long output in
// JudgeHealth spells out the same order, so the two must change together.
int Rank(EHealthStatus status) {
    switch (status) {
        case eHealthCritical:
            return 3;
        case eHealthUnknown:
            return 2;
        case eHealthWarning:
            return 1;
        default:
            return 0;
    }
}

// Plugin output keeps "|" for the performance data and one line per line.
std::string PluginText(std::string text) {
    for (char& c : text)
        if (c == '|')
            c = '/';
        else if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Only 1 takes the singular, so none gives "0 disks".
std::string Plural(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ", name value" for each value the item has, inside parentheses.
std::string Details(const std::vector<std::pair<std::string, std::string> >& details) {
    // text is empty until the first value is added, which decides between the opening parenthesis
    // and a comma. With no enclosure, slot 3 and model X, the result is " (slot 3, model X)". An
    // empty name gives the value alone, as for a RAID level, and without values there are no
    // parentheses.
    std::string text;
    for (const std::pair<std::string, std::string>& detail : details) {
        if (detail.second.empty()) continue;
        text += (text.empty() ? " (" : ", ") + detail.first + (detail.first.empty() ? "" : " ") +
                detail.second;
    }
    return text.empty() ? text : text + ")";
}

// The target is named only for a disk without an enclosure.
std::string DiskName(const TStorageDisk& disk) {
    return "disk " + disk.deviceID + " of controller " + disk.controller +
           Details({{"enclosure", disk.enclosure},
                    {"slot", disk.slot},
                    {"target", disk.enclosure.empty() ? disk.target : std::string()},
                    {"model", disk.model},
                    {"serial", disk.serial}});
}

// Testing has_value() keeps a drive id of 0 in the text; only an absent one is left out.
std::string IdeDriveName(const TIdeDrive& drive) {
    return "drive " + drive.deviceID +
           Details({{"channel", drive.channel},
                    {"drive id",
                     drive.driveID.has_value() ? std::to_string(*drive.driveID) : std::string()},
                    {"model", drive.model},
                    {"serial", drive.serial}});
}

std::string OperationText(const TStorageController& controller,
                          const TBackgroundOperation& operation) {
    std::string text = "controller " + controller.deviceID + ": " + operation.name + " running";
    if (!operation.volume.empty()) text += " on volume " + operation.volume;
    if (operation.ratio.has_value()) text += ", " + PercentText(*operation.ratio) + "% complete";
    return text;
}

}  // namespace

// Gathers problems from the model and then from the facts, takes the worst status among them and
// writes the status line followed by one line per problem. The counters run beside the list
// because the critical summary and the performance data are made from them.
THealthVerdict JudgeHealth(const TStorageModel& model, const THealthFacts& facts) {
    std::vector<TProblem> problems;
    size_t failedDisks = 0, degradedVolumes = 0, disks = 0;
    std::vector<std::string> criticalCounts;

    for (const TStorageVolume& volume : model.volumes) {
        // A volume being initialised or not activated yet has lost nothing: it wants watching
        // (or an administrator to activate it), not a new disk.
        if (!volume.Degraded() && !volume.NotInService()) continue;
        // Only a degraded volume is counted; one not in service is listed as a warning and leaves
        // degraded_volumes alone. The status is read below without a test, so both conditions may
        // hold only for a volume that has one.
        if (volume.Degraded()) ++degradedVolumes;
        problems.push_back(
            {volume.Degraded() ? eHealthCritical : eHealthWarning,
             "volume " + volume.deviceID + " of controller " + volume.controller +
                 Details({{"", volume.raidLevel.has_value() ? RaidLevelName(*volume.raidLevel)
                                                            : std::string()}}) +
                 ": " + VolumeStatusName(*volume.status)});
    }
    for (const TIdeArray& array : model.ideArrays) {
        if (!array.Degraded()) continue;
        // Arrays share the counter with the volumes, just as the volume totals below add both
        // lists.
        ++degradedVolumes;
        std::string missing;
        for (long long member : array.missingMembers)
            missing += (missing.empty() ? "" : ", ") + std::to_string(member);
        problems.push_back(
            {eHealthCritical,
             "MegaIDE array " + array.deviceID + " of controller " + array.controller +
                 Details({{"", array.raidLevel.has_value() ? IdeRaidLevelName(*array.raidLevel)
                                                           : std::string()}}) +
                 ": degraded, member drive " + missing + " missing"});
    }
    for (const TStorageDisk& disk : model.disks) {
        if (!disk.HardDisk()) continue;
        ++disks;
        const std::string state = disk.state.has_value() ? InWords(DiskStateName(*disk.state)) : "";
        // Failed is tested first, so a disk gives one problem at most. A resyncing disk is a
        // warning and does not count as failed.
        if (disk.Failed()) {
            ++failedDisks;
            problems.push_back({eHealthCritical, DiskName(disk) + ": " + state});
        } else if (disk.Resyncing()) {
            problems.push_back({eHealthWarning, DiskName(disk) + ": " + state});
        }
    }
    // An empty slot is no disk, but a drive that is gone from its slot still counts as one: four
    // entries with one empty slot and one missing drive give disks=3 and failed_disks=1.
    for (const TIdeDrive& drive : model.ideDrives) {
        if (drive.EmptySlot()) continue;
        ++disks;
        if (drive.Present()) continue;
        ++failedDisks;
        problems.push_back({eHealthCritical, IdeDriveName(drive) + " of controller " +
                                                 drive.controller + ": not present"});
    }
    for (const TStorageController& controller : model.controllers)
        for (const TBackgroundOperation& operation : controller.operations)
            problems.push_back({eHealthWarning, OperationText(controller, operation)});

    // What keeps the check from seeing the storage whole.
    if (facts.utilitiesFound == 0)
        problems.push_back({eHealthUnknown, "no LSI utility in " + facts.utilityDirectory +
                                                " (looked for " + facts.utilitiesLookedFor + ")"});
    for (const std::string& message : facts.driverMessages)
        problems.push_back({eHealthUnknown, "the management driver is missing: " + message});
    for (const std::string& error : facts.lifecycleErrors)
        problems.push_back({eHealthUnknown, error});
    // The classes are joined by commas without blanks, the form that --request takes.
    for (const TRequestOutcome& request : facts.failedRequests) {
        std::string classes;
        for (const std::string& name : request.classes)
            classes += (classes.empty() ? "" : ",") + name;
        problems.push_back({eHealthUnknown, "the request for " + classes + " failed with status " +
                                                std::to_string(request.statusCode) + ": " +
                                                request.message});
    }
    for (const TRunFailure& failure : facts.utilityFailures)
        problems.push_back({eHealthUnknown, FailedRunText(failure)});
    // Without this, an inventory that published nothing could pass as OK with "0 controllers".
    if (model.controllers.empty()) problems.push_back({eHealthUnknown, "no controller found"});

    THealthVerdict verdict;
    verdict.status = eHealthOK;
    for (const TProblem& problem : problems)
        if (Rank(problem.status) > Rank(verdict.status)) verdict.status = problem.status;

    std::string summary;
    if (verdict.status == eHealthOK) {
        summary = Plural(model.controllers.size(), "controller", "controllers") + ", " +
                  Plural(model.volumes.size() + model.ideArrays.size(), "volume", "volumes") +
                  ", " + Plural(disks, "disk", "disks");
    } else if (verdict.status == eHealthCritical) {
        // Whatever adds a critical problem above also raises one of these two counters, so the
        // summary cannot stay empty. A new kind of critical problem needs a count here too.
        if (degradedVolumes > 0)
            summary = Plural(degradedVolumes, "volume", "volumes") + " not okay";
        if (failedDisks > 0)
            summary += (summary.empty() ? "" : ", ") + Plural(failedDisks, "disk", "disks") +
                       " failed, missing or degraded";
    } else {
        // The first problem, and how many more there are of the same status.
        size_t more = 0;
        // Three unknown problems give the first one's line and ", and 2 more problems". Problems
        // of a lower rank are left to the long output.
        for (const TProblem& problem : problems)
            if (problem.status != verdict.status)
                continue;
            else if (summary.empty())
                summary = problem.line;
            else
                ++more;
        if (more > 0) summary += ", and " + Plural(more, "more problem", "more problems");
    }

    // PluginText is applied to the summary alone: the "|" written after it must survive, as it
    // starts the performance data.
    verdict.text = "LSI " + std::string(StatusWord(verdict.status)) + " - " + PluginText(summary) +
                   " | controllers=" + std::to_string(model.controllers.size()) +
                   " volumes=" + std::to_string(model.volumes.size() + model.ideArrays.size()) +
                   " disks=" + std::to_string(disks) +
                   " failed_disks=" + std::to_string(failedDisks) +
                   " degraded_volumes=" + std::to_string(degradedVolumes) + "\n";
    // The long output: every problem, the worst first, in the order found within a status.
    for (EHealthStatus status : {eHealthCritical, eHealthUnknown, eHealthWarning})
        for (const TProblem& problem : problems)
            if (problem.status == status)
                verdict.text +=
                    std::string(StatusWord(status)) + ": " + PluginText(problem.line) + "\n";
    return verdict;
}

// Stands in for JudgeHealth when there is no model to judge, so the line carries no performance
// data.
THealthVerdict SetupFailureVerdict(const std::string& problem) {
    THealthVerdict verdict;
    verdict.status = eHealthUnknown;
    verdict.text = "LSI UNKNOWN - " + PluginText(problem) + "\n";
    return verdict;
}

// Sets the facts known before the inventory. End adds the driver messages and Finish the session's
// outcome, so Finish has to come last.
THealthCheckWriter::THealthCheckWriter(std::ostream& out, const TUtilitiesLook& utilities)
    : TTextReportWriter(out) {
    fFacts.utilitiesFound = utilities.found;
    fFacts.utilityDirectory = utilities.directory;
    fFacts.utilitiesLookedFor = utilities.lookedFor;
}

// Nothing is written here, since the verdict needs the instances together.
void THealthCheckWriter::Instance(const TCIMRepositoryInstance& instance) {
    KeepPublished(fInstances, instance.GetClassName(), instance.GetProperties());
}

// insert() reports true only for a message not seen before, so one logged repeatedly becomes a
// single problem, in log order. Entries of other levels never enter the set.
void THealthCheckWriter::End(const TReportEnd& end) {
    std::set<std::string> seen;
    for (const TLogEntry& entry : end.log)
        if (entry.level == 1 && seen.insert(entry.message).second)
            fFacts.driverMessages.push_back(entry.message);
}

// Builds the model once from the instances kept so far and replaces fText with the verdict before
// Flush. The status is returned for the caller to act on.
EHealthStatus THealthCheckWriter::Finish(const TSessionOutcome& outcome) {
    fFacts.failedRequests = outcome.failedRequests;
    fFacts.utilityFailures = outcome.utilityFailures;
    fFacts.lifecycleErrors = outcome.lifecycleErrors;
    const THealthVerdict verdict = JudgeHealth(TStorageModel(fInstances), fFacts);
    fText = verdict.text;
    Flush();
    return verdict.status;
}
