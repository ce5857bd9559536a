/*
 * Runs inventory collections in child processes, so that a collection that crashes or hangs can be
 * replaced while the server keeps running. Launch forks a supervisor, which forks a collection
 * process per group on request and passes its socket back to the server as a descriptor. From then
 * on TRemoteCollector talks to that process directly: one byte with the group goes out, one frame
 * with the encoded inventory comes back. When that exchange breaks, the shared state asks the
 * supervisor for a replacement, within a restart bound. Launch has to come before Client, and Stop
 * ends the whole tree by shutting down the supervisor's socket. The last functions look up a
 * service user and give up root for it.
 */
#include "collector_process.h"

#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "inventory_classes.h"
#include "log_lines.h"
#include "trusted_paths.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

// ---- the encoding: little-endian counts, texts with their length ----

class TEncoder {
  public:
    std::string bytes;

    // Writes the low byte first: Number(300, 4) appends 2C 01 00 00. The width must hold the
    // value, as higher bytes are dropped.
    void Number(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    // The length goes first, so a text may contain zero bytes; "abc" takes 4 + 3 = 7 bytes.
    void Text(std::string_view text) {
        Number(text.size(), 4);
        bytes.append(text.data(), text.size());
    }
    // Calls Value for the keys, and Value calls back here, as a key may itself be a reference. The
    // namespace is not written; the decoder rebuilds the reference with an empty one.
    void Reference(const TCIMReference& reference) {
        Text(reference.GetClassName());
        Number(reference.GetKeys().size(), 4);
        for (const std::pair<const std::string, TCIMValue>& key : reference.GetKeys()) {
            Text(key.first);
            Value(key.second);
        }
    }
    // A tag byte tells the decoder what follows: 0 null, 1 string, 2 number with its type and 8
    // bytes, 3 reference, 4 array. Null is tested first, so a null value is sent without its type.
    // The tags must stay in step with TDecoder::Value.
    void Value(const TCIMValue& value) {
        if (value.IsNull()) return Number(0, 1);
        if (value.IsArray()) {
            Number(4, 1);
            Number(value.GetType(), 1);
            const TCIMValue::TArrayView elements = value.GetArray();
            Number(elements.size(), 4);
            // Elements are written as full values with their own tag, so a null element keeps its
            // place in the array.
            for (size_t i = 0; i < elements.size(); ++i) Value(elements[i]);
            return;
        }
        switch (value.GetType()) {
            case eCIMTypeString:
                Number(1, 1);
                return Text(value.GetString());
            case eCIMTypeReference:
                Number(3, 1);
                return Reference(value.GetReference());
            case eCIMTypeSInt32:
                Number(2, 1);
                Number(value.GetType(), 1);
                // The cast extends the sign to 64 bits: -1 becomes eight FF bytes, which the
                // decoder narrows back to -1.
                return Number(static_cast<std::uint64_t>(value.GetSigned()), 8);
            // Whatever is not listed above goes out as unsigned. The decoder accepts the four
            // unsigned types and SInt32 under tag 2, so another numeric type needs a case in both
            // classes.
            default:
                Number(2, 1);
                Number(value.GetType(), 1);
                return Number(value.GetUnsigned(), 8);
        }
    }
};

// Reads what TEncoder wrote. A failure sticks: once ok is false, Number gives 0 without moving on,
// counts become 0 and loops end, so a caller can read a whole structure and check once at the end.
class TDecoder {
  public:
    explicit TDecoder(const std::string& bytes) : fBytes(bytes) {}

    bool ok = true;

    std::uint64_t Number(int width) {
        // fAt stays within the size, so the subtraction cannot wrap, whereas adding the width to
        // fAt could in principle overflow.
        if (!ok || fBytes.size() - fAt < static_cast<size_t>(width)) return Fail();
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(fBytes[fAt + i]))
                     << (8 * i);
        fAt += static_cast<size_t>(width);
        return value;
    }
    // A count of items of at least one byte each: never more than the bytes left.
    size_t Count() {
        // A damaged count of 1000 with 10 bytes left fails here, before a loop or an allocation
        // relies on it. After a failed Number the count is 0 and passes the test, but ok is
        // already false.
        const std::uint64_t count = Number(4);
        if (count > fBytes.size() - fAt) return Fail();
        return static_cast<size_t>(count);
    }
    std::string Text() {
        const size_t length = Count();
        if (!ok) return std::string();
        std::string text = fBytes.substr(fAt, length);
        fAt += length;
        return text;
    }
    TCIMReference Reference(int depth) {
        const std::string className = Text();
        TCIMKeyMap keys;
        // Count is read once, before the first round. Testing ok in the condition stops the loop
        // at the first bad key instead of filling the map with empty ones.
        for (size_t i = 0, count = Count(); ok && i < count; ++i) {
            const std::string name = Text();
            // Keys count as one level deeper than the reference, which lets Value bound the
            // nesting. A repeated name keeps the later value.
            keys[name] = Value(depth + 1);
        }
        return TCIMReference(boost::shared_ptr<ICIMNamespace>(), className, keys);
    }
    TCIMValue Value(int depth = 0) {
        // Arrays and references recurse, so the nesting is bounded to keep damaged input from
        // exhausting the stack: depths 0 to 16 are read, 17 fails. The comma expression records
        // the failure and returns a null value.
        if (depth > 16) return Fail(), TCIMValue();
        // When no byte is left, Number returns 0 and the null case is taken; ok is then false, so
        // the caller still learns of the failure.
        switch (Number(1)) {
            case 0:
                return TCIMValue();
            case 1:
                return TCIMValue(Text());
            case 2: {
                // The two declarators are evaluated in order, so the type byte is read before the
                // eight value bytes.
                const std::uint64_t type = Number(1), value = Number(8);
                switch (type) {
                    case eCIMTypeUInt8:
                        return TCIMValue(static_cast<unsigned char>(value));
                    case eCIMTypeUInt16:
                        return TCIMValue(static_cast<unsigned short>(value));
                    case eCIMTypeUInt32:
                        return TCIMValue(static_cast<unsigned int>(value));
                    case eCIMTypeUInt64:
                        return TCIMValue(static_cast<unsigned long long>(value));
                    case eCIMTypeSInt32:
                        // Going through the signed 64-bit type undoes the sign extension made by
                        // the encoder.
                        return TCIMValue(static_cast<int>(static_cast<std::int64_t>(value)));
                }
                return Fail(), TCIMValue();
            }
            case 3:
                return TCIMValue(Reference(depth));
            case 4: {
                // The array's type is sent apart from the elements, so that an empty array keeps
                // it too.
                const ECIMType type = static_cast<ECIMType>(Number(1));
                std::vector<TCIMValue> elements;
                for (size_t i = 0, count = Count(); ok && i < count; ++i)
                    elements.push_back(Value(depth + 1));
                return TCIMValue(TCIMValue::TCIMType(type),
                                 static_cast<unsigned int>(elements.size()), elements);
            }
        }
        return Fail(), TCIMValue();
    }
    // Bytes left over count as a failure as well, which shows up an encoder and decoder that are
    // out of step.
    bool AtEnd() const { return ok && fAt == fBytes.size(); }

  private:
    // Returns 0 so that the number readers can fail and return in one statement.
    std::uint64_t Fail() {
        ok = false;
        return 0;
    }

    // A reference, not a copy: the string must outlive the decoder.
    const std::string& fBytes;
    size_t fAt = 0;
};

// ---- frames over the socket pair: an 8-byte length, then the bytes ----

const std::uint64_t kMaxFrameBytes = std::uint64_t(1) << 31;

// send may take part of the data, so it loops until everything has gone. MSG_NOSIGNAL turns a
// closed peer into a false result; without it SIGPIPE would end the process by default.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// False also when the peer closes halfway; the buffer is then partly filled and must not be used.
bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t count = read(fd, data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        data += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

// The receiver learns the size first, as a stream socket keeps no message boundaries. Frames above
// kMaxFrameBytes (2 GiB) are refused at the other end.
bool SendFrame(int fd, const std::string& bytes) {
    TEncoder length;
    length.Number(bytes.size(), 8);
    return WriteAll(fd, length.bytes.data(), 8) && WriteAll(fd, bytes.data(), bytes.size());
}

// The size is checked before the buffer is allocated. After false the stream may stand in the
// middle of a frame, so the callers close the socket instead of reading on. An empty frame is
// valid and gives empty bytes.
bool ReceiveFrame(int fd, std::string& bytes) {
    std::string length(8, '\0');
    if (!ReadAll(fd, &length[0], 8)) return false;
    TDecoder decoder(length);
    const std::uint64_t size = decoder.Number(8);
    if (size > kMaxFrameBytes) return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    return ReadAll(fd, &bytes[0], bytes.size());
}

// Puts the same message under each class of the group, so that a query for one of those classes
// finds the reason and not just an empty result.
TGroupInventory FailedGroup(EInventoryGroup group, const std::string& message) {
    TGroupInventory inventory;
    for (const std::string& name : InventoryGroupClasses(group)) inventory.failures[name] = message;
    return inventory;
}

// ---- ends of processes ----

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};

// Installs the handler before unblocking, so a stop signal that came in while they were held
// reaches the new handler. The mask holds back the other stop signals while one is handled, so a
// handler's clean-up is not entered a second time.
void HandleStops(void (*handler)(int)) {
    sigset_t all;
    sigemptyset(&all);
    for (int signalNumber : kStopSignals) sigaddset(&all, signalNumber);
    for (int signalNumber : kStopSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        action.sa_mask = all;
        sigaction(signalNumber, &action, nullptr);
    }
    // The server holds them while it starts the supervisor, and the supervisor while it starts a
    // collection process.
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

// Waits for a child to end, at most waitMs; true once it has (it is left to be reaped).
// Async-signal-safe.
bool AwaitChild(pid_t pid, int waitMs) {
#ifdef SYS_pidfd_open
    // On a kernel without this call the result is -1, and the loop below falls back to looking
    // every 10 ms.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool ended = false;
    for (;;) {
        siginfo_t info;
        // With WNOHANG waitid also returns 0 when the child is still running; si_pid staying 0
        // tells the two cases apart.
        info.si_pid = 0;
        // WNOWAIT leaves the ended child in place for Reap and its status. An error, such as no
        // such child, counts as ended, since there is nothing to wait for.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid) {
            ended = true;
            break;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s gives 2000
        // - 800 = 1200 ms.
        const long elapsed =
            (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        // Tested after the look at the child, so a wait of 0 still makes one check.
        if (elapsed >= waitMs) break;
        // Without a pidfd, a look every 10 ms.
        pollfd end = {pidfd, POLLIN, 0};
        // A pidfd becomes readable when its process ends, so poll can sleep for the whole
        // remaining time. An interrupted poll just goes round again with the time left worked out
        // anew.
        poll(pidfd >= 0 ? &end : nullptr, pidfd >= 0 ? 1 : 0,
             static_cast<int>(pidfd >= 0 ? waitMs - elapsed : std::min(10L, waitMs - elapsed)));
    }
    if (pidfd >= 0) close(pidfd);
    return ended;
}

// Blocks until the child has ended, so callers first wait with AwaitChild or send a signal. If
// waitpid fails otherwise, the status stays 0 and reads as a normal exit.
int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reaps every child as it ends, for at most waitMs, so that what was killed has gone before this
// process goes. Async-signal-safe.
void ReapChildren(int waitMs) {
    // The limit counts sleeps of 5 ms, not clock time. waitpid gives 0 while children are still
    // running, which leads to another round, and ECHILD once none is left, which returns early.
    for (int waited = 0; waited <= waitMs; waited += 5) {
        pid_t pid;
        while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (pid < 0 && errno == ECHILD) return;
        poll(nullptr, 0, 5);
    }
}

// How long a collection process that was asked to end gets: it stops its run at once, and waits
// 200 ms at most for the run's process to go.
const int kCollectorEndMs = 3000;
// How long killed processes get to be gone; one stuck in the kernel is left after it.
const int kKilledEndMs = 1000;

// ---- the collection process ----

extern "C" void StopCollecting(int) {
    // The run in progress, and what it or earlier runs left, go with the process.
    TOSSpecific::StopEverythingStarted();
    ReapChildren(kKilledEndMs);
    // _exit skips destructors and the flushing of streams, which the interrupted code may be in
    // the middle of using.
    _exit(0);
}

// Collects the groups asked for (below groups) over fd until its end.
[[noreturn]] void ServeCollections(int fd, const TCollectorProcesses::TMakeCollector& make,
                                   unsigned groups) {
    HandleStops(StopCollecting);
    std::unique_ptr<IInventoryCollector> collector = make();
    std::string error;
    const bool started = collector->Start(error);
    // The first frame answers StartCollector, which is blocked until it comes: "S" for ready, or
    // "E" and the message.
    if (!SendFrame(fd, started ? std::string("S") : "E" + error) || !started) _exit(1);
    for (;;) {
        unsigned char group = 0;
        // One byte is the whole request. The end of the socket is how the server tells this
        // process to leave.
        if (!ReadAll(fd, reinterpret_cast<char*>(&group), 1) || group >= groups) break;
        TGroupInventory inventory;
        // The work directory is looked at again before each collection: what was safe at the
        // start may have been changed since.
        const std::string untrusted =
            UntrustedUtilityPath(".", ServedClasses().Programs().directory);
        // The reason takes the place of the result for the group's classes, and the process stays
        // up: a later request looks at the directory again and may succeed.
        if (!untrusted.empty()) {
            LogLine(eLogFailure, untrusted);
            inventory = FailedGroup(EInventoryGroup(group), untrusted);
        } else {
            // An exception becomes a failure of this one collection; escaping from here, it would
            // end the process and use up a restart.
            try {
                inventory = collector->Collect(EInventoryGroup(group));
            } catch (const std::exception& exception) {
                inventory = FailedGroup(EInventoryGroup(group),
                                        std::string("the collection failed: ") + exception.what());
            }
        }
        if (!SendFrame(fd, EncodeInventory(inventory))) break;
    }
    collector->Stop();
    // _exit does not flush, so buffered log text has to be written out here.
    std::fflush(stderr);
    _exit(0);
}

// ---- the supervisor ----

// The collection processes by group (0 for none), for the signal handler.
volatile sig_atomic_t gCollectors[kMaxInventoryGroups];

// Ends every collection process (each stops its run and what runs left), then every other child:
// orphans of a collection process that ended, adopted as the supervisor is a subreaper.
// Async-signal-safe.
void EndCollectors() {
    // All are signalled before the first wait, so their grace periods run side by side and not one
    // after the other.
    for (unsigned group = 0; group < kMaxInventoryGroups; ++group)
        if (gCollectors[group] > 0) kill(static_cast<pid_t>(gCollectors[group]), SIGTERM);
    for (unsigned group = 0; group < kMaxInventoryGroups; ++group) {
        const pid_t pid = static_cast<pid_t>(gCollectors[group]);
        if (pid <= 0) continue;
        // AwaitChild leaves the process unreaped, so its pid cannot have been given to another
        // process when SIGKILL is sent. ReapChildren collects it below.
        if (!AwaitChild(pid, kCollectorEndMs)) kill(pid, SIGKILL);
        gCollectors[group] = 0;
    }
    TOSSpecific::StopEverythingStarted();
    ReapChildren(kKilledEndMs);
}

extern "C" void StopSupervising(int) {
    EndCollectors();
    _exit(0);
}

std::string GroupName(unsigned group) { return ServedClasses().GroupName(group); }

// SIGKILL gives "killed by signal 9", and an exit with 1 gives "exit status 1". The -1 that
// Supervise sets when no end was seen fits neither test and gives "ended".
std::string EndText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// Starts a collection process; its end of the socket pair in fd.
bool StartCollector(const TCollectorProcesses::TMakeCollector& make, unsigned groups,
                    const std::vector<int>& closeInChild, int& fd, pid_t& pid, std::string& error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot make the collection process's socket pair: ") +
                std::strerror(errno);
        return false;
    }
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
    // The child starts with the supervisor's handler and its list of pids. A stop signal arriving
    // before ServeCollections sets its own handler would make the child end its sibling groups, so
    // the signals wait until then.
    sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The collection ends with the supervisor, however the supervisor ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the supervisor ended between fork and prctl, the death signal would not come any
        // more; the changed parent pid shows that case.
        if (getppid() != parent) _exit(0);
        // Keeping the other end open here would hide the end of the socket from this process. The
        // descriptors closed next include the supervisor's own socket, whose copies would keep the
        // server from seeing the supervisor end.
        close(pair[0]);
        for (int other : closeInChild)
            if (other >= 0) close(other);
        ServeCollections(pair[1], make, groups);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // Without this the wait for the reply below would not end when the child dies without
    // answering.
    close(pair[1]);
    if (pid < 0) {
        error = std::string("cannot start the collection process: ") + std::strerror(errno);
        close(pair[0]);
        return false;
    }
    std::string reply;
    // Waits as long as the collector takes to start, and the supervisor serves no other request
    // meanwhile.
    if (!ReceiveFrame(pair[0], reply) || reply.empty() || reply[0] != 'S') {
        error = reply.empty() ? "the collection process ended before it started" : reply.substr(1);
        close(pair[0]);
        // A child that has ended but is not reaped still holds its pid, so the signal cannot hit
        // another process.
        kill(pid, SIGTERM);
        Reap(pid);
        return false;
    }
    // The caller now owns this descriptor and has to close it.
    fd = pair[0];
    return true;
}

// Hands a descriptor with a message over the supervisor's socket.
bool SendWithDescriptor(int socket, const std::string& message, int fd) {
    // The kernel gives the receiver a duplicate, so the sender still has to close its own
    // descriptor. A negative fd sends the message alone.
    iovec part = {const_cast<char*>(message.data()), message.size()};
    msghdr header;
    std::memset(&header, 0, sizeof header);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        std::memset(control, 0, sizeof control);
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* descriptor = CMSG_FIRSTHDR(&header);
        descriptor->cmsg_level = SOL_SOCKET;
        descriptor->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN covers the header and the data, while the buffer is sized with CMSG_SPACE,
        // which adds the padding.
        descriptor->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(descriptor), &fd, sizeof fd);
    }
    ssize_t sent;
    while ((sent = sendmsg(socket, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(message.size());
}

// Receives a message and the descriptor that came with it (-1 for none); false at the end.
bool ReceiveWithDescriptor(int socket, std::string& message, int& fd) {
    // One call takes one whole answer, because Launch makes this a SOCK_SEQPACKET socket. What
    // goes beyond 4096 bytes of an answer is cut off.
    char data[4096];
    iovec part = {data, sizeof data};
    msghdr header;
    std::memset(&header, 0, sizeof header);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t count;
    // MSG_CMSG_CLOEXEC sets close-on-exec as the descriptor arrives, leaving no gap in which a
    // program started by another thread could inherit it.
    while ((count = recvmsg(socket, &header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    fd = -1;
    if (count <= 0) return false;
    // The descriptor belongs to the caller from here on, whatever the message says.
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part))
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(part), sizeof fd);
    message.assign(data, static_cast<size_t>(count));
    return true;
}

// Reaps the children that have ended; a collection process's end is kept for the log.
void ReapEnded(int ended[kMaxInventoryGroups]) {
    int status = 0;
    pid_t pid;
    // Loops because several children may have ended since the last look. A cleared slot keeps a
    // later signal from hitting a process that got the same pid; the status of an orphan matches
    // no slot and is dropped.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        for (unsigned group = 0; group < kMaxInventoryGroups; ++group) {
            if (gCollectors[group] != pid) continue;
            gCollectors[group] = 0;
            ended[group] = status;
        }
    }
}

// Stops and reaps every child that is no collection process: what a collection process that
// ended left, adopted as the supervisor is a subreaper; killing one may hand its own children
// over, which a few rounds take too.
void StopOrphans(int ended[kMaxInventoryGroups]) {
    for (int round = 0; round < 8; ++round) {
        std::set<pid_t> children;
        {
            // The file lists the children of one thread, and the id of the main thread equals the
            // pid. If it cannot be read, the set stays empty and the function returns without
            // killing anything.
            std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
            for (pid_t child; list >> child;) children.insert(child);
        }
        std::vector<pid_t> orphans;
        for (pid_t child : children) {
            bool collector = false;
            for (unsigned group = 0; group < kMaxInventoryGroups; ++group)
                collector = collector || gCollectors[group] == child;
            if (collector) continue;
            // The first kill reaches a process group led by the child, the second the child
            // itself, which may not lead one.
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            orphans.push_back(child);
        }
        if (orphans.empty()) return;
        // The wait is bounded, so a process stuck in the kernel does not hold up the supervisor;
        // the non-blocking waitpid takes those that have gone.
        for (pid_t orphan : orphans)
            if (AwaitChild(orphan, kKilledEndMs)) waitpid(orphan, nullptr, WNOHANG);
        ReapEnded(ended);
    }
}

// The supervisor: asked for a group below groups (one byte), it ends the group's collection
// process if it has one, starts a new one and answers "S" and its pid with the socket's
// descriptor, or "E" and the message. At the end of its socket it ends everything and leaves.
[[noreturn]] void Supervise(int socket, const TCollectorProcesses::TMakeCollector& make,
                            unsigned groups, std::vector<int> closeInChild) {
    // Set before the first collection process is forked; otherwise what such a process leaves
    // behind would go to init, out of reach of StopOrphans.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    HandleStops(StopSupervising);
    // Collection processes must not hold a copy of the supervisor's socket, so it joins the list
    // of what StartCollector closes in them.
    closeInChild.push_back(socket);
    int ended[kMaxInventoryGroups];
    for (int& status : ended) status = -1;
    // Tells a replacement, which is logged with the reason of the last end, from a first start.
    bool started[kMaxInventoryGroups] = {};
    for (;;) {
        pollfd request = {socket, POLLIN, 0};
        // The timeout of one second drives the clean-up while no request comes. A closed socket
        // also makes poll return; read then gives 0 and the loop ends.
        const int ready = poll(&request, 1, 1000);
        // Whatever a collection process that ended left behind is stopped within a second.
        ReapEnded(ended);
        StopOrphans(ended);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        unsigned char group = 0;
        ssize_t count;
        while ((count = read(socket, &group, 1)) < 0 && errno == EINTR) {
        }
        if (count != 1 || group >= groups) break;
        // A process that is still there (its answer could not be read) is ended first.
        const pid_t old = static_cast<pid_t>(gCollectors[group]);
        if (old > 0) {
            // Asked first, so that it can stop its own run; SIGKILL follows after 3 seconds. The
            // slot is cleared before the new start, whose pid goes into it.
            kill(old, SIGTERM);
            if (!AwaitChild(old, kCollectorEndMs)) kill(old, SIGKILL);
            ended[group] = Reap(old);
            gCollectors[group] = 0;
            StopOrphans(ended);
        }
        int fd = -1;
        pid_t pid = -1;
        std::string error;
        if (!StartCollector(make, groups, closeInChild, fd, pid, error)) {
            if (started[group])
                LogLine(eLogFailure, std::string("the collection process of the ") +
                                         GroupName(group) + " group ended (" +
                                         EndText(ended[group]) + "); no new one: " + error);
            // A failed start does not end the supervisor: it answers with the message and waits
            // for the next request.
            if (!SendWithDescriptor(socket, "E" + error, -1)) break;
            continue;
        }
        // The slot has to be set before the next round, as StopOrphans takes a child that is in no
        // slot for an orphan and kills it.
        gCollectors[group] = pid;
        if (started[group])
            LogLine(eLogFailure, std::string("the collection process of the ") + GroupName(group) +
                                     " group ended (" + EndText(ended[group]) +
                                     "); a new one runs as pid " + std::to_string(pid));
        started[group] = true;
        ended[group] = -1;
        const bool sent = SendWithDescriptor(socket, "S" + std::to_string(pid), fd);
        // The server has its own copy now. Keeping this one open would stop the collection process
        // from seeing the end when the server closes its side.
        close(fd);
        if (!sent) break;
    }
    EndCollectors();
    std::fflush(stderr);
    _exit(0);
}

}  // namespace

// Owned jointly by TCollectorProcesses and the collectors it hands out, so a collector that lives
// longer still finds the lock and the stopping flag.
struct TCollectorProcesses::TShared {
    std::mutex mutex;  // one exchange with the supervisor at a time, and the restart counts
    int supervisor = -1;
    pid_t supervisorPid = -1;
    // Atomic because Stop sets it without the mutex, so as not to wait behind an exchange in
    // progress, and Collect reads it without the mutex too.
    std::atomic<bool> stopping{false};
    TRestartBound bound;
    std::function<void()> giveUp;
    // Keeps giveUp from being called more than once, whichever of the two reasons comes first.
    bool gaveUp = false;
    std::vector<std::deque<std::chrono::steady_clock::time_point> > restarts;  // by group

    // A new collection process for the group from the supervisor: its socket, or -1 with the
    // message. counted: a replacement, which the bound counts.
    int Start(EInventoryGroup group, bool counted, std::string& error) {
        error.clear();
        // Copied under the lock but called after it is released, so the callback may itself use
        // functions that take the mutex.
        std::function<void()> giveUpNow;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                error = "the server is stopping";
                return -1;
            }
            if (group >= restarts.size()) {
                error = "no such group of classes";
                return -1;
            }
            if (counted) {
                std::deque<std::chrono::steady_clock::time_point>& times = restarts[group];
                const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
                while (!times.empty() && now - times.front() > bound.window) times.pop_front();
                // With a bound of 3, three replacements within the window are recorded; the fourth
                // request finds 3 entries and is refused with "ended 4 times". Entries older than
                // the window have been dropped above, so ends that lie far apart do not add up.
                if (static_cast<int>(times.size()) >= bound.restarts) {
                    error = "the collection process ended " + std::to_string(times.size() + 1) +
                            " times within " + std::to_string(bound.window.count()) + " s";
                    if (!gaveUp) {
                        gaveUp = true;
                        giveUpNow = giveUp;
                    }
                } else {
                    // Recorded before the supervisor is asked, so a replacement that fails to
                    // start counts as well.
                    times.push_back(now);
                }
            }
            if (error.empty()) {
                const unsigned char request = static_cast<unsigned char>(group);
                std::string reply;
                int fd = -1;
                // The lock is held across request and answer: the socket is shared by the groups,
                // and a second request in between could take the wrong answer.
                if (!WriteAll(supervisor, reinterpret_cast<const char*>(&request), 1) ||
                    !ReceiveWithDescriptor(supervisor, reply, fd) || reply.empty()) {
                    // Nothing starts a collection process any more.
                    error = "the collection supervisor ended";
                    // During a stop the socket is shut down on purpose, so its failure is no
                    // reason to give up.
                    if (!gaveUp && !stopping) {
                        gaveUp = true;
                        giveUpNow = giveUp;
                    }
                } else if (reply[0] != 'S' || fd < 0) {
                    if (fd >= 0) close(fd);
                    error = reply.substr(1);
                } else {
                    return fd;
                }
            }
        }
        if (giveUpNow) {
            LogLine(eLogFailure, error + "; the server stops");
            giveUpNow();
        }
        return -1;
    }
};

namespace {

// The network side's end of a group's collection process.
class TRemoteCollector : public IInventoryCollector {
  public:
    // Takes over the descriptor. With -1 the first Collect asks for a process, which counts as a
    // replacement.
    TRemoteCollector(std::shared_ptr<TCollectorProcesses::TShared> shared, EInventoryGroup group,
                     int fd)
        : fShared(std::move(shared)), fGroup(group), fSocket(fd) {}
    ~TRemoteCollector() override { Stop(); }

    // The collector was already started in its own process, before the supervisor handed over the
    // socket.
    bool Start(std::string&) override { return true; }

    TGroupInventory Collect(EInventoryGroup group) override {
        std::string error;
        // The first attempt may find that the process has died since the last collection; the
        // second then repeats the request on a replacement.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A process that could not be had has been logged already (by the supervisor, or
            // as the bound's end).
            if (fSocket < 0 && (fSocket = fShared->Start(fGroup, true, error)) < 0)
                return FailedGroup(group, error);
            const char request = static_cast<char>(group);
            std::string bytes;
            TGroupInventory inventory;
            if (WriteAll(fSocket, &request, 1) && ReceiveFrame(fSocket, bytes) &&
                DecodeInventory(bytes, inventory))
                return inventory;
            // After a failed or undecodable answer the stream may be out of step, so the socket is
            // dropped, not reused. The supervisor ends a process still in the group's slot when
            // the replacement is asked for.
            close(fSocket);
            fSocket = -1;
            error = "the collection process ended";
            // No replacement is wanted once the server stops, and the failure is then not logged
            // either.
            if (fShared->stopping) break;
        }
        if (!fShared->stopping) LogLine(eLogFailure, error);
        return FailedGroup(group, error);
    }

    // Closing the socket is what makes the collection process leave its loop. The -1 makes a
    // second call, such as the destructor's, do nothing.
    void Stop() override {
        if (fSocket < 0) return;
        close(fSocket);
        fSocket = -1;
    }

  private:
    std::shared_ptr<TCollectorProcesses::TShared> fShared;
    EInventoryGroup fGroup;
    int fSocket;
};

}  // namespace

// Writes the count of instances, then for each its class, path, property count and name-value
// pairs, then the failures in the same way. An empty inventory is 8 zero bytes, two counts of 4.
// DecodeInventory must read in the same order.
std::string EncodeInventory(const TGroupInventory& inventory) {
    TEncoder out;
    out.Number(inventory.instances.size(), 4);
    for (const TServedInstance& instance : inventory.instances) {
        out.Text(instance.className);
        out.Reference(instance.path);
        out.Number(instance.properties.size(), 4);
        for (const std::pair<std::string, TCIMValue>& property : instance.properties) {
            out.Text(property.first);
            out.Value(property.second);
        }
    }
    out.Number(inventory.failures.size(), 4);
    for (const std::pair<const std::string, std::string>& failure : inventory.failures) {
        out.Text(failure.first);
        out.Text(failure.second);
    }
    return out.bytes;
}

// Decodes into a local first, so the caller's inventory is untouched when the bytes turn out to be
// damaged.
bool DecodeInventory(const std::string& bytes, TGroupInventory& inventory) {
    TDecoder in(bytes);
    TGroupInventory decoded;
    for (size_t i = 0, count = in.Count(); in.ok && i < count; ++i) {
        TServedInstance instance;
        instance.className = in.Text();
        instance.path = in.Reference(0);
        for (size_t p = 0, properties = in.Count(); in.ok && p < properties; ++p) {
            // The name is read in a statement of its own because the order in which call arguments
            // are evaluated is not fixed, and the value follows the name in the bytes.
            std::string name = in.Text();
            instance.properties.emplace_back(std::move(name), in.Value());
        }
        decoded.instances.push_back(std::move(instance));
    }
    for (size_t i = 0, count = in.Count(); in.ok && i < count; ++i) {
        // Also read apart: within one assignment the right side would be evaluated first and take
        // the name's bytes as the message.
        std::string name = in.Text();
        decoded.failures[name] = in.Text();
    }
    if (!in.AtEnd()) return false;
    inventory = std::move(decoded);
    return true;
}

TCollectorProcesses::TCollectorProcesses() : fShared(std::make_shared<TShared>()) {}

TCollectorProcesses::~TCollectorProcesses() {
    // Waits 4 seconds, one more than a collection process gets to end, so the supervisor can
    // finish its own clean-up.
    Stop(std::chrono::milliseconds(kCollectorEndMs + 1000));
    if (fShared->supervisor >= 0) close(fShared->supervisor);
}

// fork copies just the calling thread, and the supervisor goes on to allocate and log, so this has
// to run before the server starts other threads.
bool TCollectorProcesses::Launch(unsigned groups, const TMakeCollector& make,
                                 const std::vector<int>& closeInChild, std::string& error) {
    // The pids are kept in a fixed array of kMaxInventoryGroups entries, which a larger group
    // number would overrun.
    if (groups == 0 || groups > kMaxInventoryGroups) {
        error = "cannot collect " + std::to_string(groups) +
                " groups of classes: the server collects 1 to " +
                std::to_string(kMaxInventoryGroups) + ", each in a process of its own";
        return false;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps an answer and its descriptor together as one message, so no length is
    // needed as in SendFrame.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot make the collection supervisor's socket pair: ") +
                std::strerror(errno);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the collection supervisor: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // The supervisor ends with the server, however the server ends, and ends the
        // collections with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(pair[0]);
        for (int fd : closeInChild)
            if (fd >= 0) close(fd);
        // The list is empty because those descriptors have just been closed here, and the
        // collection processes inherit that.
        Supervise(pair[1], make, groups, std::vector<int>());
    }
    // With this copy closed, the end of the supervisor shows as the end of the socket in Start.
    close(pair[1]);
    fShared->supervisor = pair[0];
    fShared->supervisorPid = pid;
    fShared->restarts.resize(groups);
    fFirst.assign(groups, -1);
    for (unsigned group = 0; group < groups; ++group) {
        // First starts do not count against the restart bound. They run one after another, as each
        // answer comes once that group's collector has started.
        const int fd = fShared->Start(EInventoryGroup(group), false, error);
        if (fd < 0) {
            // Ends the groups that did start and closes their descriptors; error still holds the
            // message from Start.
            Stop(std::chrono::milliseconds(kCollectorEndMs + 1000));
            return false;
        }
        fFirst[group] = fd;
    }
    return true;
}

std::unique_ptr<IInventoryCollector> TCollectorProcesses::Client(EInventoryGroup group) {
    int fd = -1;
    // The swap gives the first descriptor away once. A second client for the same group gets -1,
    // and its first Collect makes the supervisor replace the running process.
    if (group < fFirst.size()) std::swap(fd, fFirst[group]);
    return std::unique_ptr<IInventoryCollector>(new TRemoteCollector(fShared, group, fd));
}

void TCollectorProcesses::SetRestartBound(const TRestartBound& bound,
                                          std::function<void()> giveUp) {
    // Start reads both under the same lock, possibly from another thread.
    std::lock_guard<std::mutex> lock(fShared->mutex);
    fShared->bound = bound;
    fShared->giveUp = std::move(giveUp);
}

// False means that the supervisor was still running after the wait; its pid is kept, so the call
// can be repeated. The socket is shut down and not closed, so that a thread in an exchange cannot
// end up on a reused descriptor number.
bool TCollectorProcesses::Stop(std::chrono::milliseconds wait) {
    // Set before the shutdown, so that the exchanges it breaks are seen as part of the stop and do
    // not trigger giveUp.
    fShared->stopping = true;
    const pid_t pid = fShared->supervisorPid;
    // Nothing was launched, or an earlier call has already reaped the supervisor.
    if (pid <= 0) return true;
    // The end of the socket is the supervisor's word to end everything; an exchange in
    // progress fails with it.
    shutdown(fShared->supervisor, SHUT_RDWR);
    if (!AwaitChild(pid, static_cast<int>(wait.count()))) return false;
    Reap(pid);
    fShared->supervisorPid = -1;
    // These are the first descriptors that no client has taken; those handed out belong to their
    // collectors.
    for (int& fd : fFirst) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    return true;
}

pid_t TCollectorProcesses::SupervisorPid() const { return fShared->supervisorPid; }

bool LookUpServiceUser(const std::string& name, TServiceUser& user, std::string& error) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    const int failed = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown name gives 0 with a null result, while a failed lookup gives an error number,
    // which is then added to the message.
    if (failed != 0 || !found) {
        error = "--user " + name + ": no such user" +
                (failed ? std::string(" (") + std::strerror(failed) + ")" : std::string());
        return false;
    }
    // Goes by the uid and not the name, so another account with uid 0 is refused too.
    if (found->pw_uid == 0) {
        error = "--user " + name + ": the user is root, which keeps every privilege";
        return false;
    }
    user.name = name;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    return true;
}

namespace {

// True when /proc/self/status shows no permitted and no effective capability.
bool HoldsNoCapability() {
    std::ifstream status("/proc/self/status");
    bool seen = false;
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 7, "CapPrm:") != 0 && line.compare(0, 7, "CapEff:") != 0) continue;
        // Position 7 skips the label. "CapEff:" followed by zeros holds nothing, while a value
        // such as 0000000000000400 stops at the 4 and gives false.
        if (line.find_first_not_of("0\t ", 7) != std::string::npos) return false;
        seen = true;
    }
    // If the file cannot be read or lacks both lines, the answer is false, so missing proof counts
    // as a capability held.
    return seen;
}

}  // namespace

bool DropPrivileges(const TServiceUser& user, std::string& error) {
    const std::string who = "cannot run as " + user.name + ": ";
    // A process that is not root passes if it already runs as the user, and still goes through the
    // steps and checks after this block.
    if (geteuid() != 0) {
        if (geteuid() != user.uid) {
            error = who + "only root can change the user";
            return false;
        }
    } else {
        // Nothing of the capability bounding set is kept for anything this process starts.
        for (int capability = 0; capability < 64; ++capability)
            if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno == EINVAL) break;
        // Both capability sets are emptied while still root, as shrinking the bounding set needs a
        // privilege that the change of user takes away. The loop above ends at EINVAL, the first
        // number the kernel does not know, so 64 is just an upper limit.
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        // The order matters: groups and gid need root, so the uid goes last. Setting the real,
        // effective and saved ids together leaves no old id to switch back to.
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            error = who + std::strerror(errno);
            return false;
        }
    }
    // From here on, running a setuid program gains nothing. Child processes inherit the setting
    // and it cannot be undone.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = who + "PR_SET_NO_NEW_PRIVS: " + std::strerror(errno);
        return false;
    }
    // Tests the result instead of relying on the calls above. If setuid(0) succeeds, the process
    // is root again at this point, so a caller that gets false must not go on serving.
    if (getuid() != user.uid || geteuid() != user.uid || setuid(0) == 0 || !HoldsNoCapability()) {
        error = who + "privileges remain after the change";
        return false;
    }
    return true;
}
