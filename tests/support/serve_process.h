// A server started from a test: argv run with extra environment settings, its standard error in
// a log file, the first line of its standard output (the URL it serves) read before the
// constructor returns. The server gets deathSignal when the test process ends in any way, and
// SIGTERM at the latest when this object goes.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

class TServeProcess {
  public:
    TServeProcess(std::vector<std::string> argv, std::vector<std::string> settings,
                  const std::string& log, int deathSignal) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const pid_t parent = getpid();
        fPid = fork();
        if (fPid < 0) throw std::runtime_error("fork failed");
        if (fPid == 0) {
            prctl(PR_SET_PDEATHSIG, deathSignal);
            if (getppid() != parent) _exit(1);
            dup2(ready[1], 1);
            const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (logFd >= 0) dup2(logFd, 2);
            for (std::string& setting : settings) putenv(&setting[0]);
            std::vector<char*> args;
            for (std::string& word : argv) args.push_back(&word[0]);
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(ready[1]);
        // The first line names the URL; a server that fails to start closes the pipe instead.
        char c;
        pollfd fd = {ready[0], POLLIN, 0};
        while (poll(&fd, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') fLine += c;
        close(ready[0]);
    }
    TServeProcess(const TServeProcess&) = delete;
    TServeProcess& operator=(const TServeProcess&) = delete;
    ~TServeProcess() { Stop(SIGTERM); }

    // The first line the server printed.
    const std::string& Line() const { return fLine; }
    // Signals the server (0: none) and reaps it; its exit status (128 + signal when killed).
    int Stop(int signal) {
        if (fPid <= 0) return fStatus;
        if (signal) kill(fPid, signal);
        int status = 0;
        while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
        }
        fPid = 0;
        fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return fStatus;
    }
    pid_t Pid() const { return fPid; }

  private:
    pid_t fPid = 0;
    int fStatus = -1;
    std::string fLine;
};
