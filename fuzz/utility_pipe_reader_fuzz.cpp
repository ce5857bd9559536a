// The host's reading of a utility's output through its pipe: whatever a utility prints, the run
// returns exactly what it printed up to the output bound, and records a failed run exactly when
// it printed more. The first two bytes choose the bound (1 to 65536 bytes); the rest is what the
// utility prints, through cat from a file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "vyn/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using NZORVYN20::TOSSpecific;
    if (size < 2) return 0;
    const size_t bound = (static_cast<size_t>(data[0]) << 8 | data[1]) + 1;
    const std::string printed(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const std::string path = [] {
        char name[] = "/tmp/pipe-reader-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || write(fd, printed.data(), printed.size()) != static_cast<ssize_t>(printed.size()))
        std::abort();
    close(fd);

    TOSSpecific::ClearRunFailures();
    TOSSpecific::SetMaxOutputBytes(bound);
    TOSSpecific::SetUtilityTimeout(10);
    const std::string read = TOSSpecific::SpawnProcess("/bin/cat", {path}, 10);
    const bool pastTheBound = printed.size() > bound;
    if (read != printed.substr(0, bound)) std::abort();
    if (TOSSpecific::GetRunFailures().size() != (pastTheBound ? 1u : 0u)) std::abort();
    TOSSpecific::ClearRunFailures();
    ResetPluginState();
    return 0;
}
