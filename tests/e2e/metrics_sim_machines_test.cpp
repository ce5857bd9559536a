// inventory-host --format prometheus on every simulated machine: promtool accepts the file
// without error or lint warning, and its series agree with the JSON report of the same machine.
// The MegaIDE machine is covered in-process by metrics_megaide_test, where its pauses are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/metrics_support.h"

using nlohmann::json;

namespace {

// Runs while the test suite is being instantiated, so a machine directory added later gets its own
// test with no change here. A machines directory that cannot be opened throws from the iterator.
std::vector<std::string> FastMachines() {
    std::vector<std::string> machines;
    for (const auto& entry : std::filesystem::directory_iterator(LSI_SIM_DIR "/machines"))
        if (entry.is_directory() && entry.path().filename() != "megaide")
            machines.push_back(entry.path().filename().string());
    // directory_iterator gives no guaranteed order; sorting keeps the order of the tests the same
    // on every file system.
    std::sort(machines.begin(), machines.end());
    return machines;
}

// The parameter is the machine's directory name, used both to start inventory-host and to build
// paths under the simulator's machines directory.
class MetricsSimMachineTest : public ::testing::TestWithParam<std::string> {};

// Runs the host twice on one machine and takes the JSON report as the reference for the Prometheus
// text. The runs are separate collections, so only values that repeat from run to run can be
// compared for equality.
TEST_P(MetricsSimMachineTest, PromtoolAcceptsTheFileAndItsSeriesMatchTheJsonReport) {
    // The full inventory, as the systemd service asks for it.
    const TInventoryRun jsonRun = RunInventoryHost(GetParam(), {});
    // Stops here when there is no report, since everything below looks up instances in it.
    ASSERT_TRUE(jsonRun.output.is_object()) << jsonRun.stderrText;
    const json& report = jsonRun.output;

    TScratchDirectory scratch;
    const std::string path = scratch.Path() + "/lsi_controller.prom";
    const TInventoryRun run =
        RunInventoryHost(GetParam(), {"--format", "prometheus", "--output", path});
    // Compared with the JSON run's code and not with 0: the format must not change how the run
    // ends, whatever that end is for this machine. With --output the text goes to the file, so
    // stdout has to stay empty.
    EXPECT_EQ(jsonRun.exitCode, run.exitCode) << run.stderrText;
    EXPECT_EQ("", run.stdoutText);
    const std::string text = e2e_detail::ReadWhole(path);

    const TToolVerdict verdict = PromtoolCheckMetrics(text);
    // Both checks are needed: the exit code catches a refusal, and the empty output catches a
    // remark printed along with exit code 0.
    EXPECT_EQ(0, verdict.exitCode) << verdict.output;
    EXPECT_EQ("", verdict.output) << text;

    const TExposition exposition = ParseExposition(text);
    EXPECT_TRUE(exposition.duplicates.empty()) << testing::PrintToString(exposition.duplicates);
    EXPECT_TRUE(exposition.timestamps.empty()) << testing::PrintToString(exposition.timestamps);

    // Every device series names the device's enclosure, slot and target where it has them; the
    // state and status series name their codes too.
    static const char* const kStates[] = {"unknown",   "online",     "hot_spare",  "ready",
                                          "available", "failed",     "standby",    "missing",
                                          "degraded",  "rebuilding", "out_of_sync"};
    const TExtraLabels diskPlace = DiskPlaceLabelsIn(report);
    // Builds on diskPlace, so the state series carries the place labels plus one more. It holds
    // diskPlace by reference and must not outlive this test body.
    const TExtraLabels withState = [&diskPlace](const json& disk) {
        TSeriesLabels labels = diskPlace(disk);
        const int state = PropertyOf(disk, "State").get<int>();
        // kStates is indexed by the State code, 0 to 10: 2 gives "hot_spare" and 10 gives
        // "out_of_sync". A code outside that range, such as -1 or 11, reads as "unknown", the same
        // name as code 0.
        labels["state"] = state >= 0 && state <= 10 ? kStates[state] : "unknown";
        return labels;
    };
    ExpectOneSeriesPerInstance(report, exposition, "lsi_physical_disk_state", "ZORSG_LSIDiskDrive",
                               "ZORSG_LSIProtocolControllerForPhysicalDisk", "disk", "State", 1,
                               withState);
    // The number after the property is its scale: 1 where the sample is the code itself, 1048576
    // where a size becomes bytes, so a MaxMediaSize of 2 stands for 2097152.
    ExpectOneSeriesPerInstance(report, exposition, "lsi_physical_disk_size_bytes",
                               "ZORSG_LSIDiskDrive", "ZORSG_LSIProtocolControllerForPhysicalDisk",
                               "disk", "MaxMediaSize", 1048576, diskPlace);
    ExpectOneSeriesPerInstance(report, exposition, "lsi_physical_disk_device_type",
                               "ZORSG_LSIDiskDrive", "ZORSG_LSIProtocolControllerForPhysicalDisk",
                               "disk", "DeviceType", 1, diskPlace);
    ExpectOneSeriesPerInstance(
        report, exposition, "lsi_logical_disk_status", "ZORSG_LSILogicalDisk",
        "ZORSG_LSIProtocolControllerForUnit", "volume", "VolumeStatus", 1, [](const json& volume) {
            static const char* const kStatus[] = {"okay",  "degraded",     "failed",
                                                  "other", "initializing", "inactive"};
            const int status = PropertyOf(volume, "VolumeStatus").get<int>();
            // Codes 0 to 5 pick their own name and the rest fall to index 3: 4 gives
            // "initializing", 6 gives "other". Unlike a disk's state, the fallback here is not the
            // first entry.
            return TSeriesLabels{{"status", kStatus[status >= 0 && status <= 5 ? status : 3]}};
        });
    ExpectOneSeriesPerInstance(report, exposition, "lsi_logical_disk_size_bytes",
                               "ZORSG_LSILogicalDisk", "ZORSG_LSIProtocolControllerForUnit",
                               "volume", "BlockSize", 1048576);

    // One info series per controller and per enclosure; progress only where an operation runs.
    // Each volume's operation, else the controller's; the ratio from the sector counts when
    // they are published, else from the percentage as printed.
    const auto ratioOf = [](const json& instance) {
        // With 1000 sectors in all and 250 remaining the ratio is 1 - 250 / 1000 = 0.75. An absent
        // or zero size skips this branch, which also keeps the division away from zero.
        const json size = PropertyOf(instance, "LogicalDriveSize");
        if (size.is_number() && size.get<double>() > 0)
            return 1 -
                   PropertyOf(instance, "NumRemainingSectors").get<double>() / size.get<double>();
        // A printed "45.5" gives 0.455; std::stod stops at the first character that is not part of
        // the number. Without the text, a PercentComplete of 45 gives 0.45.
        const json printed = PropertyOf(instance, "PercentCompleteText");
        return (printed.is_string() ? std::stod(printed.get<std::string>())
                                    : PropertyOf(instance, "PercentComplete").get<double>()) /
               100;
    };
    // Volumes of one controller that run the same operation share a key, so they stand for one
    // series, and the volume later in the report sets its value.
    std::map<std::string, double> progress;  // by "controller operation"
    std::set<std::string> busy;
    for (const json& volume : InstancesOf(report, "ZORSG_LSILogicalDisk")) {
        const json operation = PropertyOf(volume, "CurrentOperation");
        if (!operation.is_string()) continue;
        const std::string id = PropertyOf(volume, "DeviceID");
        // A volume's DeviceID begins with its controller's: what stands before "Volume" is the key
        // that the controller loop looks up in busy. An id without "Volume" is kept whole.
        const std::string controller = id.substr(0, id.find("Volume"));
        busy.insert(controller);
        progress[controller + " " + operation.get<std::string>()] = ratioOf(volume);
    }
    size_t controllers = 0;
    for (const json& controller : InstancesOf(report, "ZORSG_LSISCSIProtocolController")) {
        ++controllers;
        const json operation = PropertyOf(controller, "CurrentOperation");
        const std::string id = PropertyOf(controller, "DeviceID");
        // The volume loop must come first, because it fills busy. A controller with an operation
        // on one of its volumes does not add its own, so the same work is not expected twice.
        if (operation.is_string() && busy.count(id) == 0)
            progress[id + " " + operation.get<std::string>()] = ratioOf(controller);
    }
    // The opening brace in the prefix ends the metric name, so a metric whose name merely begins
    // the same way is not counted.
    EXPECT_EQ(controllers, SamplesStartingWith(exposition, "lsi_controller_info{").size());
    std::map<std::string, double> progressSeen;
    const auto label = [](const std::string& series, const std::string& name) {
        // Skips the name, the equals sign and the opening quote: for "operation" that is 9 + 2
        // characters past the match. The value then runs to the next quote. The label has to be
        // present in the series.
        const size_t at = series.find(name + "=\"") + name.size() + 2;
        return series.substr(at, series.find('"', at) - at);
    };
    for (const auto& sample :
         SamplesStartingWith(exposition, "lsi_background_operation_progress_ratio{"))
        progressSeen[label(sample.first, "controller") + " " + label(sample.first, "operation")] =
            sample.second;
    // Comparing whole maps catches a missing series, an extra one and a wrong value at once.
    // Doubles are compared exactly, so the exported ratio must read back as the very number
    // computed above.
    EXPECT_EQ(progress, progressSeen);
    EXPECT_EQ(InstancesOf(report, "ZORSG_LSIEnclosureInformation").size(),
              SamplesStartingWith(exposition, "lsi_enclosure_info{").size());

    size_t failed = 0;
    for (const json& request : report["requests"]) failed += request["error"].is_null() ? 0 : 1;
    // samples.at throws when the series is absent, so a metric left out fails the test instead of
    // passing as 0.
    EXPECT_EQ(static_cast<double>(failed),
              exposition.samples.at(SeriesKey("lsi_inventory_requests_failed", {})));
    EXPECT_EQ(static_cast<double>(report["utilityFailures"].size()),
              exposition.samples.at(SeriesKey("lsi_inventory_utility_runs_failed", {})));
    // The duration differs between the two runs, so its presence and sign are all that can be
    // checked.
    EXPECT_GE(exposition.samples.at(SeriesKey("lsi_inventory_duration_seconds", {})), 0);

    // The collection's health: it ran, with this many controllers and utilities.
    EXPECT_EQ(1, exposition.samples.at(SeriesKey("lsi_inventory_up", {})));
    EXPECT_EQ(static_cast<double>(controllers),
              exposition.samples.at(SeriesKey("lsi_inventory_controllers", {})));
    size_t utilities = 0;
    // Counts the files present in the machine's lsicontroller directory, each adding 0 or 1,
    // whether or not the run had a use for them.
    for (const char* utility : {"cfggen", "sas2ircu", "sas3ircu", "cfg1030", "hyperlin"})
        utilities += std::filesystem::exists(std::string(LSI_SIM_DIR) + "/machines/" + GetParam() +
                                             "/lsicontroller/" + utility);
    EXPECT_EQ(static_cast<double>(utilities),
              exposition.samples.at(SeriesKey("lsi_inventory_utilities_found", {})));
    bool driverMissing = false;
    // One log entry of level 1 is enough, and more of them still give 1: the metric is a flag, not
    // a count of messages.
    for (const json& entry : report["log"]) driverMissing |= entry["level"] == 1;
    EXPECT_EQ(driverMissing ? 1 : 0,
              exposition.samples.at(SeriesKey("lsi_inventory_driver_missing", {})));
}

INSTANTIATE_TEST_SUITE_P(Machines, MetricsSimMachineTest, ::testing::ValuesIn(FastMachines()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name: "scsi-via-cfggen" becomes "scsi_via_cfggen". Two
                             // directories that differ only in '-' and '_' would collide.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace

namespace {

TEST(MetricsFailedRunsTest, FailedUtilityRunsAreCountedAsInTheJsonReport) {
    // A machine whose cfggen is there but cannot be started.
    TScratchDirectory machine;
    std::filesystem::create_directories(machine.Path() + "/lsicontroller");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before its permissions change. Leaving only owner_read takes away the execute bit, and the
    // start then fails even for root.
    std::ofstream(machine.Path() + "/lsicontroller/cfggen") << "#!/bin/sh\n";
    std::filesystem::permissions(machine.Path() + "/lsicontroller/cfggen",
                                 std::filesystem::perms::owner_read);

    const TInventoryRun jsonRun = RunInventoryHost(machine.Path(), {"ZORSG_LSIDiskDrive"});
    ASSERT_TRUE(jsonRun.output.is_object()) << jsonRun.stderrText;
    const size_t failures = jsonRun.output["utilityFailures"].size();
    // Without at least one failure the comparison below could pass as 0 against 0 and prove
    // nothing.
    ASSERT_GE(failures, 1u) << jsonRun.stdoutText;

    // Asks for the same class as the JSON run, so that both make the same utility runs. There is
    // no --output here, so the exposition is read from stdout.
    const TInventoryRun run =
        RunInventoryHost(machine.Path(), {"--format", "prometheus", "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(jsonRun.exitCode, run.exitCode) << run.stderrText;
    const TExposition exposition = ParseExposition(run.stdoutText);
    EXPECT_EQ(static_cast<double>(failures),
              exposition.samples.at(SeriesKey("lsi_inventory_utility_runs_failed", {})));
    EXPECT_EQ(0, PromtoolCheckMetrics(run.stdoutText).exitCode);
}

}  // namespace
