// Atomic replacement of the report file: a temporary file in the same directory, then rename.
#include "report_file.h"

#include <fcntl.h>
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
    fDirectory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = path + " names a directory, not a file";
        return false;
    }
    fPath = path;
    // A hidden name without the file's extension, so that a collector reading *.prom never
    // picks up the file while it is written.
    std::string temporary = fDirectory + "/." + name + ".XXXXXX";
    fFd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fFd < 0) return Failed(error, "cannot create a file in " + fDirectory);
    fTemporary = temporary;
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fFd, 0666 & ~mask) != 0)
        return Failed(error, "cannot set the mode of " + fTemporary);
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
