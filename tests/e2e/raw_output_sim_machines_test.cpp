// The raw-output instances that inventory-host publishes on the simulated SCSI and SAS machines:
// the command text of every captured section and its lines, which together must give back the
// utilities' reports without loss.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// One published raw-data instance: the command text that names the section, and the section's
// lines in order.
struct TRawRecord {
    std::string command;
    std::vector<std::string> lines;
};

// Keeps the order of the report, which the tests rely on when they pick records by index.
std::vector<TRawRecord> RawRecords(const TInventoryRun& run) {
    std::vector<TRawRecord> records;
    for (const nlohmann::json& instance : InstancesOf(run.output, "ZORSG_lsiRawData")) {
        TRawRecord record;
        record.command = PropertyOf(instance, "Command").get<std::string>();
        const nlohmann::json lines = PropertyOf(instance, "RawResults");
        // An instance whose RawResults is not an array still gives a record, with no lines, so its
        // command stays visible to the order checks.
        if (lines.is_array()) record.lines = lines.get<std::vector<std::string>>();
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> Commands(const std::vector<TRawRecord>& records) {
    std::vector<std::string> commands;
    for (const TRawRecord& record : records) commands.push_back(record.command);
    return commands;
}

// The lines of a report file of a machine, without their line ends.
std::vector<std::string> ReportLines(const std::string& machine, const std::string& key) {
    // A file that cannot be opened gives no lines, and a comparison with captured output then
    // fails. The line end after the last line adds no empty line.
    std::ifstream file(std::string(LSI_SIM_DIR) + "/machines/" + machine + "/reports/" + key);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The lines of consecutive records joined, as one report.
std::vector<std::string> Joined(const std::vector<TRawRecord>& records, size_t first,
                                size_t count) {
    std::vector<std::string> lines;
    // Appends count records from first: (2, 3) takes records 2, 3 and 4. A range past the end is
    // cut short, so missing records show up as missing lines in the comparison.
    for (size_t k = first; k < first + count && k < records.size(); ++k)
        lines.insert(lines.end(), records[k].lines.begin(), records[k].lines.end());
    return lines;
}

// Asks for the raw-data class alone. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value; a failure is noted and the caller still gets the run.
TInventoryRun RawRun(const std::string& machine) {
    TInventoryRun run = RunInventoryHost(machine, {"ZORSG_lsiRawData"});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_TRUE(run.output.is_object()) << run.stdoutText;
    return run;
}

TEST(RawOutputOnSimMachines, SasMachineRecordsBothControllersInOrder) {
    const TInventoryRun run = RawRun("sas1064");
    const std::vector<TRawRecord> records = RawRecords(run);

    // Must be an ASSERT: the checks below index records up to 4 and take front() of their lines,
    // which needs this exact list.
    ASSERT_THAT(Commands(records),
                ElementsAre("./lsicontroller/cfggen 0 DISPLAY ControllerResult",
                            "./lsicontroller/cfggen 0 STATUS ControllerStatus",
                            "./lsicontroller/cfggen 0 DISPLAY LogicalDevice",
                            "./lsicontroller/cfggen 0 DISPLAY PhysicalDevice",
                            "./lsicontroller/cfggen 0 DISPLAY EnclosureInformation",
                            "./lsicontroller/cfggen 1 DISPLAY ControllerResult",
                            "./lsicontroller/cfggen 1 DISPLAY LogicalDevice",
                            "./lsicontroller/cfggen 1 DISPLAY PhysicalDevice",
                            "./lsicontroller/cfggen 1 DISPLAY EnclosureInformation"));
    // Each section starts at its marker, and the four sections give back the whole report.
    EXPECT_EQ(records[2].lines.front(), "IR Volume information");
    EXPECT_EQ(records[3].lines.front(), "Physical device information");
    EXPECT_EQ(records[4].lines.front(), "Enclosure information");
    // The STATUS record sits at index 1, between the sections of controller 0's DISPLAY report, so
    // the report is put together from record 0 and records 2 to 4.
    std::vector<std::string> display0 = Joined(records, 0, 1);
    const std::vector<std::string> rest0 = Joined(records, 2, 3);
    display0.insert(display0.end(), rest0.begin(), rest0.end());
    EXPECT_THAT(display0, ElementsAreArray(ReportLines("sas1064", "cfggen_0_DISPLAY_zorfru")));
    // Controller 1 has no STATUS record, so its four DISPLAY sections are neighbours, records 5 to
    // 8, and join in one step.
    EXPECT_THAT(Joined(records, 5, 4),
                ElementsAreArray(ReportLines("sas1064", "cfggen_1_DISPLAY_zorfru")));
    EXPECT_THAT(records[1].lines, ElementsAreArray(ReportLines("sas1064", "cfggen_0_STATUS")));
    // The heading may stand anywhere in the first section, since the lines that the report prints
    // before it belong to that record too.
    EXPECT_THAT(records[0].lines, ::testing::Contains("Controller information"));
}

TEST(RawOutputOnSimMachines, ScsiMachineRecordsTheCfg1030Reports) {
    const TInventoryRun run = RawRun("scsi1030");
    const std::vector<TRawRecord> records = RawRecords(run);

    // Controller 2 runs no background command: it has no status record.
    ASSERT_THAT(Commands(records),
                ElementsAre("./lsicontroller/cfg1030 GETCONFIG 1 AD",
                            "./lsicontroller/cfg1030 GETSTATUS 1 ControllerStatus",
                            "./lsicontroller/cfg1030 GETCONFIG 1 LD",
                            "./lsicontroller/cfg1030 GETCONFIG 1 PD",
                            "./lsicontroller/cfg1030 GETCONFIG 2 AD",
                            "./lsicontroller/cfg1030 GETCONFIG 2 LD",
                            "./lsicontroller/cfg1030 GETCONFIG 2 PD"));
    // In the order of the commands above, one report file for each. The ASSERT has fixed the
    // number of records at seven, so keys[k] stays in range.
    const char* keys[] = {"cfg1030_GETCONFIG_1_AD", "cfg1030_GETSTATUS_1",
                          "cfg1030_GETCONFIG_1_LD", "cfg1030_GETCONFIG_1_PD",
                          "cfg1030_GETCONFIG_2_AD", "cfg1030_GETCONFIG_2_LD",
                          "cfg1030_GETCONFIG_2_PD"};
    // Each cfg1030 record holds a whole report file, so nothing has to be joined as for cfggen.
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_THAT(records[k].lines, ElementsAreArray(ReportLines("scsi1030", keys[k])))
            << keys[k];
}

TEST(RawOutputOnSimMachines, ParallelScsiNamedByCfggenIsCollectedThroughCfg1030) {
    const TInventoryRun run = RawRun("scsi-via-cfggen");
    // The list is exact: a record of a cfggen command, or a status record for this controller,
    // would fail it.
    EXPECT_THAT(Commands(RawRecords(run)), ElementsAre("./lsicontroller/cfg1030 GETCONFIG 1 AD",
                                                       "./lsicontroller/cfg1030 GETCONFIG 1 LD",
                                                       "./lsicontroller/cfg1030 GETCONFIG 1 PD"));
}

TEST(RawOutputOnSimMachines, MachinesWithoutUsableControllersPublishNothing) {
    for (const char* machine : {"vmware-guest", "no-controllers", "mptctl-missing"}) {
        SCOPED_TRACE(machine);
        // RawRun also expects exit code 0 and a JSON report, so having nothing to publish counts
        // as a successful run and not as an error.
        const TInventoryRun run = RawRun(machine);
        EXPECT_TRUE(RawRecords(run).empty());
        EXPECT_TRUE(run.output["requests"][0]["error"].is_null());
    }
}

TEST(RawOutputOnSimMachines, MissingManagementDriverIsLoggedThreeTimes) {
    const TInventoryRun run = RawRun("mptctl-missing");
    std::vector<std::string> driverMessages;
    // Level 1 picks out the driver messages, so log entries of other levels do not disturb the
    // check. Text and order have to match exactly.
    for (const nlohmann::json& entry : run.output["log"])
        if (entry["level"] == 1) driverMessages.push_back(entry["message"].get<std::string>());
    EXPECT_THAT(driverMessages,
                ElementsAre("LSIController: Couldn't open /dev/mptctl",
                            "LSIController: Make sure the mptctl driver is loaded",
                            "LSIController: Unable to determine LSIController Informtion"));
    // lsmod lists mptbase without mptctl: the plug-in asks for the driver when it starts.
    EXPECT_EQ(run.simLog, "modprobe mptctl\n");
}

}  // namespace
