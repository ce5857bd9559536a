#include "collector_process.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

// ---- the encoding: little-endian counts, texts with their length ----

class TEncoder {
  public:
    std::string bytes;

    void Number(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    void Text(std::string_view text) {
        Number(text.size(), 4);
        bytes.append(text.data(), text.size());
    }
    void Reference(const TCIMReference& reference) {
        Text(reference.GetClassName());
        Number(reference.GetKeys().size(), 4);
        for (const std::pair<const std::string, TCIMValue>& key : reference.GetKeys()) {
            Text(key.first);
            Value(key.second);
        }
    }
    void Value(const TCIMValue& value) {
        if (value.IsNull()) return Number(0, 1);
        if (value.IsArray()) {
            Number(4, 1);
            Number(value.GetType(), 1);
            const TCIMValue::TArrayView elements = value.GetArray();
            Number(elements.size(), 4);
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
                return Number(static_cast<std::uint64_t>(value.GetSigned()), 8);
            default:
                Number(2, 1);
                Number(value.GetType(), 1);
                return Number(value.GetUnsigned(), 8);
        }
    }
};

class TDecoder {
  public:
    explicit TDecoder(const std::string& bytes) : fBytes(bytes) {}

    bool ok = true;

    std::uint64_t Number(int width) {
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
        for (size_t i = 0, count = Count(); ok && i < count; ++i) {
            const std::string name = Text();
            keys[name] = Value(depth + 1);
        }
        return TCIMReference(boost::shared_ptr<ICIMNamespace>(), className, keys);
    }
    TCIMValue Value(int depth = 0) {
        if (depth > 16) return Fail(), TCIMValue();
        switch (Number(1)) {
            case 0:
                return TCIMValue();
            case 1:
                return TCIMValue(Text());
            case 2: {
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
                        return TCIMValue(static_cast<int>(static_cast<std::int64_t>(value)));
                }
                return Fail(), TCIMValue();
            }
            case 3:
                return TCIMValue(Reference(depth));
            case 4: {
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
    bool AtEnd() const { return ok && fAt == fBytes.size(); }

  private:
    std::uint64_t Fail() {
        ok = false;
        return 0;
    }

    const std::string& fBytes;
    size_t fAt = 0;
};

// ---- frames over the socket pair: an 8-byte length, then the bytes ----

const std::uint64_t kMaxFrameBytes = std::uint64_t(1) << 31;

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

bool SendFrame(int fd, const std::string& bytes) {
    TEncoder length;
    length.Number(bytes.size(), 8);
    return WriteAll(fd, length.bytes.data(), 8) && WriteAll(fd, bytes.data(), bytes.size());
}

bool ReceiveFrame(int fd, std::string& bytes) {
    std::string length(8, '\0');
    if (!ReadAll(fd, &length[0], 8)) return false;
    TDecoder decoder(length);
    const std::uint64_t size = decoder.Number(8);
    if (size > kMaxFrameBytes) return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    return ReadAll(fd, &bytes[0], bytes.size());
}

TGroupInventory FailedGroup(EInventoryGroup group, const std::string& message) {
    TGroupInventory inventory;
    for (const std::string& name : InventoryGroupClasses(group)) inventory.failures[name] = message;
    return inventory;
}

// ---- the collection process ----

extern "C" void StopCollecting(int) {
    TOSSpecific::StopRunningProcessGroup();
    _exit(0);
}

[[noreturn]] void ServeCollections(int fd, const TCollectorProcess::TMakeCollector& make) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = StopCollecting;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
    // The server blocks them while the collection processes start.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    std::unique_ptr<IInventoryCollector> collector = make();
    std::string error;
    const bool started = collector->Start(error);
    if (!SendFrame(fd, started ? std::string("S") : "E" + error) || !started) _exit(1);
    for (;;) {
        unsigned char group = 0;
        if (!ReadAll(fd, reinterpret_cast<char*>(&group), 1) || group >= kInventoryGroupCount)
            break;
        TGroupInventory inventory;
        try {
            inventory = collector->Collect(EInventoryGroup(group));
        } catch (const std::exception& exception) {
            inventory = FailedGroup(EInventoryGroup(group),
                                    std::string("the collection failed: ") + exception.what());
        }
        if (!SendFrame(fd, EncodeInventory(inventory))) break;
    }
    collector->Stop();
    std::fflush(stderr);
    _exit(0);
}

// The network side's end of the socket pair.
class TRemoteCollector : public IInventoryCollector {
  public:
    TRemoteCollector(int fd, pid_t pid) : fSocket(fd), fPid(pid) {}
    ~TRemoteCollector() override { Stop(); }

    bool Start(std::string&) override { return true; }

    TGroupInventory Collect(EInventoryGroup group) override {
        const char request = static_cast<char>(group);
        std::string bytes;
        TGroupInventory inventory;
        if (fSocket < 0 || !WriteAll(fSocket, &request, 1) || !ReceiveFrame(fSocket, bytes) ||
            !DecodeInventory(bytes, inventory)) {
            std::fprintf(stderr, "inventory-host: the collection process ended\n");
            return FailedGroup(group, "the collection process ended");
        }
        return inventory;
    }

    void Stop() override {
        if (fSocket < 0) return;
        close(fSocket);
        fSocket = -1;
        int status = 0;
        while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
        }
    }

  private:
    int fSocket;
    pid_t fPid;
};

}  // namespace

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

bool DecodeInventory(const std::string& bytes, TGroupInventory& inventory) {
    TDecoder in(bytes);
    TGroupInventory decoded;
    for (size_t i = 0, count = in.Count(); in.ok && i < count; ++i) {
        TServedInstance instance;
        instance.className = in.Text();
        instance.path = in.Reference(0);
        for (size_t p = 0, properties = in.Count(); in.ok && p < properties; ++p) {
            std::string name = in.Text();
            instance.properties.emplace_back(std::move(name), in.Value());
        }
        decoded.instances.push_back(std::move(instance));
    }
    for (size_t i = 0, count = in.Count(); in.ok && i < count; ++i) {
        std::string name = in.Text();
        decoded.failures[name] = in.Text();
    }
    if (!in.AtEnd()) return false;
    inventory = std::move(decoded);
    return true;
}

TCollectorProcess::~TCollectorProcess() {
    if (fSocket >= 0) close(fSocket);
}

bool TCollectorProcess::Launch(const TMakeCollector& make, const std::vector<int>& closeInChild,
                               std::string& error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot make the collection process's socket pair: ") +
                std::strerror(errno);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the collection process: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // The collection ends with the server, however the server ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(pair[0]);
        for (int fd : closeInChild)
            if (fd >= 0) close(fd);
        ServeCollections(pair[1], make);
    }
    close(pair[1]);
    fSocket = pair[0];
    fPid = pid;
    std::string reply;
    if (!ReceiveFrame(fSocket, reply) || reply.empty()) {
        error = "the collection process ended before it started";
        return false;
    }
    if (reply[0] != 'S') {
        error = reply.substr(1);
        int status = 0;
        waitpid(fPid, &status, 0);
        return false;
    }
    return true;
}

std::unique_ptr<IInventoryCollector> TCollectorProcess::Client() {
    const int fd = fSocket;
    fSocket = -1;
    return std::unique_ptr<IInventoryCollector>(new TRemoteCollector(fd, fPid));
}

bool LookUpServiceUser(const std::string& name, TServiceUser& user, std::string& error) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    const int failed = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (failed != 0 || !found) {
        error = "--user " + name + ": no such user" +
                (failed ? std::string(" (") + std::strerror(failed) + ")" : std::string());
        return false;
    }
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
        if (line.find_first_not_of("0\t ", 7) != std::string::npos) return false;
        seen = true;
    }
    return seen;
}

}  // namespace

bool DropPrivileges(const TServiceUser& user, std::string& error) {
    const std::string who = "cannot run as " + user.name + ": ";
    if (geteuid() != 0) {
        if (geteuid() != user.uid) {
            error = who + "only root can change the user";
            return false;
        }
    } else {
        // Nothing of the capability bounding set is kept for anything this process starts.
        for (int capability = 0; capability < 64; ++capability)
            if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno == EINVAL) break;
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            error = who + std::strerror(errno);
            return false;
        }
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = who + "PR_SET_NO_NEW_PRIVS: " + std::strerror(errno);
        return false;
    }
    if (getuid() != user.uid || geteuid() != user.uid || setuid(0) == 0 || !HoldsNoCapability()) {
        error = who + "privileges remain after the change";
        return false;
    }
    return true;
}
