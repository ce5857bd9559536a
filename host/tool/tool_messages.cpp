// Warnings and log echo of inventory-host.
#include "tool_messages.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

const char* const kLsiUtilities[5] = {"cfggen", "sas2ircu", "sas3ircu", "cfg1030", "hyperlin"};
const char* const kLsiUtilityList = "cfggen, sas2ircu, sas3ircu, cfg1030 and hyperlin";

std::string MissingUtilitiesWarning(const std::string& directory) {
    std::string base = directory.empty() || directory.back() != '/' ? directory + "/" : directory;
    base += "lsicontroller/";
    // Each utility that is there but cannot be run, with the reason.
    std::vector<std::string> unusable;
    for (const char* utility : kLsiUtilities) {
        const std::string path = base + utility;
        struct stat status;
        if (stat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) continue;
            unusable.push_back(std::string(utility) + " (" + strerror(errno) + ")");
        } else if (!S_ISREG(status.st_mode)) {
            unusable.push_back(std::string(utility) + " (not a regular file)");
        } else if (access(path.c_str(), X_OK) != 0) {
            unusable.push_back(std::string(utility) + " (cannot be run: " + strerror(errno) + ")");
        } else {
            return "";
        }
    }
    const std::string consequence =
        "so no controller can be inventoried; use --workdir DIR to run in a directory whose "
        "lsicontroller/ holds them";
    if (unusable.empty())
        return "no LSI utility in " + base + " (looked for " + kLsiUtilityList + "), " +
               consequence;
    std::string found;
    for (size_t i = 0; i < unusable.size(); ++i)
        found += (i == 0 ? "" : i + 1 == unusable.size() ? " and " : ", ") + unusable[i];
    return "no LSI utility in " + base + " can be run: " + found + "; " + consequence;
}
