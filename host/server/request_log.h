// The server's log for operators: one line per request and one per refused login, on standard
// error (where systemd's journal picks it up). Passwords never reach it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

struct TRequestRecord {
    std::string client;     // the client's address
    std::string user;       // empty: no credentials asked for or given
    std::string operation;  // the CIM operation, or the HTTP method of a request refused as such
    std::string object;     // the class or the object path the operation names
    // "0", a CIM status code and its name, or "HTTP 413" and the like; the server's own text,
    // written as it is.
    std::string status;
    bool failed = false;  // an error answer: still written with -q
    long instances = -1;  // objects the answer returned; -1 when it returned none
    std::chrono::steady_clock::duration duration{};
};

class TRequestLog {
  public:
    typedef std::function<void(const std::string& line)> TWrite;
    // quiet: only refused logins and failed requests are written. write gets whole lines with
    // their newline; by default they go to standard error.
    explicit TRequestLog(bool quiet, TWrite write = TWrite());

    void Request(const TRequestRecord& record);
    void RefusedLogin(const std::string& client, const std::string& user,
                      const std::string& reason);
    // Any other line for the operator (a failed utility run and the like), always written.
    void Note(const std::string& message);

    // A text from the network made safe for one log line: control characters and bytes outside
    // printable ASCII as \xHH, at most limit bytes of it.
    static std::string Printable(const std::string& text, size_t limit = 200);

  private:
    void Write(const std::string& line);

    const bool fQuiet;
    TWrite fWrite;
    std::mutex fMutex;
};
