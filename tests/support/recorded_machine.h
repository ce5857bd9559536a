// A recorded machine in place of the real one: it answers each run from canned texts and from a
// report directory in the naming of sim/bin/sim-utility, records every command line, and can
// stop a collection after a number of runs. While it lives it is the plug-in's current machine.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "collect/machine.h"

// The report file of a utility's command line, as sim/bin/sim-utility names it: the utility's
// name and its arguments joined by "_", every "/" written as "%".
inline std::string SimReportKey(const std::string& program,
                                const std::vector<std::string>& arguments) {
    std::string key = program.substr(program.find_last_of('/') + 1);
    for (std::string argument : arguments) {
        for (char& c : argument)
            if (c == '/') c = '%';
        key += "_" + argument;
    }
    return key;
}

class TRecordedMachine : public TLSIMachine {
  public:
    TRecordedMachine() : fPrevious(SetCurrentMachine(this)) {}
    // Answers like the simulated machine of that name in sim/machines (or that directory).
    explicit TRecordedMachine(const std::string& simMachine) : TRecordedMachine() {
        fMachineDir = simMachine.find('/') == std::string::npos
                          ? std::string(LSI_SIM_DIR) + "/machines/" + simMachine
                          : simMachine;
    }
    ~TRecordedMachine() override { SetCurrentMachine(fPrevious); }
    TRecordedMachine(const TRecordedMachine&) = delete;
    TRecordedMachine& operator=(const TRecordedMachine&) = delete;

    // The answer to one command line (program and arguments joined by single blanks). It wins
    // over the machine's report, so a test can make the machine answer nothing ("") or any text
    // for that line alone.
    // The last word on a line wins: an answer replaces a failure set for it before.
    void Answer(const std::string& commandLine, const std::string& output) {
        fFailures.erase(commandLine);
        fAnswers[commandLine] = output;
    }
    // The run of one command line fails with an exception of that message.
    void Fail(const std::string& commandLine, const std::string& message) {
        FailWith(commandLine, std::runtime_error(message));
    }
    // The run of one command line throws error (std::bad_alloc, for one).
    template <typename TError>
    void FailWith(const std::string& commandLine, TError error) {
        fFailures[commandLine] = [error] { throw error; };
    }
    // Runs of a program that have no answer and no report of their own are answered from the
    // reports of another machine directory too, as on a machine with both families.
    void AlsoAnswerFrom(const std::string& program, const std::string& simMachine) {
        fExtraDirs[program] = std::string(LSI_SIM_DIR) + "/machines/" + simMachine;
    }
    // Every run after the first `runs` fails with an exception, as a collection that never ends
    // would make a test fail instead of hanging it.
    void StopAfter(size_t runs) { fStopAfter = runs; }

    // Programs are there when the machine directory's lsicontroller/ holds them, or when an
    // answer, a failure or another machine directory names them; Install and Remove decide for
    // one program against that.
    void Install(const std::string& program) { fPresence[program] = true; }
    void Remove(const std::string& program) { fPresence[program] = false; }
    // The programs asked about so far, in order.
    const std::vector<std::string>& Looks() const { return fLooks; }

    // Command lines run so far, in order: utilities, "./lsicontroller/hyperlin ARGS..." for the
    // MegaIDE runner, "modprobe MODULE" for a module load.
    const std::vector<std::string>& Commands() const { return fCommands; }
    // The argument lists of one program's runs, in order.
    std::vector<std::string> Calls(const std::string& program) const {
        std::vector<std::string> calls;
        for (const std::string& line : fCommands)
            if (line.compare(0, program.size() + 1, program + " ") == 0)
                calls.push_back(line.substr(program.size() + 1));
        return calls;
    }
    void Clear() {
        fCommands.clear();
        fLooks.clear();
    }

    bool HasProgram(const std::string& program) override {
        fLooks.push_back(program);
        const auto decided = fPresence.find(program);
        if (decided != fPresence.end()) return decided->second;
        if (fExtraDirs.count(program) != 0) return true;
        const std::string prefix = program + " ";
        for (const auto& answer : fAnswers)
            if (answer.first.compare(0, prefix.size(), prefix) == 0) return true;
        for (const auto& failure : fFailures)
            if (failure.first.compare(0, prefix.size(), prefix) == 0) return true;
        struct stat status;
        return !fMachineDir.empty() && ::stat((fMachineDir + "/" + program).c_str(), &status) == 0;
    }

    std::string RunUtility(const std::string& program,
                           const std::vector<std::string>& arguments) override {
        return run(program, arguments);
    }
    std::string RunMegaIDE(int mode, const std::string& extra) override {
        const std::vector<std::string> arguments = megaIdeArguments(mode, extra);
        if (arguments.empty()) return std::string();
        return run("./lsicontroller/hyperlin", arguments);
    }
    void LoadModule(const std::string& module) override { run("modprobe", {module}); }

  private:
    std::string run(const std::string& program, const std::vector<std::string>& arguments) {
        std::string line = program;
        for (const std::string& argument : arguments) line += " " + argument;
        if (fCommands.size() >= fStopAfter)
            throw std::runtime_error("recorded machine: stopped before " + line);
        fCommands.push_back(line);
        const auto failure = fFailures.find(line);
        if (failure != fFailures.end()) failure->second();
        std::map<std::string, std::string>::const_iterator found = fAnswers.find(line);
        if (found != fAnswers.end()) return found->second;
        const auto extra = fExtraDirs.find(program);
        if (extra != fExtraDirs.end())
            return readFrom(extra->second, "/reports/" + SimReportKey(program, arguments));
        return fMachineDir.empty() ? std::string() : machineAnswer(program, arguments);
    }

    // What the simulated machine's tools of sim/bin print.
    std::string machineAnswer(const std::string& program,
                              const std::vector<std::string>& arguments) const {
        if (program == "cat")
            return arguments == std::vector<std::string>{"/proc/scsi/scsi"}
                       ? read("/system/proc-scsi-scsi")
                       : std::string();
        if (program == "lsmod") return read("/system/lsmod");
        if (program == "lspci") return read("/system/lspci");
        if (program.compare(0, 15, "./lsicontroller") == 0)
            return read("/reports/" + SimReportKey(program, arguments));
        return std::string();
    }

    std::string read(const std::string& path) const { return readFrom(fMachineDir, path); }
    static std::string readFrom(const std::string& dir, const std::string& path) {
        std::ifstream file(dir + path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TLSIMachine* fPrevious;
    std::string fMachineDir;
    std::map<std::string, std::string> fAnswers;
    std::map<std::string, std::function<void()>> fFailures;
    std::map<std::string, std::string> fExtraDirs;
    std::map<std::string, bool> fPresence;
    std::vector<std::string> fCommands;
    std::vector<std::string> fLooks;
    size_t fStopAfter = static_cast<size_t>(-1);
};

// A collection frame that runs nothing beyond its first run, for tests that fill its report
// store by hand: while it is constructed, the machine answers that it is a VMware guest.
class TVMwareGuestScope : public TLSIMachine {
  public:
    TVMwareGuestScope() : fPrevious(SetCurrentMachine(this)) {}
    void End() { SetCurrentMachine(fPrevious); }
    std::string RunUtility(const std::string&, const std::vector<std::string>&) override {
        return "Vendor: VMware   Model: Virtual disk\n";
    }
    bool HasProgram(const std::string&) override { return true; }
    std::string RunMegaIDE(int, const std::string&) override { return std::string(); }
    void LoadModule(const std::string&) override {}

  private:
    TLSIMachine* fPrevious;
};

class TPreparedFrame : private TVMwareGuestScope, public TLSIOutputParser {
  public:
    TPreparedFrame(eLsiType type, unsigned int& count, bool& found1030)
        : TVMwareGuestScope(), TLSIOutputParser(type, count, found1030) {
        End();
    }
};
