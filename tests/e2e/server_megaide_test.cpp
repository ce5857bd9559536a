// The MegaIDE inventory of the megaide machine served in process to wbemcli: the plug-in's real
// MegaIDE runner starts the machine's hyperlin on the server's inventory thread, its pauses going
// to their seam instead of sleeping (or holding the collection for as long as a test needs).
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "cim_server.h"
#include "collect/lsi_ide_helper.h"
#include "inventory/lsi_information.h"
#include "inventory_classes.h"
#include "plugin/lsi_controller_plugin.h"
#include "plugin_collector.h"
#include "support/e2e_support.h"

namespace {

// The process set up as sim/run sets it up for the megaide machine; restored afterwards.
class TOnMachine {
  public:
    explicit TOnMachine(const std::string& name) {
        const std::string machine = std::string(LSI_SIM_DIR) + "/machines/" + name;
        fPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (std::string(LSI_SIM_DIR) + "/bin:" + fPath).c_str(), 1);
        setenv("LSI_SIM_MACHINE", machine.c_str(), 1);
        if (!getcwd(fPrevious, sizeof fPrevious)) fPrevious[0] = '\0';
        fEntered = chdir(machine.c_str()) == 0;
        LSIIDEHelper::SetPause([this](std::chrono::milliseconds) { ++pauses; });
    }
    ~TOnMachine() {
        LSIIDEHelper::ResetSeams();
        if (fEntered && fPrevious[0] && chdir(fPrevious) != 0) ADD_FAILURE();
        unsetenv("LSI_SIM_MACHINE");
        setenv("PATH", fPath.c_str(), 1);
    }
    bool entered() const { return fEntered; }
    int pauses = 0;  // counted on the inventory thread, read after it stopped

  private:
    std::string fPath;
    char fPrevious[4096] = {};
    bool fEntered = false;
};

// wbemcli's output lines that start an object path, each without the URL part.
std::vector<std::string> PrintedPaths(const std::string& text, const std::string& prefix) {
    std::vector<std::string> paths;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            paths.push_back(line.substr(prefix.size()));
    return paths;
}

}  // namespace

TEST(ServerMegaide, ServesTheMegaideInventoryToWbemcli) {
    TOnMachine machine("megaide");
    ASSERT_TRUE(machine.entered());
    TLSIInformation::ClearInstance();
    const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    TInventorySource source(
        MakePluginCollector([](std::string&) { return new TLSIControllerPluginCallbacks(); },
                            schema),
        std::chrono::seconds(60));
    std::string error;
    ASSERT_TRUE(source.Start(error)) << error;
    TCimHttpServer server(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), nullptr,
        nullptr, InventoryHandler(schema, source));
    ASSERT_TRUE(server.Listen(error)) << error;
    std::thread serving([&] { server.Run(); });
    const std::string port = std::to_string(server.LocalEndpoint().port());
    const std::string url = "http://localhost:" + port + "/root/cimv2:";
    const std::string prefix = "localhost:" + port + "/root/cimv2:";

    // The facts the megaide machine's JSON report shows: a mirror of two drives, an unused slot.
    const std::map<std::string, size_t> counts = {
        {"ZORSG_LSIIDEProtocolController", 1},
        {"ZORSG_LSIIDELogicalDisk", 1},
        {"ZORSG_LSIIDEDiskDrive", 3},
        {"ZORSG_LSIIDEFirmwareElement", 3},
        {"ZORSG_LSIIDEBIOSElement", 1},
        {"ZORSG_LSIIDEProtocolControllerForUnit", 1},
        {"ZORSG_LSIIDEProtocolControllerForPhysicalDisk", 3},
        {"ZORSG_LSIIDEControllerFirmwareElement", 3},
        {"ZORSG_LSIIDEControllerBIOSElement", 1},
    };
    ASSERT_EQ(counts.size(), MegaIdeInventoryClasses().size());
    for (const std::string& className : MegaIdeInventoryClasses()) {
        std::string out, err;
        EXPECT_EQ(
            e2e_detail::RunCapturing({"/usr/bin/wbemcli", "ein", url + className}, {}, out, err), 0)
            << err;
        EXPECT_EQ(PrintedPaths(out, prefix).size(), counts.at(className)) << className << out;
    }
    std::string out, err;
    e2e_detail::RunCapturing({"/usr/bin/wbemcli", "ei", "-nl", url + "ZORSG_LSIIDELogicalDisk"}, {},
                             out, err);
    EXPECT_NE(out.find("-PhysicalHardDisks=0,1\n"), std::string::npos) << out << err;
    EXPECT_NE(out.find("-DeviceID=\"LSIIDEController1Volume1\"\n"), std::string::npos) << out;

    // The controller's partners: its array, its three drives and its BIOS.
    const std::string controller =
        "ZORSG_LSIIDEProtocolController.CreationClassName=\"ZORSG_LSIIDEProtocolController\","
        "DeviceID=\"LSIIDEController1\",SystemCreationClassName=\"ZOR\",SystemName=\"LOCALHOST\"";
    out.clear();
    err.clear();
    e2e_detail::RunCapturing({"/usr/bin/wbemcli", "ain", url + controller}, {}, out, err);
    std::map<std::string, int> partners;
    for (const std::string& path : PrintedPaths(out, prefix))
        ++partners[path.substr(0, path.find('.'))];
    EXPECT_EQ(partners, (std::map<std::string, int>{{"ZORSG_LSIIDEBIOSElement", 1},
                                                    {"ZORSG_LSIIDEDiskDrive", 3},
                                                    {"ZORSG_LSIIDELogicalDisk", 1}}))
        << out << err;

    server.Stop();
    serving.join();
    EXPECT_TRUE(source.Stop(std::chrono::milliseconds(5000)));
    TLSIInformation::ClearInstance();
    EXPECT_GT(machine.pauses, 0);  // the real runner ran, once for the whole group and cache
}

TEST(ServerMegaide, ASlowCollectionStallsNothingElse) {
    TOnMachine machine("megaide");
    ASSERT_TRUE(machine.entered());
    TLSIInformation::ClearInstance();
    // The runner's pause holds the collection for as long as the test wants (at most a minute,
    // so that a server that stalls fails the test instead of hanging it).
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = true, heldTooLong = false;
    int paused = 0;
    LSIIDEHelper::SetPause([&](std::chrono::milliseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        ++paused;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return !hold; })) {
            heldTooLong = true;
            hold = false;
        }
    });
    const auto AwaitPause = [&](int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return paused >= count; });
    };
    const auto Release = [&](bool release) {
        std::lock_guard<std::mutex> lock(mutex);
        hold = !release;
        changed.notify_all();
    };

    // The plug-in collects the MegaIDE group; the SCSI and SAS group, collected on a thread of
    // its own, has nothing.
    struct TNothing : IInventoryCollector {
        bool Start(std::string&) override { return true; }
        TGroupInventory Collect(EInventoryGroup) override { return TGroupInventory(); }
        void Stop() override {}
    };
    const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    TInventorySource source(
        std::unique_ptr<IInventoryCollector>(new TNothing()),
        MakePluginCollector([](std::string&) { return new TLSIControllerPluginCallbacks(); },
                            schema),
        std::chrono::seconds(0));
    std::string error;
    ASSERT_TRUE(source.Start(error)) << error;
    TServerLimits limits;
    limits.workerThreads = 2;
    TCimHttpServer server(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), nullptr,
        nullptr, InventoryHandler(schema, source), limits);
    server.OnStopping([&] { source.Abort(); });
    ASSERT_TRUE(server.Listen(error)) << error;
    std::thread serving([&] { server.Run(); });
    const std::string port = std::to_string(server.LocalEndpoint().port());
    const std::string url = "http://localhost:" + port + "/root/cimv2:";
    struct TRun {
        int exitCode = -1;
        std::string out, err;
    };
    const auto Wbemcli = [](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/bin/wbemcli"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        TRun run;
        run.exitCode = e2e_detail::RunCapturing(argv, {}, run.out, run.err);
        return run;
    };

    // More clients wait for the collection than there are workers; classes, and the other
    // group, are answered meanwhile.
    std::vector<TRun> waiting(5);
    std::vector<std::thread> clients;
    for (TRun& run : waiting)
        clients.emplace_back([&] { run = Wbemcli({"ein", url + "ZORSG_LSIIDEDiskDrive"}); });
    AwaitPause(1);
    const TRun schemaClass = Wbemcli({"gc", url + "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(schemaClass.exitCode, 0) << schemaClass.err;
    EXPECT_NE(schemaClass.out.find("ZORSG_LSIDiskDrive"), std::string::npos) << schemaClass.out;
    const TRun otherGroup = Wbemcli({"ein", url + "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(otherGroup.exitCode, 0) << otherGroup.err;
    Release(true);
    for (std::thread& client : clients) client.join();
    for (const TRun& run : waiting) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(PrintedPaths(run.out, "localhost:" + port + "/root/cimv2:").size(), 3u)
            << run.out;
    }

    // A stop during a collection answers its waiting clients CIM_ERR_FAILED first.
    Release(false);
    int before = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = paused;
    }
    clients.clear();
    for (size_t i = 0; i < 2; ++i)
        clients.emplace_back([&, i] {
            waiting[i] = Wbemcli({"ein", url + "ZORSG_LSIIDELogicalDisk"});
        });
    AwaitPause(before + 1);
    server.Stop();
    serving.join();
    for (std::thread& client : clients) client.join();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(waiting[i].exitCode, 0);
        EXPECT_NE(waiting[i].err.find("CIM_ERR_FAILED"), std::string::npos) << waiting[i].err;
    }
    Release(true);
    EXPECT_TRUE(source.Stop(std::chrono::milliseconds(30000)));
    EXPECT_FALSE(heldTooLong);
    TLSIInformation::ClearInstance();
}
