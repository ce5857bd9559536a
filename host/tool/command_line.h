// Options of inventory-host.
#pragma once

#include <string>
#include <vector>

enum EOutputFormat { eFormatMOF, eFormatJSON, eFormatPrometheus };

struct TToolOptions {
    std::string pluginPath;  // empty: the default beside the tool
    std::string schemaPath;  // empty: the default beside the tool
    std::string workdir;     // empty: stay where started
    EOutputFormat format = eFormatMOF;
    std::string outputPath;  // empty: standard output
    bool verbose = false;
    bool help = false;
    int utilityTimeout = 300;  // seconds, the bound of every utility run
    int maxOutputMiB = 32;     // output kept of one utility run
    // One entry per data request, each the class names in order; empty: the full inventory.
    std::vector<std::vector<std::string> > requests;
    // --serve [HOST:]PORT and its options; serve empty: no server.
    std::string serve;
    std::string authFile;
    std::string tlsCertificate;
    std::string tlsKey;
    int cacheSeconds = 60;
};

// Fills options from the arguments; false with a message in error on a usage error.
bool ParseCommandLine(const std::vector<std::string>& arguments, TToolOptions& options,
                      std::string& error);

std::string UsageText();
