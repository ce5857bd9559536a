// Child processes run through the host: output, arguments, failures, the time-out and reaping.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vyn/core.h"
#include "vyn/core_logger.h"

using NZORVYN20::TOSSpecific;
using NZORVYN20::TRecordingLogger;
using NZORVYN20::TRunFailure;

namespace {

// True when no child of this process is left to reap.
bool NoChildLeft() {
    int status;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// A killed process is gone or a zombie (its new parent reaps it when it likes).
bool HasDied(const std::string& pid, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        sched_yield();
    }
    return false;
}

// Each test starts without recorded failures and leaves the host's bounds as it found them. It
// runs twice: with children started sharing the host's memory, and with posix_spawnp only.
class HostProcessSpawning : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        TOSSpecific::UsePosixSpawnOnly(GetParam());
        TOSSpecific::ClearRunFailures();
        TRecordingLogger::Instance().Clear();
        char name[] = "/tmp/host-spawn-test-XXXXXX";
        fDirectory = mkdtemp(name);
    }
    void TearDown() override {
        TOSSpecific::SetUtilityTimeout(0);
        TOSSpecific::SetMaxOutputBytes(0);
        TOSSpecific::SetExitLinger(std::chrono::milliseconds(2000));
        TOSSpecific::ClearRunFailures();
        TOSSpecific::UsePosixSpawnOnly(false);
        int ignored = system(("rm -rf '" + fDirectory + "'").c_str());
        (void)ignored;
    }
    // A file in the test's directory with the given mode.
    std::string File(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string path = fDirectory + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    }
    // The one failure recorded, as "command: reason"; "" when none, "several" for more.
    static std::string OnlyFailure() {
        const std::vector<TRunFailure> failures = TOSSpecific::GetRunFailures();
        if (failures.empty()) return "";
        if (failures.size() > 1) return "several";
        return failures[0].command + ": " + failures[0].reason;
    }
    std::string fDirectory;
};

// The descriptors above the standard ones that this process would hand to a child.
std::set<std::string> InheritableDescriptors() {
    std::set<std::string> fds = {"0", "1", "2"};
    DIR* directory = opendir("/proc/self/fd");
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name[0] == '.' || atoi(name.c_str()) == dirfd(directory)) continue;
        const int flags = fcntl(atoi(name.c_str()), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(name);
    }
    closedir(directory);
    return fds;
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

}  // namespace

TEST_P(HostProcessSpawning, RunsProgramsDirectlyAndKeepsTheirOutputInOrder) {
    const std::string notExecutable = File("plain", "#!/bin/sh\necho ran\n", 0644);
    // Without "#!" the file is no program; no shell is asked to read it instead.
    const std::string noInterpreter = File("script", "echo ran\n", 0755);
    struct TCase {
        std::string program;
        std::vector<std::string> arguments;
        std::string printed;
        std::string failure = "";  // reason recorded, "" for none
    };
    const TCase cases[] = {
        // standard output and standard error in the order written
        {"sh",
         {"-c", "echo out1; echo err1 >&2; echo out2; echo err2 >&2"},
         "out1\nerr1\nout2\nerr2\n"},
        // no shell: an argument with blanks or shell characters stays one argument
        {"printf", {"[%s]\\n", "a b", "$HOME;|*", "c"}, "[a b]\n[$HOME;|*]\n[c]\n"},
        // standard input is empty, so a reader does not wait
        {"cat", {}, ""},
        // a program found by path, not through PATH
        {"/bin/echo", {"-n", "direct"}, "direct"},
        // output without a final line end and binary bytes come through unchanged
        {"printf", {"a\\0b\\nno end"}, std::string("a\0b\nno end", 10)},
        // a non-zero exit status is an answer, not a failure
        {"sh", {"-c", "echo no; exit 3"}, "no\n"},
        // a program that is not there is no failure either
        {"no-such-program-anywhere", {"x"}, ""},
        {"/nonexistent/dir/program", {}, ""},
        {"", {}, ""},
        // programs that are there but cannot start give "" and are failures
        {"/etc", {}, "", "cannot be started: Permission denied"},
        {notExecutable, {"a"}, "", "cannot be started: Permission denied"},
        {noInterpreter, {}, "", "cannot be started: Exec format error"},
        // a program that dies of a signal keeps what it printed
        {"sh", {"-c", "echo before; kill -SEGV $$"}, "before\n", "killed by signal 11"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.program);
        TOSSpecific::ClearRunFailures();
        EXPECT_EQ(TOSSpecific::SpawnProcess(c.program, c.arguments, 30), c.printed);
        EXPECT_TRUE(NoChildLeft());
        std::string command = c.program;
        for (const std::string& argument : c.arguments) command += " " + argument;
        if (c.failure.empty()) {
            EXPECT_EQ(OnlyFailure(), "");
        } else {
            EXPECT_EQ(OnlyFailure().compare(0, command.size() + 2 + c.failure.size(),
                                            command + ": " + c.failure),
                      0)
                << OnlyFailure();
        }
    }
    // Each failure is in the core log at level 2 as well, in order.
    std::vector<std::string> logged;
    for (const NZORVYN20::TLogEntry& entry : TRecordingLogger::Instance().Entries())
        if (entry.level == 2) logged.push_back(entry.message);
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], "Utility run failed: /etc: cannot be started: Permission denied");
}

TEST_P(HostProcessSpawning, ChildRunsInItsOwnGroupWithCleanSignalsAndNoHostDescriptors) {
    // The host blocks a signal and ignores SIGPIPE; the child gets neither.
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, &saved);
    struct sigaction ignore = {}, savedPipe;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &savedPipe);
    const std::set<std::string> inheritable = InheritableDescriptors();

    // The programs report on themselves: /proc/self is the spawned process.
    const std::string stat = TOSSpecific::SpawnProcess("cat", {"/proc/self/stat"}, 30);
    const std::string input = TOSSpecific::SpawnProcess("readlink", {"/proc/self/fd/0"}, 30);
    const std::string signals =
        TOSSpecific::SpawnProcess("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, 30);
    sigaction(SIGPIPE, &savedPipe, nullptr);
    sigprocmask(SIG_SETMASK, &saved, nullptr);

    // "pid (cat) S ppid pgrp ...": its own group
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent, group;
    fields >> state >> parent >> group;
    EXPECT_EQ(group, stat.substr(0, stat.find(' '))) << stat;
    EXPECT_EQ(input, "/dev/null\n");
    std::istringstream masks(signals);
    std::string blockedLine, ignoredLine;
    std::getline(masks, blockedLine);
    std::getline(masks, ignoredLine);
    EXPECT_EQ(blockedLine, "SigBlk:\t0000000000000000");
    ASSERT_EQ(ignoredLine.compare(0, 8, "SigIgn:\t"), 0) << signals;
    const unsigned long long ignoredSignals = std::stoull(ignoredLine.substr(8), nullptr, 16);
    EXPECT_EQ(ignoredSignals & (1ull << (SIGPIPE - 1)), 0u) << ignoredLine;

    // What the host holds open (its pipe, its process descriptors) stays out of the child.
    const std::string descriptors = TOSSpecific::SpawnProcess("sh", {"-c", "ls /proc/$$/fd"}, 30);
    EXPECT_EQ(Lines(descriptors), inheritable);
}

TEST_P(HostProcessSpawning, BareNameIsLookedUpInEachDirectoryOfPath) {
    mkdir((fDirectory + "/denied").c_str(), 0755);
    mkdir((fDirectory + "/runs").c_str(), 0755);
    File("denied/tool", "#!/bin/sh\necho denied\n", 0644);
    File("runs/tool", "#!/bin/sh\necho runs\n", 0755);
    File("here", "#!/bin/sh\necho here\n", 0755);
    const std::string d = fDirectory;
    struct TCase {
        std::string path;
        std::string program;
        std::string printed;
        std::string failure;  // "" for none
    };
    const TCase cases[] = {
        // a directory that denies the file is passed over
        {d + "/denied:" + d + "/runs", "tool", "runs\n", ""},
        // found in none but denied in one: that is the reason given
        {"/nonexistent:" + d + "/denied", "tool", "", "tool: cannot be started: Permission denied"},
        // an entry that is no directory is passed over as well
        {d + "/here:" + d + "/runs", "tool", "runs\n", ""},
        {"/nonexistent", "tool", "", ""},
        // an empty entry is the current directory
        {"/nonexistent::/bin", "here", "here\n", ""},
    };
    const char* saved = getenv("PATH");
    const std::string savedPath = saved != nullptr ? saved : "";
    char savedDirectory[4096];
    ASSERT_NE(getcwd(savedDirectory, sizeof savedDirectory), nullptr);
    ASSERT_EQ(chdir(d.c_str()), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path + " " + c.program);
        TOSSpecific::ClearRunFailures();
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(TOSSpecific::SpawnProcess(c.program, {}, 30), c.printed);
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_EQ(OnlyFailure(), c.failure);
        EXPECT_TRUE(NoChildLeft());
    }
    ASSERT_EQ(chdir(savedDirectory), 0);
}

TEST_P(HostProcessSpawning, CommandLineFormSplitsOnBlanks) {
    EXPECT_EQ(TOSSpecific::SpawnProcess("printf   <%s>   one\ttwo ", 30), "<one><two>");
    EXPECT_EQ(TOSSpecific::SpawnProcess("   ", 30), "");
    EXPECT_TRUE(NoChildLeft());
}

TEST_P(HostProcessSpawning, OutputIsKeptUpToTheBoundThenTheRunIsStopped) {
    EXPECT_EQ(TOSSpecific::SpawnProcess("head", {"-c", "1000000", "/dev/zero"}, 30).size(),
              1000000u);
    EXPECT_EQ(OnlyFailure(), "");

    TOSSpecific::SetMaxOutputBytes(100000);
    // exactly the bound is still a whole answer
    EXPECT_EQ(TOSSpecific::SpawnProcess("head", {"-c", "100000", "/dev/zero"}, 30).size(), 100000u);
    EXPECT_EQ(OnlyFailure(), "");
    // a utility that prints without end is stopped with its group; the start is kept
    const std::string printed = TOSSpecific::SpawnProcess("sh", {"-c", "echo first; yes"}, 30);
    ASSERT_EQ(printed.size(), 100000u);
    EXPECT_EQ(printed.compare(0, 8, "first\ny\n"), 0);
    EXPECT_EQ(OnlyFailure(),
              "sh -c echo first; yes: printed more than 100000 bytes; stopped there");
    EXPECT_TRUE(NoChildLeft());
}

TEST_P(HostProcessSpawning, TimeOutKillsTheProcessGroupAndReturnsWhatWasRead) {
    // The smaller bound counts: the caller's, then the host's.
    for (bool hostBound : {false, true}) {
        SCOPED_TRACE(hostBound ? "host's bound" : "caller's bound");
        TOSSpecific::ClearRunFailures();
        TOSSpecific::SetUtilityTimeout(hostBound ? 1 : 300);
        const auto start = std::chrono::steady_clock::now();
        // The shell starts a second process in its group that keeps the output open.
        const std::string printed = TOSSpecific::SpawnProcess(
            "sh", {"-c", "sleep 60 & echo started $!; sleep 60; echo never"}, hostBound ? 300 : 1);
        const auto took = std::chrono::steady_clock::now() - start;

        ASSERT_EQ(printed.compare(0, 8, "started "), 0) << printed;
        EXPECT_EQ(printed.find("never"), std::string::npos);
        EXPECT_LT(took, std::chrono::seconds(30));  // it did not wait for the sleeps
        EXPECT_TRUE(NoChildLeft());
        std::string background = printed.substr(8);
        background.erase(background.find_last_not_of("\n") + 1);
        EXPECT_TRUE(HasDied(background, std::chrono::seconds(10))) << "pid " << background;
        EXPECT_EQ(OnlyFailure(),
                  "sh -c sleep 60 & echo started $!; sleep 60; echo never: timed out after 1 s; "
                  "its process group was stopped");
    }
}

// The whole inventory's bound: past it no run starts, and a run that reaches it is stopped
// there, whatever its own time-out; both are failed runs naming the bound.
TEST_P(HostProcessSpawning, InventoryBoundRefusesLaterRunsAndStopsTheRunningOne) {
    TOSSpecific::ClearRunFailures();
    TOSSpecific::SetInventoryDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1),
                                      600);
    EXPECT_EQ(TOSSpecific::SpawnProcess("echo", {"ran"}, 300), "");
    EXPECT_EQ(OnlyFailure(), "echo ran: not started: the inventory's bound of 600 s has passed");

    TOSSpecific::ClearRunFailures();
    TOSSpecific::SetInventoryDeadline(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(200), 600);
    const std::string printed =
        TOSSpecific::SpawnProcess("sh", {"-c", "echo started; sleep 60; echo never"}, 300);
    TOSSpecific::ClearInventoryDeadline();
    EXPECT_EQ(printed, "started\n");
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(OnlyFailure(),
              "sh -c echo started; sleep 60; echo never: stopped at the inventory's bound of "
              "600 s; its process group was stopped");
}

TEST_P(HostProcessSpawning, OutputHeldByAProcessLeftBehindEndsTheRunSoonAfterTheProgram) {
    TOSSpecific::SetExitLinger(std::chrono::milliseconds(0));
    const auto start = std::chrono::steady_clock::now();
    // The program ends at once; what it started in the background keeps the output open.
    const std::string printed =
        TOSSpecific::SpawnProcess("sh", {"-c", "sleep 60 & echo started $!"}, 30);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(printed.compare(0, 8, "started "), 0) << printed;
    EXPECT_EQ(OnlyFailure(), "");  // the program itself ended well
    EXPECT_TRUE(NoChildLeft());
    std::string background = printed.substr(8);
    background.erase(background.find_last_not_of("\n") + 1);
    EXPECT_TRUE(HasDied(background, std::chrono::seconds(10))) << "pid " << background;
}

// What a run leaves in a session of its own, outside its process group, is adopted and stopped
// at the end of the run.
TEST_P(HostProcessSpawning, ProcessLeftInASessionOfItsOwnIsStoppedWithTheRun) {
    const std::string printed = TOSSpecific::SpawnProcess(
        "sh", {"-c", "setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $!"}, 30);
    std::string daemon = printed;
    daemon.erase(daemon.find_last_not_of("\n") + 1);
    ASSERT_FALSE(daemon.empty());
    EXPECT_EQ(OnlyFailure(), "");
    EXPECT_TRUE(HasDied(daemon, std::chrono::seconds(10))) << "pid " << daemon;
    EXPECT_TRUE(NoChildLeft());
}

// A runner of a plug-in's own registers its child's group; once it clears it, what the child
// left behind is stopped too.
TEST_P(HostProcessSpawning, ProcessLeftByAPluginsRunIsStoppedWhenItsGroupIsCleared) {
    int release[2], report[2];
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Starts once the host knows of it, so that the snapshot of its children comes first.
        char go;
        if (read(release[0], &go, 1) != 1) _exit(1);
        dup2(report[1], STDOUT_FILENO);
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", "setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $!",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    TOSSpecific::SetRunningProcessGroup(child);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    std::string daemon;
    char buffer[64];
    ssize_t count;
    while ((count = read(report[0], buffer, sizeof buffer)) > 0)
        daemon.append(buffer, static_cast<size_t>(count));
    close(report[0]);
    close(release[0]);
    close(release[1]);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    daemon.erase(daemon.find_last_not_of("\n") + 1);
    ASSERT_FALSE(daemon.empty());
    TOSSpecific::SetRunningProcessGroup(0);
    EXPECT_TRUE(HasDied(daemon, std::chrono::seconds(10))) << "pid " << daemon;
    EXPECT_TRUE(NoChildLeft());
}

namespace {
void StopRunOnSignal(int) { TOSSpecific::StopRunningProcessGroup(); }
}  // namespace

TEST_P(HostProcessSpawning, RunningGroupCanBeStoppedFromASignalHandler) {
    struct sigaction action = {}, saved;
    action.sa_handler = StopRunOnSignal;
    sigaction(SIGUSR1, &action, &saved);
    // The utility asks the host to stop it, as an interrupt of the host would.
    const std::string printed =
        TOSSpecific::SpawnProcess("sh", {"-c", "echo asked; kill -USR1 $PPID; sleep 60"}, 30);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(printed, "asked\n");
    EXPECT_EQ(OnlyFailure(),
              "sh -c echo asked; kill -USR1 $PPID; sleep 60: killed by signal 9 (Killed)");
    EXPECT_TRUE(NoChildLeft());
    TOSSpecific::StopRunningProcessGroup();  // no run: nothing to stop
}

TEST_P(HostProcessSpawning, HookAnswersBothFormsInsteadOfAProcess) {
    std::vector<std::string> seen;
    TOSSpecific::SetSpawnHook(
        [&](const std::string& program, const std::vector<std::string>& arguments, int timeout) {
            std::string line = program;
            for (const std::string& argument : arguments) line += "|" + argument;
            seen.push_back(line + "@" + std::to_string(timeout));
            return std::string("canned");
        });
    EXPECT_EQ(TOSSpecific::SpawnProcess("lsmod  -a b", 300), "canned");
    EXPECT_EQ(TOSSpecific::SpawnProcess("./lsicontroller/cfggen", {"0", "DISPLAY"}, 300), "canned");
    TOSSpecific::ClearSpawnHook();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"lsmod|-a|b@300", "./lsicontroller/cfggen|0|DISPLAY@300"}));
    EXPECT_EQ(TOSSpecific::SpawnProcess("echo real", 30), "real\n");
}

INSTANTIATE_TEST_SUITE_P(BothStarts, HostProcessSpawning, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PosixSpawn" : "SharedMemory";
                         });
