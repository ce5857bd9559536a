// The recording core logger.
#include "vyn/core_logger.h"

#include <cstdio>
#include <utility>

namespace NZORVYN20 {

// Keeps each logged message in memory in one process-wide logger and passes it on to a handler or,
// with echo on, to stderr.
TRecordingLogger& TRecordingLogger::Instance() {
    static TRecordingLogger logger;
    return logger;
}

void TRecordingLogger::Log(int level, const std::string& message) {
    fEntries.push_back(TLogEntry{level, message});
    // A handler replaces the stderr output; its reference holds only until fEntries grows or is
    // cleared.
    if (fEchoHandler)
        fEchoHandler(fEntries.back());
    else if (fEcho)
        std::fprintf(stderr, "log(%d): %s\n", level, message.c_str());
}

const std::vector<TLogEntry>& TRecordingLogger::Entries() const { return fEntries; }

void TRecordingLogger::Clear() { fEntries.clear(); }

void TRecordingLogger::SetEcho(bool echo) { fEcho = echo; }

void TRecordingLogger::SetEchoHandler(std::function<void(const TLogEntry&)> handler) {
    fEchoHandler = std::move(handler);
}

}  // namespace NZORVYN20
