// The MegaIDE runner through the machine door: the real runner starts a hyperlin that prints the
// input, with pauses that do not sleep. The first three bytes choose the mode, the bound on the
// run's output and the run's time-out. Whatever hyperlin prints, the runner hands back a prefix of
// it, never more than the output bound, and never pauses past the time-out; anything short of the
// whole output is a failed run recorded with the host.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "collect/machine.h"
#include "fuzz_support.h"
#include "vyn/core.h"

namespace {

long long gPausedMs = 0;

// A scratch directory with ./lsicontroller/hyperlin printing the file output, entered once.
std::string Scratch() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/megaide-runner-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        const std::string path = pattern;
        if (system(("mkdir -p '" + path + "/lsicontroller'").c_str()) != 0) abort();
        std::ofstream(path + "/lsicontroller/hyperlin")
            << "#!/bin/sh\nexec cat '" << path << "/output'\n";
        if (system(("chmod 755 '" + path + "/lsicontroller/hyperlin'").c_str()) != 0) abort();
        if (chdir(path.c_str()) != 0) abort();
        LSIIDEHelper::SetPause([](std::chrono::milliseconds pause) { gPausedMs += pause.count(); });
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = Scratch();
    if (size < 3) return 0;
    const int mode = data[0] % 5;
    // An odd second byte sets a small output bound, so that inputs reach it.
    const size_t maxOutput = data[1] % 2 == 1 ? 1 + data[1] * 97u : 32u << 20;
    const int timeout = 1 + data[2] % 60;
    const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::ofstream(dir + "/output", std::ios::binary) << body;

    NZORVYN20::TOSSpecific::ClearRunFailures();
    NZORVYN20::TOSSpecific::SetMaxOutputBytes(maxOutput);
    NZORVYN20::TOSSpecific::SetUtilityTimeout(timeout);
    gPausedMs = 0;

    const std::string read = CurrentMachine().RunMegaIDE(mode, "/D0");
    const std::vector<NZORVYN20::TRunFailure> failures = NZORVYN20::TOSSpecific::GetRunFailures();

    if (body.compare(0, read.size(), read) != 0 || read.size() > body.size()) {
        fprintf(stderr, "the runner's output is no prefix of what hyperlin printed\n");
        abort();
    }
    if (read.size() > maxOutput) {
        fprintf(stderr, "%zu bytes kept past the bound of %zu\n", read.size(), maxOutput);
        abort();
    }
    if (gPausedMs > timeout * 1000LL) {
        fprintf(stderr, "paused %lld ms within a bound of %d s\n", gPausedMs, timeout);
        abort();
    }
    if (read.size() < body.size() && failures.empty()) {
        fprintf(stderr, "%zu of %zu bytes kept, and no failed run recorded\n", read.size(),
                body.size());
        abort();
    }
    if (failures.size() > 1) {
        fprintf(stderr, "one run recorded %zu failures\n", failures.size());
        abort();
    }

    NZORVYN20::TOSSpecific::ClearRunFailures();
    NZORVYN20::TOSSpecific::SetMaxOutputBytes(32u << 20);
    NZORVYN20::TOSSpecific::SetUtilityTimeout(300);
    ResetPluginState();
    return 0;
}
