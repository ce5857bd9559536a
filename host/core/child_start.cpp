// Starting a child: by clone sharing the host's memory where possible, else by posix_spawnp.
#include "child_start.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

extern char** environ;

namespace NZORVYN20 {

namespace {

std::atomic<bool> gPosixSpawnOnly(false);

bool UnderValgrind() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// posix_spawnp with the same settings as the child below.
int StartBySpawn(char* const* argv, int writer, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return error;
    error = posix_spawnattr_init(&attributes);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, writer, STDERR_FILENO);
    if (error == 0)
        error = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignals);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    if (error == 0) error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
#define LSI_CHILD_SHARES_MEMORY 1

namespace {

// Code run by the child before its exec shares the host's memory, its thread-local data included,
// while the host goes on. So it calls no library function (one would set the host's errno, or
// bind a symbol, or take a lock) and is not instrumented: system calls are made directly and
// return -errno on failure.
#define LSI_CHILD_CODE __attribute__((no_sanitize("address", "undefined"), always_inline)) inline

#if defined(__x86_64__)
LSI_CHILD_CODE long Raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 __asm__("r10") = d;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
    return result;
}
#else
LSI_CHILD_CODE long Raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                     : "memory");
    return result;
}
#endif

template <typename T>
LSI_CHILD_CODE long Arg(T* pointer) {
    return reinterpret_cast<long>(pointer);
}

// The kernel's form of struct sigaction for rt_sigaction.
struct TKernelSigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned long mask[8 / sizeof(unsigned long)];
};
const long kSignalSetBytes = 8;
const int kSignals = 64;

// Handled signals back to their default, SIGPIPE too, then none blocked. The host blocked all of
// them before the clone, so no handler of the host ever runs in the child.
LSI_CHILD_CODE long CleanSignals() {
    TKernelSigaction standard;
    standard.handler = nullptr;  // SIG_DFL
    standard.flags = 0;
    standard.restorer = nullptr;
    for (unsigned i = 0; i < sizeof standard.mask / sizeof standard.mask[0]; ++i)
        standard.mask[i] = 0;
    for (int signal = 1; signal <= kSignals; ++signal) {
        TKernelSigaction current;
        if (Raw(SYS_rt_sigaction, signal, 0, Arg(&current), kSignalSetBytes) != 0) continue;
        const bool handled = current.handler != reinterpret_cast<void*>(SIG_DFL) &&
                             current.handler != reinterpret_cast<void*>(SIG_IGN);
        if (handled || signal == SIGPIPE)
            Raw(SYS_rt_sigaction, signal, Arg(&standard), 0, kSignalSetBytes);
    }
    return Raw(SYS_rt_sigprocmask, SIG_SETMASK, Arg(standard.mask), 0, kSignalSetBytes);
}

// Puts a copy of from on to (to stays open across the exec).
LSI_CHILD_CODE long CopyOnto(long from, long to) { return Raw(SYS_dup3, from, to, 0); }

LSI_CHILD_CODE long OpenNullAsInput() {
    static const char kNull[] = "/dev/null";
    const long fd = Raw(SYS_openat, AT_FDCWD, Arg(kNull), O_RDONLY);
    if (fd < 0 || fd == STDIN_FILENO) return fd < 0 ? fd : 0;
    const long copied = CopyOnto(fd, STDIN_FILENO);
    Raw(SYS_close, fd);
    return copied < 0 ? copied : 0;
}

// execvp without the shell for files that are no program, as posix_spawnp does: a name without
// '/' is tried in each directory of path (an empty entry is the current one); a directory that
// denies it is passed over, and EACCES reported when no other had it.
LSI_CHILD_CODE long Execute(char* const* argv, char* const* environment, const char* path) {
    const char* file = argv[0];
    long length = 0;
    bool slash = false;
    for (; file[length] != '\0'; ++length) slash = slash || file[length] == '/';
    if (slash) return Raw(SYS_execve, Arg(file), Arg(argv), Arg(environment));
    if (length > NAME_MAX) return -ENAMETOOLONG;

    char candidate[PATH_MAX + NAME_MAX + 2];
    bool denied = false;
    for (const char* entry = path;;) {
        const char* end = entry;
        while (*end != '\0' && *end != ':') ++end;
        long at = 0;
        if (end - entry < PATH_MAX) {
            // byte by byte: a loop the compiler turned into memcpy would call the library
            for (const char* c = entry; c != end; ++c) {
                candidate[at++] = *c;
                __asm__ volatile("" ::: "memory");
            }
            if (at > 0) candidate[at++] = '/';
            for (long i = 0; i <= length; ++i) {
                candidate[at++] = file[i];
                __asm__ volatile("" ::: "memory");
            }
            const long result = Raw(SYS_execve, Arg(candidate), Arg(argv), Arg(environment));
            switch (-result) {
                case EACCES:
                    denied = true;
                    break;
                case ENOENT:
                case ENOTDIR:
                case ESTALE:
                case ENODEV:
                case ETIMEDOUT:
                    break;
                default:
                    return result;
            }
        }
        if (*end == '\0') break;
        entry = end + 1;
    }
    return denied ? -EACCES : -ENOENT;
}

const size_t kChildStackSize = 64u << 10;
const size_t kGuardSize = 4096;

// The child's stack, one per thread and kept: a run ends only after its child is reaped, so the
// next run of the thread finds it free. A page below it is left inaccessible.
class TChildStack {
  public:
    ~TChildStack() {
        if (fBase != nullptr) munmap(fBase, kGuardSize + kChildStackSize);
    }
    // The top of the stack, or nullptr without memory.
    char* Top() {
        if (fBase == nullptr) {
            void* base = mmap(nullptr, kGuardSize + kChildStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (base == MAP_FAILED) return nullptr;
            mprotect(base, kGuardSize, PROT_NONE);
            fBase = static_cast<char*>(base);
        }
        return fBase + kGuardSize + kChildStackSize;
    }

  private:
    char* fBase = nullptr;
};

thread_local TChildStack tChildStack;

}  // namespace

__attribute__((no_sanitize("address", "undefined"))) int TChildStart::ChildMain(void* raw) {
    const TPlan* plan = static_cast<const TPlan*>(raw);
    long result = Raw(SYS_setpgid, 0, 0);
    if (result == 0) result = OpenNullAsInput();
    if (result == 0) result = CopyOnto(plan->writer, STDOUT_FILENO);
    if (result >= 0) result = CopyOnto(plan->writer, STDERR_FILENO);
    if (result >= 0) result = CleanSignals();
    if (result >= 0) result = Execute(plan->argv, plan->environment, plan->path);
    // Only a failed start comes here; the host reads the errno value once the child has ended.
    int error = static_cast<int>(-result);
    Raw(SYS_write, plan->errors, Arg(&error), sizeof error);
    Raw(SYS_exit, 127);
    return 127;
}

int TChildStart::StartSharingMemory(char* const* argv, int writer, pid_t& pid) {
    char* stack = tChildStack.Top();
    if (stack == nullptr) return ENOMEM;
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return errno;
    // The child's standard descriptors must not land on the report pipe.
    if (errors[1] <= STDERR_FILENO) {
        const int moved = fcntl(errors[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(errors[1]);
        errors[1] = moved;
        if (moved < 0) {
            const int error = errno;
            close(errors[0]);
            return error;
        }
    }
    const char* path = getenv("PATH");
    fPath = path != nullptr ? path : "/bin:/usr/bin";
    fPlan.argv = argv;
    fPlan.environment = environ;
    fPlan.path = fPath.c_str();
    fPlan.writer = writer;
    fPlan.errors = errors[1];

    const int child = clone(&TChildStart::ChildMain, stack, CLONE_VM | SIGCHLD, &fPlan);
    const int error = child < 0 ? errno : 0;
    close(errors[1]);
    if (child < 0) {
        close(errors[0]);
        return error;
    }
    // The group exists once this returns, whether the child has made it yet or not, so that a
    // stop of the running group never misses it.
    setpgid(child, child);
    fErrorReader = errors[0];
    pid = child;
    return 0;
}

#endif  // x86

TChildStart::~TChildStart() {
    if (fErrorReader >= 0) close(fErrorReader);
}

int TChildStart::Start(char* const* argv, int writer, pid_t& pid) {
#ifdef LSI_CHILD_SHARES_MEMORY
    if (!gPosixSpawnOnly.load(std::memory_order_relaxed) && !UnderValgrind()) {
        const int error = StartSharingMemory(argv, writer, pid);
        // A filter that refuses the clone leaves posix_spawnp, from now on.
        if (error != EINVAL && error != ENOSYS && error != EPERM) return error;
        gPosixSpawnOnly.store(true, std::memory_order_relaxed);
    }
#endif
    return StartBySpawn(argv, writer, pid);
}

int TChildStart::StartError() {
    if (fErrorReader < 0) return 0;
    int error = 0;
    ssize_t count;
    do {
        count = read(fErrorReader, &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    close(fErrorReader);
    fErrorReader = -1;
    return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void TChildStart::UsePosixSpawnOnly(bool only) { gPosixSpawnOnly.store(only); }

}  // namespace NZORVYN20
