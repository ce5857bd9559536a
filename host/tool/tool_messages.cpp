// Warnings and log echo of inventory-host.
#include "tool_messages.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "log_lines.h"
#include "status_line.h"

TToolMessages::TToolMessages(bool quiet, bool verbose, TStatusLine* status)
    : fQuiet(quiet), fVerbose(verbose), fStatus(status) {}

void TToolMessages::Warning(const std::string& text) {
    if (!fQuiet) Write(LogLines(eLogWarning, "inventory-host: warning: " + text + "\n"));
}

// Without verbose, levels 2 and up are dropped. A level 1 text goes through Warning, so quiet
// silences it too, while the verbose echo ignores quiet.
void TToolMessages::Log(const NZORVYN20::TLogEntry& entry) {
    if (fVerbose) {
        // Levels 1 and 2 are problems (the management driver, the host's own), 3 notes, 4 traces.
        Write(LogLines(entry.level <= 2   ? eLogWarning
                       : entry.level == 3 ? eLogInfo
                                          : eLogDebug,
                       "log(" + std::to_string(entry.level) + "): " + entry.message + "\n"));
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

namespace {

// "a", "a and b", "a, b and c".
std::string Enumeration(const std::vector<std::string>& items) {
    std::string text;
    // Three items show the order of the tests: i = 1 gets ", " and i = 2, where i + 1 equals the
    // size, gets " and ". A single item stops at i == 0 and gets no joiner.
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

}  // namespace

TUtilitiesLook LookForUtilities(const std::string& directory,
                                const NZORVYN20::TPluginPrograms& programs) {
    TUtilitiesLook look;
    // The empty test comes first because back() on an empty string is undefined. "/srv" and
    // "/srv/" both give "/srv/" before programs.directory, which must bring its own final slash,
    // as names are appended to it directly.
    look.directory = (directory.empty() || directory.back() != '/' ? directory + "/" : directory) +
                     programs.directory;
    look.lookedFor = Enumeration(programs.names);
    // A plug-in that runs no program needs none.
    bool runnable = programs.names.empty();
    // Each utility that is there but cannot be run, with the reason.
    std::vector<std::string> unusable;
    for (const std::string& utility : programs.names) {
        const std::string path = look.directory + utility;
        struct stat status;
        if (stat(path.c_str(), &status) != 0) {
            // ENOENT just means the utility is absent. Another error, such as a directory that may
            // not be searched, is kept as a reason, though the utility is not counted in found.
            if (errno != ENOENT) unusable.push_back(utility + " (" + strerror(errno) + ")");
            continue;
        }
        ++look.found;
        // The file type is tested before access, since X_OK on a directory means permission to
        // search it and would pass it off as a program.
        if (!S_ISREG(status.st_mode))
            unusable.push_back(utility + " (not a regular file)");
        else if (access(path.c_str(), X_OK) != 0)
            unusable.push_back(utility + " (cannot be run: " + strerror(errno) + ")");
        else
            runnable = true;
    }
    if (runnable) return look;
    const std::string consequence =
        "so no controller can be inventoried; use --workdir DIR to run in a directory whose " +
        programs.directory + " holds them";
    // With nothing runnable and no reason recorded, each stat ended in ENOENT.
    if (unusable.empty()) {
        look.warning = "no LSI utility in " + look.directory + " (looked for " + look.lookedFor +
                       "), " + consequence;
        return look;
    }
    look.warning = "no LSI utility in " + look.directory + " can be run: " + Enumeration(unusable) +
                   "; " + consequence;
    return look;
}
