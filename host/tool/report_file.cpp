// Atomic replacement of the report file: a temporary file in the same directory, then rename.
#include "report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool Failed(std::string& error, const std::string& what) {
    error = what + ": " + strerror(errno);
    return false;
}

// "a character device", "a directory", ... for the message that refuses such a path.
std::string KindOfFile(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t count = write(fd, data + written, size - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

TReplacingFile::~TReplacingFile() {
    if (fFd >= 0) close(fFd);
    if (!fTemporary.empty()) unlink(fTemporary.c_str());
}

bool TReplacingFile::Open(const std::string& path, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = path + " names a directory, not a file";
        return false;
    }
    // Only a regular file is replaced, or a path where nothing is yet; a symbolic link is
    // followed to the regular file it names, which is replaced in its own directory. A device,
    // FIFO, socket or directory is never replaced by the report.
    fPath = path;
    struct stat existing;
    bool exists = lstat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Failed(error, "cannot look at " + path);
    if (exists && S_ISLNK(existing.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved) || stat(resolved, &existing) != 0) {
            error = path + " is a symbolic link to nothing that exists";
            return false;
        }
        fPath = resolved;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        error = path + " is " + KindOfFile(existing.st_mode) + ", not a regular file";
        return false;
    }
    const size_t pathSlash = fPath.rfind('/');
    fDirectory =
        pathSlash == std::string::npos ? "." : (pathSlash == 0 ? "/" : fPath.substr(0, pathSlash));
    const std::string fileName =
        pathSlash == std::string::npos ? fPath : fPath.substr(pathSlash + 1);
    // A hidden name without the file's extension, so that a collector reading *.prom never
    // picks up the file while it is written.
    std::string temporary = fDirectory + "/." + fileName + ".XXXXXX";
    fFd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fFd < 0) return Failed(error, "cannot create a file in " + fDirectory);
    fTemporary = temporary;
    // A file that is replaced keeps its mode and owner; a new one gets the mode a new file gets.
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
        if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
            fchown(fFd, existing.st_uid, existing.st_gid) != 0)
            return Failed(error, "cannot give the new " + fPath + " the owner of the old one");
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fFd, mode) != 0) return Failed(error, "cannot set the mode of " + fTemporary);
    return true;
}

bool TReplacingFile::Commit(std::string& error) {
    if (fFd < 0) {
        error = "no file is open";
        return false;
    }
    const bool synced = fsync(fFd) == 0;
    const bool closed = close(fFd) == 0;
    fFd = -1;
    if (!synced || !closed) return Failed(error, "cannot write " + fTemporary);
    // What was there when the run began may have been replaced by something else since.
    struct stat existing;
    if (lstat(fPath.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error = fPath + " is now " + KindOfFile(existing.st_mode) + ", not a regular file";
        return false;
    }
    if (rename(fTemporary.c_str(), fPath.c_str()) != 0)
        return Failed(error, "cannot replace " + fPath);
    fTemporary.clear();
    // Make the rename itself last across a crash.
    const int directoryFd = open(fDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
