// The one door of the plug-in to the machine it inventories: every utility and system tool it
// runs, every run of the MegaIDE runner and the loading of a kernel module go through the current
// machine. The real machine uses the host's process spawning and the LSIIDEHelper runner; tests
// put a recorded machine in its place.
#pragma once

#include <string>
#include <vector>

class TLSIMachine {
  public:
    virtual ~TLSIMachine() {}
    // Runs program with its arguments and returns all it printed; "" when it cannot run.
    virtual std::string RunUtility(const std::string& program,
                                   const std::vector<std::string>& arguments) = 0;
    // Whether program is there to be started (it exists, whatever its mode). A collection asks once
    // for each utility of lsicontroller/ it may run and starts none that is not there.
    virtual bool HasProgram(const std::string& program) = 0;
    // Runs hyperlin in one of the runner's modes (see megaIdeArguments).
    virtual std::string RunMegaIDE(int mode, const std::string& extra) = 0;
    // Loads a kernel module; the outcome shows later, in what the utilities report.
    virtual void LoadModule(const std::string& module) = 0;
};

// The machine every run goes to: the real one unless a test installed another.
TLSIMachine& CurrentMachine();
// Makes machine the current one (null: the real machine); returns the one it replaces.
TLSIMachine* SetCurrentMachine(TLSIMachine* machine);

// The time-out handed to the host's process spawning for every run.
const int kUtilityTimeout = 300;

// hyperlin's arguments in a mode of the MegaIDE runner: 0 "/L", 1 "/Ia" "/Wv", 2 "/Ia", 3 "/V",
// 4 "/R" extra. None for any other mode, which runs nothing.
std::vector<std::string> megaIdeArguments(int mode, const std::string& extra);
