// inventory-host on fault machines: copies of simulated machines whose utility misbehaves on one
// command line, and bad input to the tool itself. Every failure is bounded, what was read is kept,
// each failed utility run is reported, and the exit status tells what happened.
//
// To add a case, add a row to FaultCases(): the machine to copy, how to break it, the tool's
// arguments, the exit status and the failed runs expected, and any further check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_machine.h"
#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// The utility's path relative to the work directory, spelled exactly as the tool reports it. The
// expected command lines below are built from it and compared for equality, so an absolute path
// here would match nothing.
const std::string kCfggen = "./lsicontroller/cfggen";
const std::string kStatus0 = kCfggen + " 0 STATUS";

// The rows fill this aggregate by position, so a new member belongs at the end and needs a
// default, or the existing rows would shift or stop compiling. A row may end after the failures,
// and the rest then takes its defaults.
struct TFaultCase {
    const char* name;
    const char* machine;  // under sim/machines/
    // Called on the fresh copy before the tool starts. The test calls it without checking for an
    // empty function, so a row that breaks nothing passes an empty lambda, not nullptr.
    std::function<void(const TFaultMachine&)> breakIt;
    // After --workdir, --format json, --plugin and --schema; a leading "@" stands for the copy.
    std::vector<std::string> arguments;
    // In the rows, 0 goes with an empty failure list, 4 with failed utility runs, 3 with a failed
    // request even when a run failed too, and 1 with a tool that could not set up. The signal rows
    // expect 128 plus the signal number: SIGINT is 2, which gives 130, and SIGTERM is 15, which
    // gives 143.
    int exitCode;
    // The failed runs reported, in order: command line, start of the reason.
    std::vector<std::pair<std::string, std::string> > failures;
    // Looked for as a substring, so a row can leave out the parts that vary, such as the path of
    // the copy.
    std::string saysOnStderr = "";  // a text the tool's standard error must hold
    // Runs after the common checks, while the copy still exists, so it can also read files that
    // the broken utility left there.
    std::function<void(const TInventoryRun&, const TFaultMachine&)> check = nullptr;
    // Shell redirections of the tool's own descriptors, such as ">/dev/full" or "2>&-".
    std::string redirections = "";
    // Extra NAME=value settings for the tool's run.
    std::vector<std::string> environment = {};
    // Set where the fault rests on a file mode: the superuser reads a file of mode 0 too, so the
    // expected failure would not occur and the test is skipped.
    bool needsUnprivilegedUser = false;
};

// Found by googletest through argument-dependent lookup when it prints the parameter of a test.
// Without it the struct, which has no stream operator, would be shown as raw bytes.
void PrintTo(const TFaultCase& c, std::ostream* out) { *out << c.name; }

// Leaves breakIt alone: the caller breaks the copy first. That also lets the checks below run an
// unbroken machine for a baseline with a case whose breakIt is nullptr.
TInventoryRun RunOn(const TFaultMachine& machine, const TFaultCase& c) {
    return RunInFaultMachine(machine, {}, c.redirections, c.arguments, c.environment);
}

// Counts the instances over the whole report, so the expected numbers are sums over the
// controllers of the machine.
size_t CountOf(const TInventoryRun& run, const std::string& className) {
    return InstancesOf(run.output, className).size();
}

// The Command column is compared as a whole. The callers pass the command line followed by "
// ControllerStatus", because that is how the raw-output class labels the record they look for.
bool HoldsRawRecord(const TInventoryRun& run, const std::string& command) {
    for (const json& recorded : ColumnOf(run.output, "ZORSG_lsiRawData", "Command"))
        if (recorded == command) return true;
    return false;
}

// How often the plug-in logged a level-3 message.
long LoggedAtLevel3(const TInventoryRun& run, const std::string& message) {
    // Without a report object there is no log to walk, and the count stays 0. The message must be
    // equal in full, so a changed wording shows up as 0 and not as a partial match.
    long count = 0;
    if (run.output.is_object())
        for (const json& entry : run.output["log"])
            count += entry["level"] == 3 && entry["message"] == message;
    return count;
}

// Lists the shell's descriptors from a child, so that the listing opens none in the shell itself.
const char* const kDescriptorProbe =
    "echo probed >> \"$machine/descriptors\"\n"
    "ls -l /proc/$$/fd >> \"$machine/descriptors\"";

// "fd -> target" of every descriptor the probes found above 2 that the tool did not inherit from
// this test already, leaving out /dev/null and the shell's own descriptor of its script (255).
std::string OpenedByTheTool(const std::string& probed) {
    // Works on lines of ls -l such as "lr-x------ 1 u g 64 Jan 1 00:00 5 -> /tmp/x". The arrow
    // splits off the target /tmp/x, and the last space before the arrow marks the start of the
    // number 5.
    std::string opened;
    std::istringstream lines(probed);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        // Passes over the "probed" marker and the "total" line of ls, which have no arrow.
        if (arrow == std::string::npos) continue;
        const std::string target = line.substr(arrow + 4);
        // atoi stops at the space before the arrow, so the rest of the line after the number does
        // no harm.
        const int fd = std::atoi(line.substr(line.rfind(' ', arrow - 1) + 1).c_str());
        if (fd <= 2 || fd == 255 || target == "/dev/null") continue;
        // Asks about the same number in this test process. If it is not open here, or is open but
        // marked close-on-exec, it cannot have come down from here through an exec, so the tool
        // must have opened it. A descriptor open here without that mark counts as inherited and is
        // left out.
        const int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC))
            opened += std::to_string(fd) + " -> " + target + "\n";
    }
    return opened;
}

// The utility sends the tool a signal while a process it started runs in its group: the tool
// stops that group at once and exits with the signal's status, without a report.
TFaultCase StoppedBySignal(const char* name, const std::string& signal, int exitCode) {
    // The failure list stays empty on purpose: an exit status of 128 or more takes the test's
    // branch that does not compare failures and insists that the row names none.
    return {name,
            "sas1064",
            [signal](const TFaultMachine& m) {
                // The background sleep stays in the utility's process group and its process id
                // goes into the file "stray" for the check. $PPID is the process that started the
                // shell. The final wait keeps the shell alive, so the run cannot end by itself
                // before the signal is handled.
                m.Misbehave(
                    "cfggen", "0 STATUS",
                    "sleep 60 & echo $! > \"$machine/stray\"; kill -" + signal + " $PPID; wait");
            },
            {"ZORSG_LSIDiskDrive"},
            exitCode,
            {},
            "",
            [](const TInventoryRun& run, const TFaultMachine& m) {
                // The sleep would last 60 seconds by itself, so its end shows that the group was
                // stopped and not just the shell that was started directly.
                EXPECT_TRUE(StrayHasEnded(m, "stray"));
                // Stopped before any request was answered: a valid report of none.
                ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
                // An empty array, not a missing member: the report was cut short but still parses.
                EXPECT_EQ(run.output["requests"], json::array());
            }};
}

// Evaluated when the tests are registered, before one of them runs. The lambdas therefore just
// describe the faults, and nothing is copied or changed until the test body calls them.
std::vector<TFaultCase> FaultCases() {
    return {
        {"OutputPastTheBoundStopsTheRun",
         "sas1064",
         [](const TFaultMachine& m) { m.Misbehave("cfggen", "0 STATUS", "exec yes"); },
         {"--max-output", "1", "ZORSG_LSISCSIProtocolController"},
         4,
         {{kStatus0, "printed more than 1 MiB; stopped there"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // Just the STATUS report was spoilt. The controllers come from other runs, so both
             // are still published.
             EXPECT_EQ(CountOf(run, "ZORSG_LSISCSIProtocolController"), 2u);
         }},
        {"TimedOutRunKeepsWhatItPrinted",
         "sas1064",
         [](const TFaultMachine& m) {
             // Prints first and hangs afterwards, so the record checked below can come only from
             // output read before the timeout. The exec puts sleep in the shell's place, which
             // makes the hanging process the one the tool started.
             m.Misbehave("cfggen", "0 STATUS", "cat \"$report\"; exec sleep 60");
         },
         {"--utility-timeout", "1", "ZORSG_lsiRawData"},
         4,
         {{kStatus0, "timed out after 1 s; its process group was stopped"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_TRUE(HoldsRawRecord(run, kStatus0 + " ControllerStatus"));
         }},
        {"InventoryBoundStopsTheRunningUtilityAndStartsNoMore",
         "sas1064",
         [](const TFaultMachine& m) {
             // The same fault as in the row before, but with the bound on the whole inventory. The
             // run in progress is stopped, and the next one, the DISPLAY of controller 1, is
             // reported as not started. Both count as failed runs, in this order.
             m.Misbehave("cfggen", "0 STATUS", "cat \"$report\"; exec sleep 60");
         },
         {"--inventory-timeout", "1", "ZORSG_lsiRawData"},
         4,
         {{kStatus0, "stopped at the inventory's bound of 1 s; its process group was stopped"},
          {kCfggen + " 1 DISPLAY zorfru", "not started: the inventory's bound of 1 s has passed"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_TRUE(HoldsRawRecord(run, kStatus0 + " ControllerStatus"));
         }},
        {"RunKilledByASignal",
         "sas1064",
         [](const TFaultMachine& m) { m.Misbehave("cfggen", "0 STATUS", "kill -SEGV $$"); },
         {"ZORSG_LSIDiskDrive"},
         4,
         {{kStatus0, "killed by signal 11"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // The six disks of both controllers are still there, since the lost STATUS report
             // does not supply them.
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 6u);
         }},
        {"UtilityThatCannotStart",
         "sas1064",
         [](const TFaultMachine& m) { chmod((m.Path() + "/lsicontroller/cfggen").c_str(), 0644); },
         {"ZORSG_LSIDiskDrive"},
         4,
         {{kCfggen + " 0 DISPLAY zorfru", "cannot be started: Permission denied"}}},
        {"NonZeroExitStatusIsNoFailure",
         "sas1064",
         [](const TFaultMachine& m) {
             // The complete report with an exit status of 3: the row expects the output to be
             // used, no failed run to be reported and the tool to exit with 0.
             m.Misbehave("cfggen", "0 STATUS", "cat \"$report\"; exit 3");
         },
         {"ZORSG_lsiRawData"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_TRUE(HoldsRawRecord(run, kStatus0 + " ControllerStatus"));
         }},
        {"MissingUtilitiesAreNoFailure",
         "empty",
         [](const TFaultMachine&) {},
         {"ZORSG_LSIDiskDrive", "ZORSG_LSIIDEDiskDrive"},
         0,
         {}},
        {"FailedRequestOutranksAFailedRun",
         "sas1064",
         [](const TFaultMachine& m) { m.Misbehave("cfggen", "0 STATUS", "kill -SEGV $$"); },
         {"--request", "ZORSG_LSIDiskDrive,ZORSG_LSIIDEDiskDrive"},
         3,
         {{kStatus0, "killed by signal 11"}}},
        {"CfggenSilentAtALaterIndexKeepsTheSasControllers",
         "sas1064",
         [](const TFaultMachine& m) { m.Misbehave("cfggen", "2 DISPLAY zorfru", "exit 0"); },
         {"ZORSG_LSIDiskDrive", "ZORSG_lsiRawData"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // The machine's two controllers have the indexes 0 and 1. Index 2 is where the scan
             // ends anyway, so a silent cfggen there must not cost the disks already found.
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 6u);
             // A position of 0 means that the command starts with cfggen's path. A record of
             // another utility would show that the silence had sent the tool to the other
             // controller family.
             for (const json& command : ColumnOf(run.output, "ZORSG_lsiRawData", "Command"))
                 EXPECT_EQ(command.get<std::string>().find(kCfggen + " "), 0u) << command;
             // Once per collection: the raw-output class collects afresh.
             EXPECT_EQ(LoggedAtLevel3(run,
                                      "LSIController: cfggen gave no report for controller "
                                      "index 2; the SAS scan ends with the controllers found"),
                       2);
         }},
        {"ParallelScsiControllerAfterSasIsPassedOverWithAMessage",
         "sas1064",
         [](const TFaultMachine& m) {
             // Turns the controller at index 1 into a parallel SCSI one, behind the SAS controller
             // at index 0. One run collects one family, so one controller remains and the other is
             // named in the log.
             m.Write("reports/cfggen_1_DISPLAY_zorfru",
                     "Read configuration has been initiated for controller 1\n"
                     "Controller type : LSI53C1020/1030\n");
         },
         {"ZORSG_LSISCSIProtocolController"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_EQ(CountOf(run, "ZORSG_LSISCSIProtocolController"), 1u);
             EXPECT_EQ(LoggedAtLevel3(run,
                                      "LSIController: passed over the LSI53C1020/1030 "
                                      "controller at cfggen index 1: the run collects the "
                                      "other family"),
                       1);
         }},
        {"VolumeIdOutOfItsRangeGetsTheDefaultWithAMessage",
         "sas1064",
         [](const TFaultMachine& m) {
             // 258 is chosen with care: cut down to eight bits it would be 2 again (258 - 256),
             // the value the report had before, and the mistake would go unseen. The expected
             // default of 0 differs from both.
             m.Edit("cfggen_0_DISPLAY_zorfru", "Volume ID                               : 2",
                    "Volume ID                               : 258");
         },
         {"ZORSG_LSILogicalDisk"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             const json ids = ColumnOf(run.output, "ZORSG_LSILogicalDisk", "VolumeID");
             // Guards the index on the next line, which would be undefined on an empty array.
             ASSERT_FALSE(ids.empty());
             EXPECT_EQ(ids[0], 0);
             EXPECT_EQ(LoggedAtLevel3(run,
                                      "LSIController: value \"258\" is out of range for "
                                      "uint8; the default is used"),
                       1);
         }},
        {"ShortListGivesNoControllerAnothersRow",
         "sas1064",
         [](const TFaultMachine& m) {
             // Removes the table row of index 0 and leaves the row of index 1. Controller 0 must
             // then have no SubSysDevID (null), and controller 1 must keep its own, 0397h.
             m.Edit("cfggen_LIST",
                    "    0   SAS1064   1000h     50h      2    1.18.00.00     1014h   0396h\n", "");
         },
         {"ZORSG_LSISCSIProtocolController"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // Before, rows were taken by position: the first controller got the second's.
             EXPECT_EQ(json({nullptr, "0397h"}),
                       ColumnOf(run.output, "ZORSG_LSISCSIProtocolController", "SubSysDevID"));
             EXPECT_EQ(LoggedAtLevel3(run,
                                      "LSIController: the cfggen LIST table has no row for "
                                      "controller index 0; its SubSys Dev ID is left out"),
                       1);
         }},
        // Read through as far as the controller's own maximum of 62 devices; the rest is left out.
        {"TwelveThousandBareTargetLinesAreReadThrough",
         "sas1064",
         [](const TFaultMachine& m) {
             // The lines go in right behind the initiator's entry, ahead of the devices the report
             // lists itself, so the bare targets are what fills the places up to the maximum.
             std::string lines;
             for (int i = 0; i < 12000; ++i) lines += "Target on ID #0\n";
             m.Edit("cfggen_0_DISPLAY_zorfru", "Initiator at ID #63\n",
                    "Initiator at ID #63\n" + lines);
         },
         {"ZORSG_LSISCSIProtocolController", "ZORSG_LSIDiskDrive"},
         4,
         {{kCfggen + " 0 DISPLAY zorfru",
           "lists more than 62 physical devices, the controller's maximum; the rest is left out"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // The bound cuts the device list and not the report: the controller itself and the
             // second controller are published as usual.
             EXPECT_EQ(CountOf(run, "ZORSG_LSISCSIProtocolController"), 2u);
             // 62 of controller 0, and controller 1's 4
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 66u);
         }},
        StoppedBySignal("InterruptStopsTheRunningUtility", "INT", 130),
        StoppedBySignal("TerminationStopsTheRunningUtility", "TERM", 143),
        {"UtilitiesInheritNoDescriptorOfTheHost",
         "sas1064",
         [](const TFaultMachine& m) {
             // Only the base driver is loaded, so Init loads the management module too.
             m.Write("system/lsmod", "Module Size Used by\nmptbase 52833 1 mptsas\n");
             // Both probes append to the same file, one from a program run while the driver is set
             // up and one from a utility run.
             m.Tool("modprobe", kDescriptorProbe);
             m.Misbehave("cfggen", "0 DISPLAY zorfru", kDescriptorProbe);
         },
         {"ZORSG_LSIDiskDrive"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             const std::string probed = m.Read("descriptors");
             // Counts the markers because an empty listing would also pass the descriptor check
             // below: if a probe had not run, nothing would have been tested.
             size_t probes = 0;
             for (size_t at = probed.find("probed"); at != std::string::npos;
                  at = probed.find("probed", at + 1))
                 ++probes;
             EXPECT_EQ(probes, 2u) << "modprobe and cfggen each probe once: " << probed;
             EXPECT_EQ(OpenedByTheTool(probed), "") << probed;
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 6u);
         }},
        {"ProcessLeftBehindDoesNotHoldTheRun",
         "sas1064",
         [](const TFaultMachine& m) {
             // The shell exits at once, but the sleep it leaves behind has inherited its standard
             // output. A tool that waited for the end of that pipe would hang until the sleep ends
             // or the timeout strikes, and the row expects neither a failure nor a stray process.
             m.Misbehave("cfggen", "0 STATUS",
                         "cat \"$report\"; sleep 60 & echo $! > \"$machine/stray\"; exit 0");
         },
         {"--utility-timeout", "60", "ZORSG_lsiRawData"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             EXPECT_TRUE(HoldsRawRecord(run, kStatus0 + " ControllerStatus"));
             EXPECT_TRUE(StrayHasEnded(m, "stray"));
         },
         "",
         {"INVENTORY_HOST_EXIT_LINGER_MS=0"}},
        {"ClassNamedTwiceIsRequestedOnce",
         "sas1064",
         [](const TFaultMachine&) {},
         {"--request", "ZORSG_LSIDiskDrive,ZORSG_LSIDiskDrive"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // Two requests for the class would give 12 instances in place of 6.
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 6u);
         }},
        {"TruncatedPlugin",
         "empty",
         [](const TFaultMachine& m) {
             // Copies the first 300000 bytes of the real plug-in. The file thus starts as a
             // genuine library and breaks off later. Cutting at gcount keeps the zero bytes of the
             // buffer out of the copy if fewer were read.
             std::ifstream plugin(LSI_PLUGIN_PATH, std::ios::binary);
             std::string head(300000, '\0');
             plugin.read(&head[0], static_cast<std::streamsize>(head.size()));
             m.Write("cut.so", head.substr(0, static_cast<size_t>(plugin.gcount())));
         },
         {"--plugin", "@/cut.so"},
         1,
         {},
         "cut.so is truncated"},
        {"UnreadablePlugin",
         "empty",
         [](const TFaultMachine& m) {
             // Copies the whole plug-in, so the file mode of 0 is the one thing that can stop it
             // from loading.
             std::ifstream plugin(LSI_PLUGIN_PATH, std::ios::binary);
             std::ostringstream whole;
             whole << plugin.rdbuf();
             m.Write("locked.so", whole.str(), 0);
         },
         {"--plugin", "@/locked.so"},
         1,
         {},
         "cannot be read: Permission denied",
         nullptr,
         "",
         {},
         true},
        {"EmptySchema",
         "empty",
         [](const TFaultMachine& m) { m.Write("empty.mof", ""); },
         {"--schema", "@/empty.mof"},
         1,
         {},
         "declares no class"},
        {"DirectoryAsSchema",
         "empty",
         [](const TFaultMachine&) {},
         {"--schema", "@"},
         1,
         {},
         "is a directory"},
        {"HelpIntoAFullDisk",
         "empty",
         [](const TFaultMachine&) {},
         {"--help"},
         1,
         {},
         "cannot write to standard output",
         nullptr,
         ">/dev/full"},
        {"ReportIntoAFullDisk",
         "empty",
         [](const TFaultMachine&) {},
         {"ZORSG_LSIDiskDrive"},
         1,
         {},
         "cannot write the report",
         nullptr,
         ">/dev/full"},
        {"ClosedStandardErrorKeepsTheLogOutOfTheReport",
         "empty",
         [](const TFaultMachine&) {},
         {"-v", "ZORSG_LSIDiskDrive"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // With descriptor 2 closed, the next file the tool opens could be given that number,
             // and log lines written to it would land there. The report must still parse, and no
             // log line may stand in it.
             EXPECT_TRUE(run.output.is_object()) << run.stdoutText;
             EXPECT_EQ(run.stdoutText.find("log("), std::string::npos);
         },
         "2>&-"},
    };
}

// A cfggen that answers every controller index below count with the report of controller 0.
std::string ManyControllersCfggen(int count) {
    return "#!/bin/sh\n"
           "reports=\"${0%/*}/../reports\"\n"
           "case \"$2\" in\n"
           "DISPLAY) if [ \"$1\" -lt " +
           std::to_string(count) +
           " ]; then exec cat \"$reports/cfggen_0_DISPLAY_zorfru\"; fi\n"
           "         echo 'controller not found' ;;\n"
           "esac\n"
           "[ \"$1\" = LIST ] && exec cat \"$reports/cfggen_LIST\"\n"
           "exit 0\n";
}

// Every line end of a report replaced by a bare CR.
void CarriageReturnsOnly(const TFaultMachine& m, const std::string& key) {
    // A replacement one for one, not CRLF: the text keeps its length and holds no LF at all
    // afterwards, so a reader that splits at LF would see a single line.
    std::string text = m.Read("reports/" + key);
    for (char& c : text)
        if (c == '\n') c = '\r';
    m.Write("reports/" + key, text);
}

// The requests of a run, with each raw-output record's lines, as a baseline to compare with.
json RequestsOf(const TInventoryRun& run) { return run.output["requests"]; }

// What one report can make is bounded per controller, controllers past the last index are named,
// and CR line ends read as LF ones.
std::vector<TFaultCase> ReportBoundCases() {
    // The check of the last row captures this list by value, since it runs long after this
    // function has returned. A reference would dangle.
    const std::vector<std::string> scsiSasClasses = {
        "ZORSG_lsiRawData", "ZORSG_LSISCSIProtocolController", "ZORSG_LSIEnclosureInformation",
        "ZORSG_LSILogicalDisk", "ZORSG_LSIDiskDrive"};
    return {
        {"ControllersPastTheLastIndexAreNamedInTheLog",
         "sas1064",
         [](const TFaultMachine& m) {
             // Replaces the simulated utility altogether. 300 controllers are more than the
             // probing reaches, which the check below needs.
             m.Write("lsicontroller/cfggen", ManyControllersCfggen(300), 0755);
             m.Write("bin/lspci", "#!/bin/sh\n", 0755);  // one run per index: keep it cheap
         },
         {"ZORSG_LSISCSIProtocolController"},
         0,
         {},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // The indexes 0 to 254 are 255 controllers; the other 45 are covered by the one log
             // message.
             EXPECT_EQ(CountOf(run, "ZORSG_LSISCSIProtocolController"), 255u);
             EXPECT_EQ(LoggedAtLevel3(run,
                                      "LSIController: controller indexes are probed up to 254: "
                                      "cfggen controllers past index 254 are left out"),
                       1);
         }},
        {"ItemsPastTheControllersMaximumAreLeftOut",
         "sas1064",
         [](const TFaultMachine& m) {
             // The text must match the report's column spacing. The lowered value bounds the
             // enclosures as well as the devices, which is why the row expects two failures for
             // the same command, devices first.
             m.Edit("cfggen_0_DISPLAY_zorfru", "Maximum physical devices                : 62",
                    "Maximum physical devices                : 1");
             // A second enclosure block for controller 0.
             const std::string display = m.Read("reports/cfggen_0_DISPLAY_zorfru");
             // Appends everything from the first enclosure block to the end of the report once
             // more, which takes controller 0 past its maximum of 1 enclosure.
             m.Write("reports/cfggen_0_DISPLAY_zorfru",
                     display + display.substr(display.find("  Enclosure#")));
         },
         {"ZORSG_LSIDiskDrive", "ZORSG_LSIEnclosureInformation", "ZORSG_LSILogicalDisk"},
         4,
         {{kCfggen + " 0 DISPLAY zorfru",
           "lists more than 1 physical devices, the controller's maximum; the rest is left out"},
          {kCfggen + " 0 DISPLAY zorfru",
           "lists more than 1 enclosures, the controller's maximum; the rest is left out"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // 1 device, enclosure and volume of controller 0; controller 1's 4 devices, 2
             // enclosures and 1 volume
             EXPECT_EQ(CountOf(run, "ZORSG_LSIDiskDrive"), 5u);
             EXPECT_EQ(CountOf(run, "ZORSG_LSIEnclosureInformation"), 3u);
             EXPECT_EQ(CountOf(run, "ZORSG_LSILogicalDisk"), 2u);
         }},
        {"MoreThan1024VolumesWithoutAControllerMaximum",
         "sas1064",
         [](const TFaultMachine& m) {
             // Without the controller's own maximum the fixed bound of 1024 per controller
             // applies, as the reason expected below says.
             m.Edit("cfggen_0_DISPLAY_zorfru", "  Maximum physical devices                : 62\n",
                    "");
             std::string volumes;
             // 1030 volumes are six more than the bound. They stand ahead of the report's own
             // volume, so the 1024 that are kept come from these.
             for (int v = 0; v < 1030; ++v) volumes += "IR volume 1\n  Volume ID : 2\n";
             m.Edit("cfggen_0_DISPLAY_zorfru", "IR Volume information\n",
                    "IR Volume information\n" + volumes);
         },
         {"ZORSG_LSILogicalDisk"},
         4,
         {{kCfggen + " 0 DISPLAY zorfru",
           "lists more than 1024 volumes, the bound per controller; the rest is left out"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_EQ(CountOf(run, "ZORSG_LSILogicalDisk"), 1024u + 1);  // controller 1's
         }},
        {"ListRowsPastTheControllerIndexesAreLeftOut",
         "sas1064",
         [](const TFaultMachine& m) {
             // A LIST of a row a line: before, every row was kept and logged, once per LIST run.
             std::string rows;
             // Blank lines are enough, because the table's rows are counted whether or not they
             // hold a controller. 300 of them exceed the 255 indexes by themselves.
             for (int row = 0; row < 300; ++row) rows += "\n";
             m.Write("reports/cfggen_LIST", m.Read("reports/cfggen_LIST") + rows);
         },
         {"ZORSG_LSISCSIProtocolController"},
         4,
         // one LIST run per collection, whatever the number of controllers
         {{kCfggen + " LIST",
           "lists more than 255 controllers, the controller indexes probed; the rest is left "
           "out"}},
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             TFaultMachine plain("sas1064");
             // The name and the nullptr are harmless here: RunOn uses just the arguments,
             // redirections and environment of a case.
             TFaultCase same = {"", "sas1064", nullptr, {"ZORSG_LSISCSIProtocolController"}, 0, {}};
             const TInventoryRun baseline = RunOn(plain, same);
             // The same instances; the request says that its LIST runs failed.
             EXPECT_EQ(RequestsOf(run)[0]["instances"], RequestsOf(baseline)[0]["instances"]);
             // Comparing whole requests would fail, because the baseline's has no such error. The
             // instances and the error are therefore checked separately.
             EXPECT_NE(RequestsOf(run)[0]["error"]["message"].get<std::string>().find(
                           "cfggen LIST: lists more than 255 controllers"),
                       std::string::npos);
         }},
        {"CarriageReturnLineEndsReadAsLineFeeds",
         "sas1064",
         [](const TFaultMachine& m) {
             // Converts the reports of controller 0 and the common table. Controller 1 keeps its
             // LF line ends, so both kinds are read within one run.
             CarriageReturnsOnly(m, "cfggen_0_DISPLAY_zorfru");
             CarriageReturnsOnly(m, "cfggen_0_STATUS");
             CarriageReturnsOnly(m, "cfggen_LIST");
         },
         scsiSasClasses,
         0,
         {},
         "",
         [scsiSasClasses](const TInventoryRun& run, const TFaultMachine&) {
             // The same instances as the machine's own reports give, raw lines included.
             TFaultMachine plain("sas1064");
             TFaultCase same = {"", "sas1064", nullptr, scsiSasClasses, 0, {}};
             const TInventoryRun baseline = RunOn(plain, same);
             // Two runs that failed alike would also compare equal. The baseline must have
             // succeeded before equality means anything.
             ASSERT_EQ(baseline.exitCode, 0);
             EXPECT_EQ(RequestsOf(run), RequestsOf(baseline));
         }},
    };
}

// Has no members: each test makes its own copy of the machine, so the cases share no state and can
// run in any order.
class FaultMachines : public ::testing::TestWithParam<TFaultCase> {};

// The common part of every row. It copies the machine, breaks the copy, runs the tool and compares
// the exit status. Each expected failure is then looked for in three places: the report, standard
// error and the core log. The row's own check comes last.
TEST_P(FaultMachines, FailureIsBoundedKeptAndReported) {
    const TFaultCase& c = GetParam();
    // GTEST_SKIP returns from the test, so neither the copy nor the run is made.
    if (c.needsUnprivilegedUser && geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    // The copy must outlive the row's check at the end, which may read files from it.
    TFaultMachine machine(c.machine);
    c.breakIt(machine);
    const TInventoryRun run = RunOn(machine, c);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.stderrText;
    // A stopped run's report has no closing members.
    if (run.output.is_object() && run.exitCode < 128) {
        const json& reported = run.output["utilityFailures"];
        // Fatal, as the comparisons below need an array. A report without the member fails here
        // with the start of its text.
        ASSERT_TRUE(reported.is_array()) << run.stdoutText.substr(0, 2000);
        // The sizes must agree before the loop indexes both lists. This also catches a failure
        // that the row does not expect.
        ASSERT_EQ(reported.size(), c.failures.size()) << reported.dump(2);
        for (size_t i = 0; i < c.failures.size(); ++i) {
            EXPECT_EQ(reported[i]["command"], c.failures[i].first);
            const std::string reason = reported[i]["reason"];
            // Compares just the start of the reason, as long as the row's text, so a row can leave
            // out how a reason ends. The full reason from the report is then used to look for the
            // same failure elsewhere.
            EXPECT_EQ(reason.compare(0, c.failures[i].second.size(), c.failures[i].second), 0)
                << reason;
            // also on standard error, and in the core log at level 2
            EXPECT_NE(
                run.stderrText.find("utility run failed: " + c.failures[i].first + ": " + reason),
                std::string::npos)
                << run.stderrText;
            // Compared as a whole object, so a log entry with a further member, another level or
            // another wording does not match.
            const json logged = {
                {"level", 2},
                {"message", "Utility run failed: " + c.failures[i].first + ": " + reason}};
            const json& log = run.output["log"];
            EXPECT_NE(std::find(log.begin(), log.end(), logged), log.end()) << log.dump(2);
        }
    } else {
        // Reached without a report object or after a stopped run. Failures listed in such a row
        // would go unchecked, so the row must not list any.
        EXPECT_TRUE(c.failures.empty()) << "no report: " << run.stderrText;
    }
    EXPECT_NE(run.stderrText.find(c.saysOnStderr), std::string::npos) << run.stderrText;
    // A tool that could not set up prints no report.
    if (run.exitCode == 1) {
        // A consumer must not take a half-written report for a real one: whatever went wrong is
        // told on standard error.
        EXPECT_EQ(run.stdoutText, "");
    }
    if (c.check) c.check(run, machine);
}

// The row's name becomes part of the test's name, so it may hold just letters, digits and
// underscores and must be unique in its list. googletest refuses to start otherwise.
INSTANTIATE_TEST_SUITE_P(, FaultMachines, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) {
                             return std::string(info.param.name);
                         });
// The prefix keeps these tests apart from those of the first list, which has none.
INSTANTIATE_TEST_SUITE_P(ReportBounds, FaultMachines, ::testing::ValuesIn(ReportBoundCases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
