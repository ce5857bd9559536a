// inventory-host: loads an inventory plug-in, makes its data requests and prints the instances.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "cim_server.h"
#include "command_line.h"
#include "health_check.h"
#include "inventory_classes.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "log_lines.h"
#include "mof_printer.h"
#include "prometheus_printer.h"
#include "report_file.h"
#include "signals_held.h"
#include "status_line.h"
#include "table_printer.h"
#include "tool_messages.h"
#include "trusted_paths.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"
#include "vyn/plugin_loader.h"

using namespace NZORVYN20;

namespace {

enum {
    kExitOK = 0,
    kExitSetup = 1,
    kExitUsage = 2,
    kExitRequestFailed = 3,
    kExitUtilityFailed = 4
};

// Standard output still carries what the tool prints itself (help text), not the plug-in's.
bool gStdoutIsOurs = true;

// The temporary file of --output while it is written, removed when a signal stops the tool.
std::atomic<const char*> gTemporaryReport(nullptr);

// Names the temporary file for the signal handler while it lives.
struct TRemovedOnSignal {
    explicit TRemovedOnSignal(const char* path) { gTemporaryReport = path; }
    ~TRemovedOnSignal() { gTemporaryReport = nullptr; }
};

// A closed standard descriptor is opened on /dev/null, so that nothing opened later takes its
// number: the log would otherwise go into the report, or the report into a utility's input.
void OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// Set once the status line may stand on the terminal: a stop by a signal erases it.
volatile sig_atomic_t gStatusLineOnTerminal = 0;

// What a stop writes to the report on standard output so that it ends as a whole document (the
// close of a JSON report, or all of one that has yet to pass anything on), and where; set while
// stops are deferred, read by the signal handler.
char gStopTail[4096];
volatile sig_atomic_t gStopTailLength = 0;
volatile sig_atomic_t gStopTailFd = -1;

// While a request's output is written a stop is deferred to the end of the request, so that the
// report ends on a whole one; the stop's signal and the time it came are kept meanwhile.
volatile sig_atomic_t gStopsDeferred = 0;
volatile sig_atomic_t gDeferredStop = 0;
timespec gDeferredSince;

// How long a deferred stop waits for the request's output to be written, and how long a stop
// waits to write what ends the report or erases the status line: a reader that does not read
// never holds a stop longer.
const int kStopWaitMs = 400;
const int kStopWriteMs = 200;

// Writes what fits of data to fd within timeoutMs, with system calls only; for the few bytes a
// stop writes, which a pipe that polls writable takes whole.
void WriteWithin(int fd, const char* data, size_t size, int timeoutMs) {
    pollfd ready = {fd, POLLOUT, 0};
    if (poll(&ready, 1, timeoutMs) != 1 || (ready.revents & POLLOUT) == 0) return;
    ssize_t ignored = write(fd, data, size);
    (void)ignored;
}

// Milliseconds left before a deferred stop ends the tool whatever is being written.
int DeferredStopWaitLeft() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited = (now.tv_sec - gDeferredSince.tv_sec) * 1000LL +
                             (now.tv_nsec - gDeferredSince.tv_nsec) / 1000000;
    return waited >= kStopWaitMs ? 0 : static_cast<int>(kStopWaitMs - waited);
}

// SIGHUP and SIGQUIT stop the tool as SIGINT and SIGTERM do; SIGUSR1 and SIGALRM end it as by
// default, once nothing is left behind.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kDefaultEndSignals[] = {SIGUSR1, SIGALRM};

// Stops the running utility's process group and whatever else the tool started, removes the
// temporary file of --output, erases the status line and closes the report on standard output.
// Async-signal-safe.
void CleanUpForStop() {
    TOSSpecific::StopEverythingStarted();
    const char* temporary = gTemporaryReport.load();
    if (temporary) unlink(temporary);
    if (gStatusLineOnTerminal) {
        static const char kErase[] = "\r\033[K";
        WriteWithin(STDERR_FILENO, kErase, sizeof kErase - 1, kStopWriteMs);
    }
    if (gStopTailFd >= 0 && gStopTailLength > 0)
        WriteWithin(gStopTailFd, gStopTail, static_cast<size_t>(gStopTailLength), kStopWriteMs);
}

extern "C" void StopOnSignal(int signalNumber) {
    if (gStopsDeferred) {
        if (!gDeferredStop) {
            clock_gettime(CLOCK_MONOTONIC, &gDeferredSince);
            gDeferredStop = signalNumber;
        }
        return;
    }
    CleanUpForStop();
    for (int ending : kDefaultEndSignals) {
        if (signalNumber != ending) continue;
        signal(signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        raise(signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
    }
    _exit(128 + signalNumber);
}

// The tool's own write to a closed pipe fails with EPIPE instead (a broken standard output stops
// the tool where it writes the report; a broken standard error is passed over); SIGPIPE sent by
// another process stops the tool as SIGTERM does. A handler, unlike SIG_IGN, is not passed on to
// the utilities.
extern "C" void OnBrokenPipe(int signalNumber, siginfo_t* info, void*) {
    if (info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    StopOnSignal(signalNumber);
}

// A report that cannot reach the reader of standard output ends the tool as SIGPIPE would, once
// the rest is cleaned up.
[[noreturn]] void StopOnBrokenOutput() {
    gStopTailLength = 0;
    CleanUpForStop();
    _exit(128 + SIGPIPE);
}

// Past its file size limit a write fails (EFBIG) instead of killing the tool, which then says so.
extern "C" void OnFileTooLarge(int) {}

void InstallStopHandlers() {
    std::vector<int> handled(std::begin(kStopSignals), std::end(kStopSignals));
    handled.insert(handled.end(), std::begin(kDefaultEndSignals), std::end(kDefaultEndSignals));
    handled.push_back(SIGPIPE);
    for (int signalNumber : handled) {
        struct sigaction current;
        // A signal ignored from the start (a job started in the background) stays ignored.
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        action.sa_flags = 0;
        if (signalNumber == SIGPIPE) {
            action.sa_sigaction = OnBrokenPipe;
            action.sa_flags = SA_SIGINFO;
        } else {
            action.sa_handler = StopOnSignal;
        }
        // One stop at a time: a second signal waits for the first one's clean-up.
        sigemptyset(&action.sa_mask);
        for (int other : handled) sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, nullptr);
    }
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        signal(SIGXFSZ, OnFileTooLarge);
}

// The signals a stop comes by, for holding them.
sigset_t StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
    for (int signalNumber : kDefaultEndSignals) sigaddset(&stops, signalNumber);
    sigaddset(&stops, SIGPIPE);
    return stops;
}

// Defers stops until EndDeferredStops.
void DeferStops() { gStopsDeferred = 1; }

// Ends the deferral: a stop that came meanwhile stops the tool now, with the report as it stands
// (its tail written when it has one).
void EndDeferredStops() {
    gStopsDeferred = 0;
    const int deferred = gDeferredStop;
    if (!deferred) return;
    const sigset_t stops = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    StopOnSignal(deferred);
}

// Sets what a stop writes to end the report; called with stops deferred. A tail that does not
// fit is replaced by otherwise.
void SetStopTail(const std::string& tail, const std::string& otherwise = std::string()) {
    const std::string& set = tail.size() <= sizeof gStopTail ? tail : otherwise;
    const size_t length = set.size() <= sizeof gStopTail ? set.size() : 0;
    memcpy(gStopTail, set.data(), length);
    gStopTailLength = static_cast<sig_atomic_t>(length);
}

// How often a write that waits for its reader looks for a deferred stop.
const int kWriteCheckMs = 50;

// Writes all of data to the report's descriptor, going on after interruptions; false on an error
// (errno set). canBlock: the descriptor may block a write until its reader reads (a pipe, a
// socket, a terminal). While stops are deferred, such a descriptor only gets what it takes at
// once, so that a stop is seen however long the reader takes: once one has waited kStopWaitMs,
// the tool stops with the report cut where it was, as a reader that does not read leaves no
// choice.
bool WriteReport(int fd, bool canBlock, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        size_t chunk = size - written;
        if (canBlock && gStopsDeferred) {
            if (gDeferredStop && DeferredStopWaitLeft() <= 0) {
                gStopTailLength = 0;
                EndDeferredStops();
            }
            pollfd ready = {fd, POLLOUT, 0};
            const int polled = poll(&ready, 1, kWriteCheckMs);
            if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
            chunk = std::min<size_t>(chunk, PIPE_BUF);
        }
        const ssize_t count = write(fd, data + written, chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

// Passes the report on with stops deferred while one request is written, so that a stop ends the
// report after a whole request; a JSON report on standard output is then closed into a valid
// document.
class TWholeRequestsOnStop : public TReportWriter {
  public:
    // json: the JSON writer when it is the one wrapped; tailFd: where its close goes on a stop.
    TWholeRequestsOnStop(TReportWriter& wrapped, const TJSONWriter* json, int tailFd)
        : fWrapped(wrapped), fJSON(json) {
        DeferStops();
        gStopTailFd = json ? tailFd : -1;
        if (json) SetStopTail(json->CloseAfterStop(), TJSONWriter::EmptyReport());
        EndDeferredStops();
    }
    ~TWholeRequestsOnStop() override { gStopTailFd = -1; }
    void Begin(const TPluginIdentity& plugin) override {
        DeferStops();
        fWrapped.Begin(plugin);
        if (fJSON) SetStopTail(fJSON->CloseAfterStop(), TJSONWriter::EmptyReport());
        EndDeferredStops();
    }
    void BeginRequest(const TRequestOutcome& request) override {
        DeferStops();
        fWrapped.BeginRequest(request);
    }
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override {
        fWrapped.Instance(instance);
    }
    void EndRequest() override {
        fWrapped.EndRequest();
        if (fJSON) SetStopTail(fJSON->CloseAfterStop(), TJSONWriter::EmptyReport());
        EndDeferredStops();
    }
    void End(const TReportEnd& end) override {
        DeferStops();
        fWrapped.End(end);
        SetStopTail("");
        EndDeferredStops();
    }

  private:
    TReportWriter& fWrapped;
    const TJSONWriter* fJSON;
};

// Test seam: INVENTORY_HOST_EXIT_LINGER_MS shortens how long a run goes on reading after its
// utility has ended.
void ApplyExitLingerSeam() {
    const char* value = getenv("INVENTORY_HOST_EXIT_LINGER_MS");
    if (!value || !*value || strspn(value, "0123456789") != strlen(value) || strlen(value) > 6)
        return;
    TOSSpecific::SetExitLinger(std::chrono::milliseconds(atoi(value)));
}

std::string ToolDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string tool(path, static_cast<size_t>(length));
    size_t slash = tool.rfind('/');
    return slash == std::string::npos ? "." : tool.substr(0, slash);
}

// Paths given on the command line are meant from where the tool was started, also after the
// change into the work directory.
std::string CurrentDirectory() {
    char current[PATH_MAX];
    return getcwd(current, sizeof current) ? current : ".";
}

// "-" and the names of the tool's standard output, which --output takes as standard output.
bool NamesStandardOutput(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// A default path without the "bin/.." it was built from, when it exists.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return CurrentDirectory() + "/" + path;
}

// An output stream buffer on a descriptor without a buffer of its own: each block goes to
// write() at once. The first failure is kept with its errno; nothing is written after it.
class TDescriptorOutput : public std::streambuf {
  public:
    // around, when given, is the status line the blocks are written around.
    TDescriptorOutput(int fd, TStatusLine* around) : fFd(fd), fAround(around) {
        struct stat status;
        fCanBlock =
            fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
    }
    int Error() const { return fError; }

  protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        if (fError != 0) return 0;
        bool written = false;
        const auto writeBlock = [&] {
            written = WriteReport(fFd, fCanBlock, data, static_cast<size_t>(size));
        };
        if (fAround)
            fAround->WriteAround(writeBlock, size > 0 && data[size - 1] == '\n');
        else
            writeBlock();
        if (!written) {
            fError = errno != 0 ? errno : EIO;
            if (fError == EPIPE) StopOnBrokenOutput();
            return 0;
        }
        return size;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        return xsputn(&character, 1) == 1 ? c : traits_type::eof();
    }

  private:
    int fFd;
    TStatusLine* fAround;
    bool fCanBlock;  // a write may wait for a reader
    int fError = 0;
};

int Fail(int code, const std::string& message) {
    LogLine(eLogFailure, message);
    return code;
}

int UsageError(const std::string& problem) {
    std::fputs(UsageErrorText(problem).c_str(), stderr);
    return kExitUsage;
}

// --version: the tool's version, then the plug-in's identity.
int PrintVersions(const std::string& pluginPath) {
    std::printf("inventory-host %s\n", LSI_TOOL_VERSION);
    std::fflush(stdout);
    std::string error;
    IPluginCallbacks* plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return Fail(kExitSetup, error);
    // Only the identity operations: Init would already look at the machine.
    int code = kExitOK;
    try {
        std::printf("plug-in %s %s, interface %s (%s)\n", plugin->GetName().c_str(),
                    plugin->GetVersion().c_str(), plugin->GetInterfaceVersion().c_str(),
                    pluginPath.c_str());
    } catch (const std::exception& exception) {
        code = Fail(kExitRequestFailed, std::string("the plug-in's identity: ") + exception.what());
    }
    try {
        plugin->PrepareForUnload();
    } catch (const std::exception& exception) {
        code = Fail(kExitRequestFailed, std::string("PrepareForUnload threw: ") + exception.what());
    }
    return code;
}

// A run that cannot be set up still tells what watches it: --check prints its UNKNOWN verdict
// (exit 3), and metrics written with --output are replaced by a report of lsi_inventory_up 0.
// programs are those of the plug-in, null when it could not be asked: the metrics then leave
// out how many of them the work directory holds.
int SetupFailed(const TToolOptions& options, int checkOutput, TReplacingFile& outputFile,
                const std::string& outputPath, const std::string& workPath,
                const TPluginPrograms* programs, const std::string& problem) {
    if (options.check) {
        WriteAll(checkOutput, SetupFailureVerdict(problem).text);
        return eHealthUnknown;
    }
    std::string error;
    if (options.format == eFormatPrometheus && !outputPath.empty() &&
        (outputFile.Descriptor() >= 0 || outputFile.Open(outputPath, error))) {
        if (!WriteAll(outputFile.Descriptor(),
                      programs ? SetupFailureMetrics(LookForUtilities(workPath, *programs).found)
                               : SetupFailureMetrics()))
            error = strerror(errno);
        else
            outputFile.Commit(error);
    }
    Fail(kExitSetup, problem);
    if (!error.empty()) Fail(kExitSetup, "cannot write the report: " + error);
    return kExitSetup;
}

size_t TerminalWidth(int fd) {
    winsize size;
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int Run(int argc, char** argv) {
    TToolOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        // A monitoring plugin's usage error is UNKNOWN.
        if (std::find(argv + 1, argv + argc, std::string("--check")) != argv + argc) {
            std::printf("LSI UNKNOWN - %s\n", error.c_str());
            UsageError(error);
            return eHealthUnknown;
        }
        return UsageError(error);
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOK;
    }

    const std::string toolDirectory = ToolDirectory();
    const std::string pluginPath = options.pluginPath.empty()
                                       ? Resolved(toolDirectory + "/" LSI_DEFAULT_PLUGIN_FROM_TOOL)
                                       : Absolute(options.pluginPath);
    const std::string schemaPath = options.schemaPath.empty()
                                       ? Resolved(toolDirectory + "/" LSI_DEFAULT_SCHEMA_FROM_TOOL)
                                       : Absolute(options.schemaPath);

    if (options.version) return PrintVersions(pluginPath);

    // Like the other paths, the output file is meant from where the tool was started; "-" and
    // the names of standard output are standard output itself.
    const std::string outputPath =
        NamesStandardOutput(options.outputPath) ? std::string() : Absolute(options.outputPath);
    // A JSON report on standard output is a valid document whenever a stop ends the tool: until
    // the report has begun, one of no requests.
    const bool jsonOnStandardOutput = options.format == eFormatJSON && !options.check &&
                                      options.serve.empty() && outputPath.empty() &&
                                      !options.listClasses;
    if (jsonOnStandardOutput) {
        DeferStops();
        gStopTailFd = STDOUT_FILENO;
        SetStopTail(TJSONWriter::EmptyReport());
        EndDeferredStops();
    }
    TReplacingFile outputFile;
    int checkOutput = STDOUT_FILENO;
    const std::string workPath =
        options.workdir.empty() ? CurrentDirectory() : Absolute(options.workdir);
    // The plug-in, loaded once the schema is there and the classes asked for are known. It is
    // unloaded on every way out; the session unloads it itself.
    IPluginCallbacks* plugin = nullptr;
    struct TUnloadedAtEnd {
        IPluginCallbacks*& plugin;
        ~TUnloadedAtEnd() {
            if (!plugin) return;
            try {
                plugin->PrepareForUnload();
            } catch (...) {
            }
        }
    } unloadedAtEnd{plugin};
    TInventoryClasses pluginClasses;
    const auto setupFailed = [&](const std::string& problem) {
        // Metrics name the programs the plug-in looks for: asked of it here when it has not been
        // loaded yet, if it can be.
        TInventoryClasses asked = pluginClasses;
        if (!plugin && options.format == eFormatPrometheus && !outputPath.empty()) {
            std::string ignored;
            if (IPluginCallbacks* loaded = TPluginLoader::Load(pluginPath, ignored)) {
                plugin = loaded;
                asked = TInventoryClasses::Of(loaded, ignored);
            }
        }
        return SetupFailed(options, checkOutput, outputFile, outputPath, workPath,
                           plugin ? &asked.Programs() : nullptr, problem);
    };

    TCIMSchema schema;
    try {
        schema = TCIMSchema::LoadFile(schemaPath);
    } catch (const std::exception& exception) {
        return setupFailed(std::string("cannot load the schema: ") + exception.what());
    }

    if (options.listClasses) {
        for (const std::string& name : ConcreteClassNames(schema))
            std::printf("%s\n", name.c_str());
        return kExitOK;
    }

    std::vector<std::vector<std::string> > requests = options.requests;
    if (!ResolveClassNames(schema, requests, error))
        return UsageError(error + " (not in " + schemaPath + ")");

    // With --output the report goes into a new file in the named one's directory, which replaces
    // it once complete; a path that cannot be replaced stops the tool before the plug-in runs.
    // The path is resolved while standard output is still the caller's.
    if (!outputPath.empty() && options.serve.empty() && !outputFile.Open(outputPath, error))
        return Fail(kExitSetup, "cannot write the report: " + error);
    const TRemovedOnSignal removedOnSignal(outputPath.empty() ? nullptr
                                                              : outputFile.TemporaryPath());

    // Whatever the plug-in or its child processes print goes to standard error, so that standard
    // output carries the report alone.
    std::fflush(stdout);
    const int reportOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reportOutput < 0)
        return Fail(kExitSetup, std::string("cannot set up the output: ") + strerror(errno));
    DeferStops();
    if (gStopTailFd == STDOUT_FILENO) gStopTailFd = reportOutput;
    const bool redirected = dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
    EndDeferredStops();
    if (!redirected)
        return Fail(kExitSetup, std::string("cannot set up the output: ") + strerror(errno));
    gStdoutIsOurs = false;
    checkOutput = reportOutput;

    // The run's duration counts from loading the plug-in.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return setupFailed(error);
    // What the plug-in serves: the full inventory is a request for each of its classes.
    pluginClasses = TInventoryClasses::Of(plugin, error);
    if (!error.empty()) return setupFailed(error);
    if (requests.empty()) {
        for (const std::string& name : pluginClasses.FullInventory())
            requests.push_back(std::vector<std::string>(1, name));
        if (!ResolveClassNames(schema, requests, error))
            return setupFailed("the plug-in's classes do not match the schema: " + error +
                               " (not in " + schemaPath + ")");
    }

    // The server's files, named from where the tool was started.
    const std::string serveFiles[] = {Absolute(options.authFile), Absolute(options.tlsCertificate),
                                      Absolute(options.tlsKey)};
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
        return setupFailed("cannot change into " + options.workdir + ": " + strerror(errno));
    // As root, the utilities run only from where no other user can change them.
    const std::string untrusted =
        UntrustedUtilityPath(CurrentDirectory(), pluginClasses.Programs().directory);
    if (!untrusted.empty()) return setupFailed(untrusted);

    // On a terminal, a status line shows the running request; elsewhere, and for a server, nothing
    // of it is written.
    std::unique_ptr<TStatusLine> status;
    if (options.serve.empty() && isatty(STDERR_FILENO)) {
        status.reset(new TStatusLine([](const std::string& text) { WriteAll(STDERR_FILENO, text); },
                                     &TStatusLine::TClock::now, TerminalWidth(STDERR_FILENO)));
        gStatusLineOnTerminal = 1;
    }
    // The check's verdict names the problems the warnings would.
    TToolMessages messages(options.quiet || (options.check && !options.verbose), options.verbose,
                           status.get());
    const TUtilitiesLook utilities = LookForUtilities(CurrentDirectory(), pluginClasses.Programs());
    if (!utilities.warning.empty()) messages.Warning(utilities.warning);

    TOSSpecific::SetUtilityTimeout(options.utilityTimeout);
    TOSSpecific::SetMaxOutputBytes(static_cast<size_t>(options.maxOutputMiB) << 20);
    ApplyExitLingerSeam();

    TRecordingLogger::Instance().SetEchoHandler(
        [&messages](const TLogEntry& entry) { messages.Log(entry); });
    // The echo ends with messages, however Run is left.
    struct TEchoEnd {
        ~TEchoEnd() { TRecordingLogger::Instance().SetEchoHandler(nullptr); }
    } echoEnd;
    if (!options.serve.empty()) {
        // Each group is collected in a process of its own.
        if (pluginClasses.GroupCount() == 0)
            return Fail(kExitSetup, "the plug-in names no classes to serve");
        if (pluginClasses.GroupCount() > kMaxInventoryGroups)
            return Fail(kExitSetup,
                        "the plug-in serves " + std::to_string(pluginClasses.GroupCount()) +
                            " groups of classes; the server collects at most " +
                            std::to_string(kMaxInventoryGroups) + ", each in a process of its own");
        SetServedClasses(pluginClasses);
        TServeSettings serve{options.serve, plugin, schema, serveFiles[0], serveFiles[1],
                             serveFiles[2], options.cacheSeconds,
                             // The interop namespace's classes lie beside the schema.
                             schemaPath.substr(0, schemaPath.rfind('/') + 1) + "interop.mof",
                             LSI_TOOL_VERSION, options.user, options.quiet};
        return ServeInventory(serve, reportOutput);
    }
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(schema);
    // The repository is held to the end of the process, which gives its memory back at once:
    // freeing the last requests' instances one by one would cost more than the rest of the exit.
    // It stays reachable, so leak checks do not count it.
    static boost::shared_ptr<TCIMRepository>* const kHeldToExit =
        new boost::shared_ptr<TCIMRepository>();
    *kHeldToExit = repository;

    // The whole inventory's bound, counted from loading the plug-in: no run starts past it, and
    // the run then going is stopped.
    TOSSpecific::SetInventoryDeadline(start + std::chrono::seconds(options.inventoryTimeout),
                                      options.inventoryTimeout);

    // The report is written as the requests are answered; the writers pass it on in blocks.
    // When the report goes to the terminal of the status line too, it is written around the line.
    const int reportDescriptor = outputPath.empty() ? reportOutput : outputFile.Descriptor();
    TDescriptorOutput reportBuffer(reportDescriptor,
                                   status && isatty(reportDescriptor) ? status.get() : nullptr);
    std::ostream report(&reportBuffer);
    std::unique_ptr<TReportWriter> writer;
    THealthCheckWriter* check = nullptr;
    TJSONWriter* json = nullptr;
    if (options.check) {
        writer.reset(check = new THealthCheckWriter(report, utilities));
    } else if (options.format == eFormatJSON) {
        writer.reset(json = new TJSONWriter(report));
    } else if (options.format == eFormatPrometheus) {
        TPrometheusReportWriter* metrics = new TPrometheusReportWriter(report, start);
        writer.reset(metrics);
        metrics->SetUtilitiesFound(utilities.found);
    } else if (options.format == eFormatTable) {
        // Colours only for a terminal, and not where NO_COLOR asks for none.
        const char* noColour = getenv("NO_COLOR");
        writer.reset(
            new TTableReportWriter(report, isatty(reportDescriptor) && !(noColour && *noColour)));
    } else {
        writer.reset(new TMOFWriter(report));
    }
    TWholeRequestsOnStop stopSafe(*writer, json, outputPath.empty() ? reportOutput : -1);
    TSessionOutcome outcome;
    {
        std::unique_ptr<TStatusTicker> ticker;
        if (status) {
            // The ticker's thread keeps the stops held for good, so that only the main thread
            // ever handles a stop.
            const TSignalsHeld heldByTheTicker(StopSignals());
            ticker.reset(new TStatusTicker(*status));
        }
        RunInventorySession(plugin, repository, requests, stopSafe, outcome,
                            [&](size_t index, const std::vector<std::string>& classes) {
                                if (status) status->Begin(index + 1, requests.size(), classes);
                            });
        plugin = nullptr;  // unloaded by the session
    }
    if (status) status->Clear();
    const EHealthStatus health = check ? check->Finish(outcome) : eHealthUnknown;
    // A verdict that did not reach its reader is UNKNOWN to a monitoring engine, never WARNING.
    const int writeFailed = check ? static_cast<int>(eHealthUnknown) : kExitSetup;
    if (reportBuffer.Error() != 0)
        return Fail(writeFailed,
                    std::string("cannot write the report: ") + strerror(reportBuffer.Error()));
    if (!outputPath.empty() && !outputFile.Commit(error))
        return Fail(writeFailed, "cannot write the report: " + error);
    if (close(reportOutput) != 0)
        return Fail(writeFailed, std::string("cannot write the report: ") + strerror(errno));

    if (check) return health;
    for (const std::string& problem : outcome.lifecycleErrors) Fail(0, problem);
    for (const TRequestOutcome& request : outcome.failedRequests)
        Fail(0, "a request failed with status " + std::to_string(request.statusCode) + ": " +
                    request.message);
    for (const TRunFailure& failure : outcome.utilityFailures) Fail(0, FailedRunText(failure));
    if (!outcome.failedRequests.empty() || !outcome.lifecycleErrors.empty())
        return kExitRequestFailed;
    return outcome.utilityFailures.empty() ? kExitOK : kExitUtilityFailed;
}

// What the tool printed on standard output itself must have reached it (a full disk fails).
int FinishStandardOutput(int status) {
    if (!gStdoutIsOurs) return status;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written || close(STDOUT_FILENO) != 0) {
        if (errno == EPIPE) return 128 + SIGPIPE;  // the reader went away, as SIGPIPE would end it
        Fail(0, std::string("cannot write to standard output: ") + strerror(errno));
        return status != kExitOK ? status : kExitSetup;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    InstallStopHandlers();
    int status;
    try {
        status = Run(argc, argv);
    } catch (const std::exception& exception) {
        status =
            Fail(kExitSetup, std::string("cannot complete the inventory: ") + exception.what());
    }
    return FinishStandardOutput(status);
}
