// Reading inventory-host's command line.
#include "command_line.h"

#include <utility>

#include "vyn/cim_schema.h"

namespace {

// The loop runs one step past the end of the list, so that the last name is stored by the same
// branch as the names before a comma. "A,B" gives A and B, while "A,,B", "A," and an empty list
// fail. Names split off before the failure stay in classes, so a caller must not use the vector
// after false.
bool SplitClassList(const std::string& list, std::vector<std::string>& classes) {
    std::string name;
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',') {
            if (name.empty()) return false;
            classes.push_back(name);
            name.clear();
        } else {
            name += list[i];
        }
    }
    return true;
}

// A whole number from 1 to most, in decimal digits only.
bool ParseBound(const std::string& text, int most, int& value) {
    // The limit of nine digits comes before the conversion, so that neither stol nor the cast to
    // int can overflow. It counts leading zeros too: "007" is 7, but ten digits are refused
    // whatever their value. A sign, a blank or a decimal point fails the digit test.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::stol(text);
    // With most at 1024, "1024" passes while "0" and "1025" fail. value is written only after this
    // test, so a refused text leaves the option's default in place.
    if (number < 1 || number > most) return false;
    value = static_cast<int>(number);
    return true;
}

// The server's options that take a text.
const std::pair<const char*, std::string TToolOptions::*> kServeTexts[] = {
    {"--serve", &TToolOptions::serve},
    {"--auth-file", &TToolOptions::authFile},
    {"--tls-cert", &TToolOptions::tlsCertificate},
    {"--tls-key", &TToolOptions::tlsKey},
    {"--user", &TToolOptions::user},
};

// Text options come from the table, so that one added there is recognised here and stored by
// SetServeOption without another branch. --cache-seconds stands apart because its value is a
// number.
bool IsServeOption(const std::string& name) {
    for (const auto& text : kServeTexts)
        if (name == text.first) return true;
    return name == "--cache-seconds";
}

// Expects a name that IsServeOption accepts: whatever is not found in the table is taken for
// --cache-seconds. A further option that is not a text therefore needs a test of its own before
// the number is read.
bool SetServeOption(const std::string& name, const std::string& value, TToolOptions& options,
                    std::string& error) {
    for (const auto& text : kServeTexts)
        if (name == text.first) {
            // The table holds pointers to members, so this one line stores into whichever field of
            // options the name belongs to.
            options.*text.second = value;
            return true;
        }
    // ParseCommandLine has refused an empty value before this, which stoi could not convert. Nine
    // digits at most fit an int. Unlike ParseBound, this lets 0 through.
    if (value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
        error = "--cache-seconds " + value + " is not a number of seconds";
        return false;
    }
    options.cacheSeconds = std::stoi(value);
    return true;
}

// The server's options go with --serve alone, and TLS needs both files.
bool CheckServeOptions(const TToolOptions& options, std::string& error) {
    // The cache time has no flag that tells whether it was given, so it counts as a server option
    // when it differs from 60. That number is the default in TToolOptions, and the two must change
    // together, or every run without --serve would be refused.
    const bool serverOptions = !options.authFile.empty() || !options.tlsCertificate.empty() ||
                               !options.tlsKey.empty() || options.cacheSeconds != 60 ||
                               !options.user.empty();
    // Without --serve the function ends here in either case; the checks further down are about
    // options that a server cannot take.
    if (options.serve.empty()) {
        if (!serverOptions) return true;
        error = "--auth-file, --tls-cert, --tls-key, --cache-seconds and --user need --serve";
        return false;
    }
    if (options.formatGiven) {
        error = "--serve writes no report: --format does not go with it";
        return false;
    }
    // The two tests differ only when exactly one of the files was given; none or both pass.
    if (options.tlsCertificate.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (!options.requests.empty()) {
        error = "--serve takes no classes: clients ask for them";
        return false;
    }
    if (!options.outputPath.empty()) {
        error = "--serve writes no report: --output does not go with it";
        return false;
    }
    // The flag is tested rather than the number, since a bound given as 600 looks the same as the
    // default.
    if (options.inventoryTimeoutGiven) {
        error = "--inventory-timeout bounds the one-shot inventory: it does not go with --serve";
        return false;
    }
    return true;
}

}  // namespace

// Goes through the arguments once, from left to right. A later option replaces an earlier one of
// the same name, while classes and --request lists add up in the order given. Combinations are
// checked after the loop, so the order of the options does not matter to them. --help and
// --version do not end the loop: a usage error elsewhere on the line still gives false. After
// false, options may be partly filled.
bool ParseCommandLine(const std::vector<std::string>& arguments, TToolOptions& options,
                      std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // After "--" a name with a leading dash is taken as a class too. An empty argument is sent
        // in here to get a message of its own.
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            if (argument.empty()) {
                error = "an empty class name was given";
                return false;
            }
            // Each class given alone becomes a request of one name: "A B" makes two requests,
            // where "--request A,B" makes one.
            options.requests.push_back(std::vector<std::string>(1, argument));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-v" || argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            options.help = true;
            continue;
        }
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        if (argument == "--list-classes") {
            options.listClasses = true;
            continue;
        }
        if (argument == "--check") {
            options.check = true;
            continue;
        }

        // Only long options can carry their value after "=". The split is at the first one, so
        // "--output=a=b" gives --output and "a=b". The flags above are compared whole, so
        // "--quiet=1" is not taken for --quiet and ends as an unknown option.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        const size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        // The name is checked before a value is looked for, so that an unknown option at the end
        // of the line is reported as unknown and not as lacking a value. A name added to this list
        // needs a branch below as well; without one it would reach the last else and be read as a
        // --request list.
        if (name != "--plugin" && name != "--schema" && name != "--workdir" && name != "--format" &&
            name != "--request" && name != "--utility-timeout" && name != "--max-output" &&
            name != "--inventory-timeout" && name != "--output" && !IsServeOption(name)) {
            error = "unknown option " + argument;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, even with a leading dash, which
            // is what lets "--output -" work. Moving i on keeps the loop from reading the value
            // again as a class or an option.
            value = arguments[++i];
        }
        // Catches both "--output=" and an empty next argument. An empty string in TToolOptions
        // means that the option was not given, so an empty value must not be stored.
        if (value.empty()) {
            error = "option " + name + " needs a non-empty value";
            return false;
        }

        if (name == "--plugin") {
            options.pluginPath = value;
        } else if (name == "--schema") {
            options.schemaPath = value;
        } else if (name == "--workdir") {
            options.workdir = value;
        } else if (name == "--format") {
            // Kept beside the format itself, because an explicit "--format mof" could not be told
            // from the default, and --serve and --check refuse both alike.
            options.formatGiven = true;
            if (value == "mof") {
                options.format = eFormatMOF;
            } else if (value == "json") {
                options.format = eFormatJSON;
            } else if (value == "prometheus") {
                options.format = eFormatPrometheus;
            } else if (value == "table") {
                options.format = eFormatTable;
            } else {
                error = "unknown format " + value + " (use mof, json, prometheus or table)";
                return false;
            }
        } else if (name == "--output") {
            options.outputPath = value;
        } else if (name == "--utility-timeout") {
            if (!ParseBound(value, 86400, options.utilityTimeout)) {
                error =
                    "--utility-timeout " + value + " is not a number of seconds from 1 to 86400";
                return false;
            }
        } else if (name == "--inventory-timeout") {
            if (!ParseBound(value, 86400, options.inventoryTimeout)) {
                error =
                    "--inventory-timeout " + value + " is not a number of seconds from 1 to 86400";
                return false;
            }
            options.inventoryTimeoutGiven = true;
        } else if (name == "--max-output") {
            if (!ParseBound(value, 1024, options.maxOutputMiB)) {
                error = "--max-output " + value + " is not a number of MiB from 1 to 1024";
                return false;
            }
        } else if (IsServeOption(name)) {
            if (!SetServeOption(name, value, options, error)) return false;
        } else {
            // The list is local, so names split off before an error never reach options. Each
            // --request adds one entry, with its names in the order written and repeats kept.
            std::vector<std::string> classes;
            if (!SplitClassList(value, classes)) {
                error = "--request " + value + " holds an empty class name";
                return false;
            }
            options.requests.push_back(classes);
        }
    }
    if (options.verbose && options.quiet) {
        error = "-v and -q cannot be given together";
        return false;
    }
    // --check chooses its classes and its output itself, so whatever would select or redirect them
    // is refused. The clash with --serve has to be found here, since CheckServeOptions does not
    // look at check.
    if (options.check && (options.formatGiven || !options.outputPath.empty() ||
                          !options.serve.empty() || !options.requests.empty())) {
        error =
            "--check makes the full inventory and prints its verdict: it takes no classes, "
            "--format, --output or --serve";
        return false;
    }
    return CheckServeOptions(options, error);
}

// The numbers in this text are written by hand: the defaults 300, 32, 600 and 60 repeat those of
// TToolOptions, and a change there has to be made here too. The adjacent literals join into one
// string, so each line needs its own line feed.
std::string UsageText() {
    return "Usage: inventory-host [--plugin PATH] [--schema PATH] [--workdir DIR]\n"
           "                      [--format mof|json|prometheus|table]\n"
           "                      [--output FILE] [-v|-q]\n"
           "                      [--utility-timeout SECONDS] [--max-output MIB]\n"
           "                      [--inventory-timeout SECONDS]\n"
           "                      [--request CLASS[,CLASS...]]...\n"
           "                      [CLASS...]\n"
           "       inventory-host [--plugin PATH] [--schema PATH] [--workdir DIR] [-v|-q]\n"
           "                      [--utility-timeout SECONDS] [--max-output MIB]\n"
           "                      --serve [HOST:]PORT [--auth-file FILE]\n"
           "                      [--tls-cert FILE --tls-key FILE] [--cache-seconds N]\n"
           "                      [--user NAME]\n"
           "       inventory-host [--plugin PATH] [--schema PATH] [--workdir DIR] [-v]\n"
           "                      [--utility-timeout SECONDS] [--max-output MIB]\n"
           "                      [--inventory-timeout SECONDS] --check\n"
           "       inventory-host --list-classes | --version | --help\n"
           "\n"
           "Loads an inventory plug-in, asks it for CIM classes and prints the instances it\n"
           "published.\n"
           "\n"
           "  --plugin PATH    the plug-in library (default: the one installed with the tool)\n"
           "  --schema PATH    the MOF class schema (default: the one installed with the tool)\n"
           "  --workdir DIR    change into DIR before loading the plug-in; the plug-in looks\n"
           "                   for its utilities in ./lsicontroller/ there\n"
           "  --format FORMAT  mof (default), json, prometheus (text exposition format\n"
           "                   0.0.4, for node_exporter's textfile collector) or table (a\n"
           "                   summary of controllers, volumes and devices)\n"
           "  --output FILE    write the report to FILE instead of standard output; FILE is\n"
           "                   replaced at once, or kept as it was when writing fails; -\n"
           "                   (or /dev/stdout) is standard output\n"
           "  -v, --verbose    echo every log message to standard error\n"
           "  -q, --quiet      print no warnings\n"
           "  --utility-timeout SECONDS\n"
           "                   stop any utility run after SECONDS (default 300)\n"
           "  --max-output MIB keep at most MIB MiB of one run's output, then stop the run\n"
           "                   (default 32)\n"
           "  --inventory-timeout SECONDS\n"
           "                   start no utility run after SECONDS of the whole inventory\n"
           "                   and stop the one running then (default 600)\n"
           "  --request LIST   one data request for the comma-separated classes, in order;\n"
           "                   may be repeated\n"
           "  CLASS            one data request for that class alone\n"
           "  --check          print the storage's health as a monitoring plugin: exit 0 OK,\n"
           "                   1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
           "  --list-classes   print the schema's class names, one a line\n"
           "  --version        print the tool's and the plug-in's version\n"
           "  --serve [HOST:]PORT  serve the inventory read-only over CIM-XML (WBEM) on\n"
           "                   HOST (default 127.0.0.1), namespace root/cimv2, until SIGINT\n"
           "                   or SIGTERM\n"
           "  --auth-file FILE lines user:hash (crypt(3) hashes, as openssl passwd -6 makes\n"
           "                   them); every request then needs HTTP Basic credentials\n"
           "  --tls-cert FILE, --tls-key FILE  serve HTTPS with this PEM certificate and key\n"
           "                   (a non-loopback HOST needs both TLS and --auth-file)\n"
           "  --cache-seconds N  keep collected inventory for N seconds (default 60)\n"
           "  --user NAME      run the network side as NAME once the port is bound; the\n"
           "                   collection keeps the tool's rights\n"
           "  -h, --help       print this text\n"
           "\n"
           "Without any class, the full inventory is requested, one class per request.\n"
           "Class names are matched regardless of case.\n"
           "\n"
           "Exit status: 0 all requests answered; 4 all answered, but a utility run failed;\n"
           "3 a request failed; 1 the plug-in, its schema or the work directory could not\n"
           "be set up, or the report could not be written; 2 a usage error; 130 or 143\n"
           "stopped by SIGINT or SIGTERM (0 for a server stopped so).\n";
}

// The tool's name and the line ends are added here, so problem comes without them, as the messages
// of ParseCommandLine do.
std::string UsageErrorText(const std::string& problem) {
    return "inventory-host: " + problem + "\nTry 'inventory-host --help'.\n";
}

// Works in place and stops at the first unknown name: the names before it then have the schema's
// spelling already, while those after it are as typed. The message shows the unknown name as the
// user wrote it. Without requests there is nothing to look up and the result is true, so the
// choice of the full inventory passes through unchanged.
bool ResolveClassNames(const NZORVYN20::TCIMSchema& schema,
                       std::vector<std::vector<std::string> >& requests, std::string& error) {
    for (std::vector<std::string>& request : requests)
        for (std::string& name : request) {
            const NZORVYN20::TSchemaClass* found = schema.FindClassIgnoringCase(name);
            if (!found) {
                error = "unknown class " + name;
                return false;
            }
            name = found->name;
        }
    return true;
}

// The names are copied, so the list stays valid without the schema. A schema with abstract classes
// alone gives an empty list.
std::vector<std::string> ConcreteClassNames(const NZORVYN20::TCIMSchema& schema) {
    std::vector<std::string> names;
    for (const NZORVYN20::TSchemaClass& schemaClass : schema.GetClasses())
        if (!schemaClass.isAbstract) names.push_back(schemaClass.name);
    return names;
}
