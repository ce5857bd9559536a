// Runs the wbemcli client, capturing what it prints, for the server's end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "support/e2e_support.h"

const char kWbemcli[] = "/usr/bin/wbemcli";

struct TClientRun {
    int exitCode;
    std::string out, err;
};

inline TClientRun Wbemcli(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {kWbemcli};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TClientRun run;
    run.exitCode = e2e_detail::RunCapturing(argv, {}, run.out, run.err);
    return run;
}
