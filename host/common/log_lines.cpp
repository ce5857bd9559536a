/*
 * Turns messages into whole lines for standard error and puts a priority before each of them when
 * a one-time check finds that descriptor to be the journal's stream.
 */
#include "log_lines.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool IsJournalStream(const char* journalStream, int fd) {
    if (!journalStream || !*journalStream) return false;
    unsigned long long device = 0, inode = 0;
    int consumed = 0;
    // %n adds nothing to the count of 2, and the test at consumed turns away trailing text:
    // "8:123" passes, "8:123x" does not.
    if (std::sscanf(journalStream, "%llu:%llu%n", &device, &inode, &consumed) != 2 ||
        journalStream[consumed] != '\0')
        return false;
    struct stat status;
    return fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

bool LogToJournal() {
    static const bool journal = IsJournalStream(getenv("JOURNAL_STREAM"), STDERR_FILENO);
    return journal;
}

std::string LogLines(ELogPriority priority, const std::string& text) {
    if (!LogToJournal()) return text;
    const std::string prefix = "<" + std::to_string(static_cast<int>(priority)) + ">";
    std::string out;
    out.reserve(text.size() + prefix.size());
    for (size_t start = 0; start < text.size();) {
        // With priority 4, "a\nb\n" becomes "<4>a\n<4>b\n"; a last line without a newline still
        // gets its prefix.
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out += prefix;
        out.append(text, start, end - start);
        start = end;
    }
    return out;
}

void LogLine(ELogPriority priority, const std::string& message) {
    const std::string line = LogLines(priority, "inventory-host: " + message + "\n");
    // Bytes still buffered in stderr go out first, since write() bypasses that buffer and would
    // overtake them.
    std::fflush(stderr);
    for (size_t written = 0; written < line.size();) {
        const ssize_t count = write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<size_t>(count);
    }
}
