// A scratch working directory with a scripted ./lsicontroller/hyperlin for tests of the MegaIDE
// runner itself (collection tests use the recorded machine instead). While it lives the process
// works in that directory and the runner's pause is recorded instead of slept; the destructor
// restores the directory and the runner's seams.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"

class TFakeHyperlin {
  public:
    TFakeHyperlin() {
        char pattern[] = "/tmp/lsi-hyperlin-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        fDir = pattern;
        fPrevious = std::filesystem::current_path();
        std::filesystem::current_path(fDir);
        LSIIDEHelper::SetPause([this](std::chrono::milliseconds pause) {
            fPauses.push_back(static_cast<unsigned int>(pause.count()));
        });
    }
    ~TFakeHyperlin() {
        LSIIDEHelper::ResetSeams();
        std::error_code ignored;
        std::filesystem::current_path(fPrevious, ignored);
        std::filesystem::remove_all(fDir, ignored);
    }
    TFakeHyperlin(const TFakeHyperlin&) = delete;
    TFakeHyperlin& operator=(const TFakeHyperlin&) = delete;

    // Installs a hyperlin whose body (bash) is given; it also records its arguments.
    void Script(const std::string& body) {
        std::filesystem::create_directories(fDir + "/lsicontroller");
        const std::string path = fDir + "/lsicontroller/hyperlin";
        std::ofstream(path) << "#!/bin/bash\nprintf '%s\\n' \"$*\" >> '" << fDir << "/calls'\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    // Writes a file in the scratch directory, e.g. output for a script to cat.
    void File(const std::string& name, const std::string& content) {
        std::ofstream(fDir + "/" + name, std::ios::binary) << content;
    }

    // A script body that runs body, then keeps running (its output open) until the test lets it
    // end at a pause (ReleaseAtPause).
    std::string HeldUntilReleased(const std::string& body) const {
        return body + "\nwhile [ ! -e '" + fDir + "/release' ]; do sleep 0.01; done";
    }
    // From now on the nth pause (counted from 1) lets a held hyperlin end and waits until it
    // has; 0: the first pause waits for the end of a hyperlin that ends by itself.
    void ReleaseAtPause(size_t nth) {
        fPauses.clear();
        LSIIDEHelper::SetPause([this, nth](std::chrono::milliseconds pause) {
            fPauses.push_back(static_cast<unsigned int>(pause.count()));
            if (nth != 0 && fPauses.size() != nth) return;
            if (nth != 0) std::ofstream(fDir + "/release");
            // The runner's child is the only child of the test process.
            siginfo_t info;
            while (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
        });
    }

    // Argument lists hyperlin was started with, in order.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::ifstream in(fDir + "/calls");
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        return calls;
    }
    // The pauses, in milliseconds.
    const std::vector<unsigned int>& Pauses() const { return fPauses; }
    const std::string& Dir() const { return fDir; }

  private:
    std::string fDir;
    std::filesystem::path fPrevious;
    std::vector<unsigned int> fPauses;
};
