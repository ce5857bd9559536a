// The MegaIDE runner: starts hyperlin as a child writing into a pipe of our own, and collects what
// it prints with a pause before every read.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "collect/collection_budget.h"
#include "collect/lsi_ide_helper.h"
#include "collect/machine.h"
#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "vyn/core.h"
namespace {

const unsigned int kDefaultRunBoundSeconds = 300;
const size_t kReadSize = 512;

typedef std::chrono::steady_clock TClock;
typedef std::chrono::milliseconds TMs;

// The pipe and the child of the run in progress; one run at a time in the whole process.
int pipeout[2] = {-1, -1};
pid_t runChild = -1;
// A descriptor that becomes readable when the child ends, where the kernel has them; else -1.
int runChildEnd = -1;
// The command line of the run in progress, its bound, and whether the runner stopped it at a
// bound (its failure is then recorded once, with that reason).
std::string runCommand;
NZORVYN20::TRunBound runBound;
TClock::time_point runStart;
bool runStopped = false;

// True once the child has ended; it stays unreaped, so its pid and group stay reserved.
bool ChildEnded(pid_t child) {
    if (child <= 0) return true;
    siginfo_t info;
    info.si_pid = 0;
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result != 0 || info.si_pid == child;
}

// Milliseconds from now to until, at least 0 and at most cap.
int MsUntil(TClock::time_point until, long long cap) {
    const TClock::time_point now = TClock::now();
    if (until <= now) return 0;
    const long long ms = std::chrono::duration_cast<TMs>(until - now).count() + 1;
    return static_cast<int>(std::min(ms, cap));
}

// Waits for the child's end, until at most; returns at once when it has ended.
void AwaitChildEnd(TClock::time_point until) {
    while (!ChildEnded(runChild)) {
        const int waitMs = MsUntil(until, runChildEnd >= 0 ? 60 * 1000 : 10);
        if (waitMs == 0) return;
        struct pollfd ended = {runChildEnd, POLLIN, 0};
        ::poll(runChildEnd >= 0 ? &ended : nullptr, runChildEnd >= 0 ? 1 : 0, waitMs);
    }
}

// The pause hyperlin is given before a read: it ends early once hyperlin has ended, as there is
// nothing more to wait for then.
void WaitPause(TMs pause) { AwaitChildEnd(TClock::now() + pause); }

LSIIDEHelper::TPause& PauseSeam() {
    static LSIIDEHelper::TPause pause = &WaitPause;
    return pause;
}

unsigned int& RunBoundSeconds() {
    static unsigned int bound = kDefaultRunBoundSeconds;
    return bound;
}

// Starts the bound of the run of runCommand: its start and the host's bound for it. False when
// no run may start.
bool BeginBoundedRun() {
    runStart = TClock::now();
    return NZORVYN20::TOSSpecific::BeginRun(runCommand, static_cast<int>(RunBoundSeconds()),
                                            runBound);
}

void CloseLogged(int& fd) {
    if (fd < 0) return;
    if (::close(fd) != 0) lsiLog(kLogInfo, "Error closing Pipe");
    fd = -1;
}

// Stops a child that overran its bound, together with anything it started in its group.
void StopChild(pid_t child) {
    if (child <= 0) return;
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

// Records a failed run with the host, which logs it and reports it with the other failed runs.
void RecordFailure(const std::string& reason) {
    runStopped = true;
    NZORVYN20::TOSSpecific::RecordRunFailure(runCommand, reason);
}

// Collects the finished child. Its output is closed by now, so it normally has exited already;
// one that keeps running after closing its output is stopped once the run's bound has passed.
// A child killed by a signal the runner did not send is a failed run.
void ReapChild(pid_t child) {
    if (child <= 0) return;
    AwaitChildEnd(runBound.deadline);
    int status = 0;
    if (!ChildEnded(child)) {
        StopChild(child);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!runStopped) RecordFailure(runBound.reason + "; its process group was stopped");
        return;
    }
    pid_t done;
    do {
        done = ::waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == child && WIFSIGNALED(status) && !runStopped)
        RecordFailure("killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")");
}

// Tells the parent whether the child could start hyperlin: the child writes one byte when it
// could not; a successful exec closes the descriptor without a byte.
int startReport[2] = {-1, -1};

[[noreturn]] void FailStart() {
    const char failed = 1;
    if (startReport[1] >= 0) {
        ssize_t ignored = ::write(startReport[1], &failed, 1);
        (void)ignored;
    }
    ::_exit(1);
}

// In the forked child: only async-signal-safe calls, and never a return into the caller. argv is
// null for a mode outside the table.
[[noreturn]] void RunChild(const char* path, char* const* argv) {
    if (::dup2(pipeout[1], STDOUT_FILENO) < 0) FailStart();
    if (::dup2(pipeout[1], STDERR_FILENO) < 0) FailStart();
    // A read end that sat on fd 1 or 2 has just been replaced by the write end.
    if (pipeout[0] != STDOUT_FILENO && pipeout[0] != STDERR_FILENO && ::close(pipeout[0]) != 0) {
        FailStart();
    }
    if (pipeout[1] > STDERR_FILENO) ::close(pipeout[1]);
    // No input for the utility: a prompt reads end-of-file at once instead of blocking the run.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0) FailStart();
    if (devNull != STDIN_FILENO) {
        if (::dup2(devNull, STDIN_FILENO) < 0) FailStart();
        ::close(devNull);
    }
    if (argv != nullptr) ::execv(path, argv);
    FailStart();
}

// Waits until the child has started hyperlin or given up; true when it started. Without a start
// report the child counts as started.
bool ChildStarted(pid_t child) {
    if (startReport[0] < 0) return child > 0;
    if (startReport[1] >= 0) ::close(startReport[1]);
    startReport[1] = -1;
    char failed = 0;
    ssize_t length;
    do {
        length = ::read(startReport[0], &failed, 1);
    } while (length < 0 && errno == EINTR);
    ::close(startReport[0]);
    startReport[0] = -1;
    return child > 0 && length == 0;
}

}  // namespace

LSIIDEHelper::LSIIDEHelper() {}

LSIIDEHelper::~LSIIDEHelper() {}

void LSIIDEHelper::SetPause(TPause pause) { PauseSeam() = pause ? pause : TPause(&WaitPause); }

void LSIIDEHelper::SetRunBoundSeconds(unsigned int seconds) { RunBoundSeconds() = seconds; }

void LSIIDEHelper::ResetSeams() {
    PauseSeam() = &WaitPause;
    RunBoundSeconds() = kDefaultRunBoundSeconds;
}

std::string LSIIDEHelper::SpawnProcess(int mode, std::string extra) {
    std::string result;
    // Everything the child needs is prepared before the fork.
    const char* path = hyperwinLinux.c_str();
    std::vector<std::string> words = megaIdeArguments(mode, extra);
    std::vector<char*> argv;
    if (!words.empty()) {
        words.insert(words.begin(), "hyperlin");
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
    }
    runCommand = path;
    for (size_t i = 1; i < words.size(); ++i) runCommand += " " + words[i];
    runStopped = false;
    // Past the inventory's bound no run starts; the host records it.
    if (!BeginBoundedRun()) return result;

    if (::pipe(pipeout) != 0) {
        pipeout[0] = pipeout[1] = -1;
        lsiLog(kLogInfo, "Error reading Pipe");
        return result;
    }
    if (::pipe2(startReport, O_CLOEXEC) != 0) startReport[0] = startReport[1] = -1;

    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        RunChild(path, argv.empty() ? nullptr : argv.data());
    }
    if (child < 0) {
        lsiLog(kLogInfo, "Error reading Pipe");
    } else {
        // Also set here, so that the group exists whichever process runs first; an interrupted
        // host stops the group as it stops its own runs.
        ::setpgid(child, child);
        NZORVYN20::TOSSpecific::SetRunningProcessGroup(child);
    }
    runChild = child;
#ifdef SYS_pidfd_open
    runChildEnd = child > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1;
#endif

    CloseLogged(pipeout[1]);
    // A hyperlin that never started has printed nothing: there is nothing to pause for.
    if (ChildStarted(child)) result = readLinuxPipe(mode);
    CloseLogged(pipeout[0]);

    ReapChild(child);
    NZORVYN20::TOSSpecific::SetRunningProcessGroup(0);
    if (runChildEnd >= 0) ::close(runChildEnd);
    runChildEnd = -1;
    runChild = -1;
    return result;
}

std::string LSIIDEHelper::readLinuxPipe(int mode) {
    std::string result;
    // Outside a run (reading alone) the bound is taken as a run would take it.
    if (runChild <= 0 && !BeginBoundedRun()) return result;
    const TClock::time_point start = runStart;
    // To the nearest millisecond: the bound was set a moment after the start.
    const TMs bound = std::chrono::round<TMs>(runBound.deadline - start);
    const std::string reason = runBound.reason;
    const TMs pause(mode == 2 ? 2000 : 1000);
    // The pauses count against the run's bound like any other wait: the run has taken the time
    // passed since it began, or the time it paused when that is more (a pause that does not
    // really sleep).
    TMs paused(0);
    const auto spent = [&] {
        return std::max(std::chrono::duration_cast<TMs>(TClock::now() - start), paused);
    };
    const auto cut = [&] {
        lsiLog(kLogInfo, "hyperlin did not finish within " +
                             std::to_string((bound.count() + 999) / 1000) +
                             " seconds; stopped it and kept the output read so far");
        StopChild(runChild);
        RecordFailure(reason + "; its process group was stopped");
        return result;
    };
    // Once hyperlin itself has ended there is no pause, and a process it left behind that
    // still holds its output gets the host's grace for that, then its group is stopped: the
    // output is kept, and the run is no failure.
    bool ended = false;
    TClock::time_point graceEnd = TClock::time_point::max();
    const auto noteEnd = [&] {
        if (!ended && runChild > 0 && ChildEnded(runChild)) {
            ended = true;
            graceEnd = TClock::now() + NZORVYN20::TOSSpecific::GetExitLinger();
        }
        return ended;
    };
    const auto leftBehind = [&] {
        StopChild(runChild);
        lsiLog(kLogInfo, runCommand +
                             ": a process it started still held its output after it ended; "
                             "stopped its process group");
        return result;
    };
    char buffer[kReadSize];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        if (!noteEnd()) {
            const TMs beforePause = bound - spent();
            if (beforePause.count() <= 0) return cut();
            const TMs thisPause = std::min(pause, beforePause);
            const TClock::time_point pauseStart = TClock::now();
            PauseSeam()(thisPause);
            // A pause that hyperlin's end cut short spends only the time it took.
            paused +=
                noteEnd() ? std::chrono::duration_cast<TMs>(TClock::now() - pauseStart) : thisPause;
        }

        // Wait for output until the bound; at the bound itself what is ready is still read.
        // Without an open read end there is nothing to wait for; the read below reports it.
        while (pipeout[0] >= 0) {
            long long waitMs = (bound - spent()).count();
            if (waitMs < 0) waitMs = 0;
            // While hyperlin runs its end is watched too, on its descriptor or every 10 ms.
            const bool watchEnd = !ended && runChild > 0;
            if (ended) waitMs = std::min<long long>(waitMs, MsUntil(graceEnd, waitMs));
            if (watchEnd && runChildEnd < 0) waitMs = std::min<long long>(waitMs, 10);
            if (waitMs > 60 * 1000) waitMs = 60 * 1000;
            struct pollfd ready[2] = {{pipeout[0], POLLIN, 0}, {runChildEnd, POLLIN, 0}};
            const int polled =
                ::poll(ready, watchEnd && runChildEnd >= 0 ? 2 : 1, static_cast<int>(waitMs));
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0) break;  // the read below reports the error
            if (ready[0].revents != 0) break;
            noteEnd();
            if (spent() >= bound) return ended ? leftBehind() : cut();
            if (ended && TClock::now() >= graceEnd) return leftBehind();
        }

        ssize_t length;
        do {
            length = ::read(pipeout[0], buffer, sizeof buffer);
        } while (length < 0 && errno == EINTR);
        if (length > 0) {
            // Past the host's bound on one run's output the run is stopped and what fits is kept.
            const size_t outputBound = NZORVYN20::TOSSpecific::GetMaxOutputBytes();
            const size_t room = outputBound > result.size() ? outputBound - result.size() : 0;
            result.append(buffer, std::min(room, static_cast<size_t>(length)));
            if (static_cast<size_t>(length) > room) {
                StopChild(runChild);
                RecordFailure("printed more than " + sizeText(outputBound) + "; stopped there");
                return result;
            }
        } else if (length == 0) {
            return result;
        } else {
            lsiLog(kLogInfo, "length < 0");
            return result;
        }
    }
}
