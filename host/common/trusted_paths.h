// The utilities run as root only from files and directories that no other user can change.
#pragma once

#include <string>

// Where the process runs as root: "" when the work directory, every directory above it, the
// plug-in's directory of utilities in it (utilityDirectory, relative to the work directory, as
// "lsicontroller/"; "" for the work directory itself) and each regular file in that (after
// symbolic links, along each resolved path) belong to root and can be written by nobody else;
// else one line naming the first path that fails, its owner and mode. A directory that others
// can write is accepted when it is root's and sticky (as /tmp), since no other user can then
// remove or rename what root made in it. Not running as root (or no such directory): "".
std::string UntrustedUtilityPath(const std::string& workDirectory,
                                 const std::string& utilityDirectory);

// The same check for a given effective user: the tests' seam.
std::string UntrustedUtilityPath(const std::string& workDirectory,
                                 const std::string& utilityDirectory, unsigned effectiveUser);
