// Writing the report into a file that readers only ever see whole.
#pragma once

#include <cstddef>
#include <string>

// Writes all of the data to fd, going on after interruptions; false on an error (errno set).
bool WriteAll(int fd, const char* data, size_t size);

// A file written under a hidden temporary name in the directory of its path, and renamed over
// the path once complete, so that the path holds either its old content or all of the new. Only
// a regular file is replaced (keeping its mode and owner), or a path where nothing is yet (the
// new file gets 0666 less the umask); a symbolic link is followed to the regular file it names.
class TReplacingFile {
  public:
    TReplacingFile() {}
    // Removes the temporary file unless it was committed.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Creates the temporary file for path; false, with error saying why, when it cannot or when
    // path is anything but a regular file or nothing (a device, FIFO, socket or directory).
    bool Open(const std::string& path, std::string& error);
    // Where to write the content.
    int Descriptor() const { return fFd; }
    // The temporary file's path while it exists (for removal by a signal handler).
    const char* TemporaryPath() const { return fTemporary.c_str(); }
    // Makes what was written durable and renames it over the path; false with error set when
    // that fails, and then the path stays as it was and the temporary file is gone.
    bool Commit(std::string& error);

  private:
    std::string fPath;
    std::string fDirectory;
    std::string fTemporary;
    int fFd = -1;
};
