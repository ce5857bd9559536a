// Starting a child process for a run: the program in a process group of its own, standard input
// on /dev/null, standard output and error on one descriptor, an empty signal mask and SIGPIPE at
// its default. Internal to the host's core.
#pragma once

#include <sys/types.h>

#include <string>

namespace NZORVYN20 {

// One child's start. Where it can, the child shares the host's memory until its exec and the
// host does not wait for that exec: a caller suspended until then (as vfork and posix_spawn do)
// makes the scheduler move both processes between CPUs, which costs more than the whole run of a
// small program on a machine of many CPUs. The exec's result is then known only once the child
// has ended. Elsewhere (under valgrind, or where clone is refused) posix_spawnp starts it.
//
// The object must outlive the child's exec: the child reads the argument vector and its plan
// from the host's memory until then. Keep it until the child is reaped.
class TChildStart {
  public:
    TChildStart() = default;
    ~TChildStart();
    TChildStart(const TChildStart&) = delete;
    TChildStart& operator=(const TChildStart&) = delete;

    // Starts argv[0] (a path, or a name looked up in PATH) with argv, its output on writer (a
    // descriptor above the standard ones). 0 with pid set, or the errno value of a start that
    // failed at once.
    int Start(char* const* argv, int writer, pid_t& pid);
    // Once the child is reaped: 0 when it ran the program, or the errno value of its start.
    int StartError();

    // Test seam: start with posix_spawnp only, as where sharing the memory is not possible.
    static void UsePosixSpawnOnly(bool only);

  private:
    struct TPlan {
        char* const* argv = nullptr;
        char* const* environment = nullptr;
        const char* path = nullptr;
        int writer = -1;
        int errors = -1;
    };
    static int ChildMain(void* plan);
    int StartSharingMemory(char* const* argv, int writer, pid_t& pid);

    TPlan fPlan;
    std::string fPath;
    int fErrorReader = -1;
};

}  // namespace NZORVYN20
