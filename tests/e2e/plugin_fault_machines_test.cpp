// The plug-in on fault machines: copies of simulated machines whose utility misbehaves on one
// command line. What was found is kept, nothing is lost without a message, a corrupt report
// costs no extra runs and no wrapped value, and a request of the other family collects afresh.
//
// To add a case, add a row to FaultCases(): the machine to copy, how to break it, the tool's
// arguments, the exit status and the checks of the report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "inventory/lsi_information.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/inventory_run.h"
#include "support/recorded_machine.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"

namespace {

using nlohmann::json;

// A copy of a simulated machine in a temporary directory, removed at the end.
class TFaultMachine {
  public:
    explicit TFaultMachine(const std::string& machine) {
        char name[] = "/tmp/plugin-fault-machine-XXXXXX";
        fPath = mkdtemp(name);
        Shell("cp -R '" + std::string(LSI_SIM_DIR) + "/machines/" + machine + "/.' '" + fPath +
              "/'");
        // The utilities' links point into sim/bin from sim/machines/NAME/lsicontroller.
        Shell("cd '" + fPath +
              "/lsicontroller' && for u in *; do [ -L \"$u\" ] || continue; "
              "ln -sf '" +
              LSI_SIM_DIR + "/bin/sim-utility' \"$u\"; done");
    }
    ~TFaultMachine() { Shell("rm -rf '" + fPath + "'"); }
    TFaultMachine(const TFaultMachine&) = delete;
    TFaultMachine& operator=(const TFaultMachine&) = delete;

    const std::string& Path() const { return fPath; }

    std::string Read(const std::string& relative) const {
        std::ifstream file(fPath + "/" + relative, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void Write(const std::string& relative, const std::string& text) const {
        std::ofstream(fPath + "/" + relative, std::ios::binary) << text;
    }
    // The report the utility prints for one command line, rewritten.
    void Report(const std::string& key, const std::string& text) const {
        Write("reports/" + key, text);
    }
    void Edit(const std::string& key, const std::string& from, const std::string& to) const {
        std::string text = Read("reports/" + key);
        const size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no " + from + " in " + key);
        Report(key, text.replace(at, from.size(), to));
    }
    // Adds the reports of another machine and the links of its utilities: one machine with both
    // families.
    void Add(const std::string& machine) const {
        const std::string other = std::string(LSI_SIM_DIR) + "/machines/" + machine;
        Shell("cp '" + other + "/reports/'* '" + fPath + "/reports/' && cd '" + other +
              "/lsicontroller' && for u in *; do ln -sf '" + LSI_SIM_DIR + "/bin/sim-utility' '" +
              fPath + "/lsicontroller/'\"$u\"; done");
    }

    void Move(const std::string& from, const std::string& to) const {
        Shell("mkdir -p \"$(dirname '" + fPath + "/" + to + "')\" && mv '" + fPath + "/" + from +
              "' '" + fPath + "/" + to + "'");
    }

  private:
    static void Shell(const std::string& command) {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    std::string fPath;
};

TInventoryRun RunOn(const TFaultMachine& machine, const std::vector<std::string>& arguments) {
    return RunInventoryHost(machine.Path(), arguments);
}

std::vector<std::string> LogAt(const TInventoryRun& run, int level) {
    std::vector<std::string> messages;
    if (run.output.is_object())
        for (const json& entry : run.output["log"])
            if (entry["level"] == level) messages.push_back(entry["message"]);
    return messages;
}

// How often a level-3 message was logged.
long Logged(const TInventoryRun& run, const std::string& message) {
    const std::vector<std::string> messages = LogAt(run, 3);
    return std::count(messages.begin(), messages.end(), message);
}

struct TFaultCase {
    const char* name;
    const char* machine;
    std::function<void(const TFaultMachine&)> breakIt;
    std::vector<std::string> arguments;
    int exitCode;
    std::function<void(const TInventoryRun&)> check;
};

void PrintTo(const TFaultCase& c, std::ostream* out) { *out << c.name; }

const std::string kSasDisplay0 = "cfggen_0_DISPLAY_zorfru";

std::vector<TFaultCase> FaultCases() {
    return {
        {"CfggenSilentAtALaterIndexKeepsTheSasControllers",
         "sas1064",
         [](const TFaultMachine& m) { m.Report("cfggen_2_DISPLAY_zorfru", ""); },
         {"ZORSG_LSIDiskDrive", "ZORSG_lsiRawData"},
         0,
         [](const TInventoryRun& run) {
             EXPECT_EQ(6u, InstancesOf(run.output, "ZORSG_LSIDiskDrive").size());
             for (const json& command : ColumnOf(run.output, "ZORSG_lsiRawData", "Command"))
                 EXPECT_EQ(0u, command.get<std::string>().find("./lsicontroller/cfggen "));
             // Once per collection: the raw-output class collects afresh.
             EXPECT_EQ(2, Logged(run,
                                 "LSIController: cfggen gave no report for controller index "
                                 "2; the SAS scan ends with the controllers found"));
         }},
        {"ParallelScsiControllerAfterSasIsPassedOverWithAMessage",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Report("cfggen_1_DISPLAY_zorfru",
                      "Read configuration has been initiated for controller 1\n"
                      "Controller type : LSI53C1020/1030\n");
         },
         {"ZORSG_LSISCSIProtocolController"},
         0,
         [](const TInventoryRun& run) {
             EXPECT_EQ(1u, InstancesOf(run.output, "ZORSG_LSISCSIProtocolController").size());
             EXPECT_EQ(1, Logged(run,
                                 "LSIController: passed over the LSI53C1020/1030 controller "
                                 "at cfggen index 1: the run collects the other family"));
         }},
        {"VolumeIdOutOfItsRangeGetsTheDefaultWithAMessage",
         "sas1064",
         [](const TFaultMachine& m) {
             m.Edit(kSasDisplay0, "Volume ID                               : 2",
                    "Volume ID                               : 258");
         },
         {"ZORSG_LSILogicalDisk"},
         0,
         [](const TInventoryRun& run) {
             const json ids = ColumnOf(run.output, "ZORSG_LSILogicalDisk", "VolumeID");
             ASSERT_FALSE(ids.empty());
             EXPECT_EQ(0, ids[0]);
             EXPECT_EQ(1, Logged(run,
                                 "LSIController: value \"258\" is out of range for uint8; "
                                 "the default is used"));
         }},
        {"TwelveThousandBareTargetLinesAreReadThrough",
         "sas1064",
         [](const TFaultMachine& m) {
             std::string lines;
             for (int i = 0; i < 12000; ++i) lines += "Target on ID #0\n";
             m.Edit(kSasDisplay0, "Initiator at ID #63\n", "Initiator at ID #63\n" + lines);
         },
         {"ZORSG_LSISCSIProtocolController"},
         0,
         [](const TInventoryRun& run) {
             EXPECT_EQ(2u, InstancesOf(run.output, "ZORSG_LSISCSIProtocolController").size());
         }},
    };
}

class PluginFaultMachines : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(PluginFaultMachines, KeepWhatWasFoundAndSayWhatWasNot) {
    const TFaultCase& c = GetParam();
    TFaultMachine machine(c.machine);
    c.breakIt(machine);
    const TInventoryRun run = RunOn(machine, c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.stderrText;
    ASSERT_TRUE(run.output.is_object()) << run.stdoutText.substr(0, 2000);
    c.check(run);
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginFaultMachines, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) {
                             return std::string(info.param.name);
                         });

// MegaIDE cases run the plug-in's real runner through the session in this process, with its
// pauses going to the seam: the machine copy is entered as sim/run enters a machine.
class TEnteredMachine {
  public:
    explicit TEnteredMachine(const TFaultMachine& machine) {
        fPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (std::string(LSI_SIM_DIR) + "/bin:" + fPath).c_str(), 1);
        setenv("LSI_SIM_MACHINE", machine.Path().c_str(), 1);
        if (getcwd(fPrevious, sizeof fPrevious) == nullptr) fPrevious[0] = '\0';
        fEntered = chdir(machine.Path().c_str()) == 0;
        LSIIDEHelper::SetPause([](unsigned int) {});
    }
    ~TEnteredMachine() {
        LSIIDEHelper::ResetSeams();
        if (fEntered && fPrevious[0] != '\0' && chdir(fPrevious) != 0) ADD_FAILURE();
        unsetenv("LSI_SIM_MACHINE");
        setenv("PATH", fPath.c_str(), 1);
    }

  private:
    std::string fPath;
    char fPrevious[4096] = {};
    bool fEntered = false;
};

json RunSession(const TFaultMachine& machine,
                const std::vector<std::vector<std::string>>& requests) {
    TEnteredMachine entered(machine);
    TLSIInformation::ClearInstance();
    const boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
        NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
    RunInventorySession(new TLSIControllerPluginCallbacks(), repository, requests, report,
                        lifecycleErrors);
    TLSIInformation::ClearInstance();
    EXPECT_TRUE(lifecycleErrors.empty());
    return json::parse(ReportToJSON(report).dump());
}

// A SAS1064 and a MegaIDE controller in one machine: each request collects for its own family.
TEST(PluginFaultMachinesMegaIde, RequestAfterOneOfTheOtherFamilyPublishesItsClass) {
    TFaultMachine machine("sas1064");
    machine.Add("megaide");
    const json output = RunSession(machine, {{"ZORSG_LSIIDEDiskDrive"}, {"ZORSG_LSIDiskDrive"}});
    EXPECT_EQ(3u, InstancesOf(output, "ZORSG_LSIIDEDiskDrive").size());
    EXPECT_EQ(6u, InstancesOf(output, "ZORSG_LSIDiskDrive").size());
}

// A corrupt array list with a hundred more "PHYSICAL_DRIVE" lines: each drive is checked once.
TEST(PluginFaultMachinesMegaIde, CorruptArrayListChecksEachDriveOnce) {
    TFaultMachine machine("megaide");
    std::string extra;
    for (int i = 0; i < 100; ++i) extra += "PHYSICAL_DRIVE : 1\n";
    machine.Write("reports/hyperlin_%L", machine.Read("reports/hyperlin_%L") + extra);
    // hyperlin notes each boot-sector read it is asked for, then answers as before (its link
    // moves one level down beside the machine, where it still finds the machine's reports).
    machine.Move("lsicontroller/hyperlin", "sim-lsicontroller/hyperlin");
    machine.Write("lsicontroller/hyperlin", "#!/bin/bash\n[ \"$1\" = /R ] && echo \"$2\" >> '" +
                                                machine.Path() + "/boot-reads'\nexec '" +
                                                machine.Path() +
                                                "/sim-lsicontroller/hyperlin' \"$@\"\n");
    chmod((machine.Path() + "/lsicontroller/hyperlin").c_str(), 0755);

    const json output = RunSession(machine, {{"ZORSG_LSIIDEDiskDrive"}});
    EXPECT_EQ("/D0\n/D1\n", machine.Read("boot-reads"));
    EXPECT_FALSE(InstancesOf(output, "ZORSG_LSIIDEDiskDrive").empty());
}

// A hyperlin that never ends is stopped at the host's bound on utility runs when that is shorter
// than the runner's own 300 s.
TEST(PluginFaultMachinesMegaIde, HyperlinThatNeverEndsIsStoppedAtTheHostsBound) {
    TFaultMachine machine("megaide");
    machine.Move("lsicontroller/hyperlin", "sim-lsicontroller/hyperlin");
    machine.Write("lsicontroller/hyperlin",
                  "#!/bin/bash\n[ \"$1\" = /L ] && exec sleep 30\nexec '" + machine.Path() +
                      "/sim-lsicontroller/hyperlin' \"$@\"\n");
    chmod((machine.Path() + "/lsicontroller/hyperlin").c_str(), 0755);

    NZORVYN20::TOSSpecific::SetUtilityTimeout(1);
    const json output = RunSession(machine, {{"ZORSG_LSIIDEProtocolController"}});
    NZORVYN20::TOSSpecific::SetUtilityTimeout(300);

    std::vector<std::string> messages;
    for (const json& entry : output["log"]) messages.push_back(entry["message"]);
    EXPECT_NE(messages.end(),
              std::find(messages.begin(), messages.end(),
                        "hyperlin did not finish within 1 seconds; stopped it and kept the "
                        "output read so far"));
    EXPECT_TRUE(InstancesOf(output, "ZORSG_LSIIDEProtocolController").empty());
}

// Memory running out in the middle of a collection fails that request with status 2, so that the
// tool exits 3; nothing of the run is published, and the next request collects afresh.
TEST(PluginFaultMachinesSession, CollectionOutOfMemoryFailsItsRequest) {
    TRecordedMachine machine("sas1064");
    machine.FailWith("./lsicontroller/cfggen 1 DISPLAY zorfru", std::bad_alloc());
    TLSIInformation::ClearInstance();
    const boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
        NZORVYN20::TCIMRepository::Create(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
    RunInventorySession(new TLSIControllerPluginCallbacks(), repository,
                        {{"ZORSG_LSIDiskDrive"}, {"ZORSG_LSIDiskDrive"}}, report, lifecycleErrors);
    TLSIInformation::ClearInstance();
    EXPECT_TRUE(AnyRequestFailed(report));
    const json output = json::parse(ReportToJSON(report).dump());
    ASSERT_EQ(2u, output["requests"].size());
    EXPECT_EQ(2, output["requests"][0]["error"]["statusCode"]);
    EXPECT_TRUE(output["requests"][0]["instances"].empty());
    // The failure stays with the run that met it: the second request collects again, and fails
    // again at the same run, publishing nothing either.
    EXPECT_EQ(2, output["requests"][1]["error"]["statusCode"]);
    EXPECT_TRUE(output["requests"][1]["instances"].empty());
}

}  // namespace
