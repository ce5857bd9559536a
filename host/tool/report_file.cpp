// Atomic replacement of the report file: an unnamed file in the same directory, linked in under a
// temporary name and renamed over the file.
#include "report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "signals_held.h"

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

// A hidden name for the file while it is linked in or written, without the file's extension, so
// that a collector reading *.prom never picks it up: ".NAME.XXXXXX".
std::string TemporaryName(const std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (4 * i));
    }
    std::string temporary = "." + name + ".";
    for (unsigned char r : random) temporary += kLetters[r % (sizeof kLetters - 1)];
    return temporary;
}

// True when the directory entry is a mount point (a file bind-mounted there), which no rename
// can replace. Told by the mount ids, where the kernel gives them (the devices of a file and its
// directory differ on some file systems that are no mount, such as overlays).
bool IsMountPoint(int directoryFd, const std::string& name) {
#ifdef STATX_MNT_ID
    struct statx entryMount, directoryMount;
    if (statx(directoryFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &entryMount) == 0 &&
        statx(directoryFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &directoryMount) == 0 &&
        (entryMount.stx_mask & directoryMount.stx_mask & STATX_MNT_ID) != 0)
        return entryMount.stx_mnt_id != directoryMount.stx_mnt_id;
#else
    (void)directoryFd;
    (void)name;
#endif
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
    if (fDirectoryFd >= 0) close(fDirectoryFd);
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
    fName = pathSlash == std::string::npos ? fPath : fPath.substr(pathSlash + 1);
    // The directory is held, so that the file goes where it was checked even when the directory
    // is moved meanwhile.
    fDirectoryFd = open(fDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fDirectoryFd < 0) return Failed(error, "cannot create a file in " + fDirectory);
    // What no rename can replace is refused now, before the inventory runs.
    if (exists && IsMountPoint(fDirectoryFd, fName)) {
        error = fPath + " is a mount point, which cannot be replaced";
        return false;
    }
    struct stat directory;
    if (exists && fstat(fDirectoryFd, &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
        geteuid() != 0 && existing.st_uid != geteuid() && directory.st_uid != geteuid()) {
        error = fPath + " is another user's file in a sticky directory, which cannot be replaced";
        return false;
    }
    // An unnamed file, when the file system has them and it can be linked in at the end (through
    // /proc/self/fd, or as root by the descriptor itself).
    fFd = openat(fDirectoryFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fFd >= 0 && geteuid() != 0 &&
        access(("/proc/self/fd/" + std::to_string(fFd)).c_str(), F_OK) != 0) {
        close(fFd);
        fFd = -1;
    }
    if (fFd < 0) {
        for (int attempt = 0; attempt < 100 && fFd < 0; ++attempt) {
            const std::string temporary = TemporaryName(fName);
            fFd = openat(fDirectoryFd, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fFd >= 0) fTemporary = fDirectory + "/" + temporary;
            if (fFd < 0 && errno != EEXIST) break;
        }
        if (fFd < 0) return Failed(error, "cannot create a file in " + fDirectory);
    }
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
    if (fchmod(fFd, mode) != 0) return Failed(error, "cannot set the mode of the new " + fPath);
    return true;
}

bool TReplacingFile::Commit(std::string& error) {
    if (fFd < 0) {
        error = "no file is open";
        return false;
    }
    if (fsync(fFd) != 0) return Failed(error, "cannot write the new " + fPath);
    // What was there when the run began may have been replaced by something else since.
    struct stat existing;
    if (fstatat(fDirectoryFd, fName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(existing.st_mode)) {
        error = fPath + " is now " + KindOfFile(existing.st_mode) + ", not a regular file";
        return false;
    }
    if (!fTemporary.empty()) {
        // A named file is renamed as it is.
        const std::string temporary = fTemporary.substr(fTemporary.rfind('/') + 1);
        if (renameat(fDirectoryFd, temporary.c_str(), fDirectoryFd, fName.c_str()) != 0)
            return Failed(error, "cannot replace " + fPath);
        fTemporary.clear();
    } else {
        // An unnamed file is linked in under a temporary name and renamed at once.
        // Every signal is held: a file is never left under its temporary name by a stop between
        // its link and its rename.
        const TSignalsHeld held(TSignalsHeld::All());
        const std::string self = "/proc/self/fd/" + std::to_string(fFd);
        std::string temporary;
        for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
            const std::string name = TemporaryName(fName);
            if (linkat(AT_FDCWD, self.c_str(), fDirectoryFd, name.c_str(), AT_SYMLINK_FOLLOW) ==
                    0 ||
                (errno != EEXIST &&
                 linkat(fFd, "", fDirectoryFd, name.c_str(), AT_EMPTY_PATH) == 0))
                temporary = name;
            else if (errno != EEXIST)
                return Failed(error, "cannot link the new " + fPath + " into " + fDirectory);
        }
        if (temporary.empty()) return Failed(error, "cannot link the new " + fPath);
        if (renameat(fDirectoryFd, temporary.c_str(), fDirectoryFd, fName.c_str()) != 0) {
            const int renameError = errno;
            unlinkat(fDirectoryFd, temporary.c_str(), 0);
            errno = renameError;
            return Failed(error, "cannot replace " + fPath);
        }
    }
    // Written and made durable before the rename, the file needs nothing of its close.
    close(fFd);
    fFd = -1;
    // Make the rename itself last across a crash.
    const int directoryFd = openat(fDirectoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
