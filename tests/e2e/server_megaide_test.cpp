// The MegaIDE inventory of the megaide machine served in process to wbemcli: the plug-in's real
// MegaIDE runner starts the machine's hyperlin on the server's inventory thread, its pauses going
// to their seam instead of sleeping (or holding the collection for as long as a test needs).
#include <gtest/gtest.h>

#include <boost/asio/write.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "cim_server.h"
#include "collect/lsi_ide_helper.h"
#include "interop_inventory.h"
#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "plugin_collector.h"
#include "support/e2e_support.h"
#include "support/plugin_classes.h"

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

// One request on a connection of its own: the whole answer as received (interim answers
// included), read until the server closes.
std::string RawExchange(unsigned short port, const std::string& head, const std::string& body) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    const std::string request = head + "Host: localhost\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(request), error);
    std::string answer;
    char buffer[4096];
    while (!error) answer.append(buffer, socket.read_some(boost::asio::buffer(buffer), error));
    return answer;
}

// An intrinsic method call in root/cimv2 with the given parameters, as a POST.
std::string CimPost(unsigned short port, const std::string& method, const std::string& parameters) {
    return RawExchange(port,
                       "POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n"
                       "CIMOperation: MethodCall\r\nCIMMethod: " +
                           method + "\r\nCIMObject: root/cimv2\r\n",
                       "<?xml version=\"1.0\" encoding=\"utf-8\" ?><CIM CIMVERSION=\"2.0\" "
                       "DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>"
                       "<IMETHODCALL NAME=\"" +
                           method +
                           "\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE "
                           "NAME=\"cimv2\"/></LOCALNAMESPACEPATH>" +
                           parameters + "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>");
}

// The text of the answer's output parameter.
std::string OutputOf(const std::string& answer, const std::string& name) {
    const std::string start = "<PARAMVALUE NAME=\"" + name + "\"";
    const size_t at = answer.find(start);
    if (at == std::string::npos) return "(missing)";
    const size_t value = answer.find("<VALUE>", at), end = answer.find("</VALUE>", at);
    const size_t close = answer.find("</PARAMVALUE>", at);
    if (value == std::string::npos || value > close) return "";
    return answer.substr(value + 7, end - value - 7);
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(ServerMegaide, ServesTheMegaideInventoryToWbemcli) {
    ServeLsiClasses();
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
    ServeLsiClasses();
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
        GroupCollectors(
            std::unique_ptr<IInventoryCollector>(new TNothing()),
            MakePluginCollector([](std::string&) { return new TLSIControllerPluginCallbacks(); },
                                schema)),
        std::chrono::seconds(0));
    std::string error;
    ASSERT_TRUE(source.Start(error)) << error;
    TServerLimits limits;
    limits.workerThreads = 2;
    std::vector<std::string> logged;
    std::shared_ptr<TRequestLog> log =
        std::make_shared<TRequestLog>(false, [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            logged.push_back(line);
        });
    TServedExtras extras;
    extras.interopSchema = std::make_shared<const NZORVYN20::TCIMSchema>(
        NZORVYN20::TCIMSchema::LoadFile(LSI_INTEROP_SCHEMA_PATH));
    extras.interop = MakeInteropInventory(TInteropIdentity());
    extras.enumerations = std::make_shared<TEnumerationContexts>();
    TCimHttpServer server(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), nullptr,
        nullptr, InventoryHandler(schema, source, log, extras), limits);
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
    // The interop namespace and the qualifiers need no inventory either; an M-POST keeps its
    // prefixed headers on the way through.
    const TRun namespaces =
        Wbemcli({"ein", "http://localhost:" + port + "/root/interop:CIM_Namespace"});
    EXPECT_EQ(namespaces.exitCode, 0) << namespaces.err;
    EXPECT_NE(namespaces.out.find("root/interop"), std::string::npos) << namespaces.out;
    const unsigned short portNumber = server.LocalEndpoint().port();
    const std::string qualifier = RawExchange(
        portNumber,
        "M-POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n"
        "Man: http://www.dmtf.org/cim/mapping.http.v1.0 ; ns=73\r\n73-CIMOperation: "
        "MethodCall\r\n73-CIMMethod: GetQualifier\r\n73-CIMObject: root/cimv2\r\n",
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
        "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"GetQualifier\">"
        "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>"
        "</LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"QualifierName\"><VALUE>Key</VALUE>"
        "</IPARAMVALUE></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>");
    EXPECT_EQ(qualifier.compare(0, 12, "HTTP/1.1 200"), 0) << qualifier;
    EXPECT_NE(qualifier.find("73-CIMOperation: MethodResponse"), std::string::npos) << qualifier;
    EXPECT_NE(qualifier.find("QUALIFIER.DECLARATION"), std::string::npos) << qualifier;
    // A pull that waits for a collection (with no cache, every request does) is made again once
    // it is in, and opens one enumeration only.
    std::string opened;
    std::thread opener([&] {
        opened =
            CimPost(portNumber, "OpenEnumerateInstancePaths",
                    "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"ZORSG_LSIIDEDiskDrive\"/>"
                    "</IPARAMVALUE><IPARAMVALUE NAME=\"MaxObjectCount\"><VALUE>1</VALUE>"
                    "</IPARAMVALUE>");
    });
    Release(true);
    opener.join();
    for (std::thread& client : clients) client.join();
    std::vector<std::string> expected;
    for (const TRun& run : waiting) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(PrintedPaths(run.out, "localhost:" + port + "/root/cimv2:").size(), 3u)
            << run.out;
        expected = PrintedPaths(run.out, "localhost:" + port + "/root/cimv2:");
    }
    EXPECT_EQ(CountOf(opened, "<INSTANCEPATH>"), 1u) << opened;
    EXPECT_EQ(OutputOf(opened, "EndOfSequence"), "FALSE") << opened;
    EXPECT_EQ(extras.enumerations->OpenCount(), 1u);
    const std::string pulled =
        CimPost(portNumber, "PullInstancePaths",
                "<IPARAMVALUE NAME=\"EnumerationContext\"><VALUE>" +
                    OutputOf(opened, "EnumerationContext") +
                    "</VALUE></IPARAMVALUE><IPARAMVALUE NAME=\"MaxObjectCount\"><VALUE>10</VALUE>"
                    "</IPARAMVALUE>");
    EXPECT_EQ(CountOf(pulled, "<INSTANCEPATH>"), 2u) << pulled;
    EXPECT_EQ(OutputOf(pulled, "EndOfSequence"), "TRUE") << pulled;
    EXPECT_EQ(extras.enumerations->OpenCount(), 0u);
    // The same drives as without pulling: one DeviceID key each.
    size_t matched = 0;
    for (const std::string& path : expected) {
        const size_t key = path.find("DeviceID=\"");
        if (key == std::string::npos) continue;
        const std::string id = path.substr(key + 10, path.find('"', key + 10) - key - 10);
        if ((opened + pulled).find(">" + id + "<") != std::string::npos) ++matched;
    }
    EXPECT_EQ(matched, expected.size()) << opened << pulled;
    // Refused for its headers, through the same path; each request logged once, the one made
    // again included.
    const std::string refused = RawExchange(
        portNumber, "POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n", "<CIM/>");
    EXPECT_NE(refused.find("CIMError: unsupported-operation"), std::string::npos) << refused;
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t opens = 0, refusals = 0;
        for (const std::string& line : logged) {
            opens += line.find("op=OpenEnumerateInstancePaths") != std::string::npos;
            refusals += line.find("status=HTTP 400") != std::string::npos;
        }
        EXPECT_EQ(opens, 1u);
        EXPECT_EQ(refusals, 1u) << testing::PrintToString(logged);
    }

    // A stop during a collection answers its waiting clients CIM_ERR_FAILED first.
    Release(false);
    int before = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = paused;
    }
    // One client: the collection it starts shows that its request is in and waiting (a second
    // client could still be connecting when the stop comes).
    TRun stopped;
    std::thread client([&] { stopped = Wbemcli({"ein", url + "ZORSG_LSIIDELogicalDisk"}); });
    AwaitPause(before + 1);
    server.Stop();
    serving.join();
    client.join();
    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_NE(stopped.err.find("CIM_ERR_FAILED"), std::string::npos) << stopped.err;
    Release(true);
    EXPECT_TRUE(source.Stop(std::chrono::milliseconds(30000)));
    EXPECT_FALSE(heldTooLong);
    TLSIInformation::ClearInstance();
}
