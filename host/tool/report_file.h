// Writing the report into a file that readers only ever see whole.
#pragma once

#include <cstddef>
#include <string>

// Writes all of the data to fd, going on after interruptions; false on an error (errno set).
bool WriteAll(int fd, const char* data, size_t size);

// A file written unnamed in the directory of its path (O_TMPFILE), linked in and renamed over the
// path once complete, so that the path holds either its old content or all of the new, and a run
// that ends in any way before that (killed, past its file size limit, its directory moved) leaves
// nothing behind. Where the file system has no unnamed files, the file is written under a hidden
// temporary name instead, removed unless committed. Only a regular file is replaced (keeping its
// mode and owner), or a path where nothing is yet (the new file gets 0666 less the umask); a
// symbolic link is followed to the regular file it names.
class TReplacingFile {
  public:
    TReplacingFile() {}
    // Removes a named temporary file unless it was committed.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Creates the new file for path; false, with error saying why, when it cannot or when path
    // could not be replaced: anything but a regular file or nothing (a device, FIFO, socket or
    // directory), a mount point, or another user's file in a sticky directory.
    bool Open(const std::string& path, std::string& error);
    // Where to write the content.
    int Descriptor() const { return fFd; }
    // The named temporary file's path while it exists (for removal by a signal handler); null
    // for an unnamed file, which nothing needs to remove.
    const char* TemporaryPath() const { return fTemporary.empty() ? nullptr : fTemporary.c_str(); }
    // Makes what was written durable, links it in and renames it over the path; false with error
    // set when that fails, and then the path stays as it was and nothing is left.
    bool Commit(std::string& error);

  private:
    std::string fPath;       // the file replaced, a symbolic link followed
    std::string fDirectory;  // its directory, as named
    std::string fName;       // its name in the directory
    int fDirectoryFd = -1;   // the directory, held from Open to Commit
    int fFd = -1;
    std::string fTemporary;  // the named temporary file's path, when the file has a name
};
