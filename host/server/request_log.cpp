/*
 * Formats requests, refused logins and notes as log lines and writes each line whole. The public
 * calls build the complete line, pass it through LogLines with a severity and hand it to Write,
 * which alone takes the mutex, so lines from several threads do not mix. Client, user, operation,
 * object and reason go through Printable, which leaves no blank or newline in them, so the
 * key=value fields can be split at blanks.
 */
#include "request_log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "log_lines.h"

namespace {

// UTC with milliseconds, as 2026-01-31T12:00:00.123Z.
std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part within the second: 1700000000123 gives 123.
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm parts;
    // gmtime_r fills the caller's own struct, whereas gmtime shares one between threads.
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 print as 2026-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  millis);
    return text;
}

// What begins a line: the time, where the journal does not record it.
std::string Head() {
    return LogToJournal() ? "inventory-host: " : "inventory-host: " + Now() + " ";
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : TRequestLog::Printable(text);
}

}  // namespace

TRequestLog::TRequestLog(bool quiet, TWrite write) : fQuiet(quiet), fWrite(std::move(write)) {}

std::string TRequestLog::Printable(const std::string& text, size_t limit) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The limit is tested against the output before each byte, and an escape is not split: at 199
    // of 200, a newline still adds four characters and gives 203.
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Starting at 0x21 escapes the blank as well, as \x20. The backslash is escaped so that a
        // literal \x20 in the input cannot be mistaken for an escape made here.
        if (c >= 0x21 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (out.size() >= limit && text.size() > limit) out += "...";
    return out;
}

void TRequestLog::Request(const TRequestRecord& record) {
    if (fQuiet && !record.failed) return;
    // Going through microseconds keeps the fraction: 1460 of them print as 1.5ms, where whole
    // milliseconds would give 1.0ms.
    const double millis =
        std::chrono::duration_cast<std::chrono::microseconds>(record.duration).count() / 1000.0;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1fms", millis);
    // A count of 0 prints as 0 and a negative one as "-", which keeps an empty result apart from
    // an answer that returns no objects.
    std::string line =
        Head() + "request client=" + OrDash(record.client) + " user=" + OrDash(record.user) +
        " op=" + OrDash(record.operation) + " object=" + OrDash(record.object) +
        " status=" + (record.status.empty() ? "-" : record.status) + " instances=" +
        (record.instances < 0 ? std::string("-") : std::to_string(record.instances)) +
        " duration=" + duration + "\n";
    Write(LogLines(eLogInfo, line));
}

void TRequestLog::RefusedLogin(const std::string& client, const std::string& user,
                               const std::string& reason) {
    Write(LogLines(eLogWarning, Head() + "refused login client=" + OrDash(client) +
                                    " user=" + OrDash(user) + " reason=" + OrDash(reason) + "\n"));
}

// message is not escaped here, so the caller passes text that is fit for one line.
void TRequestLog::Note(const std::string& message) {
    Write(LogLines(eLogWarning, Head() + message + "\n"));
}

void TRequestLog::Write(const std::string& line) {
    // Held while a custom fWrite runs too, so that function must not log through the same object.
    std::lock_guard<std::mutex> lock(fMutex);
    if (fWrite) return fWrite(line);
    size_t written = 0;
    // write may accept only part of the line, so the loop goes on from there. On an error or a
    // count of zero the rest of the line is dropped.
    while (written < line.size()) {
        const ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count <= 0) return;
        written += static_cast<size_t>(count);
    }
}
