// inventory-host's command line: any argument vector is either taken, with options in their
// documented ranges, or refused with a message; the parser never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments are separated by NUL bytes, as in /proc/PID/cmdline.
    std::vector<std::string> arguments;
    if (size > 0) arguments.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    TToolOptions options;
    std::string error;
    if (ParseCommandLine(arguments, options, error)) {
        if (!error.empty()) std::abort();
        if (options.utilityTimeout < 1 || options.utilityTimeout > 86400) std::abort();
        if (options.maxOutputMiB < 1 || options.maxOutputMiB > 1024) std::abort();
        if (options.verbose && options.quiet) std::abort();
        for (const std::vector<std::string>& request : options.requests)
            if (request.empty()) std::abort();
    } else if (error.empty() || UsageErrorText(error).empty()) {
        std::abort();
    }
    return 0;
}
