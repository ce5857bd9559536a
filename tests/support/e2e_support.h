// Running inventory-host on a simulated machine from a test, through sim/run.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct TInventoryRun {
    int exitCode;           // exit status of inventory-host (128 + signal when it was killed)
    nlohmann::json output;  // parsed standard output (null when it is not JSON)
    std::string stdoutText;
    std::string stderrText;
    std::string simLog;  // what the fake system tools recorded (modprobe lines)
};

namespace e2e_detail {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs argv with extra environment entries; collects standard output and standard error apart.
inline int RunCapturing(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, std::string& out,
                        std::string& err) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    std::vector<std::string> words = argv;
    for (std::string& word : words) args.push_back(&word[0]);
    args.push_back(nullptr);
    // The child's environment: ours, with the given NAME=VALUE entries in place of their names.
    std::vector<std::string> settings = environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string current = *entry;
        bool replaced = false;
        for (const std::string& setting : environment)
            if (current.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0)
                replaced = true;
        if (!replaced) settings.push_back(current);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(&setting[0]);
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* targets[2] = {&out, &err};
    int openCount = 2;
    char buffer[8192];
    while (openCount > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openCount;
            } else {
                targets[i]->append(buffer, static_cast<size_t>(count));
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The options every run of the tool under test takes: JSON output, the plug-in and its schema.
inline std::vector<std::string> PluginOptions() {
    return {"--format", "json", "--plugin", LSI_PLUGIN_PATH, "--schema", LSI_SCHEMA_PATH};
}

// Runs argv with the environment added, capturing both streams; the output is the parsed JSON
// of the standard output, null when it is not JSON. The simulator's log is left to the caller.
inline TInventoryRun RunParsingOutput(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment) {
    TInventoryRun run;
    run.exitCode = RunCapturing(argv, environment, run.stdoutText, run.stderrText);
    run.output = nlohmann::json::parse(run.stdoutText, nullptr, false);
    if (run.output.is_discarded()) run.output = nullptr;
    return run;
}

}  // namespace e2e_detail

// Runs `sim/run MACHINE --format json ARGS...` with INVENTORY_HOST=LSI_INVENTORY_HOST and the
// plug-in LSI_PLUGIN_PATH, LSI_SIM_LOG pointed at a fresh temporary file. MACHINE is a name under
// sim/machines/ or the path of a machine directory.
inline TInventoryRun RunInventoryHost(const std::string& machine,
                                      const std::vector<std::string>& args) {
    const char* tmp = getenv("TMPDIR");
    std::string logPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/lsi-sim-log-XXXXXX";
    int logFd = mkstemp(&logPath[0]);
    if (logFd < 0) throw std::runtime_error("cannot create a temporary file");
    close(logFd);

    std::vector<std::string> argv = {std::string(LSI_SIM_DIR) + "/run", machine};
    const std::vector<std::string> options = e2e_detail::PluginOptions();
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), args.begin(), args.end());
    TInventoryRun run =
        e2e_detail::RunParsingOutput(argv, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST,
                                            std::string("LSI_SIM_LOG=") + logPath});
    run.simLog = e2e_detail::ReadWhole(logPath);
    unlink(logPath.c_str());
    return run;
}

// The instances of one class across all requests of a run, in output order.
inline std::vector<nlohmann::json> InstancesOf(const nlohmann::json& output,
                                               const std::string& className) {
    std::vector<nlohmann::json> found;
    if (!output.is_object() || !output.contains("requests")) return found;
    for (const nlohmann::json& request : output["requests"])
        for (const nlohmann::json& instance : request["instances"])
            if (instance.value("class", "") == className) found.push_back(instance);
    return found;
}

// The value of a property of an instance in the JSON shape, or null when it is not set.
inline nlohmann::json PropertyOf(const nlohmann::json& instance, const std::string& name) {
    if (!instance.is_object() || !instance.contains("properties")) return nullptr;
    for (const nlohmann::json& property : instance["properties"])
        if (property.value("name", "") == name) return property["value"];
    return nullptr;
}

// A fresh directory under /tmp, removed with everything in it at the end of the scope.
class TTemporaryDirectory {
  public:
    TTemporaryDirectory() {
        char name[] = "/tmp/lsi-e2e-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot create a temporary directory");
        fPath = name;
    }
    ~TTemporaryDirectory() {
        int ignored = std::system(("rm -rf '" + fPath + "'").c_str());
        (void)ignored;
    }
    TTemporaryDirectory(const TTemporaryDirectory&) = delete;
    TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

    // Writes a file below the directory, making the directories on its way.
    void Write(const std::string& relative, const std::string& text) const {
        std::string directory = relative.substr(0, relative.rfind('/'));
        int ignored = std::system(("mkdir -p '" + fPath + "/" + directory + "'").c_str());
        (void)ignored;
        std::ofstream(fPath + "/" + relative, std::ios::binary) << text;
    }
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
};
