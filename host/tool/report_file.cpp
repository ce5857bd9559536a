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

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = path + " names a directory, not a file";
        return false;
    }
    // A hidden name without the file's extension, so that a collector reading *.prom never
    // picks up the file while it is written.
    std::string temporary = directory + "/." + name + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return Failed(error, "cannot create a file in " + directory);

    const mode_t mask = umask(0);
    umask(mask);
    bool written =
        fchmod(fd, 0666 & ~mask) == 0 || Failed(error, "cannot set the mode of " + temporary);
    if (written && (!WriteAll(fd, text) || fsync(fd) != 0))
        written = Failed(error, "cannot write " + temporary);
    if (close(fd) != 0 && written) written = Failed(error, "cannot write " + temporary);
    if (written && rename(temporary.c_str(), path.c_str()) != 0)
        written = Failed(error, "cannot replace " + path);
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself last across a crash.
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
