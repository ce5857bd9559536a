// inventory-host under an administrator's mistakes and its stops: paths that are not what they
// should be are refused before the inventory starts with one clear line, nothing outside the
// report is replaced, every stop leaves nothing behind and ends the report on a whole request,
// and a request answered from a collection with a failed run says so.
//
// To add a case, add a row to HostFaultCases(): the machine to copy, how to break it, the tool's
// arguments, the exit status, a text of standard error, and any further check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_machine.h"
#include "support/inventory_run.h"

namespace {

using nlohmann::json;

const std::string kCfggen = "./lsicontroller/cfggen";
const std::string kDisplay0 = kCfggen + " 0 DISPLAY zorfru";
const std::string kStatus0 = kCfggen + " 0 STATUS";

enum EUser {
    eAnyUser,
    // Run as nobody when the test runs as root (which ignores file modes), as itself otherwise.
    ePlainUser,
    // Only as root, running the tool as nobody: the case needs a setuid-root program.
    eNobodyUnderRoot
};

struct THostCase {
    const char* name;
    const char* machine;  // under sim/machines/
    std::function<void(const TFaultMachine&)> breakIt;
    // After --workdir, --format json, --plugin and --schema; a leading "@" stands for the copy.
    std::vector<std::string> arguments;
    int exitCode;
    std::string saysOnStderr;  // a text the tool's standard error must hold
    std::function<void(const TInventoryRun&, const TFaultMachine&)> check = nullptr;
    // Shell redirections of the tool's own descriptors; $M is the machine's directory.
    std::string redirections = "";
    std::vector<std::string> environment = {};
    EUser user = eAnyUser;
    // Before the tool's shell, such as a command that sets a limit; a leading "unshare" needs
    // root, in a mount namespace of its own.
    std::vector<std::string> prefix = {};
};

void PrintTo(const THostCase& c, std::ostream* out) { *out << c.name; }

const std::string kUnshare = "/usr/bin/unshare";

// The tool in a mount namespace whose /proc is an empty file system.
const std::vector<std::string> kWithoutProc = {
    kUnshare, "--mount", "/bin/sh", "-c", "mount -t tmpfs none /proc && exec \"$@\"", "hiding"};

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

bool AsNobody(const THostCase& c) { return c.user != eAnyUser && geteuid() == 0; }

// Why nobody cannot run the built tool here (a checkout below a directory only root enters), or
// "" when it can.
std::string NobodyCannotRunTheTool() {
    for (const std::string& path : {std::string(LSI_INVENTORY_HOST), std::string(LSI_PLUGIN_PATH),
                                    std::string(LSI_SCHEMA_PATH), std::string(LSI_SIM_DIR)}) {
        const std::string probe =
            "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups "
            "-- /usr/bin/test -r '" +
            path + "' 2>/dev/null";
        if (std::system(probe.c_str()) != 0) return "nobody cannot reach " + path;
    }
    return "";
}

TInventoryRun RunOn(const TFaultMachine& machine, const THostCase& c) {
    std::vector<std::string> prefix = c.prefix;
    if (AsNobody(c)) prefix.insert(prefix.begin(), kAsNobody.begin(), kAsNobody.end());
    return RunInFaultMachine(machine, prefix, c.redirections, c.arguments, c.environment);
}

// Why a case that makes a mount in a namespace of its own cannot run here, or "".
std::string CannotMount(const THostCase& c) {
    if (c.prefix.empty() || c.prefix[0] != kUnshare) return "";
    if (geteuid() != 0) return "needs root, for a mount namespace of its own";
    if (std::system((kUnshare + " --mount /bin/true 2>/dev/null").c_str()) != 0)
        return "no mount namespace can be made here";
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers read their options from /proc, and the leak check needs it.
    if (c.prefix == kWithoutProc) return "a sanitizer build cannot run without /proc";
#endif
    return "";
}

// Marks every run of cfggen's main report in the machine's file "ran", answering as before.
void NoteRuns(const TFaultMachine& m) {
    m.Misbehave("cfggen", "0 DISPLAY zorfru", "echo ran >> \"$machine/ran\"");
}

void ExpectNoUtilityRan(const TInventoryRun&, const TFaultMachine& m) {
    EXPECT_EQ(m.Read("ran"), "") << "the inventory ran although its output was refused";
}

void MakeFifo(const TFaultMachine& m, const std::string& relative) {
    ASSERT_EQ(mkfifo((m.Path() + "/" + relative).c_str(), 0600), 0);
}

void Link(const TFaultMachine& m, const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (m.Path() + "/" + relative).c_str()), 0);
}

// The machine's directory dir holds report.json with its old content "old\n" and nothing else of
// the tool's: no temporary file.
void ExpectTheOldReportAlone(const TFaultMachine& m, const std::string& dir = ".") {
    EXPECT_EQ(m.Read(dir + "/report.json"), "old\n");
    for (const auto& entry : std::filesystem::directory_iterator(m.Path() + "/" + dir))
        EXPECT_NE(entry.path().filename().string().rfind(".report.json.", 0), 0u) << entry.path();
}

// The error of each request of the JSON report, in order.
json ErrorsOf(const TInventoryRun& run) {
    json errors = json::array();
    if (run.output.is_object())
        for (const json& request : run.output["requests"]) errors.push_back(request["error"]);
    return errors;
}

// The utility sends the tool a signal while a process it started runs in its group, during a
// run that writes --output over an old file: the tool stops that group, removes its temporary
// file, keeps the old one and exits with the signal's status.
THostCase StoppedBySignal(const char* name, const std::string& signal, int exitCode) {
    return {name,
            "sas1064",
            [signal](const TFaultMachine& m) {
                m.Write("report.json", "old\n");
                m.Misbehave(
                    "cfggen", "0 STATUS",
                    "sleep 60 & echo $! > \"$machine/stray\"; kill -" + signal + " $PPID; wait");
            },
            {"--output", "@/report.json", "ZORSG_LSIDiskDrive"},
            exitCode,
            "",
            [](const TInventoryRun& run, const TFaultMachine& m) {
                EXPECT_TRUE(StrayHasEnded(m, "stray"));
                EXPECT_EQ(run.stdoutText, "");
                ExpectTheOldReportAlone(m);
            }};
}

// SIGTERM comes while the second request (MegaIDE) runs its first utility: the report ends after
// the first request (SCSI and SAS), whole.
THostCase StoppedDuringTheSecondRequest(
    const char* name, const std::string& format,
    std::function<void(const TInventoryRun&, const TFaultMachine&)> check) {
    return {name,
            "sas1064",
            [](const TFaultMachine& m) {
                m.Add("megaide");
                m.Misbehave("hyperlin", "/L", "kill -TERM $PPID; exec sleep 60");
            },
            {"--format", format, "ZORSG_LSIDiskDrive", "ZORSG_LSIIDEDiskDrive"},
            143,
            "",
            check};
}

// --output naming standard output writes the report there; the file standard error goes to keeps
// what it held.
THostCase OutputToStandardOutput(const char* name, const std::string& path) {
    return {name,
            "sas1064",
            [](const TFaultMachine& m) { m.Write("log", "earlier\n"); },
            {"--output", path, "ZORSG_LSIDiskDrive"},
            0,
            "",
            [](const TInventoryRun& run, const TFaultMachine& m) {
                EXPECT_EQ(InstancesOf(run.output, "ZORSG_LSIDiskDrive").size(), 6u)
                    << run.stdoutText;
                EXPECT_EQ(m.Read("log"), "earlier\n");
            },
            "2>>\"$M/log\""};
}

// A run with --output over report.json ("old\n") that ends before its report is complete leaves
// the old file and nothing else.
THostCase OutputCutShort(const char* name, std::function<void(const TFaultMachine&)> breakIt,
                         int exitCode, const std::string& saysOnStderr,
                         std::vector<std::string> prefix = {}) {
    THostCase c = {
        name,
        "sas1064",
        [breakIt](const TFaultMachine& m) {
            m.Write("report.json", "old\n");
            breakIt(m);
        },
        {"--output", "@/report.json"},
        exitCode,
        saysOnStderr,
        [](const TInventoryRun&, const TFaultMachine& m) { ExpectTheOldReportAlone(m); }};
    c.prefix = std::move(prefix);
    return c;
}

// Shell text that starts a process in a session of its own (with the given redirections), which
// writes its pid into the machine's file "stray" once it is there, and waits for that.
std::string Daemon(const std::string& redirections) {
    return "setsid sh -c \"echo \\$\\$ > '$machine/stray'; exec sleep 60\" " + redirections +
           " & while [ ! -s \"$machine/stray\" ]; do :; done";
}

// A FIFO, opened for reading and writing, then written to through a second descriptor after the
// first is closed: a pipe without a reader, so the first write fails.
std::string BrokenPipeOn(const std::string& descriptor) {
    return "4<>\"$M/broken\" 5>\"$M/broken\" 4<&- " + descriptor + ">&5 5>&-";
}

std::vector<THostCase> HostFaultCases() {
    const std::string refused = "cannot write the report: ";
    return {
        // --output onto what is not a regular file: refused before the inventory starts.
        {"OutputOntoADevice",
         "sas1064",
         NoteRuns,
         {"--output", "/dev/null", "ZORSG_LSIDiskDrive"},
         1,
         refused + "/dev/null is a character device, not a regular file",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             ExpectNoUtilityRan(run, m);
             struct stat status;
             ASSERT_EQ(lstat("/dev/null", &status), 0);
             EXPECT_TRUE(S_ISCHR(status.st_mode));
         }},
        {"OutputOntoAFifo",
         "sas1064",
         [](const TFaultMachine& m) {
             NoteRuns(m);
             MakeFifo(m, "fifo");
         },
         {"--output", "@/fifo", "ZORSG_LSIDiskDrive"},
         1,
         "/fifo is a FIFO, not a regular file",
         ExpectNoUtilityRan},
        {"OutputOntoASocket",
         "sas1064",
         [](const TFaultMachine& m) {
             NoteRuns(m);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             const std::string path = m.Path() + "/socket";
             ASSERT_LT(path.size(), sizeof address.sun_path);
             path.copy(address.sun_path, path.size());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         },
         {"--output", "@/socket", "ZORSG_LSIDiskDrive"},
         1,
         "/socket is a socket, not a regular file",
         ExpectNoUtilityRan},
        {"OutputOntoADirectory",
         "sas1064",
         NoteRuns,
         {"--output", "@/lsicontroller", "ZORSG_LSIDiskDrive"},
         1,
         "/lsicontroller is a directory, not a regular file",
         ExpectNoUtilityRan},
        {"OutputThroughASymbolicLinkToADevice",
         "sas1064",
         [](const TFaultMachine& m) {
             NoteRuns(m);
             Link(m, "/dev/null", "null.json");
         },
         {"--output", "@/null.json", "ZORSG_LSIDiskDrive"},
         1,
         "/null.json is a character device, not a regular file",
         ExpectNoUtilityRan},
        {"OutputThroughADanglingSymbolicLink",
         "sas1064",
         [](const TFaultMachine& m) {
             NoteRuns(m);
             Link(m, "nowhere/report.json", "report.json");
         },
         {"--output", "@/report.json", "ZORSG_LSIDiskDrive"},
         1,
         "/report.json is a symbolic link to nothing that exists",
         ExpectNoUtilityRan},
        {"OutputIntoAMissingDirectory",
         "sas1064",
         NoteRuns,
         {"--output", "@/missing/report.json", "ZORSG_LSIDiskDrive"},
         1,
         "/missing: No such file or directory",
         ExpectNoUtilityRan},
        {"OutputIntoProc",
         "sas1064",
         NoteRuns,
         {"--output", "/proc/inventory.json", "ZORSG_LSIDiskDrive"},
         1,
         refused + "cannot create a file in /proc: ",
         ExpectNoUtilityRan},
        // A file bind-mounted over the path cannot be replaced: refused before anything runs.
        [] {
            THostCase c = {"OutputOntoAMountPoint",
                           "sas1064",
                           [](const TFaultMachine& m) {
                               NoteRuns(m);
                               m.Write("report.json", "old\n");
                               m.Write("target", "mounted\n");
                           },
                           {"--output", "@/report.json", "ZORSG_LSIDiskDrive"},
                           1,
                           "/report.json is a mount point, which cannot be replaced",
                           ExpectNoUtilityRan};
            c.prefix = {kUnshare,
                        "--mount",
                        "/bin/sh",
                        "-c",
                        "mount --bind \"$LSI_SIM_MACHINE/target\" "
                        "\"$LSI_SIM_MACHINE/report.json\" && exec \"$@\"",
                        "mounting"};
            return c;
        }(),
        // Standard output by name.
        OutputToStandardOutput("OutputOntoDevStdoutWritesStandardOutput", "/dev/stdout"),
        OutputToStandardOutput("OutputOntoADashWritesStandardOutput", "-"),
        // A run cut short leaves no file behind, however it ends.
        OutputCutShort(
            "OutputOfAKilledRunLeavesNothing",
            [](const TFaultMachine& m) { m.Misbehave("cfggen", "0 STATUS", "kill -KILL $PPID"); },
            128 + SIGKILL, ""),
        OutputCutShort("OutputPastTheFileSizeLimitLeavesNothing", [](const TFaultMachine&) {}, 1,
                       refused + "File too large", {"/usr/bin/prlimit", "--fsize=8192", "--"}),
        // The directory moved away during the run: the report goes where it was checked, and
        // neither directory holds a temporary file.
        {"OutputWhoseDirectoryIsMovedLeavesNothing",
         "sas1064",
         [](const TFaultMachine& m) {
             ASSERT_EQ(mkdir((m.Path() + "/out").c_str(), 0755), 0);
             m.Write("out/report.json", "old\n");
             m.Misbehave("cfggen", "0 STATUS",
                         "mv \"$machine/out\" \"$machine/moved\" && mkdir \"$machine/out\" && "
                         "echo old > \"$machine/out/report.json\"");
         },
         {"--output", "@/out/report.json", "ZORSG_LSIDiskDrive"},
         0,
         "",
         [](const TInventoryRun&, const TFaultMachine& m) {
             ExpectTheOldReportAlone(m, "out");
             const json report = json::parse(m.Read("moved/report.json"), nullptr, false);
             EXPECT_EQ(InstancesOf(report, "ZORSG_LSIDiskDrive").size(), 6u);
             for (const auto& entry : std::filesystem::directory_iterator(m.Path() + "/moved"))
                 EXPECT_EQ(entry.path().filename(), "report.json");
         }},
        // A symbolic link to a regular file: the file is replaced, keeping its mode; the link
        // stays.
        {"OutputThroughASymbolicLinkReplacesItsFile",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Write("kept.json", "old\n", 0640);
             // Root replaces another user's file as that user's.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((m.Path() + "/kept.json").c_str(), 65534, 65534), 0);
             }
             Link(m, "kept.json", "report.json");
         },
         {"--output", "@/report.json", "ZORSG_LSIDiskDrive"},
         0,
         "",
         [](const TInventoryRun&, const TFaultMachine& m) {
             struct stat status;
             ASSERT_EQ(lstat((m.Path() + "/report.json").c_str(), &status), 0);
             EXPECT_TRUE(S_ISLNK(status.st_mode));
             ASSERT_EQ(stat((m.Path() + "/kept.json").c_str(), &status), 0);
             EXPECT_EQ(status.st_mode & 07777, 0640u);
             EXPECT_EQ(status.st_uid, geteuid() == 0 ? 65534u : geteuid());
             const json report = json::parse(m.Read("kept.json"), nullptr, false);
             EXPECT_EQ(InstancesOf(report, "ZORSG_LSIDiskDrive").size(), 6u);
         }},
        // --workdir that cannot serve.
        {"WorkdirThatIsAFile",
         "sas1064",
         [](const TFaultMachine&) {},
         {"--workdir", "@/reports/cfggen_LIST", "ZORSG_LSIDiskDrive"},
         1,
         "/reports/cfggen_LIST: Not a directory"},
        {"WorkdirThatCannotBeEntered",
         "sas1064",
         [](const TFaultMachine& m) { chmod((m.Path() + "/lsicontroller").c_str(), 0); },
         {"--workdir", "@/lsicontroller", "ZORSG_LSIDiskDrive"},
         1,
         "/lsicontroller: Permission denied",
         [](const TInventoryRun&, const TFaultMachine& m) {
             chmod((m.Path() + "/lsicontroller").c_str(), 0755);  // so that it can be removed
         },
         "",
         {},
         ePlainUser},
        {"WorkdirThatCannotBeWritten",
         "sas1064",
         [](const TFaultMachine& m) { chmod(m.Path().c_str(), 0555); },
         {"ZORSG_LSIDiskDrive"},
         0,
         "",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             EXPECT_EQ(InstancesOf(run.output, "ZORSG_LSIDiskDrive").size(), 6u);
             chmod(m.Path().c_str(), 0755);
         },
         "",
         {},
         ePlainUser},
        // Schema and plug-in paths that are not regular files: refused at once, no wait.
        {"SchemaThatIsAFifo",
         "empty",
         [](const TFaultMachine& m) { MakeFifo(m, "schema.mof"); },
         {"--schema", "@/schema.mof"},
         1,
         "/schema.mof: it is not a regular file"},
        {"SchemaThatIsDevZero",
         "empty",
         [](const TFaultMachine&) {},
         {"--schema", "/dev/zero"},
         1,
         "cannot read the schema file /dev/zero: it is not a regular file"},
        {"SchemaPastItsBound",
         "empty",
         [](const TFaultMachine& m) {
             m.Write("huge.mof", "");
             ASSERT_EQ(truncate((m.Path() + "/huge.mof").c_str(), (16 << 20) + 1), 0);
         },
         {"--schema", "@/huge.mof"},
         1,
         "/huge.mof: it is larger than 16 MiB"},
        {"PluginThatIsAFifo",
         "empty",
         [](const TFaultMachine& m) { MakeFifo(m, "plugin.so"); },
         {"--plugin", "@/plugin.so"},
         1,
         "/plugin.so is not a regular file"},
        {"PluginThatIsDevZero",
         "empty",
         [](const TFaultMachine&) {},
         {"--plugin", "/dev/zero"},
         1,
         "The plug-in /dev/zero is not a regular file"},
        // A report cut short by a signal: its request and the one reusing its collection say so;
        // a request of the other group does not.
        {"RunKilledMidReportMarksTheRequestsItFeeds",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 DISPLAY zorfru", "head -c 3000 \"$report\"; kill -KILL $$");
         },
         {"ZORSG_lsiRawData", "ZORSG_LSIDiskDrive", "ZORSG_LSIIDEDiskDrive"},
         4,
         "utility run failed: " + kDisplay0 + ": killed by signal 9",
         [](const TInventoryRun& run, const TFaultMachine&) {
             const json failed = {
                 {"statusCode", 1},
                 {"message", "utility run failed: " + kDisplay0 + ": killed by signal 9 (Killed)"}};
             EXPECT_EQ(ErrorsOf(run), json::array({failed, failed, nullptr})) << run.stdoutText;
         }},
        {"RunKilledMidReportIsNamedInTheMofReport",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 DISPLAY zorfru", "head -c 3000 \"$report\"; kill -KILL $$");
         },
         {"--format", "mof", "ZORSG_LSIDiskDrive"},
         4,
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             EXPECT_NE(run.stdoutText.find("// Request 1: ZORSG_LSIDiskDrive\n// Request "
                                           "incomplete: utility run failed: " +
                                           kDisplay0 + ": killed by signal 9 (Killed)\n"),
                       std::string::npos)
                 << run.stdoutText;
         }},
        // A utility that makes itself root cannot be stopped by a plain user: the run ends at
        // its bound anyway, and the process is left.
        {"RunThatCannotBeStoppedEndsAtItsBound",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Write("stray", "", 0666);
             const std::string setpriv = m.Path() + "/setpriv";
             ASSERT_EQ(std::system(("cp /usr/bin/setpriv '" + setpriv + "'").c_str()), 0);
             ASSERT_EQ(chmod(setpriv.c_str(), 04755), 0);
             m.Misbehave("cfggen", "0 STATUS",
                         "echo $$ > \"$machine/stray\"; exec \"$machine/setpriv\" --reuid=0 "
                         "--regid=0 --clear-groups -- sleep 60");
         },
         {"--utility-timeout", "1", "ZORSG_LSISCSIProtocolController"},
         4,
         "utility run failed: " + kStatus0 +
             ": timed out after 1 s; the process could not be stopped: permission denied",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             EXPECT_EQ(InstancesOf(run.output, "ZORSG_LSISCSIProtocolController").size(), 2u);
             const pid_t stray = std::atoi(m.Read("stray").c_str());
             ASSERT_GT(stray, 0);
             EXPECT_EQ(kill(stray, SIGKILL), 0) << "the process was left running";
         },
         "",
         {},
         eNobodyUnderRoot},
        // Processes that leave the run's process group are stopped at the end of the run too,
        // whether they hold its output or not.
        {"DaemonInASessionOfItsOwnIsStopped",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 STATUS", "cat \"$report\"; " + Daemon("") + "; exit 0");
         },
         {"ZORSG_lsiRawData"},
         0,
         "",
         [](const TInventoryRun&, const TFaultMachine& m) {
             EXPECT_TRUE(StrayHasEnded(m, "stray"));
         },
         "",
         {"INVENTORY_HOST_EXIT_LINGER_MS=0"}},
        {"DaemonThatLetGoOfTheOutputIsStopped",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 STATUS",
                         "cat \"$report\"; " + Daemon("</dev/null >/dev/null 2>&1") + "; exit 0");
         },
         {"ZORSG_lsiRawData"},
         0,
         "",
         [](const TInventoryRun&, const TFaultMachine& m) {
             EXPECT_TRUE(StrayHasEnded(m, "stray"));
         }},
        // Without /proc to list the tool's children, the daemon is found and stopped all the
        // same, at the end of its run and on a stop.
        [] {
            THostCase c = {"DaemonIsStoppedWithoutProc",
                           "sas1064",
                           [](const TFaultMachine& m) {
                               m.Misbehave("cfggen", "0 STATUS",
                                           "cat \"$report\"; " +
                                               Daemon("</dev/null >/dev/null 2>&1") + "; exit 0");
                           },
                           {"ZORSG_lsiRawData"},
                           0,
                           "",
                           [](const TInventoryRun&, const TFaultMachine& m) {
                               EXPECT_TRUE(StrayHasEnded(m, "stray"));
                           }};
            c.prefix = kWithoutProc;
            return c;
        }(),
        [] {
            THostCase c = {"StopEndsADaemonWithoutProc",
                           "sas1064",
                           [](const TFaultMachine& m) {
                               m.Misbehave("cfggen", "0 STATUS",
                                           Daemon("</dev/null >/dev/null 2>&1") +
                                               "; kill -TERM $PPID; sleep 60");
                           },
                           {"ZORSG_LSIDiskDrive"},
                           143,
                           "",
                           [](const TInventoryRun&, const TFaultMachine& m) {
                               EXPECT_TRUE(StrayHasEnded(m, "stray"));
                           }};
            c.prefix = kWithoutProc;
            return c;
        }(),
        // Stop signals.
        {"StopEndsADaemonOfTheRunningUtilityToo",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 STATUS",
                         Daemon("</dev/null >/dev/null 2>&1") + "; kill -TERM $PPID; sleep 60");
         },
         {"ZORSG_LSIDiskDrive"},
         143,
         "",
         [](const TInventoryRun&, const TFaultMachine& m) {
             EXPECT_TRUE(StrayHasEnded(m, "stray"));
         }},
        StoppedBySignal("HangupStopsAsTermDoes", "HUP", 129),
        StoppedBySignal("QuitStopsAsTermDoes", "QUIT", 131),
        StoppedBySignal("PipeSentByAnotherProcessStops", "PIPE", 141),
        StoppedBySignal("User1EndsAsByDefaultLeavingNothing", "USR1", 128 + SIGUSR1),
        StoppedBySignal("AlarmEndsAsByDefaultLeavingNothing", "ALRM", 128 + SIGALRM),
        // A broken standard output ends the run at the first write of the report, without a
        // word; the MegaIDE request after it is never made.
        {"BrokenStandardOutputEndsTheRun",
         "sas1064",
         [](const TFaultMachine& m) {
             MakeFifo(m, "broken");
             m.Add("megaide");
             m.Misbehave("hyperlin", "/L", "echo ran >> \"$machine/ran\"");
         },
         {"ZORSG_LSIDiskDrive", "ZORSG_LSIIDEDiskDrive"},
         141,
         "",
         [](const TInventoryRun& run, const TFaultMachine& m) {
             EXPECT_EQ(run.stderrText, "");
             EXPECT_EQ(m.Read("ran"), "");
         },
         BrokenPipeOn("1")},
        // A broken standard error is passed over: the report is whole.
        {"BrokenStandardErrorKeepsTheReport",
         "empty",
         [](const TFaultMachine& m) { MakeFifo(m, "broken"); },
         {"ZORSG_LSIDiskDrive", "ZORSG_LSIIDEDiskDrive"},
         0,
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
             EXPECT_EQ(run.output["requests"].size(), 2u);
         },
         BrokenPipeOn("2")},
        // A stop during the second request: the report ends after the first, whole, and JSON is
        // closed into a valid document.
        StoppedDuringTheSecondRequest("StopDuringASecondRequestEndsJsonOnAWholeRequest", "json",
                                      [](const TInventoryRun& run, const TFaultMachine&) {
                                          ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
                                          ASSERT_EQ(run.output["requests"].size(), 1u);
                                          EXPECT_EQ(run.output["requests"][0]["instances"].size(),
                                                    6u);
                                          EXPECT_FALSE(run.output.contains("utilityFailures"));
                                      }),
        StoppedDuringTheSecondRequest("StopDuringASecondRequestEndsMofOnAWholeRequest", "mof",
                                      [](const TInventoryRun& run, const TFaultMachine&) {
                                          const std::string& text = run.stdoutText;
                                          ASSERT_GE(text.size(), 3u);
                                          EXPECT_EQ(text.substr(text.size() - 3), "};\n");
                                          EXPECT_EQ(text.find("// Request 2"), std::string::npos)
                                              << text;
                                      }),
        // A stop before any request was answered: a valid JSON report of none.
        {"StopDuringTheFirstRequestLeavesAValidJsonReport",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 STATUS", "kill -TERM $PPID; exec sleep 60");
         },
         {"ZORSG_LSIDiskDrive"},
         143,
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
             EXPECT_EQ(run.output["plugin"]["name"], "LSIController");
             EXPECT_EQ(run.output["requests"], json::array());
         }},
        // The table of a cut report says it is incomplete and names the run.
        {"RunKilledMidReportIsNamedBelowTheTable",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 DISPLAY zorfru", "head -c 3000 \"$report\"; kill -KILL $$");
         },
         {"--format", "table"},
         4,
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             // Both collections of the full inventory ran it.
             const std::string failed =
                 "  utility run failed: " + kDisplay0 + ": killed by signal 9 (Killed)\n";
             EXPECT_NE(run.stdoutText.find("\n\nReport incomplete:\n" + failed + failed),
                       std::string::npos)
                 << run.stdoutText;
         }},
        // Each bare CR is a line of the raw data: the report costs a few bytes for each, not a
        // line and its indent.
        {"BareCarriageReturnsCostAFewBytesEach",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Misbehave("cfggen", "0 DISPLAY zorfru",
                         "cat \"$report\"; head -c 65536 /dev/zero | tr '\\0' '\\r'; exit 0");
         },
         {"ZORSG_lsiRawData"},
         0,
         "",
         [](const TInventoryRun& run, const TFaultMachine&) {
             ASSERT_TRUE(run.output.is_object());
             // The report of the machine's own lines is some 15 kB.
             EXPECT_LT(run.stdoutText.size(), 20000u + 4 * 65536u);
         }},
        // Utilities that are there but cannot run are named with the reason.
        {"UtilitiesThatCannotRunAreNamed",
         "sas1064",
         [](const TFaultMachine& m) {
             chmod((m.Path() + "/lsicontroller/cfggen").c_str(), 0644);
             ASSERT_EQ(mkdir((m.Path() + "/lsicontroller/hyperlin").c_str(), 0755), 0);
         },
         {"ZORSG_LSIDiskDrive"},
         4,
         "/lsicontroller/ can be run: cfggen (cannot be run: Permission denied) and hyperlin "
         "(not a regular file); so no controller can be inventoried"},
    };
}

class HostFaults : public ::testing::TestWithParam<THostCase> {};

TEST_P(HostFaults, RefusedEarlyOrStoppedClean) {
    const THostCase& c = GetParam();
    if (c.user == eNobodyUnderRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a setuid-root program";
    if (AsNobody(c)) {
        const std::string why = NobodyCannotRunTheTool();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    const std::string cannotMount = CannotMount(c);
    if (!cannotMount.empty()) GTEST_SKIP() << cannotMount;
    TFaultMachine machine(c.machine);
    if (AsNobody(c)) {
        chmod(machine.Path().c_str(), 0755);
        machine.Write("sim-log", "", 0666);
    }
    c.breakIt(machine);
    const TInventoryRun run = RunOn(machine, c);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.saysOnStderr), std::string::npos) << run.stderrText;
    // A refused setup prints one line and no report.
    if (run.exitCode == 1) {
        EXPECT_EQ(run.stdoutText, "");
        size_t lines = 0;
        for (char ch : run.stderrText) lines += ch == '\n';
        EXPECT_LE(lines, 2u) << run.stderrText;  // the missing-utilities warning may come first
    }
    if (c.check) c.check(run, machine);
}

INSTANTIATE_TEST_SUITE_P(, HostFaults, ::testing::ValuesIn(HostFaultCases()),
                         [](const ::testing::TestParamInfo<THostCase>& info) {
                             return std::string(info.param.name);
                         });

// Fifty runs at once writing the same --output file: the file is always one whole report, and no
// temporary file is left.
TEST(HostFaultsConcurrentOutput, FiftyRunsLeaveOneWholeReport) {
    TFaultMachine machine("sas1064");
    const std::string report = machine.Path() + "/out/report.json";
    ASSERT_EQ(mkdir((machine.Path() + "/out").c_str(), 0755), 0);
    const std::string tool = std::string(LSI_INVENTORY_HOST) + " --workdir '" + machine.Path() +
                             "' --plugin '" + LSI_PLUGIN_PATH + "' --schema '" + LSI_SCHEMA_PATH +
                             "' --format json --output '" + report + "' ZORSG_LSIDiskDrive";
    // Each run's status is counted; the shell prints how many failed.
    const std::string script = "pids=; for i in $(seq 50); do " + tool +
                               " 2>/dev/null & pids=\"$pids $!\"; done; failed=0; "
                               "for p in $pids; do wait $p || failed=$((failed+1)); done; "
                               "echo $failed";
    std::string out, err;
    const int status = e2e_detail::RunCapturing(
        {"/bin/sh", "-c", script},
        {"LSI_SIM_MACHINE=" + machine.Path(),
         "PATH=" + machine.Path() + "/bin:" + LSI_SIM_DIR + "/bin:" + getenv("PATH")},
        out, err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "0\n") << err;
    const json written = json::parse(machine.Read("out/report.json"), nullptr, false);
    ASSERT_FALSE(written.is_discarded());
    EXPECT_EQ(InstancesOf(written, "ZORSG_LSIDiskDrive").size(), 6u);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(machine.Path() + "/out")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A reader that never reads: a stop ends the tool within a second all the same, the report cut
// where its write was blocked.
TEST(HostFaultsStop, EndsAtOnceWhileAWriteOfTheReportIsBlocked) {
    TFaultMachine machine("sas1064");
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    fcntl(report[1], F_SETPIPE_SZ, 4096);  // the first request's report fills it
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {LSI_INVENTORY_HOST, "--workdir", machine.Path()};
    for (const std::string& option : e2e_detail::PluginOptions()) arguments.push_back(option);
    const std::vector<std::string> environment = {
        "LSI_SIM_MACHINE=" + machine.Path(),
        "PATH=" + std::string(LSI_SIM_DIR) + "/bin:" + getenv("PATH")};
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t tool;
    ASSERT_EQ(posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, tool, 0));
    ASSERT_GE(pidfd, 0);
    pollfd ended = {pidfd, POLLIN, 0};
    // Once the pipe is full the tool waits for its reader: the report is far larger.
    const int capacity = fcntl(report[0], F_GETPIPE_SZ);
    int queued = 0;
    for (int wait = 0; wait < 1000 && queued < capacity && poll(&ended, 1, 10) == 0; ++wait)
        ASSERT_EQ(ioctl(report[0], FIONREAD, &queued), 0);
    ASSERT_GE(queued, capacity) << "the report did not fill the pipe";
    ASSERT_EQ(kill(tool, SIGTERM), 0);
    EXPECT_EQ(poll(&ended, 1, 1000), 1) << "the stop waited for the reader";
    kill(tool, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    close(pidfd);
    close(report[0]);
}

}  // namespace
