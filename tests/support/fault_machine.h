// Fault machines for end-to-end tests: a copy of a simulated machine in a temporary directory
// whose utility can be made to misbehave for one command line, answering as before otherwise.
#pragma once

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_support.h"

// A copy of a simulated machine in a temporary directory, removed at the end.
class TFaultMachine {
  public:
    explicit TFaultMachine(const std::string& machine) {
        char name[] = "/tmp/fault-machine-XXXXXX";
        fPath = mkdtemp(name);
        // Links into sim/ become copies, so that the copy stands alone.
        Shell("cp -RL '" + std::string(LSI_SIM_DIR) + "/machines/" + machine + "/.' '" + fPath +
              "/' && mkdir -p '" + fPath + "/lsicontroller' '" + fPath + "/bin'");
    }
    ~TFaultMachine() { Shell("rm -rf '" + fPath + "'"); }
    TFaultMachine(const TFaultMachine&) = delete;
    TFaultMachine& operator=(const TFaultMachine&) = delete;

    const std::string& Path() const { return fPath; }

    void Write(const std::string& relative, const std::string& text, mode_t mode = 0644) const {
        const std::string path = fPath + "/" + relative;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    std::string Read(const std::string& relative) const {
        std::ifstream file(fPath + "/" + relative, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The utility runs body (bash, in the machine directory's terms: $machine, and $report for
    // this command line's report file) for the given arguments, and answers as before otherwise.
    void Misbehave(const std::string& utility, const std::string& arguments,
                   const std::string& body) const {
        Shell("mkdir -p '" + fPath + "/sim-lsicontroller' && mv '" + fPath + "/lsicontroller/" +
              utility + "' '" + fPath + "/sim-lsicontroller/'");
        std::string key = utility + "_";
        for (char c : arguments) key += c == ' ' ? '_' : c == '/' ? '%' : c;
        Write("lsicontroller/" + utility,
              "#!/bin/bash\n"
              "machine='" +
                  fPath +
                  "'\n"
                  "report=\"$machine/reports/" +
                  key +
                  "\"\n"
                  "if [ \"$*\" = '" +
                  arguments + "' ]; then\n" + body + "\nfi\n" +
                  "exec \"$machine/sim-lsicontroller/" + utility + "\" \"$@\"\n",
              0755);
    }

    // The report the machine's utility prints for one command line (its report key), with one
    // text replaced.
    void Edit(const std::string& key, const std::string& from, const std::string& to) const {
        std::string text = Read("reports/" + key);
        const size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no " + from + " in " + key);
        Write("reports/" + key, text.replace(at, from.size(), to));
    }

    // Adds the utilities and reports of another simulated machine: a machine with both families.
    void Add(const std::string& machine) const {
        const std::string other = std::string(LSI_SIM_DIR) + "/machines/" + machine;
        Shell("cp -RL '" + other + "/reports/.' '" + fPath + "/reports/' && cp -RL '" + other +
              "/lsicontroller/.' '" + fPath + "/lsicontroller/'");
    }

    // A system tool of the machine's own, found before sim/bin.
    void Tool(const std::string& name, const std::string& body) const {
        Write("bin/" + name, "#!/bin/bash\nmachine='" + fPath + "'\n" + body + "\n", 0755);
    }

  private:
    static void Shell(const std::string& command) {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    std::string fPath;
};

// True once the process whose pid the machine's file holds has ended (waits up to 10 s for it).
inline bool StrayHasEnded(const TFaultMachine& machine, const std::string& file) {
    const std::string pid = machine.Read(file);
    if (pid.empty()) return false;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, std::atoi(pid.c_str()), 0));
    if (pidfd < 0) return errno == ESRCH;
    pollfd ended = {pidfd, POLLIN, 0};
    const bool done = poll(&ended, 1, 10 * 1000) == 1;
    close(pidfd);
    return done;
}

// Runs the tool straight in the machine with JSON output, the machine's tools first on PATH:
// prefix (such as a setpriv command) before the shell, redirections of the tool's descriptors
// ($M is the machine's directory), arguments with a leading @ taken from the machine's
// directory, environment added to the machine's own.
inline TInventoryRun RunInFaultMachine(const TFaultMachine& machine,
                                       const std::vector<std::string>& prefix,
                                       const std::string& redirections,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment) {
    std::vector<std::string> argv = prefix;
    const std::vector<std::string> tool = {
        "/bin/sh",
        "-c",
        "M=\"$LSI_SIM_MACHINE\"; exec \"$0\" \"$@\" " + redirections,
        LSI_INVENTORY_HOST,
        "--workdir",
        machine.Path()};
    argv.insert(argv.end(), tool.begin(), tool.end());
    const std::vector<std::string> options = e2e_detail::PluginOptions();
    argv.insert(argv.end(), options.begin(), options.end());
    for (const std::string& argument : arguments)
        argv.push_back(!argument.empty() && argument[0] == '@' ? machine.Path() + argument.substr(1)
                                                               : argument);
    std::vector<std::string> fullEnvironment = {
        "LSI_SIM_MACHINE=" + machine.Path(), "LSI_SIM_LOG=" + machine.Path() + "/sim-log",
        "PATH=" + machine.Path() + "/bin:" + LSI_SIM_DIR + "/bin:" + getenv("PATH")};
    fullEnvironment.insert(fullEnvironment.end(), environment.begin(), environment.end());
    TInventoryRun run = e2e_detail::RunParsingOutput(argv, fullEnvironment);
    run.simLog = machine.Read("sim-log");
    return run;
}
