/*
 * Sends utility runs, MegaIDE runs and module loads through one replaceable machine object. The
 * default one hands programs to the host's spawner and MegaIDE modes to the pipe runner, which
 * takes its argument words back from the mode table here.
 */
#include "collect/machine.h"

#include <sys/stat.h>

#include "collect/lsi_ide_helper.h"
#include "inventory/lsi_vocabulary.h"
#include "vyn/core.h"

namespace {

class THostMachine : public TLSIMachine {
  public:
    std::string RunUtility(const std::string& program,
                           const std::vector<std::string>& arguments) override {
        return NZORVYN20::TOSSpecific::SpawnProcess(program, arguments, kUtilityTimeout);
    }
    // A program that exists is started, so that one that cannot run is reported as it fails.
    bool HasProgram(const std::string& program) override {
        struct stat status;
        return ::stat(program.c_str(), &status) == 0;
    }
    std::string RunMegaIDE(int mode, const std::string& extra) override {
        // The runner's pipe and child state is process-wide, so a fresh object per call still does
        // not allow overlapping runs.
        LSIIDEHelper runner;
        return runner.SpawnProcess(mode, extra);
    }
    // Through the host's spawning like every other run: no shell, and bounded.
    void LoadModule(const std::string& module) override { RunUtility("modprobe", {module}); }
};

THostMachine hostMachine;
// Not owned: an installed machine must outlive its installation.
TLSIMachine* currentMachine = nullptr;

}  // namespace

TLSIMachine& CurrentMachine() { return currentMachine ? *currentMachine : hostMachine; }

TLSIMachine* SetCurrentMachine(TLSIMachine* machine) {
    TLSIMachine* previous = currentMachine;
    currentMachine = machine;
    return previous;
}

std::vector<std::string> megaIdeArguments(int mode, const std::string& extra) {
    switch (mode) {
        case 0:
            return {ideArrayData};
        case 1:
            return {ideHexData, ideDriveData};
        case 2:
            return {ideHexData};
        case 3:
            return {ideBiosData};
        case 4:
            // extra stays one argument, even with blanks in it.
            return {"/R", extra};
        default:
            // Without words the runner's child exits before any exec, giving empty output.
            return {};
    }
}
