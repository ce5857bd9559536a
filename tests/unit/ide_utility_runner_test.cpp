// The hyperlin runner against small scripts: arguments per mode, output order, the pause before
// every read, a missing utility, interrupted waits, the bound on a child that never ends, and the
// failed runs reported to the host.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "gtest/gtest.h"
#include "support/fake_hyperlin.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"

using NZORVYN20::TLogEntry;
using NZORVYN20::TRecordingLogger;

namespace {

class IdeUtilityRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TRecordingLogger::Instance().Clear();
        NZORVYN20::TOSSpecific::ClearRunFailures();
    }
    void TearDown() override {
        TRecordingLogger::Instance().Clear();
        NZORVYN20::TOSSpecific::ClearRunFailures();
        NZORVYN20::TOSSpecific::SetMaxOutputBytes(32u << 20);
        LSIIDEHelper::SetPause(LSIIDEHelper::TPause());
    }

    static std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const TLogEntry& entry : TRecordingLogger::Instance().Entries()) {
            messages.push_back(std::to_string(entry.level) + " " + entry.message);
        }
        return messages;
    }
    // The log of a mode-1 run stopped at a bound of 2 s: the runner's message and the host's
    // record of the failed run. With pauses that do not sleep, the second pause spends what is
    // left of the bound.
    static std::vector<std::string> StoppedAfterTwoSeconds() {
        return {
            "3 hyperlin did not finish within 2 seconds; stopped it and kept the output read "
            "so far",
            "2 Utility run failed: ./lsicontroller/hyperlin /Ia /Wv: timed out after 2 s; its "
            "process group was stopped"};
    }
    // True when the runner left no child behind, finished or not.
    static bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

    TFakeHyperlin fake;
    LSIIDEHelper runner;
};

TEST_F(IdeUtilityRunnerTest, EachModeRunsHyperlinWithItsArguments) {
    fake.Script("echo \"$#:$*\"");
    const struct {
        int mode;
        std::string extra;
        std::string expected;
    } cases[] = {
        {0, "", "1:/L\n"},        {1, "", "2:/Ia /Wv\n"},   {2, "", "1:/Ia\n"},
        {3, "ignored", "1:/V\n"}, {4, "/D3", "2:/R /D3\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, runner.SpawnProcess(c.mode, c.extra)) << "mode " << c.mode;
    }
    EXPECT_EQ(5u, fake.Calls().size());

    // A mode outside the table starts no utility and yields nothing, without a pause.
    const size_t pauses = fake.Pauses().size();
    EXPECT_EQ("", runner.SpawnProcess(7, ""));
    EXPECT_EQ(5u, fake.Calls().size());
    EXPECT_EQ(pauses, fake.Pauses().size());
    EXPECT_TRUE(NoChildLeft());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(IdeUtilityRunnerTest, StandardOutputAndErrorArriveInOrderWithoutInput) {
    // The utility's prompt gets end-of-file at once instead of waiting.
    fake.Script("echo one; echo two >&2; read -r answer; echo \"read $?\"; echo four >&2");
    EXPECT_EQ("one\ntwo\nread 1\nfour\n", runner.SpawnProcess(0, ""));
    EXPECT_TRUE(NoChildLeft());
}

// A utility that could not be started printed nothing: there is no pause before reading it.
TEST_F(IdeUtilityRunnerTest, MissingHyperlinYieldsEmptyOutputWithoutAPause) {
    EXPECT_EQ("", runner.SpawnProcess(0, ""));
    EXPECT_TRUE(fake.Pauses().empty());
    EXPECT_TRUE(NoChildLeft());
    EXPECT_TRUE(Messages().empty());
}

// While hyperlin runs, every read waits for a pause first.
TEST_F(IdeUtilityRunnerTest, PausesOncePerReadOfAtMost512BytesAndOnceForTheEnd) {
    // 1,200 bytes, zero bytes among them, are read as 512, 512 and 176 bytes and an end, the
    // end once hyperlin has ended at the fourth pause.
    std::string output;
    for (int i = 0; i < 1200; ++i) output += static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26);
    fake.File("output", output);
    fake.Script(fake.HeldUntilReleased("cat \"$(dirname \"$0\")/../output\""));

    const struct {
        int mode;
        unsigned int pause;
    } cases[] = {{2, 2000}, {0, 1000}, {4, 1000}};
    for (const auto& c : cases) {
        ::unlink((fake.Dir() + "/release").c_str());
        fake.ReleaseAtPause(4);
        EXPECT_EQ(output, runner.SpawnProcess(c.mode, "/D0")) << "mode " << c.mode;
        EXPECT_EQ(std::vector<unsigned int>(4, c.pause), fake.Pauses()) << "mode " << c.mode;
    }
}

// Once hyperlin has ended, what it printed is read without pausing: its output at the end
// costs no pause, and neither does output still in the pipe (before, 1,200 bytes took four
// pauses after hyperlin had ended, and an empty output one).
TEST_F(IdeUtilityRunnerTest, NoPauseFollowsTheEndOfHyperlin) {
    const std::string output(1200, 'x');
    fake.File("output", output);
    for (const std::string& printed : {output, std::string()}) {
        SCOPED_TRACE(printed.size());
        fake.Script(printed.empty() ? "exit 0" : "cat \"$(dirname \"$0\")/../output\"");
        // The first pause, if hyperlin still runs then, lasts until it has ended.
        fake.ReleaseAtPause(0);
        EXPECT_EQ(printed, runner.SpawnProcess(1, ""));
        EXPECT_LE(fake.Pauses().size(), 1u);
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST_F(IdeUtilityRunnerTest, ReadWithoutAnOpenPipeReportsTheReadError) {
    // A bound of 1 second keeps a wrong wait for output on no pipe short; the pause of mode 2
    // is cut to the bound.
    LSIIDEHelper::SetRunBoundSeconds(1);
    EXPECT_EQ("", runner.readLinuxPipe(2));
    EXPECT_EQ(std::vector<std::string>{"3 length < 0"}, Messages());
    EXPECT_EQ(std::vector<unsigned int>{1000}, fake.Pauses());
}

// The pauses spend the run's time: a run whose output takes more pauses than its bound allows
// while hyperlin runs is cut at the bound, a failed run. A run whose end is read before the
// bound is whole.
TEST_F(IdeUtilityRunnerTest, PausesCountAgainstTheBound) {
    struct TCase {
        int mode;
        size_t bytes;
        int boundSeconds;
        size_t kept;
        std::vector<unsigned int> pauses;
        bool failed;
    } cases[] = {
        {2, 64 * 1024, 5, 3 * 512, {2000, 2000, 1000}, true},
        {0, 2 * 512, 4, 2 * 512, {1000, 1000, 1000}, false},
    };
    // The held hyperlin ends at the third pause of the whole run, or is stopped at the bound.
    for (const TCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        NZORVYN20::TOSSpecific::ClearRunFailures();
        TRecordingLogger::Instance().Clear();
        std::string output;
        for (size_t i = 0; i < c.bytes; ++i) output += static_cast<char>('a' + i % 26);
        fake.File("output", output);
        fake.Script(fake.HeldUntilReleased("cat \"$(dirname \"$0\")/../output\""));
        ::unlink((fake.Dir() + "/release").c_str());
        fake.ReleaseAtPause(c.failed ? 1000 : 3);
        const size_t before = fake.Pauses().size();

        NZORVYN20::TOSSpecific::SetUtilityTimeout(c.boundSeconds);
        const std::string read = runner.SpawnProcess(c.mode, "");
        NZORVYN20::TOSSpecific::SetUtilityTimeout(300);

        EXPECT_EQ(output.substr(0, c.kept), read);
        EXPECT_EQ(c.pauses,
                  std::vector<unsigned int>(fake.Pauses().begin() + before, fake.Pauses().end()));
        const std::vector<NZORVYN20::TRunFailure> failures =
            NZORVYN20::TOSSpecific::GetRunFailures();
        if (c.failed) {
            ASSERT_EQ(1u, failures.size());
            EXPECT_EQ("./lsicontroller/hyperlin /Ia", failures[0].command);
            EXPECT_EQ("timed out after 5 s; its process group was stopped", failures[0].reason);
        } else {
            EXPECT_TRUE(failures.empty());
        }
        EXPECT_TRUE(NoChildLeft());
    }
}

// A process hyperlin left behind that keeps its output open is given the host's grace after
// hyperlin has ended (here none), then stopped: the output is kept and the run is no failure
// (before, the run waited for its whole bound and was a failed run).
TEST_F(IdeUtilityRunnerTest, ProcessLeftHoldingTheOutputGetsTheGraceThenIsStopped) {
    LSIIDEHelper::SetRunBoundSeconds(30);
    NZORVYN20::TOSSpecific::SetExitLinger(std::chrono::milliseconds(0));
    for (const char* script :
         {"echo partial; (sleep 30; echo never) &", "echo partial; setsid sleep 30 &"}) {
        SCOPED_TRACE(script);
        TRecordingLogger::Instance().Clear();
        NZORVYN20::TOSSpecific::ClearRunFailures();
        fake.Script(script);
        fake.ReleaseAtPause(0);

        EXPECT_EQ("partial\n", runner.SpawnProcess(1, ""));
        EXPECT_TRUE(NZORVYN20::TOSSpecific::GetRunFailures().empty());
        EXPECT_EQ(std::vector<std::string>{"3 ./lsicontroller/hyperlin /Ia /Wv: a process it "
                                           "started still held its output after it ended; "
                                           "stopped its process group"},
                  Messages());
        EXPECT_TRUE(NoChildLeft());
    }
    NZORVYN20::TOSSpecific::SetExitLinger(std::chrono::milliseconds(2000));
}

// Past the inventory's bound hyperlin is not started, a failed run; a run that reaches the bound
// is stopped there, with the bound named.
TEST_F(IdeUtilityRunnerTest, InventoryBoundRefusesAndStopsRuns) {
    fake.Script("echo partial; sleep 30; echo never");
    const auto now = std::chrono::steady_clock::now();

    NZORVYN20::TOSSpecific::SetInventoryDeadline(now - std::chrono::seconds(1), 600);
    EXPECT_EQ("", runner.SpawnProcess(1, ""));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(fake.Pauses().empty());

    // The pauses spend the 2 s left without sleeping.
    NZORVYN20::TOSSpecific::SetInventoryDeadline(
        std::chrono::steady_clock::now() + std::chrono::seconds(2), 600);
    EXPECT_EQ("partial\n", runner.SpawnProcess(1, ""));
    NZORVYN20::TOSSpecific::ClearInventoryDeadline();

    const std::vector<NZORVYN20::TRunFailure> failures = NZORVYN20::TOSSpecific::GetRunFailures();
    ASSERT_EQ(2u, failures.size());
    EXPECT_EQ("./lsicontroller/hyperlin /Ia /Wv", failures[0].command);
    EXPECT_EQ("not started: the inventory's bound of 600 s has passed", failures[0].reason);
    EXPECT_EQ("stopped at the inventory's bound of 600 s; its process group was stopped",
              failures[1].reason);
    EXPECT_TRUE(NoChildLeft());
}

void IgnoreSignal(int) {}

TEST_F(IdeUtilityRunnerTest, WaitInterruptedBySignalIsResumed) {
    struct sigaction handler = {};
    handler.sa_handler = &IgnoreSignal;  // no SA_RESTART: a blocked wait fails with EINTR
    sigemptyset(&handler.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(0, ::sigaction(SIGUSR1, &handler, &previous));

    // The signal reaches the runner while it waits for the output.
    fake.Script("kill -USR1 $PPID; echo first; kill -USR1 $PPID; echo second");
    const std::string output = runner.SpawnProcess(0, "");
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ("first\nsecond\n", output);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(IdeUtilityRunnerTest, ChildThatNeverClosesItsOutputIsStoppedAtTheBound) {
    LSIIDEHelper::SetRunBoundSeconds(2);
    fake.Script("echo partial; sleep 30; echo never");

    const auto start = std::chrono::steady_clock::now();
    const std::string output = runner.SpawnProcess(1, "");
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ("partial\n", output);
    EXPECT_LT(took, std::chrono::seconds(20)) << "the run waited for the child instead";
    EXPECT_EQ(StoppedAfterTwoSeconds(), Messages());
    EXPECT_TRUE(NoChildLeft());
}

// The host's bound on utility runs shortens the runner's own 300 s.
TEST_F(IdeUtilityRunnerTest, HostBoundShorterThanTheRunnersStopsTheChild) {
    NZORVYN20::TOSSpecific::SetUtilityTimeout(2);
    fake.Script("echo partial; sleep 30; echo never");

    const std::string output = runner.SpawnProcess(1, "");
    NZORVYN20::TOSSpecific::SetUtilityTimeout(300);

    EXPECT_EQ("partial\n", output);
    EXPECT_EQ(StoppedAfterTwoSeconds(), Messages());
    EXPECT_TRUE(NoChildLeft());
}

// A run stopped at the output bound or killed by a signal is a failed run the host reports; a
// host interrupted mid-run stops hyperlin's group as it stops its own runs.
TEST_F(IdeUtilityRunnerTest, FailedRunsAreRecordedWithTheHost) {
    struct TCase {
        const char* script;
        size_t maxOutput;
        std::string output;
        std::string reason;
    } cases[] = {
        {"printf 'abcdefgh'; sleep 30", 5, "abcde", "printed more than 5 bytes; stopped there"},
        {"echo partial; kill -KILL $$", 32u << 20, "partial\n", "killed by signal 9 (Killed)"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.script);
        NZORVYN20::TOSSpecific::ClearRunFailures();
        NZORVYN20::TOSSpecific::SetMaxOutputBytes(test.maxOutput);
        fake.Script(test.script);

        EXPECT_EQ(test.output, runner.SpawnProcess(1, ""));
        const std::vector<NZORVYN20::TRunFailure> failures =
            NZORVYN20::TOSSpecific::GetRunFailures();
        ASSERT_EQ(1u, failures.size());
        EXPECT_EQ("./lsicontroller/hyperlin /Ia /Wv", failures[0].command);
        EXPECT_EQ(test.reason, failures[0].reason);
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST_F(IdeUtilityRunnerTest, AnInterruptedHostStopsTheRunningHyperlin) {
    fake.Script("echo partial; sleep 30; echo never");
    LSIIDEHelper::SetPause(
        [](std::chrono::milliseconds) { NZORVYN20::TOSSpecific::StopRunningProcessGroup(); });

    const auto start = std::chrono::steady_clock::now();
    const std::string output = runner.SpawnProcess(1, "");

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(std::string::npos, output.find("never")) << "the child went on";
    EXPECT_TRUE(NoChildLeft());
}

}  // namespace
