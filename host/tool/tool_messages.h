// What inventory-host tells the user on standard error besides the report: warnings and the
// log messages they should see.
#pragma once

#include <set>
#include <string>

#include "report_file.h"
#include "vyn/core_logger.h"
#include "vyn/plugin.h"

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

// What a work directory holds of the programs the plug-in runs, looked at once.
struct TUtilitiesLook {
    std::string directory;  // where the programs are looked for, as messages name it
    std::string lookedFor;  // the programs, as one text: "cfggen, sas2ircu and hyperlin"
    unsigned found = 0;     // the programs there, whether they can be run or not
    // The warning for a directory that holds no program that can be run, naming those that are
    // there and why they cannot run; "" when at least one can run.
    std::string warning;
};
// directory is the work directory as the user should see it; programs those of the plug-in.
TUtilitiesLook LookForUtilities(const std::string& directory,
                                const NZORVYN20::TPluginPrograms& programs);
