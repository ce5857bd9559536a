// The host's reading of a utility's output through its pipe: whatever a utility prints, the run
// returns exactly what it printed up to the output bound, and records a failed run exactly when
// it printed more. The first two bytes choose the bound (1 to 65536 bytes); the rest is what the
// utility prints, through cat from a file in memory.
#include <sys/mman.h>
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
    // A file in memory that cat inherits (it is not closed on exec) and opens by its /proc path.
    static const int fd = memfd_create("printed", 0);
    if (fd < 0) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0) std::abort();
    for (size_t written = 0; written < printed.size();) {
        const ssize_t count = pwrite(fd, printed.data() + written, printed.size() - written,
                                     static_cast<off_t>(written));
        if (count <= 0) std::abort();
        written += static_cast<size_t>(count);
    }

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
