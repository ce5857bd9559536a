// inventory-host with standard error on a pseudo-terminal: the status line shows each request and
// is erased at the end, and the report is untouched by it, also on the same terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "support/e2e_support.h"

namespace {

const std::string kErase = "\r\033[K";

struct TTerminalRun {
    int exitCode = -1;
    std::string terminal;  // all that reached the terminal
};

// Runs sim/run MACHINE ARGS... with standard error on a fresh pseudo-terminal 200 columns wide,
// and standard output on it too or, when reportPath is given, into that file.
TTerminalRun RunOnTerminal(const std::vector<std::string>& arguments,
                           const std::string& reportPath) {
    std::vector<std::string> words = {std::string(LSI_SIM_DIR) + "/run"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    setenv("INVENTORY_HOST", LSI_INVENTORY_HOST, 1);

    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 200;
    int master = -1;
    TTerminalRun run;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        if (!reportPath.empty()) {
            int report = open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (report < 0 || dup2(report, STDOUT_FILENO) < 0) _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // EIO once the last holder of the terminal has gone
        run.terminal.append(buffer, static_cast<size_t>(count));
    }
    close(master);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace

TEST(HostTerminalStatus, ShowsEveryRequestOnTheTerminalAndErasesItAtTheEnd) {
    TTemporaryDirectory temporary;
    const std::string reportPath = temporary.Path() + "/report.json";
    TTerminalRun run =
        RunOnTerminal({"sas1064", "--format", "json", "--plugin", LSI_PLUGIN_PATH, "--schema",
                       LSI_SCHEMA_PATH, "ZORSG_lsiRawData", "ZORSG_LSIDiskDrive"},
                      reportPath);
    EXPECT_EQ(run.exitCode, 0) << run.terminal;

    const std::string first = kErase + "inventory-host: request 1/2 ZORSG_lsiRawData 0 s";
    const std::string second = kErase + "inventory-host: request 2/2 ZORSG_LSIDiskDrive 0 s";
    EXPECT_NE(run.terminal.find(first), std::string::npos) << run.terminal;
    EXPECT_LT(run.terminal.find(first), run.terminal.find(second)) << run.terminal;
    // Erased at the end: the last thing on the terminal is the erase sequence.
    ASSERT_GE(run.terminal.size(), kErase.size());
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - kErase.size()), kErase) << run.terminal;

    nlohmann::json report =
        nlohmann::json::parse(e2e_detail::ReadWhole(reportPath), nullptr, false);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["requests"].size(), 2u);
}

TEST(HostTerminalStatus, AReportOnTheSameTerminalIsWrittenAroundTheStatusLine) {
    const std::vector<std::string> arguments = {
        "sas1064",           "--plugin",         LSI_PLUGIN_PATH,      "--schema",
        LSI_SCHEMA_PATH,     "ZORSG_lsiRawData", "ZORSG_LSIDiskDrive", "ZORSG_LSILogicalDisk",
        "ZORSG_LSIDiskDrive"};
    std::string expected, err;
    std::vector<std::string> piped = {std::string(LSI_SIM_DIR) + "/run"};
    piped.insert(piped.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(e2e_detail::RunCapturing(piped, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST},
                                       expected, err),
              0)
        << err;

    TTerminalRun run = RunOnTerminal(arguments, "");
    EXPECT_EQ(run.exitCode, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("inventory-host: request 4/4"), std::string::npos);
    // The status line is erased before anything else is written after it.
    EXPECT_FALSE(std::regex_search(run.terminal, std::regex("request [^\r]* s[^\r]")))
        << run.terminal;
    // Without the status line, the terminal shows exactly the report (with the terminal's line
    // ends): no line of it was cut or overwritten.
    std::string shown = std::regex_replace(
        run.terminal, std::regex("\r\033\\[K(inventory-host: request [^\r]* s)?"), "");
    shown = std::regex_replace(shown, std::regex("\r\n"), "\n");
    EXPECT_EQ(shown, expected);
}
