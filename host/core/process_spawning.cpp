// Child processes: run a program without a shell, collect everything it prints within the host's
// bounds, and record the runs that fail.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "child_start.h"
#include "vyn/core.h"

namespace NZORVYN20 {

namespace {

typedef std::chrono::steady_clock TClock;

const int kDefaultUtilityTimeout = 300;
const size_t kDefaultMaxOutputBytes = 32u << 20;
const std::chrono::milliseconds kDefaultExitLinger(2000);
// Without process descriptors the child's state is looked at this often.
const int kExitCheckMs = 10;

struct TSpawnSettings {
    int timeoutSeconds = kDefaultUtilityTimeout;
    size_t maxOutputBytes = kDefaultMaxOutputBytes;
    std::chrono::milliseconds exitLinger = kDefaultExitLinger;
    // The whole inventory's bound: its end and its length in seconds (0: none).
    TClock::time_point inventoryDeadline = TClock::time_point::max();
    int inventorySeconds = 0;
};

TSpawnSettings& Settings() {
    static TSpawnSettings settings;
    return settings;
}

std::vector<TRunFailure>& Failures() {
    static std::vector<TRunFailure> failures;
    return failures;
}

// Read by signal handlers; a pid_t fits.
volatile sig_atomic_t gRunningGroup = 0;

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

std::string JoinedCommand(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

std::string SizeText(size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Blocks every signal for its lifetime, so that a handler never meets a started child whose
// group is not recorded yet.
class TSignalsBlocked {
  public:
    TSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &fSaved);
    }
    ~TSignalsBlocked() { sigprocmask(SIG_SETMASK, &fSaved, nullptr); }

  private:
    sigset_t fSaved;
};

// Milliseconds until the time point, rounded up, at least 0 and at most cap.
int MillisecondsUntil(TClock::time_point until, int cap) {
    const TClock::duration left = until - TClock::now();
    if (left <= TClock::duration::zero()) return 0;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    return static_cast<int>(std::min<long long>(ms, cap));
}

// False when neither the group nor the child could be signalled: a utility that made itself
// another user's (a setuid program) cannot be stopped by a plain user.
bool KillGroup(pid_t pid) {
    const bool group = kill(-pid, SIGKILL) == 0;
    const bool child = kill(pid, SIGKILL) == 0;  // in case the group is gone but the child is not
    return group || child || errno != EPERM;
}

// True once the child has ended; it stays a zombie, so its pid and group id stay reserved.
bool HasEnded(pid_t pid) {
    siginfo_t info;
    info.si_pid = 0;
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result == 0 && info.si_pid == pid;
}

// Waits until the child has ended or the deadline has passed; true when it has ended.
bool AwaitEnd(pid_t pid, int pidfd, TClock::time_point deadline) {
    for (;;) {
        if (HasEnded(pid)) return true;
        const int waitMs = MillisecondsUntil(deadline, pidfd >= 0 ? 60 * 1000 : kExitCheckMs);
        if (waitMs == 0) return false;
        pollfd ended = {pidfd, POLLIN, 0};
        if (pidfd >= 0)
            poll(&ended, 1, waitMs);
        else
            poll(nullptr, 0, waitMs);
    }
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// How long a killed process is waited for; one stuck in the kernel is left after it.
const std::chrono::milliseconds kKilledWait(2000);

// The pid of the latest run: what a run leaves behind has pids allocated after it.
volatile sig_atomic_t gLatestRunPid = 0;
// How many pids after a run's own are looked at for its children when nothing tells how many were
// allocated since (a stop by a signal).
const pid_t kChildPidWindow = 1 << 16;

// True when pid is a child of this process, alive or ended and not yet reaped; system calls only.
bool IsChild(pid_t pid) {
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The pid the next process would get, as near as one can tell without /proc: that of a child
// made for it, which ends at once.
pid_t NextPid() {
    const pid_t probe = vfork();
    if (probe == 0) _exit(0);
    if (probe > 0) {
        int status;
        while (waitpid(probe, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return probe;
}

// Adds this process's children with pids from the latest run's on to children, found by asking
// for each pid, where /proc cannot list them: those allocated since the run, and the window's
// worth after it if the pids have wrapped around meanwhile.
void AddChildrenSinceTheLatestRun(std::set<pid_t>& children) {
    const pid_t from = gLatestRunPid;
    if (from <= 0) return;
    const pid_t next = NextPid();
    const pid_t to = next >= from ? next : from + kChildPidWindow;
    for (pid_t pid = from; pid < to; ++pid)
        if (IsChild(pid)) children.insert(pid);
    for (pid_t pid = 2; next > 0 && next < from && pid < next; ++pid)
        if (IsChild(pid)) children.insert(pid);
}

// Adds the pids of one thread's children, from /proc, to children; false when /proc cannot say.
bool AddChildrenOfThread(pid_t thread, std::set<pid_t>& children) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    close(fd);
    pid_t child = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            child = child * 10 + (c - '0');
        } else if (child != 0) {
            children.insert(child);
            child = 0;
        }
    }
    if (child != 0) children.insert(child);
    return true;
}

// The children a run may leave: those of the calling thread, which starts the runs, and of the
// main thread, to which the kernel hands the processes the host adopts. Without /proc, the
// children with pids from the latest run's on.
std::set<pid_t> ChildrenOfThisProcess() {
    std::set<pid_t> children;
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    bool listed = AddChildrenOfThread(thread, children);
    if (thread != getpid()) listed = AddChildrenOfThread(getpid(), children) && listed;
    if (!listed) AddChildrenSinceTheLatestRun(children);
    return children;
}

// Children that the host has given up on (they could not be stopped), reaped once they end.
std::set<pid_t>& Abandoned() {
    static std::set<pid_t> abandoned;
    return abandoned;
}

// The host adopts the processes its runs leave behind, so that none outlives the run even when
// it left the run's process group or session.
void AdoptOrphansOfRuns() {
    static const bool adopted = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    (void)adopted;
}

// Waits a bounded time for a killed process and reaps it; true when it was reaped.
bool ReapKilled(pid_t pid) {
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    const bool ended = AwaitEnd(pid, pidfd, TClock::now() + kKilledWait);
    if (pidfd >= 0) close(pidfd);
    if (ended) Reap(pid);
    return ended;
}

// Stops and reaps every child that came during a run besides the run's own (what its process
// left behind, adopted by the host), and their children in turn; those that cannot be stopped
// are left, and reaped once they have ended.
void StopWhatTheRunLeft(const std::set<pid_t>& before) {
    std::set<pid_t>& abandoned = Abandoned();
    for (std::set<pid_t>::iterator it = abandoned.begin(); it != abandoned.end();) {
        int status;
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = abandoned.erase(it);
        else
            ++it;
    }
    // Killing one may hand its own children to the host: a few rounds take them too.
    for (int round = 0; round < 8; ++round) {
        bool found = false;
        for (pid_t child : ChildrenOfThisProcess()) {
            if (before.count(child) != 0 || abandoned.count(child) != 0) continue;
            found = true;
            if (!KillGroup(child) || !ReapKilled(child)) abandoned.insert(child);
        }
        if (!found) break;
    }
}

constexpr size_t kChunkSize = 1u << 20;

// A chunk of pages, mapped when first asked for.
char* MapChunk() {
    void* chunk =
        mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return chunk == MAP_FAILED ? nullptr : static_cast<char*>(chunk);
}

// The first chunk of every run on a thread is the thread's own and outlives the run: its pages,
// once touched, fault no more, and most outputs fit in it.
class TFirstChunk {
  public:
    ~TFirstChunk() {
        if (fChunk != nullptr) munmap(fChunk, kChunkSize);
    }
    char* Get() {
        if (fChunk == nullptr) fChunk = MapChunk();
        return fChunk;
    }

  private:
    char* fChunk = nullptr;
};

thread_local TFirstChunk tFirstChunk;

// What a run printed, kept in chunks of pages of its own. Reading never moves what was kept, and
// joining hands each chunk back once it is copied, so the host holds little more than the output.
class TOutputChunks {
  public:
    explicit TOutputChunks(size_t bound) : fBound(bound) {}
    ~TOutputChunks() {
        for (size_t i = 0; i < fChunks.size(); ++i) HandBack(i);
    }
    TOutputChunks(const TOutputChunks&) = delete;
    TOutputChunks& operator=(const TOutputChunks&) = delete;

    // Reads once from fd into the chunks, at most one byte past the bound; the count read, 0 at
    // the end of the output, -1 on an error (errno) or, with errno ENOMEM, without memory.
    ssize_t ReadFrom(int fd) {
        const size_t used = fSize % kChunkSize;
        if (used == 0 && fSize / kChunkSize == fChunks.size()) {
            char* chunk = fChunks.empty() ? tFirstChunk.Get() : MapChunk();
            if (chunk == nullptr) {
                errno = ENOMEM;
                return -1;
            }
            fChunks.push_back(chunk);
        }
        const size_t room = std::min(kChunkSize - used, fBound + 1 - fSize);
        const ssize_t count = read(fd, fChunks.back() + used, room);
        if (count > 0) fSize += static_cast<size_t>(count);
        return count;
    }
    bool PastTheBound() const { return fSize > fBound; }

    // The output up to the bound as one string; the chunks are gone afterwards.
    std::string Join() {
        std::string joined;
        size_t left = std::min(fSize, fBound);
        joined.reserve(left);
        for (size_t i = 0; i < fChunks.size(); ++i) {
            const size_t part = std::min(left, kChunkSize);
            joined.append(fChunks[i], part);
            left -= part;
            HandBack(i);
        }
        fChunks.clear();
        fSize = 0;
        return joined;
    }

  private:
    // Unmaps chunk index, unless it is the thread's first chunk, which stays for the next run.
    void HandBack(size_t index) {
        if (index != 0 && fChunks[index] != nullptr) munmap(fChunks[index], kChunkSize);
        fChunks[index] = nullptr;
    }

    const size_t fBound;
    size_t fSize = 0;
    std::vector<char*> fChunks;  // the first one the thread's own
};

// Keeps what is already in the pipe, without waiting for writers that are still alive.
void KeepWhatIsBuffered(int output, TOutputChunks& printed) {
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    while (!printed.PastTheBound()) {
        ssize_t count = printed.ReadFrom(output);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
    }
}

// Moves a descriptor above the standard ones, so that dup2 onto 0, 1 or 2 always makes a copy.
int AboveStandard(int fd) {
    if (fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Records a start that failed; a machine has only some of the utilities, so a program that is
// not there is no failure.
void StartFailed(const std::vector<std::string>& words, int error) {
    if (error != ENOENT && error != ENOTDIR)
        TOSSpecific::RecordRunFailure(JoinedCommand(words),
                                      std::string("cannot be started: ") + strerror(error));
}

enum EStop { eEndOfOutput, eTimedOut, eOutputBound, eNoMemory, eLeftBehind };

std::string RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     int timeoutSeconds) {
    if (program.empty()) return std::string();
    const TSpawnSettings settings = Settings();

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    TRunBound bound;
    if (!TOSSpecific::BeginRun(JoinedCommand(words), timeoutSeconds, bound)) return std::string();

    AdoptOrphansOfRuns();
    const std::set<pid_t> childrenBefore = ChildrenOfThisProcess();
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        TOSSpecific::RecordRunFailure(JoinedCommand(words),
                                      std::string("cannot be started: ") + strerror(errno));
        return std::string();
    }
    output[1] = AboveStandard(output[1]);

    pid_t pid = -1;
    int startError;
    TChildStart start;
    {
        TSignalsBlocked blocked;
        startError = output[1] < 0 ? errno : start.Start(argv.data(), output[1], pid);
        if (startError == 0) gRunningGroup = gLatestRunPid = pid;
    }
    if (output[1] >= 0) close(output[1]);
    if (startError != 0) {
        close(output[0]);
        StartFailed(words, startError);
        return std::string();
    }

    const TClock::time_point deadline = bound.deadline;
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif

    TOutputChunks printed(settings.maxOutputBytes);
    EStop stop = eEndOfOutput;
    bool ended = false;
    TClock::time_point lingerEnd = deadline;
    for (;;) {
        const TClock::time_point until = ended ? std::min(deadline, lingerEnd) : deadline;
        const bool watchEnd = !ended && pidfd >= 0;
        const int waitMs = MillisecondsUntil(until, ended || watchEnd ? 60 * 1000 : kExitCheckMs);
        if (waitMs == 0) {
            stop = ended || HasEnded(pid) ? eLeftBehind : eTimedOut;
            break;
        }
        pollfd ready[2] = {{output[0], POLLIN, 0}, {pidfd, POLLIN, 0}};
        const int count = poll(ready, watchEnd ? 2 : 1, waitMs);
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready[0].revents != 0) {
            const ssize_t length = printed.ReadFrom(output[0]);
            if (length < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                if (errno == ENOMEM) stop = eNoMemory;
                break;
            }
            if (length == 0) break;
            if (printed.PastTheBound()) {
                stop = eOutputBound;
                break;
            }
        }
        if (!ended && (pidfd < 0 || ready[1].revents != 0) && HasEnded(pid)) {
            ended = true;
            lingerEnd = TClock::now() + settings.exitLinger;
        }
    }

    bool stoppable = true;
    if (stop != eEndOfOutput) {
        stoppable = KillGroup(pid);
        if (stop != eOutputBound && stop != eNoMemory) KeepWhatIsBuffered(output[0], printed);
    }
    close(output[0]);
    // A child that closed its output but keeps running is stopped at the deadline.
    if (stop == eEndOfOutput && !ended && !AwaitEnd(pid, pidfd, deadline)) {
        stoppable = KillGroup(pid);
        stop = eTimedOut;
    }
    gRunningGroup = 0;
    // A child that cannot be stopped, or does not end once killed, is left and never waited for.
    const bool reaped = stop == eEndOfOutput || (stop == eLeftBehind && ended) ||
                        (stoppable && AwaitEnd(pid, pidfd, TClock::now() + kKilledWait));
    const int status = reaped ? Reap(pid) : 0;
    if (!reaped) Abandoned().insert(pid);
    if (pidfd >= 0) close(pidfd);
    StopWhatTheRunLeft(childrenBefore);
    // A child that could not run the program has ended at once, having printed nothing.
    startError = reaped ? start.StartError() : 0;
    if (startError != 0) {
        StartFailed(words, startError);
        return std::string();
    }

    const std::string command = JoinedCommand(words);
    const std::string unstoppable =
        stoppable ? "" : "; the process could not be stopped: permission denied";
    if (stop == eTimedOut) {
        TOSSpecific::RecordRunFailure(
            command, bound.reason + (stoppable ? "; its process group was stopped" : unstoppable));
    } else if (stop == eOutputBound) {
        TOSSpecific::RecordRunFailure(command, "printed more than " +
                                                   SizeText(settings.maxOutputBytes) +
                                                   "; stopped there" + unstoppable);
    } else if (stop == eNoMemory) {
        TOSSpecific::RecordRunFailure(command,
                                      "no memory left for its output; stopped there" + unstoppable);
    } else if (WIFSIGNALED(status)) {
        TOSSpecific::RecordRunFailure(command, "killed by signal " +
                                                   std::to_string(WTERMSIG(status)) + " (" +
                                                   strsignal(WTERMSIG(status)) + ")");
    }
    if (stop == eLeftBehind)
        TRootObject::GetCoreLogger()->Log(
            3, command + ": a process it started still held its output after it ended; " +
                   (stoppable ? "stopped its process group"
                              : "it could not be stopped: permission denied"));
    return printed.Join();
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

int TOSSpecific::GetUtilityTimeout() { return Settings().timeoutSeconds; }

void TOSSpecific::SetUtilityTimeout(int seconds) {
    Settings().timeoutSeconds = seconds > 0 ? seconds : kDefaultUtilityTimeout;
}

size_t TOSSpecific::GetMaxOutputBytes() { return Settings().maxOutputBytes; }

void TOSSpecific::SetMaxOutputBytes(size_t bytes) {
    // Reading goes one byte past the bound to see whether there is more.
    Settings().maxOutputBytes = bytes > 0 ? std::min(bytes, std::numeric_limits<size_t>::max() / 2)
                                          : kDefaultMaxOutputBytes;
}

void TOSSpecific::SetExitLinger(std::chrono::milliseconds linger) {
    Settings().exitLinger = std::max(linger, std::chrono::milliseconds(0));
}

std::chrono::milliseconds TOSSpecific::GetExitLinger() { return Settings().exitLinger; }

void TOSSpecific::SetInventoryDeadline(TClock::time_point deadline, int boundSeconds) {
    Settings().inventoryDeadline = deadline;
    Settings().inventorySeconds = std::max(boundSeconds, 0);
}

void TOSSpecific::ClearInventoryDeadline() { SetInventoryDeadline(TClock::time_point::max(), 0); }

bool TOSSpecific::BeginRun(const std::string& command, int timeoutSeconds, TRunBound& bound) {
    const TSpawnSettings& settings = Settings();
    const std::string inventoryBound =
        "the inventory's bound of " + std::to_string(settings.inventorySeconds) + " s";
    const TClock::time_point now = TClock::now();
    if (now >= settings.inventoryDeadline) {
        RecordRunFailure(command, "not started: " + inventoryBound + " has passed");
        return false;
    }
    int boundSeconds = settings.timeoutSeconds;
    if (timeoutSeconds > 0) boundSeconds = std::min(boundSeconds, timeoutSeconds);
    bound.deadline = now + std::chrono::seconds(boundSeconds);
    bound.reason = "timed out after " + std::to_string(boundSeconds) + " s";
    if (settings.inventoryDeadline < bound.deadline) {
        bound.deadline = settings.inventoryDeadline;
        bound.reason = "stopped at " + inventoryBound;
    }
    return true;
}

void TOSSpecific::RecordRunFailure(const std::string& command, const std::string& reason) {
    Failures().push_back(TRunFailure{command, reason});
    if (ICoreLogger* logger = TRootObject::GetCoreLogger())
        logger->Log(2, "Utility run failed: " + command + ": " + reason);
}

std::vector<TRunFailure> TOSSpecific::GetRunFailures() { return Failures(); }

void TOSSpecific::ClearRunFailures() { Failures().clear(); }

void TOSSpecific::SetRunningProcessGroup(pid_t group) {
    // A runner of a plug-in's own gets the same care as the host's runs: what its child leaves
    // behind is adopted and stopped once the run is over.
    static std::set<pid_t> childrenBefore;
    if (group > 0) {
        AdoptOrphansOfRuns();
        childrenBefore = ChildrenOfThisProcess();
        gLatestRunPid = group;
    } else if (gRunningGroup > 0) {
        gRunningGroup = 0;
        StopWhatTheRunLeft(childrenBefore);
    }
    gRunningGroup = group > 0 ? group : 0;
}

void TOSSpecific::StopRunningProcessGroup() {
    const pid_t group = gRunningGroup;
    if (group > 0) kill(-group, SIGKILL);
}

namespace {

// Kills every child of the given thread and its process group, with system calls only.
void KillChildrenOfThread(pid_t thread) {
    char path[64] = "/proc/self/task/";
    size_t length = strlen(path);
    char digits[16];
    size_t count = 0;
    for (pid_t rest = thread; rest > 0 && count < sizeof digits; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0) path[length++] = digits[--count];
    memcpy(path + length, "/children", sizeof "/children");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Without /proc, every child with a pid in the window from the latest run's.
        const pid_t from = gLatestRunPid;
        for (pid_t pid = from; from > 0 && pid < from + kChildPidWindow; ++pid)
            if (IsChild(pid)) {
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
            }
        return;
    }
    char buffer[4096];
    ssize_t read;
    pid_t child = 0;
    while ((read = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < read; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                child = child * 10 + (buffer[i] - '0');
            } else if (child != 0) {
                kill(-child, SIGKILL);
                kill(child, SIGKILL);
                child = 0;
            }
        }
    }
    if (child != 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    close(fd);
}

}  // namespace

void TOSSpecific::StopEverythingStarted() {
    const pid_t group = gRunningGroup;
    if (group > 0) {
        kill(-group, SIGKILL);
        // Once the run's own process has ended, what it started outside its group has been
        // handed to the host; a process that cannot be stopped is waited for 200 ms at most.
        for (int wait = 0; wait < 200; ++wait) {
            siginfo_t info;
            info.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == group)
                break;
            const timespec millisecond = {0, 1000 * 1000};
            nanosleep(&millisecond, nullptr);
        }
    }
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    KillChildrenOfThread(thread);
    if (thread != getpid()) KillChildrenOfThread(getpid());
}

void TOSSpecific::UsePosixSpawnOnly(bool only) { TChildStart::UsePosixSpawnOnly(only); }

void TOSSpecific::SetSpawnHook(TSpawnHook hook) { SpawnHook() = hook; }

void TOSSpecific::ClearSpawnHook() { SpawnHook().clear(); }

}  // namespace NZORVYN20
