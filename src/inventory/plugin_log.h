// Where the plug-in's messages go. Every layer logs through this small interface, so the report
// readers need nothing of the host. The plug-in installs a log that sends each message to the
// host's core logger while the library loads (plugin/host_log.cpp); until a log is installed,
// messages are dropped.
#pragma once

#include <string>

// Message levels.
const int kLogDriverMissing = 1;  // the three messages about a missing management driver
const int kLogInfo = 3;           // every other message
const int kLogTrace = 4;          // the "cfggen LIST controller " trace

class ILSILog {
  public:
    virtual ~ILSILog() {}
    virtual void Write(int level, const std::string& message) = 0;
};

// Sends a message to the current log.
void lsiLog(int level, const std::string& message);
// Makes log the current one; null drops every message.
void SetLSILog(ILSILog* log);
