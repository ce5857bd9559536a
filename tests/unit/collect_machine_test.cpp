// The door to the machine: the real machine hands every run to the host's process spawning with
// the run bound; the recorded machine answers like the simulated machines of sim/, so a whole
// collection runs on their report files without a process, a pause or a change of directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collect/machine.h"
#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/e2e_support.h"
#include "support/recorded_machine.h"
#include "vyn/core.h"

using ::testing::ElementsAre;

namespace {

TEST(HostMachine, RunsAndModuleLoadsGoToTheHostsSpawningWithTheBound) {
    std::vector<std::string> runs;
    NZORVYN20::TOSSpecific::SetSpawnHook([&runs](const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 int timeout) {
        std::string line = program;
        for (const std::string& argument : arguments) line += " [" + argument + "]";
        runs.push_back(line + " " + std::to_string(timeout));
        return std::string("printed");
    });
    TLSIMachine& machine = CurrentMachine();
    EXPECT_EQ("printed", machine.RunUtility("./lsicontroller/cfggen", {"0", "DISPLAY", "zorfru"}));
    machine.LoadModule("mptctl");
    NZORVYN20::TOSSpecific::ClearSpawnHook();
    // No shell: the module name is one argument of modprobe.
    EXPECT_THAT(runs, ElementsAre("./lsicontroller/cfggen [0] [DISPLAY] [zorfru] 300",
                                  "modprobe [mptctl] 300"));
}

TEST(HostMachine, ATestMachineStandsInUntilItEnds) {
    TLSIMachine* real = &CurrentMachine();
    {
        TRecordedMachine outer;
        EXPECT_EQ(&outer, &CurrentMachine());
        {
            TRecordedMachine inner;
            EXPECT_EQ(&inner, &CurrentMachine());
        }
        EXPECT_EQ(&outer, &CurrentMachine());
    }
    EXPECT_EQ(real, &CurrentMachine());
}

// The recorded machine and sim/bin/sim-utility name report files alike: for every report of every
// simulated machine, the utility the machine links answers its command line with the same text.
TEST(RecordedMachine, AnswersEveryReportLikeTheSimulatedUtility) {
    namespace fs = std::filesystem;
    unsigned int reports = 0;
    for (const fs::directory_entry& machineDir : fs::directory_iterator(LSI_SIM_DIR "/machines")) {
        if (!fs::is_directory(machineDir.path() / "reports")) continue;
        TRecordedMachine machine(machineDir.path().string());
        for (const fs::directory_entry& report :
             fs::directory_iterator(machineDir.path() / "reports")) {
            // The file name back into a command line: words at "_", "%" for "/".
            std::vector<std::string> words;
            std::string word;
            for (char c : report.path().filename().string() + "_") {
                if (c == '_') {
                    words.push_back(word);
                    word.clear();
                } else {
                    word += c == '%' ? '/' : c;
                }
            }
            const std::string program = "./lsicontroller/" + words[0];
            const std::vector<std::string> arguments(words.begin() + 1, words.end());
            SCOPED_TRACE(report.path().string());
            ASSERT_EQ(SimReportKey(program, arguments), report.path().filename().string());

            std::vector<std::string> argv = {
                (machineDir.path() / "lsicontroller" / words[0]).string()};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            std::string out, err;
            e2e_detail::RunCapturing(argv, {}, out, err);
            EXPECT_EQ(out, machine.RunUtility(program, arguments));
            EXPECT_FALSE(out.empty());
            ++reports;
        }
    }
    EXPECT_GT(reports, 20u);
}

// Init asks the machine for the module list and loads mptctl through it when only mptbase is
// listed, on the simulated machines that show both cases.
TEST(MachineInit, LoadsTheManagementModuleThroughTheMachine) {
    const struct {
        const char* machine;
        std::vector<std::string> runs;
    } cases[] = {
        {"mptctl-missing", {"lsmod", "modprobe mptctl"}},
        {"sas1064", {"lsmod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        TRecordedMachine machine(c.machine);
        TLSIControllerPluginCallbacks plugin;
        plugin.Init();
        EXPECT_EQ(c.runs, machine.Commands());
    }
}

class MachineCollectionTest : public ::testing::Test {
  protected:
    void SetUp() override { TLSIInformation::ClearInstance(); }
    void TearDown() override { TLSIInformation::ClearInstance(); }
    TLSIControllerPluginCallbacks plugin;
};

TEST_F(MachineCollectionTest, MegaIdeCollectionOnTheRecordedMegaideMachine) {
    TRecordedMachine machine("megaide");
    plugin.runParser(eLsiIDE);

    EXPECT_EQ(eLsiIDE, TLSIInformation::GetControllerType());
    std::vector<TLSIController> controllers = TLSIInformation::GetInstance()->getControllers();
    ASSERT_EQ(1u, controllers.size());
    EXPECT_EQ(1u, controllers[0].getLogicalVectorSize());
    EXPECT_EQ(3u, controllers[0].getPhysicalVectorSize());
    EXPECT_EQ("3.06R2", controllers[0].getPhysicalInformation(1, ePhysIDEFirmwareRevision));
    // The four reports, then one boot-sector check per drive; the empty slot is not read.
    EXPECT_THAT(machine.Calls("./lsicontroller/hyperlin"),
                ElementsAre("/L", "/Ia /Wv", "/Ia", "/V", "/R /D0", "/R /D1"));
}

TEST_F(MachineCollectionTest, SasCollectionStopsWhereTheMachineStops) {
    TRecordedMachine machine("sas1064");
    machine.StopAfter(3);
    // The run failed inside discovery: the request fails and nothing of the run is kept.
    EXPECT_THROW(plugin.runParser(eLsi1030), NZORVYN20::TVYNException);
    EXPECT_EQ(3u, machine.Commands().size());
    EXPECT_EQ(0u, plugin.GetControllerCount());
    EXPECT_EQ(nullptr, TLSIInformation::GetInstance());
}

}  // namespace
