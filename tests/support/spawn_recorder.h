// Stands in for the host's process spawning: records every command line and answers each with
// canned output, so that run sequences can be tested without processes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vyn/core.h"

class TSpawnRecorder {
  public:
    TSpawnRecorder() {
        NZORVYN20::TOSSpecific::SetSpawnHook(
            [this](const std::string& program, const std::vector<std::string>& arguments,
                   int timeout) { return answer(program, arguments, timeout); });
    }
    ~TSpawnRecorder() { NZORVYN20::TOSSpecific::ClearSpawnHook(); }
    TSpawnRecorder(const TSpawnRecorder&) = delete;
    TSpawnRecorder& operator=(const TSpawnRecorder&) = delete;

    // Output for a command line, given as program and arguments joined by single blanks.
    void Answer(const std::string& commandLine, const std::string& output) {
        fAnswers[commandLine] = output;
    }
    // Command lines run so far, in order.
    const std::vector<std::string>& Commands() const { return fCommands; }
    // Time-out arguments, one per run.
    const std::vector<int>& Timeouts() const { return fTimeouts; }
    void Clear() {
        fCommands.clear();
        fTimeouts.clear();
    }

  private:
    std::string answer(const std::string& program, const std::vector<std::string>& arguments,
                       int timeout) {
        std::string line = program;
        for (const std::string& argument : arguments) line += " " + argument;
        fCommands.push_back(line);
        fTimeouts.push_back(timeout);
        std::map<std::string, std::string>::const_iterator found = fAnswers.find(line);
        return found == fAnswers.end() ? std::string() : found->second;
    }

    std::map<std::string, std::string> fAnswers;
    std::vector<std::string> fCommands;
    std::vector<int> fTimeouts;
};
