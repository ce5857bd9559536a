/*
 * Looks for a file or directory that a user other than root owns or can write, and does so only
 * when the effective user is 0. The work directory is checked first, then the utility directory,
 * then its regular files, each through CheckResolved, which follows symbolic links and tests
 * components of the resulting path. An empty string means no objection; any other result is the
 * finished message, which the callers pass up unchanged.
 */
#include "trusted_paths.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string OwnerName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when no entry matches, leaving found null, so both are tested;
    // such an owner is shown by number, as "uid 1234".
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

std::string Refusal(const std::string& path, const struct stat& status, const char* why) {
    char mode[8];
    // The mask drops the file type bits, so that st_mode 0100775 is shown as 0775.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return "refusing to run the utilities as root: " + path + " (owner " +
           OwnerName(status.st_uid) + ", mode " + mode + ") " + why;
}

// "" when the path, resolved, and each directory on the way to it are root's and writable by
// root alone (a sticky root directory excepted).
std::string CheckResolved(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return "refusing to run the utilities as root: cannot resolve " + path + ": " +
               std::strerror(errno);
    const std::string full = resolved;
    for (size_t end = 0; end != std::string::npos;) {
        end = full.find('/', end + 1);
        const std::string component = end == std::string::npos ? full : full.substr(0, end);
        const std::string shown = component.empty() ? "/" : component;
        struct stat status;
        if (stat(shown.c_str(), &status) != 0)
            return "refusing to run the utilities as root: cannot look at " + shown + ": " +
                   std::strerror(errno);
        if (status.st_uid != 0) return Refusal(shown, status, "does not belong to root");
        const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool stickyDirectory = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
        // The sticky bit excuses only a directory on the way: root's /tmp with mode 1777 passes
        // for /tmp/work but is refused when it is itself the path checked, as others could add
        // files to it.
        if (othersWrite && !(stickyDirectory && component != full))
            return Refusal(shown, status, "can be written by others than root");
        if (full == "/") break;
    }
    return std::string();
}

}  // namespace

std::string UntrustedUtilityPath(const std::string& workDirectory,
                                 const std::string& utilityDirectory, unsigned effectiveUser) {
    if (effectiveUser != 0) return std::string();
    const std::string work = workDirectory.empty() ? "." : workDirectory;
    std::string problem = CheckResolved(work);
    if (!problem.empty()) return problem;
    std::string utilities = work;
    if (!utilityDirectory.empty()) {
        // work is not empty here, so back() is valid; "." and "lsicontroller/" give
        // "./lsicontroller" once the trailing slashes are gone.
        utilities += (work.back() == '/' ? "" : "/") + utilityDirectory;
        while (utilities.size() > 1 && utilities.back() == '/') utilities.pop_back();
    }
    struct stat status;
    if (stat(utilities.c_str(), &status) != 0) return std::string();
    problem = CheckResolved(utilities);
    if (!problem.empty()) return problem;
    DIR* directory = opendir(utilities.c_str());
    if (!directory) return std::string();
    std::vector<std::string> files;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = utilities + "/" + name;
        // stat follows links, so a link to a regular file is listed too and CheckResolved then
        // judges its target; subdirectories are left out.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) files.push_back(path);
    }
    closedir(directory);
    // readdir promises no order; sorting settles which of several failing files is named.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        problem = CheckResolved(file);
        if (!problem.empty()) return problem;
    }
    return std::string();
}

std::string UntrustedUtilityPath(const std::string& workDirectory,
                                 const std::string& utilityDirectory) {
    return UntrustedUtilityPath(workDirectory, utilityDirectory, geteuid());
}
