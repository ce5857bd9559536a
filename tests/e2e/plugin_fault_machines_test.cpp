// The plug-in on fault machines, through the session in this process, for the cases that need
// the MegaIDE runner without its pauses or a machine that fails a run with an exception: a
// request of the other family collects afresh, a corrupt array list costs no extra boot-sector
// runs, a hyperlin that never ends is stopped at the host's bound, and a collection out of memory
// fails its request. The cases that inventory-host shows by itself are rows of
// fault_machines_test.cpp.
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

#include "collect/collection_budget.h"
#include "collect/lsi_ide_helper.h"
#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/fault_machine.h"
#include "support/inventory_run.h"
#include "support/recorded_machine.h"
#include "support/session_run.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"

namespace {

using nlohmann::json;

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
        LSIIDEHelper::SetPause([](std::chrono::milliseconds) {});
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
    const TInProcessSession session(requests);
    EXPECT_TRUE(session.outcome.lifecycleErrors.empty());
    return session.output;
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
    // hyperlin notes each boot-sector read of drive 0, then answers as before.
    machine.Misbehave("hyperlin", "/R /D0", "echo read >> \"$machine/drive0-reads\"");

    const json output = RunSession(machine, {{"ZORSG_LSIIDEDiskDrive"}});
    // The array list names drive 0 once, and its totals and extra lines leave the drive report's
    // numbers behind, which read as drive 0 again.
    EXPECT_EQ("read\n", machine.Read("drive0-reads"));
    EXPECT_FALSE(InstancesOf(output, "ZORSG_LSIIDEDiskDrive").empty());
}

// A hyperlin that never ends is stopped at the host's bound on utility runs when that is shorter
// than the runner's own 300 s.
TEST(PluginFaultMachinesMegaIde, HyperlinThatNeverEndsIsStoppedAtTheHostsBound) {
    TFaultMachine machine("megaide");
    machine.Misbehave("hyperlin", "/L", "exec sleep 30");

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

// MegaIDE fault machines, run with pauses that do not sleep: the pauses still spend the run's
// bound, one report makes at most 1024 arrays, and CR line ends read as LF ones.
struct TMegaIdeCase {
    const char* name;
    std::function<void(const TFaultMachine&)> breakIt;
    int utilityTimeout;
    // The failed runs reported: command line, reason.
    std::vector<std::pair<std::string, std::string>> failures;
    std::function<void(const json&)> check;
};

void PrintTo(const TMegaIdeCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::vector<std::string>> kMegaIdeRequests = {
    {"ZORSG_LSIIDEProtocolController"},
    {"ZORSG_LSIIDELogicalDisk", "ZORSG_LSIIDEDiskDrive", "ZORSG_LSIIDEFirmwareElement"}};

std::vector<TMegaIdeCase> MegaIdeCases() {
    return {
        {"PausesOfALongDumpSpendTheBound",
         [](const TFaultMachine& m) {
             std::string dump = m.Read("reports/hyperlin_%Ia");
             while (dump.size() < 64 * 1024) dump += std::string(70, '-') + "\n";
             m.Write("reports/hyperlin_%Ia", dump);
         },
         5,
         // 2 s, 2 s and the last 1 s of the bound: three reads of 512 bytes
         {{"./lsicontroller/hyperlin /Ia", "timed out after 5 s; its process group was stopped"}},
         [](const json& output) {
             EXPECT_EQ(3u, InstancesOf(output, "ZORSG_LSIIDEDiskDrive").size());
         }},
        {"ArraysPastTheBoundAreLeftOut",
         [](const TFaultMachine& m) {
             std::string arrays;
             for (int a = 0; a < 1100; ++a)
                 arrays += "LOGICAL_ARRAY : " + std::to_string(a + 1) + "\nRAID_MODE : STRIPE\n";
             std::string list = m.Read("reports/hyperlin_%L");
             list.replace(list.find("TOTAL_LOGICAL_ARRAYS : 1"), 24, "TOTAL_LOGICAL_ARRAYS : 1101");
             list.insert(list.find("LOGICAL_ARRAY : 0"), arrays);
             m.Write("reports/hyperlin_%L", list);
         },
         300,
         {{"./lsicontroller/hyperlin /L",
           "lists more than 1024 volumes, the bound per controller; the rest is left out"}},
         [](const json& output) {
             EXPECT_EQ(1024u, InstancesOf(output, "ZORSG_LSIIDELogicalDisk").size());
         }},
        {"CarriageReturnLineEndsReadAsLineFeeds",
         [](const TFaultMachine& m) {
             for (const char* key : {"hyperlin_%L", "hyperlin_%Ia_%Wv", "hyperlin_%Ia"}) {
                 std::string text = m.Read(std::string("reports/") + key);
                 for (char& c : text)
                     if (c == '\n') c = '\r';
                 m.Write(std::string("reports/") + key, text);
             }
         },
         300,
         {},
         [](const json& output) {
             TFaultMachine plain("megaide");
             const json baseline = RunSession(plain, kMegaIdeRequests);
             EXPECT_EQ(baseline["requests"], output["requests"]);
             EXPECT_FALSE(InstancesOf(output, "ZORSG_LSIIDEFirmwareElement").empty());
         }},
    };
}

class PluginFaultMachinesMegaIdeBounds : public ::testing::TestWithParam<TMegaIdeCase> {};

TEST_P(PluginFaultMachinesMegaIdeBounds, BoundHoldsAndFailureIsReported) {
    const TMegaIdeCase& c = GetParam();
    TFaultMachine machine("megaide");
    c.breakIt(machine);
    json output;
    std::vector<std::pair<std::string, std::string>> failures;
    {
        TEnteredMachine entered(machine);
        NZORVYN20::TOSSpecific::ClearRunFailures();
        NZORVYN20::TOSSpecific::SetUtilityTimeout(c.utilityTimeout);
        const TInProcessSession session(kMegaIdeRequests);
        NZORVYN20::TOSSpecific::SetUtilityTimeout(300);
        NZORVYN20::TOSSpecific::ClearRunFailures();
        for (const NZORVYN20::TRunFailure& failure : session.outcome.utilityFailures)
            failures.emplace_back(failure.command, failure.reason);
        output = session.output;
    }
    // One collection: the group's first class collects, the others reuse it.
    EXPECT_EQ(c.failures, failures);
    c.check(output);
}

INSTANTIATE_TEST_SUITE_P(, PluginFaultMachinesMegaIdeBounds, ::testing::ValuesIn(MegaIdeCases()),
                         [](const ::testing::TestParamInfo<TMegaIdeCase>& info) {
                             return std::string(info.param.name);
                         });

// The bounds of one collection, made small through the budget's seam: the run whose output would
// pass the bound of output is left out with the collection's later runs, and the items past the
// room left over all controllers are left out. Each is a failed run.
struct TCollectionBoundCase {
    const char* name;
    const char* machine;
    // The bound of output, from the machine's directory; 0 keeps the default.
    std::function<size_t(const std::string&)> outputBytes;
    unsigned int items;  // of each kind; 0 keeps the default
    std::vector<std::pair<std::string, std::string>> failures;
    std::function<void(const json&)> check;
};

void PrintTo(const TCollectionBoundCase& c, std::ostream* out) { *out << c.name; }

size_t FileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
}

std::vector<TCollectionBoundCase> CollectionBoundCases() {
    return {
        {"RunsPastTheOutputBoundAreLeftOut",
         "sas1064",
         [](const std::string& dir) {
             // Everything controller 0 costs: the VMware check, DISPLAY, lspci, LIST and STATUS.
             size_t bytes = 0;
             for (const char* file :
                  {"system/proc-scsi-scsi", "reports/cfggen_0_DISPLAY_zorfru", "system/lspci",
                   "reports/cfggen_LIST", "reports/cfggen_0_STATUS"})
                 bytes += FileSize(dir + "/" + file);
             return bytes;
         },
         0,
         {{"./lsicontroller/cfggen 1 DISPLAY zorfru",
           "its output would take the collection past "}},
         [](const json& output) {
             EXPECT_EQ(1u, InstancesOf(output, "ZORSG_LSISCSIProtocolController").size());
             EXPECT_EQ(2u, InstancesOf(output, "ZORSG_LSIDiskDrive").size());
         }},
        {"DevicesPastTheRoomOfTheCollectionAreLeftOut",
         "sas1064",
         nullptr,
         5,
         // controller 0 lists 2 devices, controller 1 lists 4, of which 3 are kept
         {{"./lsicontroller/cfggen 1 DISPLAY zorfru",
           "lists more physical devices than the collection's bound of 5 leaves room for; the "
           "rest is left out"}},
         [](const json& output) {
             EXPECT_EQ(2u, InstancesOf(output, "ZORSG_LSISCSIProtocolController").size());
             EXPECT_EQ(5u, InstancesOf(output, "ZORSG_LSIDiskDrive").size());
             EXPECT_EQ(2u, InstancesOf(output, "ZORSG_LSILogicalDisk").size());
         }},
        {"Cfg1030DevicesPastTheRoomOfTheCollectionAreLeftOut",
         "scsi1030",
         nullptr,
         3,
         // controller 1 lists 2 devices and 1 drive, controller 2 lists 5 and 2
         {{"./lsicontroller/cfg1030 GETCONFIG 2 PD",
           "lists more physical devices than the collection's bound of 3 leaves room for; the "
           "rest is left out"}},
         [](const json& output) {
             EXPECT_EQ(3u, InstancesOf(output, "ZORSG_LSIDiskDrive").size());
             EXPECT_EQ(3u, InstancesOf(output, "ZORSG_LSILogicalDisk").size());
         }},
    };
}

class PluginFaultMachinesCollectionBounds : public ::testing::TestWithParam<TCollectionBoundCase> {
};

TEST_P(PluginFaultMachinesCollectionBounds, PastTheBoundIsLeftOutAndReported) {
    const TCollectionBoundCase& c = GetParam();
    const std::string dir = std::string(LSI_SIM_DIR) + "/machines/" + c.machine;
    TRecordedMachine machine(c.machine);
    NZORVYN20::TOSSpecific::ClearRunFailures();
    TCollectionBudget::SetBounds(c.outputBytes ? c.outputBytes(dir) : 0, c.items);
    const TInProcessSession session(
        {{"ZORSG_LSISCSIProtocolController", "ZORSG_LSIDiskDrive", "ZORSG_LSILogicalDisk"}});
    TCollectionBudget::SetBounds(0, 0);
    NZORVYN20::TOSSpecific::ClearRunFailures();

    const auto& failures = session.outcome.utilityFailures;
    ASSERT_EQ(c.failures.size(), failures.size());
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(c.failures[i].first, failures[i].command);
        EXPECT_EQ(0u, failures[i].reason.find(c.failures[i].second)) << failures[i].reason;
    }
    c.check(session.output);
}

INSTANTIATE_TEST_SUITE_P(, PluginFaultMachinesCollectionBounds,
                         ::testing::ValuesIn(CollectionBoundCases()),
                         [](const ::testing::TestParamInfo<TCollectionBoundCase>& info) {
                             return std::string(info.param.name);
                         });

// Memory running out in the middle of a collection fails that request with status 2, so that the
// tool exits 3; nothing of the run is published, and the next request collects afresh.
TEST(PluginFaultMachinesSession, CollectionOutOfMemoryFailsItsRequest) {
    TRecordedMachine machine("sas1064");
    machine.FailWith("./lsicontroller/cfggen 1 DISPLAY zorfru", std::bad_alloc());
    const TInProcessSession session({{"ZORSG_LSIDiskDrive"}, {"ZORSG_LSIDiskDrive"}});
    EXPECT_EQ(2u, session.outcome.failedRequests.size());
    const json& output = session.output;
    ASSERT_EQ(2u, output["requests"].size());
    EXPECT_EQ(2, output["requests"][0]["error"]["statusCode"]);
    EXPECT_TRUE(output["requests"][0]["instances"].empty());
    // The failure stays with the run that met it: the second request collects again, and fails
    // again at the same run, publishing nothing either.
    EXPECT_EQ(2, output["requests"][1]["error"]["statusCode"]);
    EXPECT_TRUE(output["requests"][1]["instances"].empty());
}

}  // namespace
