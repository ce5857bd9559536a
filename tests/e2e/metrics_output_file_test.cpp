// inventory-host --output FILE: the report replaces FILE at once, in every format; when it cannot,
// the old FILE stays as it was, no temporary file is left beside it, and the tool exits 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/metrics_support.h"

namespace {

std::vector<std::string> EntriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

constexpr int kCapDacOverride = 1;
constexpr int kCapSetuid = 7;
constexpr int kCapSetpcap = 8;

// Whether this process holds the capability (its bit in CapEff of /proc/self/status).
bool HasEffectiveCapability(int capability) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1u;
    return false;
}

// sim/run on the empty machine for one class, optionally through a command prefix (setpriv).
TInventoryRun RunOnEmptyMachine(const std::vector<std::string>& prefix,
                                const std::vector<std::string>& args) {
    std::vector<std::string> argv = prefix;
    for (const std::string& word :
         {std::string(LSI_SIM_DIR) + "/run", std::string("empty"), std::string("--plugin"),
          std::string(LSI_PLUGIN_PATH), std::string("--schema"), std::string(LSI_SCHEMA_PATH)})
        argv.push_back(word);
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("ZORSG_LSIDiskDrive");
    TInventoryRun run;
    run.exitCode =
        e2e_detail::RunCapturing(argv, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST},
                                 run.stdoutText, run.stderrText);
    return run;
}

TEST(MetricsOutputFileTest, EveryFormatReplacesTheFileWithAReadableOne) {
    const mode_t mask = umask(0);
    umask(mask);
    const struct {
        const char* format;
        const char* marker;
    } cases[] = {{"mof", "// Request 1: ZORSG_LSIDiskDrive"},
                 {"json", "\"classes\": [\n        \"ZORSG_LSIDiskDrive\""},
                 {"prometheus", "\nlsi_inventory_requests_failed 0\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TScratchDirectory scratch;
        // A file replaced keeps its mode; a new one is readable by the collector.
        const std::string path = scratch.Path() + "/report";
        const std::string fresh = scratch.Path() + "/fresh";
        WriteFile(path, "old report\n");
        ::chmod(path.c_str(), 0640);

        for (const std::string& written : {path, fresh}) {
            const TInventoryRun run =
                RunOnEmptyMachine({}, {"--format", c.format, "--output", written});
            EXPECT_EQ(0, run.exitCode) << run.stderrText;
            EXPECT_EQ("", run.stdoutText);
            const std::string text = e2e_detail::ReadWhole(written);
            EXPECT_NE(std::string::npos, text.find(c.marker)) << text;
        }
        struct stat status;
        ASSERT_EQ(0, ::stat(path.c_str(), &status));
        EXPECT_EQ(0640u, status.st_mode & 07777u);
        ASSERT_EQ(0, ::stat(fresh.c_str(), &status));
        EXPECT_EQ(0666u & ~mask, status.st_mode & 07777u);
        EXPECT_EQ((std::vector<std::string>{"fresh", "report"}), EntriesOf(scratch.Path()));
    }
}

TEST(MetricsOutputFileTest, AFailedWriteKeepsTheOldFile) {
    // A directory is refused before the run, also for root.
    {
        TScratchDirectory scratch;
        const std::string path = scratch.Path() + "/lsi_controller.prom";
        ASSERT_TRUE(std::filesystem::create_directory(path));
        WriteFile(path + "/kept", "kept\n");

        const TInventoryRun run =
            RunOnEmptyMachine({}, {"--format", "prometheus", "--output", path});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.stderrText.find("cannot write the report: " + path +
                                                         " is a directory, not a regular file"))
            << run.stderrText;
        EXPECT_EQ("", run.stdoutText);
        EXPECT_EQ("kept\n", e2e_detail::ReadWhole(path + "/kept"));
        EXPECT_EQ(std::vector<std::string>{"lsi_controller.prom"}, EntriesOf(scratch.Path()));
    }
    // A read-only directory refuses the temporary file. Root writes there by CAP_DAC_OVERRIDE, so
    // the tool then runs without it, as the owner of the build, whose files it must reach (the
    // tool, the plug-in, sim/): for a build of root's, root without the capability, whom
    // CAP_DAC_READ_SEARCH still lets read a checkout below a directory only root may enter; for a
    // build of another user's, that user, to whom the scratch directory is then handed. (It
    // stays 0700, as mkdtemp made it, so a run as anyone else fails here in every checkout.)
    {
        TScratchDirectory scratch;
        const std::string directory = scratch.Path() + "/read-only";
        const std::string path = directory + "/lsi_controller.prom";
        ASSERT_TRUE(std::filesystem::create_directory(directory));
        WriteFile(path, "old metrics\n");
        ::chmod(path.c_str(), 0644);
        ::chmod(directory.c_str(), 0555);
        std::vector<std::string> prefix;
        struct stat tool;
        ASSERT_EQ(0, ::stat(LSI_INVENTORY_HOST, &tool));
        if (HasEffectiveCapability(kCapDacOverride)) {
            if (tool.st_uid == ::geteuid()) {
                if (!HasEffectiveCapability(kCapSetpcap))
                    GTEST_SKIP() << "CAP_DAC_OVERRIDE cannot be dropped without CAP_SETPCAP";
                prefix = {"/usr/bin/setpriv", "--bounding-set=-dac_override", "--"};
            } else {
                if (!HasEffectiveCapability(kCapSetuid))
                    GTEST_SKIP() << "the build's owner cannot be taken on without CAP_SETUID";
                ASSERT_EQ(0, ::chown(scratch.Path().c_str(), tool.st_uid, tool.st_gid));
                prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(tool.st_uid),
                          "--regid=" + std::to_string(tool.st_gid), "--clear-groups", "--"};
            }
        }

        const TInventoryRun run =
            RunOnEmptyMachine(prefix, {"--format", "prometheus", "--output", path});
        EXPECT_EQ(1, run.exitCode) << run.stderrText;
        EXPECT_NE(std::string::npos,
                  run.stderrText.find("cannot write the report: cannot create a file in"))
            << run.stderrText;
        EXPECT_EQ("old metrics\n", e2e_detail::ReadWhole(path));
        EXPECT_EQ(std::vector<std::string>{"lsi_controller.prom"}, EntriesOf(directory));
        ::chmod(directory.c_str(), 0755);
    }
}

TEST(MetricsOutputFileTest, ASignalDuringTheRunKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TScratchDirectory scratch;
    const std::string path = scratch.Path() + "/lsi_controller.prom";
    WriteFile(path, "old metrics\n");
    // A machine whose cfggen tells the test through a FIFO that it runs, then hangs.
    const std::string machine = scratch.Path() + "/machine";
    const std::string fifo = scratch.Path() + "/running";
    ASSERT_TRUE(std::filesystem::create_directories(machine + "/lsicontroller"));
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    WriteFile(machine + "/lsicontroller/cfggen",
              "#!/bin/sh\nexec 3>'" + fifo + "'\necho running >&3\nexec sleep 60\n");
    ::chmod((machine + "/lsicontroller/cfggen").c_str(), 0755);

    const std::vector<std::string> words = {std::string(LSI_SIM_DIR) + "/run",
                                            machine,
                                            "--plugin",
                                            LSI_PLUGIN_PATH,
                                            "--schema",
                                            LSI_SCHEMA_PATH,
                                            "--format",
                                            "prometheus",
                                            "--output",
                                            path,
                                            "ZORSG_LSIDiskDrive"};
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string tool = std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(devNull, fd);
        ::putenv(const_cast<char*>(tool.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The FIFO has something to read once cfggen runs; a tool that never gets there fails the
    // test at the deadline instead of hanging it.
    const int running = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pollfd ready = {running, POLLIN, 0};
    EXPECT_EQ(1, ::poll(&ready, 1, 20000));
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(running);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    EXPECT_EQ("old metrics\n", e2e_detail::ReadWhole(path));
    EXPECT_EQ((std::vector<std::string>{"lsi_controller.prom", "machine", "running"}),
              EntriesOf(scratch.Path()));
}

}  // namespace
