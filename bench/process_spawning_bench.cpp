// Wall latency of one utility run through the host against a bare posix_spawn and waitpid of the
// same program, so that any fixed delay of the host's run shows as the difference; the host's run
// both ways it starts children (sharing its memory, and by posix_spawnp only).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyn/core.h"

extern char** environ;

namespace {

using NZORVYN20::TOSSpecific;

// The bare run: output into a pipe that is read to its end, then the child is reaped.
void BareRun(const char* program, const char* argument) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t pid;
    const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    char buffer[4096];
    while (read(output[0], buffer, sizeof buffer) > 0) {
    }
    close(output[0]);
    if (error == 0) waitpid(pid, nullptr, 0);
}

void BM_BareTrue(benchmark::State& state) {
    for (auto _ : state) BareRun("true", nullptr);
}
BENCHMARK(BM_BareTrue)->UseRealTime();

void BM_HostTrue(benchmark::State& state) {
    TOSSpecific::UsePosixSpawnOnly(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(TOSSpecific::SpawnProcess("true", {}, 0));
    TOSSpecific::UsePosixSpawnOnly(false);
}
BENCHMARK(BM_HostTrue)->ArgName("posix_spawn_only")->Arg(0)->Arg(1)->UseRealTime();

void BM_BareEcho(benchmark::State& state) {
    for (auto _ : state) BareRun("echo", "a line of output");
}
BENCHMARK(BM_BareEcho)->UseRealTime();

void BM_HostEcho(benchmark::State& state) {
    TOSSpecific::UsePosixSpawnOnly(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(TOSSpecific::SpawnProcess("echo", {"a line of output"}, 0));
    TOSSpecific::UsePosixSpawnOnly(false);
}
BENCHMARK(BM_HostEcho)->ArgName("posix_spawn_only")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
