// inventory-host --check and --format table on the simulated machines and on fault machines made
// from them: exit status, status line and long output of the check, the table against a golden
// file per family, and the health series of a run that cannot be set up. The MegaIDE machine runs
// in-process on its recording, where the runner's pauses are skipped.
#include "health_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "prometheus_printer.h"
#include "support/fault_machine.h"
#include "support/metrics_support.h"
#include "support/plugin_classes.h"
#include "support/recorded_machine.h"
#include "table_printer.h"
#include "vyn/cim_schema.h"

namespace {

// What one run of the real program left behind. Standard output and standard error are kept apart,
// because the check must print its verdict on the first and normally nothing on the second.
struct TToolRun {
    int exitCode;
    std::string out, err;
};

// `sim/run MACHINE ARGS...` with the plug-in and schema of this build.
TToolRun RunTool(const std::string& machine, const std::vector<std::string>& args) {
    // The machine may be a name known to sim/run or the path of a copy; the tests below pass both.
    std::vector<std::string> argv = {std::string(LSI_SIM_DIR) + "/run",
                                     machine,
                                     "--plugin",
                                     LSI_PLUGIN_PATH,
                                     "--schema",
                                     LSI_SCHEMA_PATH};
    // The caller's arguments go last, so a --plugin, --schema or --workdir among them takes the
    // place of the one given before. The cases with missing files depend on that.
    argv.insert(argv.end(), args.begin(), args.end());
    TToolRun run;
    // The simulator script learns from INVENTORY_HOST which program to start, so the binary of
    // this build is tested and not an installed one.
    run.exitCode = e2e_detail::RunCapturing(
        argv, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST}, run.out, run.err);
    return run;
}

// Reads the expected text from the source tree, so a golden file can be changed without rebuilding
// the test.
std::string Golden(const std::string& name) {
    return e2e_detail::ReadWhole(std::string(LSI_SOURCE_DIR) + "/tests/e2e/golden/" + name);
}

// The performance data of the sas1064 machine while no disk or volume is faulty. It counts 5
// disks, although the machine publishes 6 instances of ZORSG_LSIDiskDrive, so the number of
// instances cannot be used here.
const std::string kPerfOK =
    " | controllers=2 volumes=2 disks=5 failed_disks=0 degraded_volumes=0\n";

// One machine, optionally damaged, and the complete answer of the check. The rows are filled by
// position and give all six members.
struct TCheckCase {
    const char* name;
    const char* machine;
    // Makes the fault on the copy of the machine; none: the machine as it is.
    std::function<void(const TFaultMachine&)> fault;
    // Placed before --check, so the rows can also try options that do not go together with it.
    std::vector<std::string> extraArgs;
    int exitCode;
    // The text "MACHINE/" stands for the directory of the copy, whose path is not known before the
    // test runs.
    std::string output;  // status line and long output, exact
};

// Has no members, as each test works on a copy of its own.
class HealthCheckMachines : public ::testing::TestWithParam<TCheckCase> {};

// Compares the whole standard output and not just parts of it, so an extra problem line, a changed
// count or a lost line end fails the row.
TEST_P(HealthCheckMachines, ExitStatusStatusLineAndLongOutput) {
    const TCheckCase& c = GetParam();
    // Even an unbroken machine is copied, so the run leaves the shared files of the simulation
    // alone.
    TFaultMachine machine(c.machine);
    // An empty function stands for a machine without a fault and must not be called, as that would
    // throw.
    if (c.fault) c.fault(machine);
    std::vector<std::string> args = c.extraArgs;
    args.push_back("--check");
    const TToolRun run = RunTool(machine.Path(), args);
    std::string expected = c.output;
    const std::string at = "MACHINE/";
    // Replaces the word and keeps its slash: the length is one less than that of "MACHINE/". The
    // loop is needed because the text can occur twice, as in empty_work_directory, where both the
    // status line and the long output name the directory.
    for (size_t place; (place = expected.find(at)) != std::string::npos;)
        expected.replace(place, at.size() - 1, machine.Path());
    EXPECT_EQ(expected, run.out);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // The verdict says it all: no warnings beside it (a usage error also prints the usage hint).
    if (std::string(c.name) != "usage_error") {
        // What the verdict already reports must not be repeated here, since a monitoring system
        // may show both streams together.
        EXPECT_EQ("", run.err);
    }
}

// The exit statuses follow the monitoring plug-in convention: 0 OK, 1 WARNING, 2 CRITICAL, 3
// UNKNOWN. A critical status line sums up by counts and leaves warnings to the long output. A
// warning or unknown one quotes the first problem and counts the others, so three problems read as
// the first "and 2 more problems". The long output has the critical lines ahead of the warnings.
const TCheckCase kCheckCases[] = {
    {"sas1064_synchronising",
     "sas1064",
     nullptr,
     {},
     1,
     "LSI WARNING - controller LSISCSIController1: Synchronize running on volume "
     "LSISCSIController1Volume1, 31.15% complete" +
         kPerfOK +
         "WARNING: controller LSISCSIController1: Synchronize running on volume "
         "LSISCSIController1Volume1, 31.15% complete\n"},
    {"sas1064_no_operation",
     "sas1064",
     [](const TFaultMachine& m) { m.Edit("cfggen_0_STATUS", "Synchronize", "None"); },
     {},
     0,
     "LSI OK - 2 controllers, 2 volumes, 5 disks" + kPerfOK},
    {"sas1064_rebuild",
     "sas1064",
     [](const TFaultMachine& m) { m.Edit("cfggen_0_STATUS", "Synchronize", "Rebuild"); },
     {},
     1,
     "LSI WARNING - controller LSISCSIController1: Rebuild running on volume "
     "LSISCSIController1Volume1, 31.15% complete" +
         kPerfOK +
         "WARNING: controller LSISCSIController1: Rebuild running on volume "
         "LSISCSIController1Volume1, 31.15% complete\n"},
    {"failed_disk",
     "sas1064",
     [](const TFaultMachine& m) {
         // Ends the synchronising that this machine's report shows, so that the failed disk is the
         // one problem left. Without this edit a WARNING line would follow the CRITICAL one.
         m.Edit("cfggen_0_STATUS", "Synchronize", "None");
         // Index 1 of the utility is LSISCSIController2 in the output: the published names count
         // from 1, the utility from 0.
         m.Edit("cfggen_1_DISPLAY_zorfru", "Online (ONL)", "Failed (FLD)");
     },
     {},
     2,
     "LSI CRITICAL - 1 disk failed, missing or degraded | controllers=2 volumes=2 disks=5 "
     "failed_disks=1 "
     "degraded_volumes=0\n"
     "CRITICAL: disk LSISCSIController2Physical Device2 of controller LSISCSIController2 "
     "(enclosure 2, slot 0, model ST973451SS, serial 3TA0FV3K00009803Z2K7): failed\n"},
    {"degraded_volume_and_synchronising",
     "sas1064",
     [](const TFaultMachine& m) {
         // Leaves the running operation in place. The verdict must be critical for the volume, and
         // the operation must still appear as a warning below it.
         m.Edit("cfggen_0_DISPLAY_zorfru", "Okay (OKY)", "Degraded (DGD)");
     },
     {},
     2,
     "LSI CRITICAL - 1 volume not okay | controllers=2 volumes=2 disks=5 failed_disks=0 "
     "degraded_volumes=1\n"
     "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 1): "
     "degraded\n"
     "WARNING: controller LSISCSIController1: Synchronize running on volume "
     "LSISCSIController1Volume1, 31.15% complete\n"},
    {"scsi1030_degraded_and_rebuilding",
     "scsi1030",
     nullptr,
     {},
     2,
     "LSI CRITICAL - 1 volume not okay | controllers=2 volumes=3 disks=6 failed_disks=0 "
     "degraded_volumes=1\n"
     "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 1): "
     "degraded\n"
     "WARNING: disk LSISCSIController1Physical Device2 of controller LSISCSIController1 (target "
     "1, model ST336754LC): rebuilding\n"
     "WARNING: controller LSISCSIController1: Rebuild running on volume "
     "LSISCSIController1Volume1, 36.25% complete\n"},
    {"sas2008_degraded_raid1e_missing_member",
     "sas2008",
     nullptr,
     {},
     2,
     "LSI CRITICAL - 1 volume not okay, 1 disk failed, missing or degraded | controllers=2 "
     "volumes=1 "
     "disks=7 failed_disks=1 degraded_volumes=1\n"
     "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 1E): "
     "degraded\n"
     "CRITICAL: disk LSISCSIController1Physical Device3 of controller LSISCSIController1 "
     "(enclosure 1, slot 2, serial WD-WMAW3A100003): missing\n"
     "WARNING: disk LSISCSIController1Physical Device2 of controller LSISCSIController1 "
     "(enclosure 1, slot 1, model WDC WD1003FBYX-0, serial WD-WMAW3A100002): out of sync\n"},
    {"sas3008_raid10_rebuilding",
     "sas3008",
     nullptr,
     {},
     2,
     "LSI CRITICAL - 1 volume not okay, 1 disk failed, missing or degraded | controllers=2 "
     "volumes=2 "
     "disks=9 failed_disks=1 degraded_volumes=1\n"
     "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 10): "
     "degraded\n"
     "CRITICAL: disk LSISCSIController1Physical Device8 of controller LSISCSIController1 "
     "(enclosure 3, slot 1, model SSDSC2BB480G7, serial PHDV7000000B480B): degraded\n"
     "WARNING: disk LSISCSIController1Physical Device4 of controller LSISCSIController1 "
     "(enclosure 2, slot 3, model ST900MM0168, serial S40AAA04): rebuilding\n"
     "WARNING: controller LSISCSIController1: Rebuild running on volume "
     "LSISCSIController1Volume1, 4.19% complete\n"},
    // sas2ircu and sas3ircu together: a well RAID 0 (Online) passes, an inactive and an
    // initializing volume warn, and both operations of the sas3ircu controller are named, each
    // on its own volume with its progress (from the sector counts, else as printed).
    {"sas2_sas3_volume_states_and_two_operations",
     "sas2-sas3",
     nullptr,
     {},
     2,
     "LSI CRITICAL - 1 volume not okay | controllers=3 volumes=5 disks=10 failed_disks=0 "
     "degraded_volumes=1\n"
     "CRITICAL: volume LSISCSIController3Volume2 of controller LSISCSIController3 (RAID 1): "
     "degraded\n"
     "WARNING: volume LSISCSIController2Volume1 of controller LSISCSIController2 (RAID 1): "
     "inactive\n"
     "WARNING: volume LSISCSIController3Volume3 of controller LSISCSIController3 (RAID 1): "
     "initializing\n"
     "WARNING: disk LSISCSIController3Physical Device4 of controller LSISCSIController3 "
     "(enclosure 3, slot 3, model ST1200MM0088, serial WBN0A004): rebuilding\n"
     "WARNING: controller LSISCSIController3: Rebuild running on volume "
     "LSISCSIController3Volume2, 4.19% complete\n"
     "WARNING: controller LSISCSIController3: Background Init running on volume "
     "LSISCSIController3Volume3, 12.57% complete\n"},
    {"initializing_volume_is_a_warning",
     "sas2-sas3",
     [](const TFaultMachine& m) {
         // The machine starts with several problems. These four edits put the inactive volume, the
         // degraded volume, its rebuilding disk and the Rebuild operation right. What stays is the
         // initializing volume and its Background Init, hence "and 1 more problem" and the exit
         // status 1.
         m.Edit("sas2ircu_1_DISPLAY", "Inactive", "Online (ONL)");
         // Takes away the critical problem, the degraded volume. If it stayed, the verdict would
         // be 2 and the status line would show a count in place of the first warning.
         m.Edit("sas3ircu_0_DISPLAY", "Degraded (DGD)", "Okay (OKY)");
         m.Edit("sas3ircu_0_DISPLAY", "Rebuilding (RBLD)", "Optimal (OPT)");
         m.Edit("sas3ircu_0_STATUS", "Rebuild", "None");
     },
     {},
     1,
     "LSI WARNING - volume LSISCSIController3Volume3 of controller LSISCSIController3 (RAID "
     "1): initializing, and 1 more problem | controllers=3 volumes=5 disks=10 failed_disks=0 "
     "degraded_volumes=0\n"
     "WARNING: volume LSISCSIController3Volume3 of controller LSISCSIController3 (RAID 1): "
     "initializing\n"
     "WARNING: controller LSISCSIController3: Background Init running on volume "
     "LSISCSIController3Volume3, 12.57% complete\n"},
    {"scsi_via_cfggen",
     "scsi-via-cfggen",
     nullptr,
     {},
     0,
     "LSI OK - 1 controller, 1 volume, 2 disks | controllers=1 volumes=1 disks=2 failed_disks=0 "
     "degraded_volumes=0\n"},
    {"driver_missing",
     "mptctl-missing",
     nullptr,
     {},
     3,
     "LSI UNKNOWN - the management driver is missing: LSIController: Couldn't open "
     "/dev/mptctl, and 3 more problems | controllers=0 volumes=0 disks=0 failed_disks=0 "
     "degraded_volumes=0\n"
     "UNKNOWN: the management driver is missing: LSIController: Couldn't open /dev/mptctl\n"
     "UNKNOWN: the management driver is missing: LSIController: Make sure the mptctl driver is "
     "loaded\n"
     "UNKNOWN: the management driver is missing: LSIController: Unable to determine "
     "LSIController Informtion\n"
     "UNKNOWN: no controller found\n"},
    {"no_controllers",
     "no-controllers",
     nullptr,
     {},
     3,
     "LSI UNKNOWN - no controller found | controllers=0 volumes=0 disks=0 failed_disks=0 "
     "degraded_volumes=0\n"
     "UNKNOWN: no controller found\n"},
    {"empty_work_directory",
     "empty",
     nullptr,
     {},
     3,
     "LSI UNKNOWN - no LSI utility in MACHINE/lsicontroller/ (looked for cfggen, sas2ircu, "
     "sas3ircu, cfg1030 and hyperlin), and 1 more problem | controllers=0 volumes=0 disks=0 "
     "failed_disks=0 "
     "degraded_volumes=0\n"
     "UNKNOWN: no LSI utility in MACHINE/lsicontroller/ (looked for cfggen, sas2ircu, "
     "sas3ircu, cfg1030 and hyperlin)\n"
     "UNKNOWN: no controller found\n"},
    {"unreachable_work_directory",
     "empty",
     nullptr,
     {"--workdir", "/nonexistent/inventory"},
     3,
     "LSI UNKNOWN - cannot change into /nonexistent/inventory: No such file or directory\n"},
    {"plugin_missing",
     "sas1064",
     nullptr,
     {"--plugin", "/nonexistent/liblsicontroller.pi.so"},
     3,
     "LSI UNKNOWN - The plug-in /nonexistent/liblsicontroller.pi.so cannot be found: No such "
     "file or directory\n"},
    {"utility_cannot_start",
     "sas1064",
     [](const TFaultMachine& m) {
         // The DISPLAY run fails twice in one inventory, and both failures are listed. With "no
         // controller found" that makes three problems, so the status line quotes one and speaks
         // of 2 more.
         m.Write("lsicontroller/cfggen", "#!/bin/sh\n", 0644);  // there, but not executable
     },
     {},
     3,
     "LSI UNKNOWN - utility run failed: ./lsicontroller/cfggen 0 DISPLAY zorfru: cannot be "
     "started: Permission denied, and 2 more problems | controllers=0 volumes=0 disks=0 "
     "failed_disks=0 degraded_volumes=0\n"
     "UNKNOWN: utility run failed: ./lsicontroller/cfggen 0 DISPLAY zorfru: cannot be started: "
     "Permission denied\n"
     "UNKNOWN: utility run failed: ./lsicontroller/cfggen 0 DISPLAY zorfru: cannot be started: "
     "Permission denied\n"
     "UNKNOWN: no controller found\n"},
    {"usage_error",
     "sas1064",
     nullptr,
     {"ZORSG_LSIDiskDrive"},
     3,
     "LSI UNKNOWN - --check makes the full inventory and prints its verdict: it takes no "
     "classes, --format, --output or --serve\n"},
};

// Gives the test the row's name, which must therefore be unique and hold just letters, digits and
// underscores.
std::string CaseName(const ::testing::TestParamInfo<TCheckCase>& info) { return info.param.name; }

// The rows sit in a static array, which ValuesIn copies when the tests are registered.
INSTANTIATE_TEST_SUITE_P(Machines, HealthCheckMachines, ::testing::ValuesIn(kCheckCases), CaseName);

// The MegaIDE machine in-process: its inventory judged and summed up as the tool does.
struct TMegaideRun {
    // Status and text as --check would give them.
    THealthVerdict verdict;
    // The table without colours, as it is compared with the golden file.
    std::string table;
    // The Prometheus text, which the alert test feeds to promtool as the host "megaide".
    std::string metrics;
};

// Takes the place of a writer that prints: it gathers the published instances, and from the log
// the messages that the verdict needs. The request callbacks stay empty, because it does not
// matter here which request an instance belongs to.
class TCollectingWriter : public TReportWriter {
  public:
    void Begin(const TPluginIdentity&) override {}
    void BeginRequest(const TRequestOutcome&) override {}
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override {
        // Keeps the class name with the properties, since the model, the table and the metrics
        // tell the instances apart by class.
        KeepPublished(instances, instance.GetClassName(), instance.GetProperties());
    }
    void EndRequest() override {}
    void End(const TReportEnd& end) override {
        // Level 1 messages are taken as driver problems, the ones a verdict lists as "the
        // management driver is missing". Entries of other levels are dropped.
        for (const NZORVYN20::TLogEntry& entry : end.log)
            if (entry.level == 1) facts.driverMessages.push_back(entry.message);
    }
    std::vector<TPublishedInstance> instances;
    // Filled in two steps: the driver messages at the end of the session, the remaining facts by
    // RunMegaide afterwards.
    THealthFacts facts;
};

// The mirror's second member gone: hyperlin lists drive id 255 in its place.
void MissingMember(TRecordedMachine& machine) {
    // Starts from the recorded report, so everything but the one member stays as the machine gave
    // it.
    std::string arrays = e2e_detail::ReadWhole(LSI_SIM_DIR "/machines/megaide/reports/hyperlin_%L");
    const std::string member = "PHYSICAL_DRIVE : 1\nDRIVE_ID : 1\n";
    // Changes the drive id and keeps the member's position, so the array still lists two members.
    // If the recording no longer held this text, find would give npos and replace would throw, so
    // the test could not go on with an unchanged report.
    arrays.replace(arrays.find(member), member.size(), "PHYSICAL_DRIVE : 1\nDRIVE_ID : 255\n");
    // The altered text becomes the recording's answer to this one command line.
    machine.Answer("./lsicontroller/hyperlin /L", arrays);
}

// Does in one process what the tool does for --check, the table and the metrics. It runs a session
// over the recording, completes the facts, and builds one storage model that both the verdict and
// the table are made from.
TMegaideRun RunMegaide(const std::function<void(TRecordedMachine&)>& fault) {
    // Writer and outcome are declared outside the block, because they are read after the recorded
    // machine is gone.
    TCollectingWriter writer;
    TSessionOutcome outcome;
    {
        TRecordedMachine machine("megaide");
        // Must come before the session, which reads the answers. No fault means the recording as
        // it is.
        if (fault) fault(machine);
        // The logger is shared by the whole process. Messages of an earlier run would otherwise be
        // counted among those of this one.
        NZORVYN20::TRecordingLogger::Instance().Clear();
        // The plug-in's information object is shared too. A test that runs the healthy mirror and
        // then the broken one needs the second run to collect afresh.
        TLSIInformation::ClearInstance();
        std::vector<std::vector<std::string> > requests;
        // One request per class, so a failing class is recorded by itself and does not take others
        // with it.
        for (const std::string& name : FullInventoryClasses()) requests.push_back({name});
        RunInventorySession(
            new TLSIControllerPluginCallbacks(),
            NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH)),
            requests, writer, outcome);
    }
    // Looks in the machine's directory on disk, as the recording answers commands but is not a
    // directory to search. The judge needs this count: without a utility the verdict would name
    // that as a problem.
    writer.facts.utilitiesFound =
        LookForUtilities(LSI_SIM_DIR "/machines/megaide", LSIPrograms()).found;
    // A failed request or lifecycle step must reach the judge, or an incomplete inventory could
    // pass as OK.
    writer.facts.failedRequests = outcome.failedRequests;
    writer.facts.lifecycleErrors = outcome.lifecycleErrors;
    const TStorageModel model(writer.instances);
    TPrometheusWriter metrics;
    // The metrics are built from the instances directly and not from the model, so each instance
    // is handed over with its class name.
    for (const TPublishedInstance& instance : writer.instances)
        metrics.AddInstance(
            instance.className,
            TPrometheusWriter::TProperties(instance.properties.begin(), instance.properties.end()));
    TInventoryRunFacts facts;
    // Marks the count below as known. The exposition leaves the series out when the number of
    // utilities cannot be told, as the test for a missing plug-in shows.
    facts.utilitiesFoundKnown = true;
    facts.utilitiesFound = writer.facts.utilitiesFound;
    // The false asks for a table without colours.
    return {JudgeHealth(model, writer.facts), StorageTable(model, false), metrics.Text(facts)};
}

// Runs the healthy mirror first and the broken one second in the same process, so it also depends
// on the shared state being cleared in between.
TEST(HealthCheckMegaide, MirrorIsOkAndAMissingMemberIsCritical) {
    const TMegaideRun healthy = RunMegaide(nullptr);
    EXPECT_EQ(eHealthOK, healthy.verdict.status);
    EXPECT_EQ(
        "LSI OK - 1 controller, 1 volume, 2 disks | controllers=1 volumes=1 disks=2 "
        "failed_disks=0 degraded_volumes=0\n",
        healthy.verdict.text);

    const TMegaideRun broken = RunMegaide(MissingMember);
    EXPECT_EQ(eHealthCritical, broken.verdict.status);
    // The missing drive is told through its volume: disks falls from 2 to 1 and degraded_volumes
    // rises to 1, while failed_disks stays 0, because no disk is published that could be counted
    // as failed.
    EXPECT_EQ(
        "LSI CRITICAL - 1 volume not okay | controllers=1 volumes=1 disks=1 failed_disks=0 "
        "degraded_volumes=1\n"
        "CRITICAL: MegaIDE array LSIIDEController1Volume1 of controller LSIIDEController1 "
        "(mirror): degraded, member drive 255 missing\n",
        broken.verdict.text);
}

// The machines are run under their names, not as copies, because nothing is changed on them.
TEST(StorageTable, OneGoldenFilePerFamily) {
    for (const char* machine : {"sas1064", "sas3008", "scsi1030", "sas2-sas3"}) {
        const TToolRun run = RunTool(machine, {"--format", "table"});
        // The table exits with 0 even for machines that --check calls critical, such as scsi1030:
        // it shows the state and does not judge it.
        EXPECT_EQ(0, run.exitCode) << run.err;
        // Not a terminal: no colours.
        EXPECT_EQ(std::string::npos, run.out.find('\033'));
        EXPECT_EQ(Golden(std::string("table_") + machine + ".txt"), run.out) << machine;
    }
    // MegaIDE comes from the in-process run, where the same table function is called without
    // colours.
    EXPECT_EQ(Golden("table_megaide.txt"), RunMegaide(nullptr).table);
    // Without a controller there is a sentence in place of an empty table.
    EXPECT_EQ("no LSI controller found\n", RunTool("no-controllers", {"--format", "table"}).out);
}

// A run that cannot be set up replaces the metrics file with one that says so, for every way
// setting up fails; the old file is not left to be exported as current.
TEST(SetupFailureMetrics, ReplaceTheOldFileWithInventoryUpZero) {
    // Three different steps of setting up, each broken by a path that does not exist. The names
    // are also used below to pick the expected number of utilities.
    const std::vector<std::pair<std::string, std::vector<std::string> > > failures = {
        {"unreachable work directory", {"--workdir", "/nonexistent/inventory"}},
        {"missing plug-in", {"--plugin", "/nonexistent/liblsicontroller.pi.so"}},
        {"missing schema", {"--schema", "/nonexistent/zorsg.mof"}},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.first);
        // A new directory per case, so a metrics file written by the case before cannot be
        // mistaken for this one's.
        TScratchDirectory scratch;
        const std::string path = scratch.Path() + "/lsi_controller.prom";
        // The temporary stream is closed at the end of the statement, so the old file is complete
        // before the tool starts. Its value of 1 is what must not survive.
        std::ofstream(path) << "lsi_inventory_up 1\n";
        std::vector<std::string> args = {"--format", "prometheus", "--output", path};
        // These come after the options that RunTool puts first, and so replace the working plug-in
        // and schema.
        args.insert(args.end(), failure.second.begin(), failure.second.end());
        const TToolRun run = RunTool("sas1064", args);
        // Exit status 1 and not 3: the status for UNKNOWN belongs to --check, while this run
        // writes metrics.
        EXPECT_EQ(1, run.exitCode) << run.err;
        const std::string text = e2e_detail::ReadWhole(path);
        // A file that promtool rejects could not be relied on to be exported, so the format is
        // checked as well as the values.
        const TToolVerdict verdict = PromtoolCheckMetrics(text);
        EXPECT_EQ(0, verdict.exitCode) << verdict.output;
        const TExposition exposition = ParseExposition(text);
        // at() throws if the series is absent, so a missing series fails the test and is not read
        // as 0.
        EXPECT_EQ(0, exposition.samples.at(SeriesKey("lsi_inventory_up", {}))) << text;
        EXPECT_EQ(0, exposition.samples.at(SeriesKey("lsi_inventory_controllers", {})));
        // Which programs a plug-in runs only it can tell: without it, the series is left out.
        const auto found = exposition.samples.find(SeriesKey("lsi_inventory_utilities_found", {}));
        if (failure.first == "missing plug-in") {
            EXPECT_EQ(exposition.samples.end(), found) << text;
            // Leaves the loop's body here, as there is no value to compare without the series.
            continue;
        }
        ASSERT_NE(exposition.samples.end(), found) << text;
        // An unreachable directory holds no utility that could be found. With a missing schema the
        // work directory of sas1064 is still there, and its one utility, cfggen, is counted.
        EXPECT_EQ(failure.first == "unreachable work directory" ? 0 : 1, found->second);
    }
}

// The series promtool's rule tests read: every sample of the metrics, on one host, holding its
// value for 21 minutes.
std::string InputSeries(const std::string& metrics, const std::string& host) {
    // For the host "down", the line "lsi_inventory_up 0" becomes the series
    // lsi_inventory_up{instance="down",job="node"} with the values "0 0 0 ...", 21 in number. The
    // host label keeps the samples of the machines apart once they are joined in a single test.
    std::string out;
    std::istringstream lines(metrics);
    std::string line;
    while (std::getline(lines, line)) {
        // Leaves out the HELP and TYPE lines.
        if (line.empty() || line[0] == '#') continue;
        // The last space, not the first: label values contain spaces themselves, as in
        // "LSISCSIController1Physical Device2". This holds as long as a sample ends in its value,
        // without a timestamp.
        const size_t space = line.rfind(' ');
        std::string selector = line.substr(0, space);
        const std::string labels = "instance=\"" + host + "\",job=\"node\"";
        // A selector with labels gets the new ones before its closing brace, after a comma. One
        // without labels gets braces of its own.
        if (selector.back() == '}')
            selector.insert(selector.size() - 1, "," + labels);
        else
            selector += "{" + labels + "}";
        std::string quoted;
        // The selector stands between single quotes in the YAML text, where a single quote is
        // written twice.
        for (char c : selector) quoted += c == '\'' ? "''" : std::string(1, c);
        std::string values;
        // Minutes 0 to 20 inclusive, one value per minute, so that there is still a sample at the
        // 20 minute mark where most alerts are evaluated.
        for (int minute = 0; minute <= 20; ++minute)
            values += (minute ? " " : "") + line.substr(space + 1);
        // The leading spaces are part of the YAML structure: the entries must line up under
        // input_series in the test file.
        out += "      - series: '" + quoted + "'\n        values: '" + values + "'\n";
    }
    return out;
}

std::string WriteFile(const TScratchDirectory& scratch, const std::string& name,
                      const std::string& text) {
    // Returns the path for the caller to pass on. The temporary stream is closed by the end of the
    // next statement, so the content is on file before another program opens it.
    const std::string path = scratch.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The alert rules the package installs, judged by promtool on the metrics of simulated machines:
// a healthy one synchronising a volume, a faulty one, the mixed one with two operations and
// volumes not in service, one without its driver, one whose inventory cannot be set up, a MegaIDE
// mirror without a member, and a metrics file left stale.
TEST(AlertRules, PromtoolChecksThemAndTheyFireOnTheMachinesMetrics) {
    // Points at the file in the source tree, the one that gets packaged, and not at a copy made
    // for the test.
    const std::string rules =
        std::string(LSI_SOURCE_DIR) + "/contrib/prometheus/lsi-controller-alerts.yml";
    std::string out, err;
    // Checks the rules by themselves first, so a syntax error in them is reported as such and not
    // as a failed alert further down.
    EXPECT_EQ(
        0, e2e_detail::RunCapturing({"/usr/bin/promtool", "check", "rules", rules}, {}, out, err))
        << out << err;

    TScratchDirectory scratch;
    // One machine with two faults on different controllers: the volume of LSISCSIController1 and a
    // disk of LSISCSIController2. Its synchronising goes on, so three kinds of alerts are expected
    // for this host.
    TFaultMachine faulty("sas1064");
    faulty.Edit("cfggen_0_DISPLAY_zorfru", "Okay (OKY)", "Degraded (DGD)");
    faulty.Edit("cfggen_1_DISPLAY_zorfru", "Online (ONL)", "Failed (FLD)");
    const std::string down = scratch.Path() + "/down.prom";
    // Has to run before the series are put together, which read the file it writes. Its metrics
    // say that the inventory could not be set up.
    RunTool("sas1064", {"--format", "prometheus", "--workdir", "/nonexistent", "--output", down});
    // In promtool's notation '0+60x20' starts at 0 and adds 60 twenty times: after 20 minutes the
    // file time is 1200 s, as new as the evaluation. '0+0x20' stays at 0, so the file is 1200 s
    // old by then, the "20m 0s" in the expected alert.
    const std::string series =
        InputSeries(RunTool("sas1064", {"--format", "prometheus"}).out, "sas1064") +
        InputSeries(RunTool(faulty.Path(), {"--format", "prometheus"}).out, "faulty") +
        InputSeries(RunTool("sas2-sas3", {"--format", "prometheus"}).out, "mixed") +
        InputSeries(RunTool("mptctl-missing", {"--format", "prometheus"}).out, "driverless") +
        InputSeries(e2e_detail::ReadWhole(down), "down") +
        InputSeries(RunMegaide(MissingMember).metrics, "megaide") +
        // The textfile collector's times: rewritten every minute on one host, never on another.
        "      - series: 'node_textfile_mtime_seconds{file=\"/var/lib/prometheus/node-exporter/"
        "lsi_controller.prom\",instance=\"sas1064\",job=\"node\"}'\n"
        "        values: '0+60x20'\n"
        "      - series: 'node_textfile_mtime_seconds{file=\"/var/lib/prometheus/node-exporter/"
        "lsi_controller.prom\",instance=\"driverless\",job=\"node\"}'\n"
        "        values: '0+0x20'\n";

    // A template with HOST twice and REASON once. It starts without indentation, because the
    // lambda below puts the spaces of the first line in front. The description is quoted, as its
    // text holds a colon followed by a space.
    const std::string incomplete =
        "summary: The LSI storage inventory of HOST is incomplete\n"
        "              description: 'The LSI storage inventory of HOST is incomplete: REASON. Run "
        "inventory-host --check there for details.'\n";
    // Makes one expected alert for a host and a reason. A host with several reasons has one alert
    // for each: "driverless" expects two and "down" three.
    const auto incompleteAlert = [&](const std::string& host, const std::string& reason) {
        std::string annotations = incomplete;
        // The list has the same word twice to run the replacement twice: the first pass fills the
        // summary, and the second finds the one left in the description.
        for (const std::string& from : {std::string("HOST"), std::string("HOST")})
            annotations.replace(annotations.find(from), from.size(), host);
        // 6 is the length of "REASON".
        annotations.replace(annotations.find("REASON"), 6, reason);
        return "          - exp_labels: {severity: warning, instance: " + host +
               ", job: node, reason: '" + reason +
               "'}\n            exp_annotations:\n              " + annotations;
    };
    // promtool compares the complete set of alerts of a name at the given time, so an alert that
    // fires for a further host fails the test just as a missing one does. That is how the healthy
    // machine is covered without being named. Descriptions holding a colon and a space are quoted,
    // or the YAML would not parse.
    const std::string tests =
        "rule_files: ['" + rules +
        "']\n"
        "evaluation_interval: 1m\n"
        "tests:\n"
        "  - interval: 1m\n"
        "    input_series:\n" +
        series +
        "    alert_rule_test:\n"
        "      - eval_time: 20m\n"
        "        alertname: LSIVolumeDegraded\n"
        "        exp_alerts:\n"
        "          - exp_labels: {severity: critical, instance: faulty, job: node, controller: "
        "LSISCSIController1, volume: LSISCSIController1Volume1, status: degraded}\n"
        "            exp_annotations:\n"
        "              summary: RAID volume LSISCSIController1Volume1 on faulty is degraded\n"
        "              description: Volume LSISCSIController1Volume1 of controller "
        "LSISCSIController1 on faulty is degraded. Check its member disks.\n"
        "          - exp_labels: {severity: critical, instance: megaide, job: node, controller: "
        "LSIIDEController1, volume: LSIIDEController1Volume1}\n"
        "            exp_annotations:\n"
        "              summary: RAID volume LSIIDEController1Volume1 on megaide is degraded\n"
        "              description: 'Volume LSIIDEController1Volume1 of controller "
        "LSIIDEController1 on megaide is degraded: a member drive is missing. Check its member "
        "disks.'\n"
        "          - exp_labels: {severity: critical, instance: mixed, job: node, controller: "
        "LSISCSIController3, volume: LSISCSIController3Volume2, status: degraded}\n"
        "            exp_annotations:\n"
        "              summary: RAID volume LSISCSIController3Volume2 on mixed is degraded\n"
        "              description: Volume LSISCSIController3Volume2 of controller "
        "LSISCSIController3 on mixed is degraded. Check its member disks.\n"
        "      - eval_time: 20m\n"
        "        alertname: LSIPhysicalDiskFailed\n"
        "        exp_alerts:\n"
        "          - exp_labels: {severity: critical, instance: faulty, job: node, controller: "
        "LSISCSIController2, disk: LSISCSIController2Physical Device2, enclosure: '2', slot: "
        "'0', target: '0', state: failed, model: ST973451SS, serial: 3TA0FV3K00009803Z2K7}\n"
        "            exp_annotations:\n"
        "              summary: Disk LSISCSIController2Physical Device2 on faulty is failed\n"
        "              description: 'Disk LSISCSIController2Physical Device2 of controller "
        "LSISCSIController2 on faulty is failed: enclosure 2, slot 0, model ST973451SS, serial "
        "3TA0FV3K00009803Z2K7.'\n"
        "      - eval_time: 20m\n"
        "        alertname: LSIBackgroundOperationRunning\n"
        "        exp_alerts:\n" +
        [] {
            std::string alerts;
            // Both machines show the same operation, so one text serves for both hosts. The figure
            // is 31.16% here and 31.15% in the check's own output for the same report. The two are
            // formatted in different places, so neither can be copied into the other.
            for (const char* host : {"sas1064", "faulty"})
                alerts += std::string("          - exp_labels: {severity: info, instance: ") +
                          host +
                          ", job: node, controller: LSISCSIController1, volume: "
                          "LSISCSIController1Volume1, operation: Synchronize}\n"
                          "            exp_annotations:\n"
                          "              summary: Synchronize running on " +
                          host +
                          "\n"
                          "              description: Synchronize on volume "
                          "LSISCSIController1Volume1 of controller LSISCSIController1 on " +
                          host + " is 31.16% complete.\n";
            // Both operations of the mixed machine, each on its own volume.
            for (const char* run : {"Rebuild on volume LSISCSIController3Volume2 of controller "
                                    "LSISCSIController3 on mixed is 4.19% complete.",
                                    "Background Init on volume LSISCSIController3Volume3 of "
                                    "controller LSISCSIController3 on mixed is 12.57% complete."}) {
                // The sentence is the expected description, and the labels are cut out of it:
                // "Rebuild on volume LSISCSIController3Volume2 ..." gives the operation "Rebuild".
                const std::string text = run;
                const std::string operation = text.substr(0, text.find(" on volume"));
                const size_t volume = text.find("LSISCSIController3Volume");
                // The 25 in the expression is the length of "LSISCSIController3Volume2": 18 for
                // the controller, 6 for "Volume" and 1 for the digit. A volume number of two
                // digits would need another length.
                alerts +=
                    "          - exp_labels: {severity: info, instance: mixed, job: node, "
                    "controller: LSISCSIController3, volume: " +
                    text.substr(volume, 25) + ", operation: " + operation +
                    "}\n"
                    "            exp_annotations:\n"
                    "              summary: " +
                    operation +
                    " running on mixed\n"
                    "              description: " +
                    text + "\n";
            }
            return alerts;
        }() +
        "      - eval_time: 20m\n"
        "        alertname: LSIVolumeNotInService\n"
        "        exp_alerts:\n" +
        [] {
            std::string alerts;
            // Each text is the end of a volume name and its status. "2Volume1 inactive" gives the
            // controller LSISCSIController2, the volume LSISCSIController2Volume1 and the status
            // "inactive".
            for (const char* volume : {"2Volume1 inactive", "3Volume3 initializing"}) {
                const std::string text = volume;
                // Takes a single character as the controller's number, which is enough for the
                // controllers 2 and 3 used here.
                const std::string controller = "LSISCSIController" + text.substr(0, 1);
                const std::string name = "LSISCSIController" + text.substr(0, text.find(' '));
                const std::string status = text.substr(text.find(' ') + 1);
                alerts +=
                    "          - exp_labels: {severity: warning, instance: mixed, job: "
                    "node, controller: " +
                    controller + ", volume: " + name + ", status: " + status +
                    "}\n"
                    "            exp_annotations:\n"
                    "              summary: RAID volume " +
                    name + " on mixed is " + status +
                    "\n"
                    "              description: 'Volume " +
                    name + " of controller " + controller + " on mixed is " + status +
                    ": nothing failed, but it does not serve data as a volume in use "
                    "does.'\n";
            }
            return alerts;
        }() +
        "      - eval_time: 20m\n"
        "        alertname: LSIInventoryIncomplete\n"
        "        exp_alerts:\n" +
        incompleteAlert("driverless", "the management driver is missing") +
        incompleteAlert("driverless", "no controller found") +
        incompleteAlert("down", "the inventory could not be set up") +
        incompleteAlert("down", "no LSI utility in the work directory") +
        incompleteAlert("down", "no controller found") +
        "      - eval_time: 20m\n"
        "        alertname: LSIInventoryStale\n"
        "        exp_alerts:\n"
        "          - exp_labels: {severity: warning, instance: driverless, job: node, file: "
        "/var/lib/prometheus/node-exporter/lsi_controller.prom}\n"
        "            exp_annotations:\n"
        "              summary: The LSI storage metrics of driverless are stale\n"
        "              description: /var/lib/prometheus/node-exporter/lsi_controller.prom on "
        "driverless was last written 20m 0s ago.\n"
        // Nothing fires too early: the file of the healthy host is current.
        "      - eval_time: 10m\n"
        "        alertname: LSIInventoryStale\n"
        "        exp_alerts: []\n";
    // Written to the scratch directory. The rules file is named in it by the path given above, so
    // the test file does not need to lie beside the rules.
    const std::string testFile = WriteFile(scratch, "alerts_test.yml", tests);
    // Both strings were used for the rules check above; emptied, they show just the second run's
    // output if it fails.
    out.clear();
    err.clear();
    EXPECT_EQ(
        0, e2e_detail::RunCapturing({"/usr/bin/promtool", "test", "rules", testFile}, {}, out, err))
        << out << err;
}

// The check's rules on the codes of every family, the successor utilities' included (device
// states 8 degraded, 9 rebuilding, 10 out of sync; RAID level 3 RAID 10), on instances as
// published.
TEST(HealthRules, CodesOfEveryFamily) {
    using NZORVYN20::TCIMValue;
    // The instances are built by hand, so states that no simulated machine shows can be judged
    // too. The controller is needed in every case, since without one the verdict would report that
    // none was found.
    const auto controller = [] {
        return TPublishedInstance{"ZORSG_LSISCSIProtocolController",
                                  {{"DeviceID", TCIMValue("LSISCSIController1")},
                                   {"LSIType", TCIMValue(static_cast<unsigned char>(3))}}};
    };
    // The serial number is padded with spaces on purpose, and the message is expected to show it
    // trimmed. The target number is set as well, but must not appear, as enclosure and slot
    // already tell where the disk is.
    const auto disk = [](unsigned char state, unsigned type) {
        return TPublishedInstance{"ZORSG_LSIDiskDrive",
                                  {{"DeviceID", TCIMValue("LSISCSIController1Physical Device1")},
                                   {"EnclosureNum", TCIMValue(1u)},
                                   {"SlotID", TCIMValue(3u)},
                                   {"TargetID", TCIMValue(4u)},
                                   {"DeviceType", TCIMValue(type)},
                                   {"SerialNo", TCIMValue("  S1  ")},
                                   {"State", TCIMValue(state)}}};
    };
    // RAID level 3 is the code that the message must show as "RAID 10".
    const auto volume = [](unsigned char status) {
        return TPublishedInstance{"ZORSG_LSILogicalDisk",
                                  {{"DeviceID", TCIMValue("LSISCSIController1Volume1")},
                                   {"RAIDLevel", TCIMValue(static_cast<unsigned char>(3))},
                                   {"VolumeStatus", TCIMValue(status)}}};
    };
    // The part that the messages about the disk have in common. No model is named, because the
    // instance has none.
    const std::string diskName =
        "disk LSISCSIController1Physical Device1 of controller LSISCSIController1 (enclosure 1, "
        "slot 3, serial S1): ";
    // Instances go in, and the status and the first problem come out. The counts of the status
    // line are not compared here.
    struct TRuleCase {
        const char* name;
        std::vector<TPublishedInstance> instances;
        EHealthStatus status;
        std::string problem;  // the first line of the long output, "" for none
    };
    // State 5 occurs twice: with device type 14 it is a failed disk and critical, with type 2 it
    // is an enclosure services device and must not change the verdict. Volume status 3 shows that
    // a status not known to be good counts as critical.
    const std::vector<TRuleCase> cases = {
        {"online", {controller(), disk(1, 14), volume(0)}, eHealthOK, ""},
        {"failed",
         {controller(), disk(5, 14)},
         eHealthCritical,
         "CRITICAL: " + diskName + "failed"},
        {"missing",
         {controller(), disk(7, 14)},
         eHealthCritical,
         "CRITICAL: " + diskName + "missing"},
        {"degraded",
         {controller(), disk(8, 14)},
         eHealthCritical,
         "CRITICAL: " + diskName + "degraded"},
        {"rebuilding",
         {controller(), disk(9, 14)},
         eHealthWarning,
         "WARNING: " + diskName + "rebuilding"},
        {"out of sync",
         {controller(), disk(10, 14)},
         eHealthWarning,
         "WARNING: " + diskName + "out of sync"},
        {"failed enclosure services device", {controller(), disk(5, 2)}, eHealthOK, ""},
        {"degraded RAID 10",
         {controller(), volume(1)},
         eHealthCritical,
         "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 10): "
         "degraded"},
        {"volume of another status",
         {controller(), volume(3)},
         eHealthCritical,
         "CRITICAL: volume LSISCSIController1Volume1 of controller LSISCSIController1 (RAID 10): "
         "other"},
        {"rebuild beside a failed request",
         {controller(), disk(9, 14)},
         eHealthUnknown,
         "UNKNOWN: the request for ZORSG_LSIDiskDrive failed with status 2: broken | pipe"},
    };
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        THealthFacts facts;
        // One utility found, so that the verdict rests on the instances and not on a missing
        // utility.
        facts.utilitiesFound = 1;
        // The row is picked by its name, so renaming it in the table means renaming it here. Its
        // rebuilding disk alone would be a warning; the failed request makes the result unknown
        // and comes first in the long output.
        if (std::string(c.name) == "rebuild beside a failed request") {
            TRequestOutcome failed;
            failed.classes = {"ZORSG_LSIDiskDrive"};
            failed.failed = true;
            failed.statusCode = 2;
            failed.message = "broken | pipe";
            facts.failedRequests.push_back(failed);
        }
        const THealthVerdict verdict = JudgeHealth(TStorageModel(c.instances), facts);
        EXPECT_EQ(c.status, verdict.status) << verdict.text;
        // The second line lies between the first two line ends. A healthy verdict has just one
        // line: the substring then starts exactly at the end of the text, which is allowed, and is
        // empty as expected.
        const size_t firstEnd = verdict.text.find('\n');
        const std::string second =
            verdict.text.substr(firstEnd + 1, verdict.text.find('\n', firstEnd + 1) - firstEnd - 1);
        // "|" stays the separator of the performance data alone.
        std::string expected = c.problem;
        // The message "broken | pipe" is therefore expected as "broken / pipe". A reader of the
        // check's output takes what follows a "|" as performance data.
        for (char& ch : expected)
            if (ch == '|') ch = '/';
        EXPECT_EQ(expected, second);
        // Exactly one separator, whatever the instances or messages hold.
        EXPECT_EQ(1, std::count(verdict.text.begin(), verdict.text.end(), '|'));
    }
}

// On a terminal the table marks what needs attention; elsewhere it has no escape sequences.
TEST(StorageTable, ColoursOnlyWhenAsked) {
    using NZORVYN20::TCIMValue;
    // State 5 of a disk of type 14 is "failed", a word the table must mark.
    const std::vector<TPublishedInstance> instances = {
        {"ZORSG_LSISCSIProtocolController", {{"DeviceID", TCIMValue("LSISCSIController1")}}},
        {"ZORSG_LSIDiskDrive",
         {{"DeviceID", TCIMValue("LSISCSIController1Physical Device1")},
          {"DeviceType", TCIMValue(14u)},
          {"State", TCIMValue(static_cast<unsigned char>(5))}}}};
    const TStorageModel model(instances);
    EXPECT_EQ(std::string::npos, StorageTable(model, false).find('\033'));
    // The sequence 1;31 is bold red, and 0 ends it right after the word, so the colour does not
    // run on into the next column.
    EXPECT_NE(std::string::npos, StorageTable(model, true).find("\033[1;31mfailed\033[0m"));
}

// A value's control characters and bytes that are not UTF-8 never reach the terminal as such.
TEST(StorageTable, ShowsNoControlCharacterOfAValue) {
    using NZORVYN20::TCIMValue;
    // Three bytes of the controller type must not get through: the escape character, the carriage
    // return and 0xFF, which cannot occur in UTF-8. Printed as they are, the first would start the
    // sequence that clears the screen.
    const TStorageModel model(
        {{"ZORSG_LSISCSIProtocolController",
          {{"DeviceID", TCIMValue("c1")}, {"ControllerType", TCIMValue("SAS\033[2J\r\xff")}}}});
    const std::string table = StorageTable(model, false);
    // Each of the three bytes becomes U+FFFD, written as EF BF BD. The "[2J" stays as plain text,
    // being harmless without the escape character before it.
    EXPECT_NE(table.find("c1  SAS\xEF\xBF\xBD[2J\xEF\xBF\xBD\xEF\xBF\xBD\n"), std::string::npos)
        << table;
}

}  // namespace

// A verdict that cannot reach its reader is UNKNOWN: exit 1 would read as WARNING.
TEST(HealthCheckOutput, AnUnwritableVerdictIsUnknown) {
    // A shell is needed for the redirection. Arguments after the script are numbered from $0, so
    // $0 is sim/run, $1 the plug-in and $2 the schema, and passing them this way spares quoting
    // the paths. Writes to /dev/full fail with "no space left on device".
    const std::vector<std::string> argv = {
        "/bin/sh",
        "-c",
        std::string("exec \"$0\" sas1064 --plugin \"$1\" --schema \"$2\" --check >/dev/full"),
        std::string(LSI_SIM_DIR) + "/run",
        LSI_PLUGIN_PATH,
        LSI_SCHEMA_PATH};
    std::string out, err;
    // The machine sas1064 would give exit status 1 for its synchronising volume, so the expected 3
    // comes from the failed write and not from the verdict itself.
    EXPECT_EQ(3, e2e_detail::RunCapturing(
                     argv, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST}, out, err))
        << err;
    // With standard output lost, standard error is the one place left to say why.
    EXPECT_NE(std::string::npos, err.find("cannot write the report")) << err;
}
