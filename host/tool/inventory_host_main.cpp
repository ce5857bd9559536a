// inventory-host: loads an inventory plug-in, makes its data requests and prints the instances.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

#include "command_line.h"
#include "inventory_classes.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "mof_printer.h"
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

    IPluginCallbacks* plugin = TPluginLoader::Load(pluginPath, error);
    if (!plugin) return Fail(kExitSetup, error);

    // The report is written as the requests are answered, in blocks.
    __gnu_cxx::stdio_filebuf<char> reportBuffer(reportOutput, std::ios::out, 1 << 16);
    std::ostream report(&reportBuffer);
    std::unique_ptr<TReportWriter> writer;
    if (options.format == eFormatJSON)
        writer.reset(new TJSONWriter(report));
    else
        writer.reset(new TMOFWriter(report));
    TSessionOutcome outcome;
    RunInventorySession(plugin, repository, requests, *writer, outcome);
    report.flush();
    if (!report || reportBuffer.close() != &reportBuffer)
        return Fail(kExitSetup, "cannot write the report");

    for (const std::string& problem : outcome.lifecycleErrors) Fail(0, problem);
    for (const TRequestOutcome& request : outcome.failedRequests)
        Fail(0, "a request failed with status " + std::to_string(request.statusCode) + ": " +
                    request.message);
    return !outcome.failedRequests.empty() || !outcome.lifecycleErrors.empty() ? kExitRequestFailed
                                                                               : kExitOK;
}
