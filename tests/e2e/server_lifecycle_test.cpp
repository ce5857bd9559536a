// inventory-host --serve over its lifetime, on fault machines: a collection process that ends is
// replaced (and one that keeps ending stops the server for its service manager to act), every
// stop ends the run in progress and what it left, the service manager hears when serving
// begins, the journal gets each line's priority, and as root the utilities run only from
// root's files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "support/e2e_support.h"
#include "support/fault_machine.h"
#include "support/serve_process.h"
#include "support/wbemcli_run.h"

namespace {

// inventory-host --serve 127.0.0.1:0 in a fault machine, its standard error in the machine's
// file "log". It gets SIGKILL when the test process ends, and SIGTERM when this object goes.
class TServed {
  public:
    TServed(const TFaultMachine& machine, const std::vector<std::string>& options,
            const std::vector<std::string>& environment = {})
        : fMachine(machine),
          fProcess(Arguments(machine, options), Settings(machine, environment),
                   machine.Path() + "/log", SIGKILL) {
        const std::string& line = fProcess.Line();
        const size_t scheme = line.find("://");
        const size_t slash = line.find('/', scheme + 3), colon = line.rfind(':', slash);
        if (scheme != std::string::npos && slash != std::string::npos && colon > scheme)
            fPort = line.substr(colon + 1, slash - colon - 1);
    }

    bool Serving() const { return !fPort.empty(); }
    // Signals the server (0: none) and waits for its end; its exit status.
    int Stop(int signal) { return fProcess.Stop(signal); }
    std::string Url(const std::string& className, const std::string& credentials = "") const {
        return "http://" + (credentials.empty() ? "" : credentials + "@") + "localhost:" + fPort +
               "/root/cimv2:" + className;
    }
    pid_t Pid() const { return fProcess.Pid(); }
    std::string Log() const { return fMachine.Read("log"); }

  private:
    static std::vector<std::string> Arguments(const TFaultMachine& machine,
                                              const std::vector<std::string>& options) {
        std::vector<std::string> argv = {LSI_INVENTORY_HOST, "--workdir",     machine.Path(),
                                         "--plugin",         LSI_PLUGIN_PATH, "--schema",
                                         LSI_SCHEMA_PATH,    "--serve",       "127.0.0.1:0"};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
    static std::vector<std::string> Settings(const TFaultMachine& machine,
                                             const std::vector<std::string>& environment) {
        std::vector<std::string> settings = {
            "LSI_SIM_MACHINE=" + machine.Path(), "LSI_SIM_LOG=" + machine.Path() + "/sim-log",
            "PATH=" + machine.Path() + "/bin:" + LSI_SIM_DIR + "/bin:" + getenv("PATH")};
        settings.insert(settings.end(), environment.begin(), environment.end());
        return settings;
    }

    const TFaultMachine& fMachine;
    TServeProcess fProcess;
    std::string fPort;
};

size_t Lines(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::istringstream list(e2e_detail::ReadWhole("/proc/" + std::to_string(pid) + "/task/" +
                                                  std::to_string(pid) + "/children"));
    std::vector<pid_t> children;
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

// True when the process whose pid the machine's file holds has ended (it may wait to be reaped).
bool HasEnded(const TFaultMachine& machine, const std::string& file) {
    const std::string pid = machine.Read(file);
    if (pid.empty()) return false;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, std::atoi(pid.c_str()), 0));
    if (pidfd < 0) return errno == ESRCH;
    pollfd ended = {pidfd, POLLIN, 0};
    const bool done = poll(&ended, 1, 0) == 1;
    close(pidfd);
    return done;
}

}  // namespace

TEST(ServerLifecycle, ACollectionProcessThatEndsIsReplacedAndItsGroupAnswersAgain) {
    TFaultMachine machine("sas1064");
    // The first LIST kills the collection process that runs it, as an OOM kill would.
    machine.Misbehave("cfggen", "LIST",
                      "mkdir \"$machine/killed\" 2>/dev/null && kill -9 $PPID && sleep 5");
    TServed server(machine, {"--cache-seconds", "0"});
    ASSERT_TRUE(server.Serving()) << server.Log();
    // The request whose collection process was killed is answered by the new one.
    TClientRun run = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")});
    EXPECT_EQ(Lines(run.out), 6u) << run.err << server.Log();
    EXPECT_NE(server.Log().find("the collection process of the SCSI and SAS group ended (killed "
                                "by signal 9); a new one runs as pid "),
              std::string::npos)
        << server.Log();
    // A kill from outside between requests: both processes, then both groups answer.
    const std::vector<pid_t> supervisor = ChildrenOf(server.Pid());
    ASSERT_EQ(supervisor.size(), 1u);
    const std::vector<pid_t> collectors = ChildrenOf(supervisor[0]);
    EXPECT_EQ(collectors.size(), 2u);
    for (pid_t collector : collectors) kill(collector, SIGKILL);
    run = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")});
    EXPECT_EQ(Lines(run.out), 6u) << run.err << server.Log();
    run = Wbemcli({"ein", server.Url("ZORSG_LSIIDEDiskDrive")});
    EXPECT_EQ(run.exitCode, 0) << run.err << server.Log();
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
}

TEST(ServerLifecycle, ACollectionProcessThatKeepsEndingOrNoSupervisorStopsTheServerWithStatus3) {
    TFaultMachine machine("sas1064");
    machine.Misbehave("cfggen", "LIST", "kill -9 $PPID; sleep 5");
    TServed server(machine, {"--cache-seconds", "0"});
    ASSERT_TRUE(server.Serving()) << server.Log();
    // The first request replaces the process once, each later one twice; the bound is five
    // replacements in ten minutes, which the fourth request goes beyond.
    for (int request = 0; request < 4; ++request) {
        const TClientRun run = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")});
        EXPECT_NE(run.err.find("CIM_ERR_FAILED"), std::string::npos) << run.err;
    }
    EXPECT_EQ(server.Stop(0), 3) << server.Log();
    EXPECT_NE(server.Log().find("the collection process ended 6 times within 600 s; the server "
                                "stops"),
              std::string::npos)
        << server.Log();
    // Without the supervisor nothing starts a new one: the next collection stops the server.
    TFaultMachine plain("sas1064");
    TServed orphaned(plain, {"--cache-seconds", "0"});
    ASSERT_TRUE(orphaned.Serving()) << orphaned.Log();
    const std::vector<pid_t> supervisor = ChildrenOf(orphaned.Pid());
    ASSERT_EQ(supervisor.size(), 1u);
    kill(supervisor[0], SIGKILL);
    EXPECT_NE(Wbemcli({"ein", orphaned.Url("ZORSG_LSIDiskDrive")}).err.find("CIM_ERR_FAILED"),
              std::string::npos);
    EXPECT_EQ(orphaned.Stop(0), 3) << orphaned.Log();
    EXPECT_NE(orphaned.Log().find("the collection supervisor ended; the server stops"),
              std::string::npos)
        << orphaned.Log();
}

TEST(ServerLifecycle, EveryStopEndsTheRunInProgressAndWhatItLeft) {
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGTERM, 0},
                 {SIGINT, 0},
                 {SIGHUP, 128 + SIGHUP},
                 {SIGQUIT, 128 + SIGQUIT},
                 {SIGUSR1, 128 + SIGUSR1},
                 {SIGALRM, 128 + SIGALRM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TFaultMachine machine("sas1064");
        ASSERT_EQ(mkfifo((machine.Path() + "/started").c_str(), 0600), 0);
        // The LIST leaves a daemon of its own session, then hangs.
        machine.Misbehave("cfggen", "LIST",
                          "setsid sh -c 'echo $$ > \"$0/daemon\"; exec sleep 600' \"$machine\" "
                          "</dev/null >/dev/null 2>&1 &\n"
                          "echo $$ > \"$machine/utility\"\n"
                          "while [ ! -s \"$machine/daemon\" ]; do :; done\n"
                          "echo > \"$machine/started\"\nexec sleep 600");
        const int started = open((machine.Path() + "/started").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(started, 0);
        TServed server(machine, {});
        ASSERT_TRUE(server.Serving()) << server.Log();
        TClientRun client;
        std::thread request([&] { client = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")}); });
        pollfd fd = {started, POLLIN, 0};
        EXPECT_EQ(poll(&fd, 1, 30000), 1) << server.Log();
        EXPECT_EQ(server.Stop(c.signal), c.exitCode) << server.Log();
        // Gone by the time the server has ended, whoever's child the server is.
        EXPECT_TRUE(HasEnded(machine, "utility"));
        EXPECT_TRUE(HasEnded(machine, "daemon"));
        request.join();
        close(started);
    }
}

TEST(ServerLifecycle, TellsTheServiceManagerOnceItServesAndNothingWhenItCannotStart) {
    TFaultMachine machine("sas1064");
    // A datagram socket of the test's own, named as the service manager names its socket.
    const std::string path = machine.Path() + "/notify";
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto Receive = [socket](int waitMs) {
        pollfd fd = {socket, POLLIN, 0};
        char text[4096];
        if (poll(&fd, 1, waitMs) != 1) return std::string("(nothing)");
        const ssize_t count = recv(socket, text, sizeof text, 0);
        return count < 0 ? std::string("(error)") : std::string(text, static_cast<size_t>(count));
    };
    {
        TServed server(machine, {}, {"NOTIFY_SOCKET=" + path});
        ASSERT_TRUE(server.Serving()) << server.Log();
        const std::string ready = Receive(10000),
                          expected = "READY=1\nSTATUS=serving http://127.0.0.1:";
        EXPECT_EQ(ready.compare(0, expected.size(), expected), 0) << ready;
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        EXPECT_EQ(Receive(10000), "STOPPING=1");
    }
    // A setting that cannot serve ends the process with status 1 before any READY=1.
    const std::vector<std::string> bad[] = {{"--auth-file", machine.Path() + "/no-such-file"},
                                            {"--user", "no-such-user-here"}};
    for (const std::vector<std::string>& options : bad) {
        TServed server(machine, options, {"NOTIFY_SOCKET=" + path});
        EXPECT_FALSE(server.Serving());
        EXPECT_EQ(server.Stop(0), 1) << server.Log();
        EXPECT_EQ(Receive(0), "(nothing)") << options[0];
    }
    close(socket);
}

TEST(ServerLifecycle, LinesToTheJournalCarryTheirPriorityAndNoTime) {
    TFaultMachine machine("sas1064");
    // A failed utility run, a schema without the interop namespace's classes beside it, and an
    // auth file for a refused login.
    machine.Misbehave("cfggen", "LIST", "kill -9 $$");
    machine.Write("schema.mof", e2e_detail::ReadWhole(LSI_SCHEMA_PATH));
    std::string hash, err;
    ASSERT_EQ(e2e_detail::RunCapturing({"/usr/bin/openssl", "passwd", "-6", "open sesame"}, {},
                                       hash, err),
              0);
    machine.Write("users", "operator:" + hash, 0600);
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal" : "file");
        // The log file's device and inode, as the journal names its stream; 0:0 names none.
        std::ofstream(machine.Path() + "/log");
        struct stat status;
        ASSERT_EQ(stat((machine.Path() + "/log").c_str(), &status), 0);
        const std::string stream =
            journal ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) : "0:0";
        // TServed truncates the log, which keeps its inode.
        TServed server(
            machine,
            {"--schema", machine.Path() + "/schema.mof", "--auth-file", machine.Path() + "/users"},
            {"JOURNAL_STREAM=" + stream});
        ASSERT_TRUE(server.Serving()) << server.Log();
        Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive", "operator:open sesame")});
        Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive", "operator:guess")});
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        const std::string log = server.Log();
        const char* const expected[][2] = {
            {"<4>inventory-host: warning: no interop namespace", "inventory-host: warning: no "},
            {"<3>inventory-host: utility run failed: ./lsicontroller/cfggen LIST",
             "inventory-host: utility run failed: ./lsicontroller/cfggen LIST"},
            {"<6>inventory-host: request client=127.0.0.1", "Z request client=127.0.0.1"},
            {"<4>inventory-host: refused login client=127.0.0.1 user=operator",
             "Z refused login client=127.0.0.1 user=operator"}};
        for (const auto& line : expected)
            EXPECT_NE(log.find(line[journal ? 0 : 1]), std::string::npos) << log;
        // Every line has its priority in the journal, and none elsewhere.
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.compare(0, 1, "<") == 0, journal) << line;
    }
}

TEST(ServerLifecycle, AsRootUtilitiesRunOnlyFromFilesNoOtherUserCanChange) {
    if (geteuid() != 0) GTEST_SKIP() << "the check applies to root alone";
    const struct {
        const char* what;
        const char* change;  // run in the machine's directory
        const char* path;    // what the refusal names, below the machine's directory
        const char* owner;
    } cases[] = {
        {"the work directory others can write", "chmod o+w .", "", "root"},
        {"lsicontroller/ its group can write", "chmod g+w lsicontroller", "/lsicontroller", "root"},
        {"a utility of another user", "chown nobody lsicontroller/cfggen", "/lsicontroller/cfggen",
         "nobody"},
        {"a link to a file others can write",
         "mv lsicontroller/cfggen cfggen && chmod 0777 cfggen && "
         "ln -s ../cfggen lsicontroller/cfggen",
         "/cfggen", "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFaultMachine machine("sas1064");
        machine.Misbehave("cfggen", "LIST", "echo ran > \"$machine/ran\"");
        ASSERT_EQ(std::system(("cd '" + machine.Path() + "' && " + c.change).c_str()), 0);
        const std::string refusal = "refusing to run the utilities as root: " + machine.Path() +
                                    c.path + " (owner " + c.owner + ", mode ";
        const TInventoryRun run = RunInFaultMachine(machine, {}, "", {}, {});
        EXPECT_EQ(run.exitCode, 1) << run.stderrText;
        EXPECT_NE(run.stderrText.find(refusal), std::string::npos) << run.stderrText;
        TServed server(machine, {});
        EXPECT_FALSE(server.Serving());
        EXPECT_EQ(server.Stop(0), 1);
        EXPECT_NE(server.Log().find(refusal), std::string::npos) << server.Log();
        EXPECT_EQ(machine.Read("ran"), "");
    }
    // Made unsafe while the server runs: the next collection is refused.
    TFaultMachine machine("sas1064");
    TServed server(machine, {"--cache-seconds", "0"});
    ASSERT_TRUE(server.Serving()) << server.Log();
    EXPECT_EQ(Lines(Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")}).out), 6u);
    ASSERT_EQ(chmod((machine.Path() + "/lsicontroller").c_str(), 0777), 0);
    const TClientRun refused = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")});
    EXPECT_NE(refused.err.find("refusing to run the utilities as root: " + machine.Path() +
                               "/lsicontroller (owner root, mode 0777)"),
              std::string::npos)
        << refused.err;
}
