// Options of inventory-host.
#pragma once

#include <string>
#include <vector>

enum EOutputFormat { eFormatMOF, eFormatJSON, eFormatPrometheus, eFormatTable };

struct TToolOptions {
    std::string pluginPath;  // empty: the default beside the tool
    std::string schemaPath;  // empty: the default beside the tool
    std::string workdir;     // empty: stay where started
    EOutputFormat format = eFormatMOF;
    bool formatGiven = false;  // --format was given (it does not go with --serve)
    std::string outputPath;    // empty: standard output
    bool verbose = false;      // -v: echo every log message
    bool quiet = false;        // -q: no warnings
    bool help = false;
    bool version = false;      // --version
    bool listClasses = false;  // --list-classes
    bool check = false;        // --check: the storage's health as a monitoring plugin tells it
    int utilityTimeout = 300;  // seconds, the bound of every utility run
    int maxOutputMiB = 32;     // output kept of one utility run
    // Seconds, the bound of the whole one-shot inventory: it fits inside the 15 minutes the
    // metrics unit gives a run, with room for the run cut at it and the report.
    int inventoryTimeout = 600;
    bool inventoryTimeoutGiven = false;
    // One entry per data request, each the class names in order; empty: the full inventory.
    std::vector<std::vector<std::string> > requests;
    // --serve [HOST:]PORT and its options; serve empty: no server.
    std::string serve;
    std::string authFile;
    std::string tlsCertificate;
    std::string tlsKey;
    int cacheSeconds = 60;
    std::string user;  // --user: the server's network side runs as this user
};

// Fills options from the arguments; false with a message in error on a usage error.
bool ParseCommandLine(const std::vector<std::string>& arguments, TToolOptions& options,
                      std::string& error);

std::string UsageText();

// The two lines a usage error prints: the problem, then where to find help.
std::string UsageErrorText(const std::string& problem);

namespace NZORVYN20 {
class TCIMSchema;
}
// Replaces every class name of the requests by the schema's spelling of it, since CIM names are
// matched regardless of case; false with a message in error for a name not in the schema.
bool ResolveClassNames(const NZORVYN20::TCIMSchema& schema,
                       std::vector<std::vector<std::string> >& requests, std::string& error);

// The schema's classes that can have instances, in schema order.
std::vector<std::string> ConcreteClassNames(const NZORVYN20::TCIMSchema& schema);
