// What inventory-host tells the user on standard error besides the report: warnings and the
// log messages they should see.
#pragma once

#include <set>
#include <string>

#include "report_file.h"
#include "vyn/core_logger.h"

class TStatusLine;

// WriteAll of a whole string.
inline bool WriteAll(int fd, const std::string& text) {
    return WriteAll(fd, text.data(), text.size());
}

class TToolMessages {
  public:
    // quiet drops warnings, verbose echoes every log message; status, when given, is the status
    // line the messages are written around.
    TToolMessages(bool quiet, bool verbose, TStatusLine* status);

    void Warning(const std::string& text);
    // A log message of the plug-in: with verbose every one is echoed; otherwise those of level 1
    // (the management driver is missing) are warnings, each text once.
    void Log(const NZORVYN20::TLogEntry& entry);

  private:
    void Write(const std::string& line);

    bool fQuiet;
    bool fVerbose;
    TStatusLine* fStatus;
    std::set<std::string> fWarned;
};

// The utilities the plug-in runs from the work directory's lsicontroller/, in the order it looks
// for them, and the same as one text ("cfggen, sas2ircu, sas3ircu, cfg1030 and hyperlin").
extern const char* const kLsiUtilities[5];
extern const char* const kLsiUtilityList;

// The warning for a work directory whose lsicontroller/ holds no LSI utility that can be run,
// naming those that are there and why they cannot run; "" when at least one can run. directory
// is the work directory as the user should see it.
std::string MissingUtilitiesWarning(const std::string& directory);
