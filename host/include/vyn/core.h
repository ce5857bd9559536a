// Core services of the inventory host framework: logging, status codes, process spawning.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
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

class TOSSpecific {
  public:
    // Runs a program with its argument vector (no shell; a bare name is looked up in PATH) and
    // returns what it printed on standard output and standard error, in the order received; ""
    // when it cannot start. Past timeoutSeconds the child's process group is killed and what was
    // read so far is returned. The child is always reaped.
    static std::string SpawnProcess(const std::string& program,
                                    const std::vector<std::string>& arguments, int timeoutSeconds);
    // Command-line form: the line is split on blanks into program and arguments.
    static std::string SpawnProcess(const std::string& commandLine, int timeoutSeconds);

    // The host's bound on every run in seconds (default 300). Runners of a plug-in's own take it
    // too: their bound is the smaller of their own and this one.
    static int GetUtilityTimeout();
    static void SetUtilityTimeout(int seconds);

    // Test seam: when set, every spawn goes to the hook instead of a real process.
    typedef boost::function<std::string(
        const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds)>
        TSpawnHook;
    static void SetSpawnHook(TSpawnHook hook);
    static void ClearSpawnHook();
};

}  // namespace NZORVYN20
