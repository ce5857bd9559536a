// Child processes run through the host: output, arguments, failures, the time-out and reaping.
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>

#include "vyn/core.h"

using NZORVYN20::TOSSpecific;

namespace {

// True when no child of this process is left to reap.
bool NoChildLeft() {
    int status;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// A killed process is gone or a zombie (its new parent reaps it when it likes).
bool HasDied(const std::string& pid, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        sched_yield();
    }
    return false;
}

}  // namespace

TEST(HostProcessSpawning, RunsProgramsDirectlyAndKeepsTheirOutputInOrder) {
    struct TCase {
        std::string program;
        std::vector<std::string> arguments;
        std::string printed;
    };
    const TCase cases[] = {
        // standard output and standard error in the order written
        {"sh",
         {"-c", "echo out1; echo err1 >&2; echo out2; echo err2 >&2"},
         "out1\nerr1\nout2\nerr2\n"},
        // no shell: an argument with blanks or shell characters stays one argument
        {"printf", {"[%s]\\n", "a b", "$HOME;|*", "c"}, "[a b]\n[$HOME;|*]\n[c]\n"},
        // standard input is empty, so a reader does not wait
        {"cat", {}, ""},
        // a program found by path, not through PATH
        {"/bin/echo", {"-n", "direct"}, "direct"},
        // output without a final line end and binary bytes come through unchanged
        {"printf", {"a\\0b\\nno end"}, std::string("a\0b\nno end", 10)},
        // programs that cannot start give "" and print nothing of their own
        {"no-such-program-anywhere", {"x"}, ""},
        {"/nonexistent/dir/program", {}, ""},
        {"/etc", {}, ""},
        {"", {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(TOSSpecific::SpawnProcess(c.program, c.arguments, 30), c.printed);
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST(HostProcessSpawning, CommandLineFormSplitsOnBlanks) {
    EXPECT_EQ(TOSSpecific::SpawnProcess("printf   <%s>   one\ttwo ", 30), "<one><two>");
    EXPECT_EQ(TOSSpecific::SpawnProcess("   ", 30), "");
    EXPECT_TRUE(NoChildLeft());
}

TEST(HostProcessSpawning, LargeOutputIsReadCompletely) {
    const std::string printed =
        TOSSpecific::SpawnProcess("head", {"-c", "1000000", "/dev/zero"}, 30);
    EXPECT_EQ(printed.size(), 1000000u);
}

TEST(HostProcessSpawning, TimeOutKillsTheProcessGroupAndReturnsWhatWasRead) {
    const auto start = std::chrono::steady_clock::now();
    // The shell starts a second process in its group that keeps the output open.
    const std::string printed = TOSSpecific::SpawnProcess(
        "sh", {"-c", "sleep 60 & echo started $!; sleep 60; echo never"}, 1);
    const auto took = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(printed.compare(0, 8, "started "), 0) << printed;
    EXPECT_EQ(printed.find("never"), std::string::npos);
    EXPECT_LT(took, std::chrono::seconds(30));  // it did not wait for the sleeps
    EXPECT_TRUE(NoChildLeft());
    std::string background = printed.substr(8);
    background.erase(background.find_last_not_of("\n") + 1);
    EXPECT_TRUE(HasDied(background, std::chrono::seconds(10))) << "pid " << background;
}

TEST(HostProcessSpawning, HookAnswersBothFormsInsteadOfAProcess) {
    std::vector<std::string> seen;
    TOSSpecific::SetSpawnHook(
        [&](const std::string& program, const std::vector<std::string>& arguments, int timeout) {
            std::string line = program;
            for (const std::string& argument : arguments) line += "|" + argument;
            seen.push_back(line + "@" + std::to_string(timeout));
            return std::string("canned");
        });
    EXPECT_EQ(TOSSpecific::SpawnProcess("lsmod  -a b", 300), "canned");
    EXPECT_EQ(TOSSpecific::SpawnProcess("./lsicontroller/cfggen", {"0", "DISPLAY"}, 300), "canned");
    TOSSpecific::ClearSpawnHook();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"lsmod|-a|b@300", "./lsicontroller/cfggen|0|DISPLAY@300"}));
    EXPECT_EQ(TOSSpecific::SpawnProcess("echo real", 30), "real\n");
}
