// Metrics of the MegaIDE machine. Through inventory-host its collection pauses for over a minute,
// so here the plug-in runs in-process on a recording of the same simulated machine, and its
// report goes through the same printers as the tool's.
#include <gtest/gtest.h>

#include <sstream>

#include "inventory/lsi_information.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "prometheus_printer.h"
#include "support/metrics_support.h"
#include "support/plugin_classes.h"
#include "support/recorded_machine.h"
#include "vyn/cim_schema.h"

using nlohmann::json;
using namespace NZORVYN20;

namespace {

// Runs one in-process inventory session and writes it twice, as JSON and as Prometheus text, so
// both reports describe the same data. The text goes to promtool first, then is parsed and
// compared with the JSON instance by instance, and finally checked against fixed values for this
// machine.
TEST(MetricsMegaideTest, PromtoolAcceptsTheMetricsAndTheirSeriesMatchTheJsonReport) {
    std::ostringstream jsonText, metricsText;
    TJSONWriter jsonWriter(jsonText);
    TPrometheusReportWriter metricsWriter(metricsText, std::chrono::steady_clock::now());
    // Passes the one session to both writers; two separate runs could differ and make the
    // comparison below meaningless.
    TBothReportWriters writers(jsonWriter, metricsWriter);
    TSessionOutcome outcome;
    {
        // Declared before the plug-in is created and destroyed only after the session returns, so
        // the recording covers the whole run. The checks after this block need only the two texts
        // and the outcome.
        TRecordedMachine machine("megaide");
        TLSIInformation::ClearInstance();
        std::vector<std::vector<std::string> > requests;
        // One request per class, so each class name becomes its own single-element list.
        for (const std::string& name : FullInventoryClasses()) requests.push_back({name});
        RunInventorySession(new TLSIControllerPluginCallbacks(),
                            TCIMRepository::Create(TCIMSchema::LoadFile(LSI_SCHEMA_PATH)), requests,
                            writers, outcome);
    }
    ASSERT_TRUE(outcome.lifecycleErrors.empty()) << testing::PrintToString(outcome.lifecycleErrors);
    const json jsonReport = json::parse(jsonText.str());
    // Three instances include the empty slot, so the filter below has one to drop and two drives
    // remain.
    ASSERT_EQ(3u, InstancesOf(jsonReport, "ZORSG_LSIIDEDiskDrive").size());

    const std::string text = metricsText.str();
    const TToolVerdict verdict = PromtoolCheckMetrics(text);
    EXPECT_EQ(0, verdict.exitCode) << verdict.output;
    // Exit code 0 is not enough: anything promtool prints also fails the test.
    EXPECT_EQ("", verdict.output) << text;

    const TExposition exposition = ParseExposition(text);
    EXPECT_TRUE(exposition.duplicates.empty()) << testing::PrintToString(exposition.duplicates);
    // The slot without a drive (drive id 255) has no series; the drives name channel and drive.
    const auto aDrive = [](const json& drive) { return PropertyOf(drive, "TargetID") != 255; };
    ExpectOneSeriesPerInstance(jsonReport, exposition, "lsi_ide_physical_disk_state",
                               "ZORSG_LSIIDEDiskDrive",
                               "ZORSG_LSIIDEProtocolControllerForPhysicalDisk", "disk",
                               "DriveStatus", 1, IdePlaceLabels, aDrive);
    // The factor turns MaxMediaSize into bytes: a drive reporting 76319 must have the sample 76319
    // * 1048576 = 80026271744.
    ExpectOneSeriesPerInstance(jsonReport, exposition, "lsi_ide_physical_disk_size_bytes",
                               "ZORSG_LSIIDEDiskDrive",
                               "ZORSG_LSIIDEProtocolControllerForPhysicalDisk", "disk",
                               "MaxMediaSize", 1048576, IdePlaceLabels, aDrive);

    // The controller, the mirror of two drives, and each drive's firmware from its element.
    const std::map<std::string, double> expected = {
        {SeriesKey("lsi_controller_info", {{"controller", "LSIIDEController1"},
                                           {"family", "MegaIDE"},
                                           {"model", "LSI MegaIDE"},
                                           {"bios_version", "2.04.08  Build 1119"}}),
         1},
        {SeriesKey("lsi_ide_logical_disk_info", {{"controller", "LSIIDEController1"},
                                                 {"volume", "LSIIDEController1Volume1"},
                                                 {"raid_level", "1"}}),
         1},
        {SeriesKey("lsi_ide_logical_disk_member_drives",
                   {{"controller", "LSIIDEController1"}, {"volume", "LSIIDEController1Volume1"}}),
         2},
        {SeriesKey("lsi_ide_logical_disk_status",
                   {{"controller", "LSIIDEController1"}, {"volume", "LSIIDEController1Volume1"}}),
         0},
    };
    // A missing series counts as -1, which no expected value equals, so an absent status is not
    // mistaken for the expected 0.
    for (const auto& series : expected)
        EXPECT_EQ(series.second,
                  exposition.samples.count(series.first) ? exposition.samples.at(series.first) : -1)
            << series.first << "\n"
            << text;
    std::vector<std::string> firmware;
    for (const auto& sample : SamplesStartingWith(exposition, "lsi_ide_physical_disk_info{")) {
        const size_t at = sample.first.find("firmware_revision=\"");
        // 19 is the length of the searched text including its opening quote, so the value runs
        // from there to the next quote. A series without the label yields an empty string, which
        // fails the comparison below.
        firmware.push_back(
            at == std::string::npos
                ? ""
                : sample.first.substr(at + 19, sample.first.find('"', at + 19) - at - 19));
    }
    // Comparing whole vectors also checks the count: an extra info series for the empty slot would
    // fail here.
    EXPECT_EQ((std::vector<std::string>{"3.06", "3.06R2"}), firmware);
    // The duration varies between runs, so only its presence and sign are checked; at() throws if
    // the series is missing.
    EXPECT_GE(exposition.samples.at(SeriesKey("lsi_inventory_duration_seconds", {})), 0);
    EXPECT_EQ(0, exposition.samples.at(SeriesKey("lsi_inventory_utility_runs_failed", {})));
}

}  // namespace
