// The stand-in host's core logger: records every message, and echoes to standard error on demand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vyn/core.h"

namespace NZORVYN20 {

struct TLogEntry {
    int level;
    std::string message;
};

class TRecordingLogger : public ICoreLogger {
  public:
    // The logger that TRootObject::GetCoreLogger() hands out.
    static TRecordingLogger& Instance();

    void Log(int level, const std::string& message) override;
    const std::vector<TLogEntry>& Entries() const;
    void Clear();
    void SetEcho(bool echo);
    // Called with every message as it is logged, in place of the echo; empty: none.
    void SetEchoHandler(std::function<void(const TLogEntry&)> handler);

  private:
    std::vector<TLogEntry> fEntries;
    bool fEcho = false;
    std::function<void(const TLogEntry&)> fEchoHandler;
};

}  // namespace NZORVYN20
