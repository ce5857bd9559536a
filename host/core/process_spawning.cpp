// Child processes: run a program without a shell and collect everything it prints.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "vyn/core.h"

namespace NZORVYN20 {

namespace {

typedef std::chrono::steady_clock TClock;

TOSSpecific::TSpawnHook& SpawnHook() {
    static TOSSpecific::TSpawnHook hook;
    return hook;
}

std::vector<std::string> SplitOnBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

void CloseQuietly(int fd) {
    if (fd >= 0) close(fd);
}

// Milliseconds left until the deadline, at least 0; -1 (wait forever) without a deadline.
int MillisecondsLeft(bool hasDeadline, TClock::time_point deadline) {
    if (!hasDeadline) return -1;
    TClock::duration left = deadline - TClock::now();
    if (left <= TClock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) +
           1;
}

void KillGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case the child never got its own group
}

pid_t WaitRetrying(pid_t pid, int options) {
    pid_t result;
    do {
        int status;
        result = waitpid(pid, &status, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Reaps the child. A child still running past the deadline after closing its output is killed.
void Reap(pid_t pid, bool hasDeadline, TClock::time_point deadline) {
    if (!hasDeadline) {
        WaitRetrying(pid, 0);
        return;
    }
#ifdef SYS_pidfd_open
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        for (;;) {
            if (WaitRetrying(pid, WNOHANG) != 0) break;
            pollfd exited = {pidfd, POLLIN, 0};
            int ready = poll(&exited, 1, MillisecondsLeft(true, deadline));
            if (ready == 0) {
                KillGroup(pid);
                WaitRetrying(pid, 0);
                break;
            }
            if (ready < 0 && errno != EINTR) {
                WaitRetrying(pid, 0);
                break;
            }
        }
        close(pidfd);
        return;
    }
#endif
    // Without process descriptors: poll the child's state with growing pauses.
    int pauseMs = 1;
    while (WaitRetrying(pid, WNOHANG) == 0) {
        if (MillisecondsLeft(true, deadline) == 0) {
            KillGroup(pid);
            WaitRetrying(pid, 0);
            return;
        }
        poll(nullptr, 0, pauseMs);
        if (pauseMs < 50) pauseMs *= 2;
    }
}

// Moves a descriptor above the standard ones, so that dup2 onto 0, 1 or 2 always makes a copy.
int AboveStandard(int fd) {
    if (fd > 2) return fd;
    return fcntl(fd, F_DUPFD, 3);
}

std::string RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     int timeoutSeconds) {
    if (program.empty()) return std::string();

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return std::string();
    // Carries errno from a failed exec; a successful exec closes it empty.
    int execStatus[2];
    if (pipe2(execStatus, O_CLOEXEC) != 0) {
        CloseQuietly(output[0]);
        CloseQuietly(output[1]);
        return std::string();
    }

    pid_t pid = fork();
    if (pid < 0) {
        CloseQuietly(output[0]);
        CloseQuietly(output[1]);
        CloseQuietly(execStatus[0]);
        CloseQuietly(execStatus[1]);
        return std::string();
    }
    if (pid == 0) {
        setpgid(0, 0);
        int writer = AboveStandard(output[1]);
        int statusWriter = AboveStandard(execStatus[1]);
        fcntl(statusWriter, F_SETFD, FD_CLOEXEC);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0 && devNull != 0) {
            dup2(devNull, 0);
            close(devNull);
        }
        dup2(writer, 1);
        dup2(writer, 2);
        if (writer != output[1]) close(writer);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        int error = errno;
        ssize_t ignored = write(statusWriter, &error, sizeof error);
        (void)ignored;
        _exit(127);
    }

    setpgid(pid, pid);  // also from this side, so that the group exists before any kill
    close(output[1]);
    close(execStatus[1]);

    const bool hasDeadline = timeoutSeconds > 0;
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(timeoutSeconds);

    int execError = 0;
    ssize_t statusBytes;
    do {
        statusBytes = read(execStatus[0], &execError, sizeof execError);
    } while (statusBytes < 0 && errno == EINTR);
    close(execStatus[0]);
    if (statusBytes == static_cast<ssize_t>(sizeof execError)) {
        close(output[0]);
        WaitRetrying(pid, 0);
        return std::string();
    }

    std::string printed;
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        int waitMs = MillisecondsLeft(hasDeadline, deadline);
        if (waitMs == 0) {
            timedOut = true;
            break;
        }
        pollfd readable = {output[0], POLLIN, 0};
        int ready = poll(&readable, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (count == 0) break;
        printed.append(buffer, static_cast<size_t>(count));
    }

    if (timedOut) {
        KillGroup(pid);
        // Keep what is already in the pipe, without waiting for writers outside the group.
        fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
        for (;;) {
            ssize_t count = read(output[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            printed.append(buffer, static_cast<size_t>(count));
        }
        close(output[0]);
        WaitRetrying(pid, 0);
        return printed;
    }

    close(output[0]);
    Reap(pid, hasDeadline, deadline);
    return printed;
}

}  // namespace

std::string TOSSpecific::SpawnProcess(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      int timeoutSeconds) {
    if (SpawnHook()) return SpawnHook()(program, arguments, timeoutSeconds);
    return RunChild(program, arguments, timeoutSeconds);
}

std::string TOSSpecific::SpawnProcess(const std::string& commandLine, int timeoutSeconds) {
    std::vector<std::string> words = SplitOnBlanks(commandLine);
    if (words.empty()) return std::string();
    std::string program = words.front();
    words.erase(words.begin());
    return SpawnProcess(program, words, timeoutSeconds);
}

namespace {

int& UtilityTimeout() {
    static int seconds = 300;
    return seconds;
}

}  // namespace

int TOSSpecific::GetUtilityTimeout() { return UtilityTimeout(); }

void TOSSpecific::SetUtilityTimeout(int seconds) { UtilityTimeout() = seconds; }

void TOSSpecific::SetSpawnHook(TSpawnHook hook) { SpawnHook() = hook; }

void TOSSpecific::ClearSpawnHook() { SpawnHook().clear(); }

}  // namespace NZORVYN20
