// inventory-host: loads an inventory plug-in, makes its data requests and prints the instances.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <stdexcept>

#include "command_line.h"
#include "inventory_classes.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "mof_printer.h"
#include "prometheus_printer.h"
#include "report_file.h"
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
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) return path;
    return std::string(current) + "/" + path;
}

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "inventory-host: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    TToolOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "inventory-host: %s\n\n%s", error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOK;
    }

    const std::string toolDirectory = ToolDirectory();
    const std::string pluginPath = options.pluginPath.empty()
                                       ? toolDirectory + "/../lib/liblsicontroller.pi.so"
                                       : Absolute(options.pluginPath);
    const std::string schemaPath = options.schemaPath.empty()
                                       ? toolDirectory + "/../share/inventory-host/zorsg.mof"
                                       : Absolute(options.schemaPath);

    TCIMSchema schema;
    try {
        schema = TCIMSchema::LoadFile(schemaPath);
    } catch (const std::exception& exception) {
        return Fail(kExitSetup, std::string("cannot load the schema: ") + exception.what());
    }

    std::vector<std::vector<std::string> > requests = options.requests;
    if (requests.empty())
        for (const std::string& name : FullInventoryClasses())
            requests.push_back(std::vector<std::string>(1, name));
    for (const std::vector<std::string>& request : requests)
        for (const std::string& name : request)
            if (!schema.FindClass(name)) {
                std::fprintf(stderr, "inventory-host: unknown class %s (not in %s)\n\n%s",
                             name.c_str(), schemaPath.c_str(), UsageText().c_str());
                return kExitUsage;
            }

    // Like the other paths, the output file is meant from where the tool was started.
    const std::string outputPath = Absolute(options.outputPath);

    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
        return Fail(kExitSetup, "cannot change into " + options.workdir + ": " + strerror(errno));

    // Whatever the plug-in or its child processes print goes to standard error, so that standard
    // output carries the report alone.
    std::fflush(stdout);
    const int reportOutput = dup(STDOUT_FILENO);
    if (reportOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return Fail(kExitSetup, std::string("cannot set up the output: ") + strerror(errno));

    TRecordingLogger::Instance().SetEcho(options.verbose);
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(schema);

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    IPluginCallbacks* plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return Fail(kExitSetup, error);

    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
    RunInventorySession(plugin, repository, requests, report, lifecycleErrors);
    TInventoryRunFacts facts;
    facts.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout.flush();
    std::fflush(stdout);
    std::string text;
    if (options.format == eFormatJSON)
        text = FormatJSON(report);
    else if (options.format == eFormatPrometheus)
        text = FormatPrometheus(report, facts);
    else
        text = FormatMOF(report);
    if (!outputPath.empty()) {
        if (!WriteFileAtomically(outputPath, text, error))
            return Fail(kExitSetup, "cannot write the report: " + error);
    } else if (!WriteAll(reportOutput, text)) {
        return Fail(kExitSetup, "cannot write the report");
    }
    close(reportOutput);

    for (const std::string& problem : lifecycleErrors) Fail(0, problem);
    for (const TRequestReport& request : report.requests)
        if (request.failed)
            Fail(0, "a request failed with status " + std::to_string(request.statusCode) + ": " +
                        request.message);
    return AnyRequestFailed(report) || !lifecycleErrors.empty() ? kExitRequestFailed : kExitOK;
}
