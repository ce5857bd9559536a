// The MegaIDE runner: starts hyperlin as a child writing into a pipe of our own, and collects what
// it prints with a pause before every read.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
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

// The pipe and the child of the run in progress; one run at a time in the whole process.
int pipeout[2] = {-1, -1};
pid_t runChild = -1;
// The command line of the run in progress, and whether the runner stopped it at a bound (its
// failure is then recorded once, with that reason).
std::string runCommand;
bool runStopped = false;

void SleepPause(std::chrono::milliseconds pause) {
    const long long ms = pause.count();
    struct timespec left = {static_cast<time_t>(ms / 1000),
                            static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

LSIIDEHelper::TPause& PauseSeam() {
    static LSIIDEHelper::TPause pause = &SleepPause;
    return pause;
}

unsigned int& RunBoundSeconds() {
    static unsigned int bound = kDefaultRunBoundSeconds;
    return bound;
}

// The bound of a run: the runner's own, or the host's bound on every utility run when smaller.
unsigned int EffectiveBoundSeconds() {
    const int hostBound = NZORVYN20::TOSSpecific::GetUtilityTimeout();
    if (hostBound > 0 && static_cast<unsigned int>(hostBound) < RunBoundSeconds())
        return static_cast<unsigned int>(hostBound);
    return RunBoundSeconds();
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
void ReapChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
    if (child <= 0) return;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFSIGNALED(status) && !runStopped)
                RecordFailure("killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                              strsignal(WTERMSIG(status)) + ")");
            return;
        }
        if (done < 0 && errno != EINTR) return;
        if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
            StopChild(child);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (!runStopped)
                RecordFailure("timed out after " + std::to_string(EffectiveBoundSeconds()) +
                              " s; its process group was stopped");
            return;
        }
        if (done == 0) {
            const struct timespec step = {0, 5 * 1000 * 1000};
            ::nanosleep(&step, nullptr);
        }
    }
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

void LSIIDEHelper::SetPause(TPause pause) { PauseSeam() = pause ? pause : TPause(&SleepPause); }

void LSIIDEHelper::SetRunBoundSeconds(unsigned int seconds) { RunBoundSeconds() = seconds; }

void LSIIDEHelper::ResetSeams() {
    PauseSeam() = &SleepPause;
    RunBoundSeconds() = kDefaultRunBoundSeconds;
}

std::string LSIIDEHelper::SpawnProcess(int mode, std::string extra) {
    std::string result;
    if (::pipe(pipeout) != 0) {
        pipeout[0] = pipeout[1] = -1;
        lsiLog(kLogInfo, "Error reading Pipe");
        return result;
    }
    // Everything the child needs is prepared before the fork.
    const char* path = hyperwinLinux.c_str();
    std::vector<std::string> words = megaIdeArguments(mode, extra);
    std::vector<char*> argv;
    if (!words.empty()) {
        words.insert(words.begin(), "hyperlin");
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
    }
    if (::pipe2(startReport, O_CLOEXEC) != 0) startReport[0] = startReport[1] = -1;
    runCommand = path;
    for (size_t i = 1; i < words.size(); ++i) runCommand += " " + words[i];
    runStopped = false;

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

    const std::chrono::steady_clock::time_point reapDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(EffectiveBoundSeconds());
    CloseLogged(pipeout[1]);
    // A hyperlin that never started has printed nothing: there is nothing to pause for.
    if (ChildStarted(child)) result = readLinuxPipe(mode);
    CloseLogged(pipeout[0]);

    ReapChild(child, reapDeadline);
    NZORVYN20::TOSSpecific::SetRunningProcessGroup(0);
    runChild = -1;
    return result;
}

std::string LSIIDEHelper::readLinuxPipe(int mode) {
    typedef std::chrono::steady_clock TClock;
    typedef std::chrono::milliseconds TMs;
    std::string result;
    const unsigned int boundSeconds = EffectiveBoundSeconds();
    const TMs bound(static_cast<long long>(boundSeconds) * 1000);
    const TMs pause(mode == 2 ? 2000 : 1000);
    // The pauses count against the run's bound like any other wait: the run has taken the time
    // passed since it began, or the time it paused when that is more (a pause that does not
    // really sleep).
    const TClock::time_point start = TClock::now();
    TMs paused(0);
    const auto spent = [&] {
        return std::max(std::chrono::duration_cast<TMs>(TClock::now() - start), paused);
    };
    const auto cut = [&] {
        lsiLog(kLogInfo, "hyperlin did not finish within " + std::to_string(boundSeconds) +
                             " seconds; stopped it and kept the output read so far");
        StopChild(runChild);
        RecordFailure("timed out after " + std::to_string(boundSeconds) +
                      " s; its process group was stopped");
        return result;
    };
    char buffer[kReadSize];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        const TMs beforePause = bound - spent();
        if (beforePause.count() <= 0) return cut();
        const TMs thisPause = std::min(pause, beforePause);
        PauseSeam()(thisPause);
        paused += thisPause;

        // Wait for output until the bound; at the bound itself what is ready is still read.
        // Without an open read end there is nothing to wait for; the read below reports it.
        while (pipeout[0] >= 0) {
            long long waitMs = (bound - spent()).count();
            if (waitMs < 0) waitMs = 0;
            if (waitMs > 60 * 1000) waitMs = 60 * 1000;
            struct pollfd ready = {pipeout[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(waitMs));
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0) break;  // the read below reports the error
            if (polled == 0) {
                if (spent() >= bound) return cut();
                continue;
            }
            break;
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
