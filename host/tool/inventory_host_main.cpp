// inventory-host: loads an inventory plug-in, makes its data requests and prints the instances.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

#include "command_line.h"
#include "inventory_classes.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "mof_printer.h"
#include "status_line.h"
#include "tool_messages.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"
#include "vyn/plugin_loader.h"

using namespace NZORVYN20;

namespace {

enum { kExitOK = 0, kExitSetup = 1, kExitUsage = 2, kExitRequestFailed = 3 };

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

}  // namespace

int main(int argc, char** argv) {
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

    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
        return Fail(kExitSetup, "cannot change into " + options.workdir + ": " + strerror(errno));

    // On a terminal, a status line shows the running request; elsewhere nothing of it is written.
    std::unique_ptr<TStatusLine> status;
    if (isatty(STDERR_FILENO))
        status.reset(new TStatusLine([](const std::string& text) { WriteAll(STDERR_FILENO, text); },
                                     &TStatusLine::TClock::now, TerminalWidth(STDERR_FILENO)));
    TToolMessages messages(options.quiet, options.verbose, status.get());
    const std::string missing = MissingUtilitiesWarning(CurrentDirectory());
    if (!missing.empty()) messages.Warning(missing);

    // Whatever the plug-in or its child processes print goes to standard error, so that standard
    // output carries the report alone.
    std::fflush(stdout);
    const int reportOutput = dup(STDOUT_FILENO);
    if (reportOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return Fail(kExitSetup, std::string("cannot set up the output: ") + strerror(errno));

    TRecordingLogger::Instance().SetEchoHandler(
        [&messages](const TLogEntry& entry) { messages.Log(entry); });
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(schema);

    IPluginCallbacks* plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return Fail(kExitSetup, error);

    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
    {
        std::unique_ptr<TStatusTicker> ticker(status ? new TStatusTicker(*status) : nullptr);
        RunInventorySession(plugin, repository, requests, report, lifecycleErrors,
                            [&](size_t index, const std::vector<std::string>& classes) {
                                if (status) status->Begin(index + 1, requests.size(), classes);
                            });
    }
    if (status) status->Clear();
    TRecordingLogger::Instance().SetEchoHandler(nullptr);

    std::cout.flush();
    std::fflush(stdout);
    const std::string text = options.format == eFormatJSON ? FormatJSON(report) : FormatMOF(report);
    if (!WriteAll(reportOutput, text)) return Fail(kExitSetup, "cannot write the report");
    close(reportOutput);

    for (const std::string& problem : lifecycleErrors) Fail(0, problem);
    for (const TRequestReport& request : report.requests)
        if (request.failed)
            Fail(0, "a request failed with status " + std::to_string(request.statusCode) + ": " +
                        request.message);
    return AnyRequestFailed(report) || !lifecycleErrors.empty() ? kExitRequestFailed : kExitOK;
}
