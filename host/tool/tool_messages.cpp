// Warnings and log echo of inventory-host.
#include "tool_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include "status_line.h"

TToolMessages::TToolMessages(bool quiet, bool verbose, TStatusLine* status)
    : fQuiet(quiet), fVerbose(verbose), fStatus(status) {}

void TToolMessages::Warning(const std::string& text) {
    if (!fQuiet) Write("inventory-host: warning: " + text + "\n");
}

void TToolMessages::Log(const NZORVYN20::TLogEntry& entry) {
    if (fVerbose) {
        Write("log(" + std::to_string(entry.level) + "): " + entry.message + "\n");
        return;
    }
    if (entry.level == 1 && fWarned.insert(entry.message).second) Warning(entry.message);
}

void TToolMessages::Write(const std::string& line) {
    if (fStatus)
        fStatus->Print(line);
    else
        WriteAll(STDERR_FILENO, line);
}

std::string MissingUtilitiesWarning(const std::string& directory) {
    const char* const utilities[] = {"cfggen", "cfg1030", "hyperlin"};
    std::string base = directory.empty() || directory.back() != '/' ? directory + "/" : directory;
    base += "lsicontroller/";
    for (const char* utility : utilities) {
        struct stat status;
        if (stat((base + utility).c_str(), &status) == 0) return "";
    }
    return "no LSI utility in " + base +
           " (looked for cfggen, cfg1030 and hyperlin), so no controller can be inventoried; "
           "use --workdir DIR to run in a directory whose lsicontroller/ holds them";
}
