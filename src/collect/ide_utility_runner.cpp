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

#include <chrono>
#include <cstring>
#include <utility>

#include "collect/lsi_ide_helper.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/host_log.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

const unsigned int kDefaultRunBoundSeconds = 300;
const size_t kReadSize = 512;

// The pipe and the child of the run in progress; one run at a time in the whole process.
int pipeout[2] = {-1, -1};
pid_t runChild = -1;

void SleepPause(unsigned int seconds) {
    unsigned int left = seconds;
    while (left > 0) left = ::sleep(left);
}

LSIIDEHelper::TPause& PauseSeam() {
    static LSIIDEHelper::TPause pause = &SleepPause;
    return pause;
}

unsigned int& RunBoundSeconds() {
    static unsigned int bound = kDefaultRunBoundSeconds;
    return bound;
}

void CloseLogged(int& fd) {
    if (fd < 0) return;
    if (::close(fd) != 0) logToHost(3, "Error closing Pipe");
    fd = -1;
}

// Stops a child that overran its bound, together with anything it started in its group.
void StopChild(pid_t child) {
    if (child <= 0) return;
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

// Collects the finished child. Its output is closed by now, so it normally has exited already;
// one that keeps running after closing its output is stopped once the run's bound has passed.
void ReapChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
    if (child <= 0) return;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return;
        if (done < 0 && errno != EINTR) return;
        if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
            StopChild(child);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        if (done == 0) {
            const struct timespec step = {0, 5 * 1000 * 1000};
            ::nanosleep(&step, nullptr);
        }
    }
}

// The arguments of a mode after the program name; a second argument may be null. Both null for
// a mode outside the table.
typedef std::pair<const char*, const char*> TArguments;

TArguments ModeArguments(int mode, const std::string& extra) {
    switch (mode) {
        case 0:
            return TArguments(ideArrayData.c_str(), nullptr);
        case 1:
            return TArguments(ideHexData.c_str(), ideDriveData.c_str());
        case 2:
            return TArguments(ideHexData.c_str(), nullptr);
        case 3:
            return TArguments(ideBiosData.c_str(), nullptr);
        case 4:
            return TArguments("/R", extra.c_str());
        default:
            return TArguments(nullptr, nullptr);
    }
}

// In the forked child: only async-signal-safe calls, and never a return into the caller.
[[noreturn]] void RunChild(const char* path, TArguments arguments) {
    if (::dup2(pipeout[1], STDOUT_FILENO) < 0) ::_exit(1);
    if (::dup2(pipeout[1], STDERR_FILENO) < 0) ::_exit(1);
    // A read end that sat on fd 1 or 2 has just been replaced by the write end.
    if (pipeout[0] != STDOUT_FILENO && pipeout[0] != STDERR_FILENO && ::close(pipeout[0]) != 0) {
        ::_exit(1);
    }
    if (pipeout[1] > STDERR_FILENO) ::close(pipeout[1]);
    // No input for the utility: a prompt reads end-of-file at once instead of blocking the run.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0) ::_exit(1);
    if (devNull != STDIN_FILENO) {
        if (::dup2(devNull, STDIN_FILENO) < 0) ::_exit(1);
        ::close(devNull);
    }
    if (arguments.first != nullptr) {
        ::execl(path, "hyperlin", arguments.first, arguments.second, static_cast<char*>(nullptr));
    }
    ::_exit(1);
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
        logToHost(3, "Error reading Pipe");
        return result;
    }
    // Everything the child needs is prepared before the fork.
    const char* path = hyperwinLinux.c_str();
    const TArguments arguments = ModeArguments(mode, extra);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        RunChild(path, arguments);
    }
    if (child < 0) {
        logToHost(3, "Error reading Pipe");
    } else {
        // Also set here, so that the group exists whichever process runs first.
        ::setpgid(child, child);
    }
    runChild = child;

    const std::chrono::steady_clock::time_point reapDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(RunBoundSeconds());
    CloseLogged(pipeout[1]);
    result = readLinuxPipe(mode);
    CloseLogged(pipeout[0]);

    ReapChild(child, reapDeadline);
    runChild = -1;
    return result;
}

std::string LSIIDEHelper::readLinuxPipe(int mode) {
    typedef std::chrono::steady_clock TClock;
    std::string result;
    const unsigned int boundSeconds = RunBoundSeconds();
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(boundSeconds);
    char buffer[kReadSize];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        PauseSeam()(mode == 2 ? 2 : 1);

        // Wait for output until the bound. Past the bound only a child that has closed its
        // output is still read to the end: what it printed is complete and finite.
        // Without an open read end there is nothing to wait for; the read below reports it.
        bool overran = false;
        while (pipeout[0] >= 0) {
            const TClock::duration left = deadline - TClock::now();
            long long waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            if (waitMs < 0) waitMs = 0;
            if (waitMs > 60 * 1000) waitMs = 60 * 1000;
            struct pollfd ready = {pipeout[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(waitMs));
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0) break;  // the read below reports the error
            if (polled == 0) {
                if (TClock::now() >= deadline) {
                    overran = true;
                    break;
                }
                continue;
            }
            if (TClock::now() >= deadline && !(ready.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                overran = true;
            }
            break;
        }
        if (overran) {
            logToHost(3, "hyperlin did not finish within " + std::to_string(boundSeconds) +
                             " seconds; stopped it and kept the output read so far");
            StopChild(runChild);
            return result;
        }

        ssize_t length;
        do {
            length = ::read(pipeout[0], buffer, sizeof buffer);
        } while (length < 0 && errno == EINTR);
        if (length > 0) {
            result.append(buffer, static_cast<size_t>(length));
        } else if (length == 0) {
            return result;
        } else {
            logToHost(3, "length < 0");
            return result;
        }
    }
}
