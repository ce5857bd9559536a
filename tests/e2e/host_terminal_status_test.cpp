// inventory-host with standard error on a pseudo-terminal: the status line shows each request and
// is erased at the end, and the report on standard output is untouched by it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/e2e_support.h"

TEST(HostTerminalStatus, ShowsEveryRequestOnTheTerminalAndErasesItAtTheEnd) {
    TTemporaryDirectory temporary;
    const std::string reportPath = temporary.Path() + "/report.json";
    std::vector<std::string> words = {std::string(LSI_SIM_DIR) + "/run",
                                      "sas1064",
                                      "--format",
                                      "json",
                                      "--plugin",
                                      LSI_PLUGIN_PATH,
                                      "--schema",
                                      LSI_SCHEMA_PATH,
                                      "ZORSG_lsiRawData",
                                      "ZORSG_LSIDiskDrive"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    setenv("INVENTORY_HOST", LSI_INVENTORY_HOST, 1);

    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 200;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int report = open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (report < 0 || dup2(report, STDOUT_FILENO) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string terminal;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // EIO once the last holder of the terminal has gone
        terminal.append(buffer, static_cast<size_t>(count));
    }
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << terminal;

    const std::string erase = "\r\033[K";
    const std::string first = erase + "inventory-host: request 1/2 ZORSG_lsiRawData 0 s";
    const std::string second = erase + "inventory-host: request 2/2 ZORSG_LSIDiskDrive 0 s";
    EXPECT_NE(terminal.find(first), std::string::npos) << terminal;
    EXPECT_LT(terminal.find(first), terminal.find(second)) << terminal;
    // Erased at the end: the last thing on the terminal is the erase sequence.
    ASSERT_GE(terminal.size(), erase.size());
    EXPECT_EQ(terminal.substr(terminal.size() - erase.size()), erase) << terminal;

    nlohmann::json report =
        nlohmann::json::parse(e2e_detail::ReadWhole(reportPath), nullptr, false);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["requests"].size(), 2u);
}
