// Core services of the inventory host framework: logging, status codes, process spawning.
#pragma once

#include <sys/types.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace NZORVYN20 {

class ICIMNamespace;

class ICoreLogger {
  public:
    virtual ~ICoreLogger() {}
    virtual void Log(int level, const std::string& message) = 0;
};

class TVYNStatusCode {
  public:
    enum { kOK = 0, kFailed = 1, kNotSupported = 2, kInvalidArgument = 3, kNotFound = 4 };
    explicit TVYNStatusCode(int code = kOK) : fCode(code) {}
    int GetCode() const { return fCode; }
    std::string TranslateStatusCode() const;

  private:
    int fCode;
};

class TVYNException : public std::exception {
  public:
    explicit TVYNException(const TVYNStatusCode& status);
    const TVYNStatusCode& GetStatusCode() const { return fStatus; }
    const char* what() const noexcept override;

  private:
    TVYNStatusCode fStatus;
    std::string fText;
};

class TRootObject {
  public:
    // The plugin manager, a TPluginManagerNamespace; null before the manager library is loaded.
    static boost::shared_ptr<ICIMNamespace> GetPluginManager();
    static void SetPluginManager(boost::shared_ptr<ICIMNamespace> manager);
    static ICoreLogger* GetCoreLogger();
};

// A utility run that failed: timed out, killed by a signal, stopped at the output bound, or
// present but impossible to start. A missing program and a non-zero exit status are no failure.
struct TRunFailure {
    std::string command;  // program and arguments, joined by blanks
    std::string reason;
};

// The bound of one run that starts now, as the host gives it: the time point it must end by,
// and how a run stopped there is reported.
struct TRunBound {
    std::chrono::steady_clock::time_point deadline;
    std::string reason;  // "timed out after 300 s", or the inventory's bound that stopped it
};

class TOSSpecific {
  public:
    // Runs a program with its argument vector (no shell; a bare name is looked up in PATH) and
    // returns what it printed on standard output and standard error, in the order received; ""
    // when it cannot start. The child runs in a process group of its own with standard input on
    // /dev/null. The run is bounded by the smaller of timeoutSeconds (none when not positive) and
    // GetUtilityTimeout(), and by GetMaxOutputBytes() of output: past either bound the child's
    // process group is killed and what was read so far is returned. Once the program itself has
    // ended, reading goes on for at most the exit linger (a process it left behind may hold the
    // output open), then its group is stopped. Processes the run left behind outside its group
    // are adopted (the host becomes the child subreaper) and stopped at its end. A child is
    // waited for only within a bound: one that cannot be signalled (another user's) or does not
    // end once killed is left. Failed runs are logged at level 2 and recorded (GetRunFailures).
    static std::string SpawnProcess(const std::string& program,
                                    const std::vector<std::string>& arguments, int timeoutSeconds);
    // Command-line form: the line is split on blanks into program and arguments.
    static std::string SpawnProcess(const std::string& commandLine, int timeoutSeconds);

    // The host's bound on every run in seconds (default 300). Runners of a plug-in's own take it
    // too: their bound is the smaller of their own and this one.
    static int GetUtilityTimeout();
    static void SetUtilityTimeout(int seconds);
    // The most output kept of one run (default 32 MiB).
    static size_t GetMaxOutputBytes();
    static void SetMaxOutputBytes(size_t bytes);
    // How long reading goes on after the program has ended (default 2000 ms).
    static void SetExitLinger(std::chrono::milliseconds linger);
    static std::chrono::milliseconds GetExitLinger();

    // The bound of a whole inventory of boundSeconds, ending at deadline: no run starts once it
    // has passed (each run refused is recorded as failed, not started), and every run is
    // stopped at it at the latest. ClearInventoryDeadline: no such bound (the default).
    static void SetInventoryDeadline(std::chrono::steady_clock::time_point deadline,
                                     int boundSeconds);
    static void ClearInventoryDeadline();
    // For runners of a plug-in's own, as the host's runs do it: false when the inventory's
    // deadline has passed, the run recorded as not started; else the bound of command starting
    // now, within timeoutSeconds (none when not positive), GetUtilityTimeout() and the deadline.
    static bool BeginRun(const std::string& command, int timeoutSeconds, TRunBound& bound);

    // Logs a failed run at level 2 and records it; for runners of a plug-in's own as well.
    static void RecordRunFailure(const std::string& command, const std::string& reason);
    // The failed runs recorded since the start or the last ClearRunFailures, in order.
    static std::vector<TRunFailure> GetRunFailures();
    static void ClearRunFailures();

    // The process group of the run in progress, stopped by StopRunningProcessGroup. Spawned runs
    // set and clear it themselves; a runner of a plug-in's own sets it to its child's group while
    // the child runs and back to 0 once it has reaped the child: then every process the child
    // left behind, in its group or not, is stopped, as after a spawned run.
    static void SetRunningProcessGroup(pid_t group);
    // Kills the running process group, if any. Safe to call from a signal handler.
    static void StopRunningProcessGroup();
    // For a stop of the whole host: kills the running process group and, once its process has
    // ended (200 ms at most), every child of the host with its group, the processes a run left
    // outside its group included. Safe to call from a signal handler.
    static void StopEverythingStarted();

    // Test seam: start every child with posix_spawnp, as the host does where it cannot start one
    // sharing its memory (under valgrind, or where clone is refused).
    static void UsePosixSpawnOnly(bool only);

    // Test seam: when set, every spawn goes to the hook instead of a real process.
    typedef boost::function<std::string(
        const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds)>
        TSpawnHook;
    static void SetSpawnHook(TSpawnHook hook);
    static void ClearSpawnHook();
};

}  // namespace NZORVYN20
