// inventory-host: loads an inventory plug-in, makes its data requests and prints the instances.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <streambuf>

#include "cim_server.h"
#include "command_line.h"
#include "inventory_classes.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "mof_printer.h"
#include "prometheus_printer.h"
#include "report_file.h"
#include "status_line.h"
#include "tool_messages.h"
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

// SIGINT and SIGTERM stop the running utility's process group along with the tool.
extern "C" void StopOnSignal(int signalNumber) {
    TOSSpecific::StopRunningProcessGroup();
    const char* temporary = gTemporaryReport.load();
    if (temporary) unlink(temporary);
    if (gStatusLineOnTerminal) {
        static const char kErase[] = "\r\033[K";
        ssize_t ignored = write(STDERR_FILENO, kErase, sizeof kErase - 1);
        (void)ignored;
    }
    _exit(128 + signalNumber);
}

void InstallStopHandlers() {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction current;
        // A signal ignored from the start (a job started in the background) stays ignored.
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        action.sa_handler = StopOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signalNumber, &action, nullptr);
    }
}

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
    TDescriptorOutput(int fd, TStatusLine* around) : fFd(fd), fAround(around) {}
    int Error() const { return fError; }

  protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        if (fError != 0) return 0;
        bool written = false;
        const auto writeBlock = [&] { written = WriteAll(fFd, data, static_cast<size_t>(size)); };
        if (fAround)
            fAround->WriteAround(writeBlock, size > 0 && data[size - 1] == '\n');
        else
            writeBlock();
        if (!written) {
            fError = errno != 0 ? errno : EIO;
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
    int fError = 0;
};

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "inventory-host: %s\n", message.c_str());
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

size_t TerminalWidth(int fd) {
    winsize size;
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int Run(int argc, char** argv) {
    TToolOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return UsageError(error);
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

    TCIMSchema schema;
    try {
        schema = TCIMSchema::LoadFile(schemaPath);
    } catch (const std::exception& exception) {
        return Fail(kExitSetup, std::string("cannot load the schema: ") + exception.what());
    }

    if (options.listClasses) {
        for (const std::string& name : ConcreteClassNames(schema))
            std::printf("%s\n", name.c_str());
        return kExitOK;
    }

    std::vector<std::vector<std::string> > requests = options.requests;
    if (requests.empty())
        for (const std::string& name : FullInventoryClasses())
            requests.push_back(std::vector<std::string>(1, name));
    if (!ResolveClassNames(schema, requests, error))
        return UsageError(error + " (not in " + schemaPath + ")");

    // Like the other paths, the output file is meant from where the tool was started.
    const std::string outputPath = Absolute(options.outputPath);

    // The server's files, named from where the tool was started.
    const std::string serveFiles[] = {Absolute(options.authFile), Absolute(options.tlsCertificate),
                                      Absolute(options.tlsKey)};
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
        return Fail(kExitSetup, "cannot change into " + options.workdir + ": " + strerror(errno));

    // On a terminal, a status line shows the running request; elsewhere, and for a server, nothing
    // of it is written.
    std::unique_ptr<TStatusLine> status;
    if (options.serve.empty() && isatty(STDERR_FILENO)) {
        status.reset(new TStatusLine([](const std::string& text) { WriteAll(STDERR_FILENO, text); },
                                     &TStatusLine::TClock::now, TerminalWidth(STDERR_FILENO)));
        gStatusLineOnTerminal = 1;
    }
    TToolMessages messages(options.quiet, options.verbose, status.get());
    const std::string missing = MissingUtilitiesWarning(CurrentDirectory());
    if (!missing.empty()) messages.Warning(missing);

    // Whatever the plug-in or its child processes print goes to standard error, so that standard
    // output carries the report alone.
    std::fflush(stdout);
    const int reportOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reportOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return Fail(kExitSetup, std::string("cannot set up the output: ") + strerror(errno));
    gStdoutIsOurs = false;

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
        TServeSettings serve{options.serve,        pluginPath,    schema,
                             serveFiles[0],        serveFiles[1], serveFiles[2],
                             options.cacheSeconds, options.user,  options.quiet};
        return ServeInventory(serve, reportOutput);
    }
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(schema);
    // The repository is held to the end of the process, which gives its memory back at once:
    // freeing the last requests' instances one by one would cost more than the rest of the exit.
    // It stays reachable, so leak checks do not count it.
    static boost::shared_ptr<TCIMRepository>* const kHeldToExit =
        new boost::shared_ptr<TCIMRepository>();
    *kHeldToExit = repository;

    // With --output the report goes into a file beside the named one, renamed over it once
    // complete; a file that cannot be made there stops the tool before the plug-in runs.
    TReplacingFile outputFile;
    if (!outputPath.empty() && !outputFile.Open(outputPath, error))
        return Fail(kExitSetup, "cannot write the report: " + error);
    const TRemovedOnSignal removedOnSignal(outputPath.empty() ? nullptr
                                                              : outputFile.TemporaryPath());

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    IPluginCallbacks* plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return Fail(kExitSetup, error);

    // The report is written as the requests are answered; the writers pass it on in blocks.
    // When the report goes to the terminal of the status line too, it is written around the line.
    const int reportDescriptor = outputPath.empty() ? reportOutput : outputFile.Descriptor();
    TDescriptorOutput reportBuffer(reportDescriptor,
                                   status && isatty(reportDescriptor) ? status.get() : nullptr);
    std::ostream report(&reportBuffer);
    std::unique_ptr<TReportWriter> writer;
    if (options.format == eFormatJSON)
        writer.reset(new TJSONWriter(report));
    else if (options.format == eFormatPrometheus)
        writer.reset(new TPrometheusReportWriter(report, start));
    else
        writer.reset(new TMOFWriter(report));
    TSessionOutcome outcome;
    {
        std::unique_ptr<TStatusTicker> ticker(status ? new TStatusTicker(*status) : nullptr);
        RunInventorySession(plugin, repository, requests, *writer, outcome,
                            [&](size_t index, const std::vector<std::string>& classes) {
                                if (status) status->Begin(index + 1, requests.size(), classes);
                            });
    }
    if (status) status->Clear();
    if (reportBuffer.Error() != 0)
        return Fail(kExitSetup,
                    std::string("cannot write the report: ") + strerror(reportBuffer.Error()));
    if (!outputPath.empty() && !outputFile.Commit(error))
        return Fail(kExitSetup, "cannot write the report: " + error);
    if (close(reportOutput) != 0)
        return Fail(kExitSetup, std::string("cannot write the report: ") + strerror(errno));

    for (const std::string& problem : outcome.lifecycleErrors) Fail(0, problem);
    for (const TRequestOutcome& request : outcome.failedRequests)
        Fail(0, "a request failed with status " + std::to_string(request.statusCode) + ": " +
                    request.message);
    for (const TRunFailure& failure : outcome.utilityFailures)
        Fail(0, "utility run failed: " + failure.command + ": " + failure.reason);
    if (!outcome.failedRequests.empty() || !outcome.lifecycleErrors.empty())
        return kExitRequestFailed;
    return outcome.utilityFailures.empty() ? kExitOK : kExitUtilityFailed;
}

// What the tool printed on standard output itself must have reached it (a full disk fails).
int FinishStandardOutput(int status) {
    if (!gStdoutIsOurs) return status;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written || close(STDOUT_FILENO) != 0) {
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
