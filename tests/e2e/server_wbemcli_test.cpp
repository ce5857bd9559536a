// inventory-host --serve on the sas1064 machine, read with the stock wbemcli client: every
// operation compared with what --format json prints for the same machine, HTTPS, credentials,
// bad bodies, parallel clients and a clean stop.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "support/e2e_support.h"
#include "support/plugin_classes.h"
#include "support/serve_process.h"
#include "support/wbemcli_run.h"
#include "vyn/cim_schema.h"

namespace {

std::string TempDirectory() {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/wbem-e2e-XXXXXX";
    if (!mkdtemp(&path[0])) throw std::runtime_error("cannot make a temporary directory");
    return path;
}

// One inventory-host --serve on a simulated machine. The server gets SIGTERM when the test
// process ends in any way, and at the latest when this object goes.
class TServer {
  public:
    TServer(const std::string& machine, const std::vector<std::string>& options)
        : fDirectory(TempDirectory()),
          fLog(fDirectory + "/server.log"),
          fProcess(Arguments(machine, options),
                   {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST}, fLog, SIGTERM) {
        const std::string& line = fProcess.Line();
        const size_t scheme = line.find("://"), slash = line.find('/', scheme + 3);
        if (scheme == std::string::npos || slash == std::string::npos) {
            fProcess.Stop(SIGKILL);
            throw std::runtime_error("the server did not start: " + line + "\n" + Log());
        }
        fScheme = line.substr(line.find(' ') + 1, scheme - line.find(' ') - 1);
        fPort = line.substr(line.rfind(':', slash) + 1, slash - line.rfind(':', slash) - 1);
    }
    ~TServer() {
        Stop(SIGTERM);
        int ignored = std::system(("rm -rf '" + fDirectory + "'").c_str());
        (void)ignored;
    }

    // Signals the server and reaps it; its exit status (128 + signal when killed).
    int Stop(int signal) { return fProcess.Stop(signal); }

    // scheme://[credentials@]localhost:port/root/cimv2[:object]
    std::string Url(const std::string& object = "", const std::string& credentials = "") const {
        return fScheme + "://" + (credentials.empty() ? "" : credentials + "@") +
               "localhost:" + fPort + "/root/cimv2" + (object.empty() ? "" : ":" + object);
    }
    // How wbemcli prints the start of an object path of this server.
    std::string PathPrefix() const { return "localhost:" + fPort + "/root/cimv2:"; }
    unsigned short Port() const { return static_cast<unsigned short>(std::stoi(fPort)); }
    pid_t Pid() const { return fProcess.Pid(); }
    std::string Log() const { return e2e_detail::ReadWhole(fLog); }

  private:
    static std::vector<std::string> Arguments(const std::string& machine,
                                              const std::vector<std::string>& options) {
        std::vector<std::string> argv = {std::string(LSI_SIM_DIR) + "/run",
                                         machine,
                                         "--plugin",
                                         LSI_PLUGIN_PATH,
                                         "--schema",
                                         LSI_SCHEMA_PATH,
                                         "--serve",
                                         "127.0.0.1:0"};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }

    const std::string fDirectory, fLog;
    TServeProcess fProcess;
    std::string fScheme, fPort;
};

// An instance as wbemcli -nl prints it: the path after the namespace, then "Name=value" lines.
struct TPrinted {
    std::string path;
    std::vector<std::string> properties;
};

std::vector<TPrinted> ParsePrinted(const std::string& text, const std::string& prefix) {
    std::vector<TPrinted> printed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] == '-') {
            if (!printed.empty()) printed.back().properties.push_back(line.substr(1));
            continue;
        }
        TPrinted instance;
        instance.path =
            line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "?" + line;
        printed.push_back(instance);
    }
    return printed;
}

// A JSON property value as wbemcli prints it.
std::string Printed(const nlohmann::json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return "\"" + value.get<std::string>() + "\"";
    if (value.is_array()) {
        std::string text;
        for (const nlohmann::json& element : value)
            text += (text.empty() ? "" : ",") + Printed(element);
        return text;
    }
    return value.dump();
}

// gi prints the path as it was given, with numeric keys quoted: ="3" becomes =3.
std::string WithNumbersUnquoted(const std::string& path) {
    std::string text = path;
    for (size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1)) {
        const size_t end = text.find('"', at + 2);
        if (end == std::string::npos) break;
        const std::string value = text.substr(at + 2, end - at - 2);
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            text.replace(at + 1, end - at, value);
    }
    return text;
}

bool IsAssociation(const std::string& className) {
    static const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    const NZORVYN20::TSchemaClass* found = schema.FindClass(className);
    return found && found->isAssociation;
}

std::set<std::string> PathsOf(const std::vector<TPrinted>& printed) {
    std::set<std::string> paths;
    for (const TPrinted& instance : printed) paths.insert(instance.path);
    return paths;
}

// The JSON inventory of the SCSI and SAS group of sas1064, and one server over the machine.
class ServerWbemcli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fReference = new TInventoryRun(RunInventoryHost("sas1064", ScsiSasInventoryClasses()));
        fServer = new TServer("sas1064", {});
    }
    static void TearDownTestSuite() {
        delete fServer;
        delete fReference;
    }
    static std::vector<nlohmann::json> Expected(const std::string& className) {
        return InstancesOf(fReference->output, className);
    }
    // Partners of each instance over every association of the group, from the JSON.
    static std::map<std::string, std::set<std::string> > JsonPartners() {
        std::map<std::string, std::set<std::string> > partners;
        for (const std::string& name : ScsiSasInventoryClasses()) {
            if (!IsAssociation(name)) continue;
            for (const nlohmann::json& link : Expected(name)) {
                const std::string a = PropertyOf(link, "Antecedent"),
                                  d = PropertyOf(link, "Dependent");
                partners[a].insert(d);
                partners[d].insert(a);
            }
        }
        return partners;
    }

    static TInventoryRun* fReference;
    static TServer* fServer;
};

TInventoryRun* ServerWbemcli::fReference = nullptr;
TServer* ServerWbemcli::fServer = nullptr;

}  // namespace

TEST_F(ServerWbemcli, EnumeratesInstancesAndTheirNamesAsTheJsonReportHasThem) {
    ASSERT_EQ(fReference->exitCode, 0) << fReference->stderrText;
    for (const std::string& className : ScsiSasInventoryClasses()) {
        SCOPED_TRACE(className);
        const std::vector<nlohmann::json> expected = Expected(className);
        ASSERT_FALSE(expected.empty());
        const TClientRun names = Wbemcli({"ein", fServer->Url(className)});
        const TClientRun instances = Wbemcli({"ei", "-nl", fServer->Url(className)});
        ASSERT_EQ(names.exitCode, 0) << names.err;
        ASSERT_EQ(instances.exitCode, 0) << instances.err;
        const std::vector<TPrinted> printedNames = ParsePrinted(names.out, fServer->PathPrefix());
        const std::vector<TPrinted> printed = ParsePrinted(instances.out, fServer->PathPrefix());
        ASSERT_EQ(printedNames.size(), expected.size()) << names.out;
        ASSERT_EQ(printed.size(), expected.size()) << instances.out;
        const bool keyless = expected[0]["path"] == className;
        for (size_t i = 0; i < expected.size(); ++i) {
            const nlohmann::json& properties = expected[i]["properties"];
            ASSERT_EQ(printed[i].properties.size(), properties.size()) << instances.out;
            for (size_t p = 0; p < properties.size(); ++p) {
                const std::string name = properties[p]["name"];
                if (properties[p]["type"] == "reference") {
                    EXPECT_EQ(printed[i].properties[p].compare(0, name.size() + 1, name + "="), 0);
                    continue;
                }
                EXPECT_EQ(printed[i].properties[p], name + "=" + Printed(properties[p]["value"]));
            }
            if (keyless || IsAssociation(className)) continue;
            EXPECT_EQ(printedNames[i].path, expected[i]["path"]);
            EXPECT_EQ(printed[i].path, expected[i]["path"]);
        }
    }
}

TEST_F(ServerWbemcli, GetsEachInstanceByItsName) {
    for (const char* className : {"ZORSG_LSISCSIProtocolController", "ZORSG_LSIDiskDrive",
                                  "ZORSG_LSIDiskFirmwareElement", "ZORSG_LSILogicalDisk"}) {
        for (const nlohmann::json& instance : Expected(className)) {
            const std::string path = instance["path"];
            const TClientRun run = Wbemcli({"gi", "-nl", fServer->Url(path)});
            ASSERT_EQ(run.exitCode, 0) << path << run.err;
            const std::vector<TPrinted> printed = ParsePrinted(run.out, fServer->PathPrefix());
            ASSERT_EQ(printed.size(), 1u) << run.out;
            EXPECT_EQ(WithNumbersUnquoted(printed[0].path), path);
            ASSERT_EQ(printed[0].properties.size(), instance["properties"].size());
            for (size_t p = 0; p < printed[0].properties.size(); ++p)
                EXPECT_EQ(printed[0].properties[p],
                          instance["properties"][p]["name"].get<std::string>() + "=" +
                              Printed(instance["properties"][p]["value"]));
        }
    }
    // An association by its two references, written as wbemcli takes them.
    const nlohmann::json link = Expected("ZORSG_LSIProtocolControllerForPhysicalDisk")[0];
    const std::string association =
        "ZORSG_LSIProtocolControllerForPhysicalDisk.Antecedent=root/cimv2:" +
        PropertyOf(link, "Antecedent").get<std::string>() +
        ",Dependent=root/cimv2:" + PropertyOf(link, "Dependent").get<std::string>();
    const TClientRun found = Wbemcli({"gi", "-nl", fServer->Url(association)});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(ParsePrinted(found.out, fServer->PathPrefix()).size(), 1u) << found.out;

    const TClientRun missing =
        Wbemcli({"gi", fServer->Url("ZORSG_LSIDiskDrive.CreationClassName=\"ZORSG_LSIDiskDrive\","
                                    "DeviceID=\"none\",SystemCreationClassName=\"ZOR\","
                                    "SystemName=\"LOCALHOST\"")});
    EXPECT_NE(missing.err.find("CIM_ERR_NOT_FOUND"), std::string::npos) << missing.err;
}

TEST_F(ServerWbemcli, WalksAssociationsToTheSamePartnersAsTheJsonReport) {
    const std::map<std::string, std::set<std::string> > partners = JsonPartners();
    ASSERT_FALSE(partners.empty());
    std::map<std::string, int> references;
    for (const std::string& name : ScsiSasInventoryClasses())
        if (IsAssociation(name))
            for (const nlohmann::json& link : Expected(name)) {
                ++references[PropertyOf(link, "Antecedent")];
                ++references[PropertyOf(link, "Dependent")];
            }
    for (const auto& entry : partners) {
        SCOPED_TRACE(entry.first);
        const TClientRun names = Wbemcli({"ain", fServer->Url(entry.first)});
        ASSERT_EQ(names.exitCode, 0) << names.err;
        EXPECT_EQ(PathsOf(ParsePrinted(names.out, fServer->PathPrefix())), entry.second)
            << names.out;
        const TClientRun instances = Wbemcli({"ai", "-nl", fServer->Url(entry.first)});
        EXPECT_EQ(PathsOf(ParsePrinted(instances.out, fServer->PathPrefix())), entry.second);
        const TClientRun referenceNames = Wbemcli({"rin", fServer->Url(entry.first)});
        EXPECT_EQ(ParsePrinted(referenceNames.out, fServer->PathPrefix()).size(),
                  static_cast<size_t>(references[entry.first]));
        const TClientRun referenceInstances = Wbemcli({"ri", "-nl", fServer->Url(entry.first)});
        EXPECT_EQ(ParsePrinted(referenceInstances.out, fServer->PathPrefix()).size(),
                  static_cast<size_t>(references[entry.first]));
    }

    // The filters, on a drive linked to its controller and to its firmware.
    const std::string drive = Expected("ZORSG_LSIDiskDrive")[0]["path"];
    const struct {
        std::vector<std::string> filter;
        std::string partnerClass;  // empty: no partner
    } cases[] = {
        {{"-ac", "ZORSG_LSIDiskFirmware"}, "ZORSG_LSIDiskFirmwareElement"},
        {{"-arc", "ZORSG_LSISCSIProtocolController"}, "ZORSG_LSISCSIProtocolController"},
        {{"-ar", "Dependent", "-ac", "ZORSG_LSIProtocolControllerForPhysicalDisk"},
         "ZORSG_LSISCSIProtocolController"},
        {{"-ar", "Antecedent"}, ""},
        {{"-arr", "Dependent"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"ain"};
        arguments.insert(arguments.end(), c.filter.begin(), c.filter.end());
        arguments.push_back(fServer->Url(drive));
        const TClientRun run = Wbemcli(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.filter[0] << run.err;
        const std::vector<TPrinted> printed = ParsePrinted(run.out, fServer->PathPrefix());
        if (c.partnerClass.empty()) {
            EXPECT_TRUE(printed.empty()) << c.filter[0] << run.out;
            continue;
        }
        ASSERT_EQ(printed.size(), 1u) << c.filter[0] << run.out;
        EXPECT_EQ(printed[0].path.compare(0, c.partnerClass.size() + 1, c.partnerClass + "."), 0);
    }
}

TEST_F(ServerWbemcli, NamesHandedOutAreFoundAgainAndResultClassFiltersReferences) {
    // Association names carry local references, which wbemcli prints and takes back.
    const TClientRun names = Wbemcli({"ein", fServer->Url("ZORSG_LSIDiskFirmware")});
    ASSERT_EQ(names.exitCode, 0) << names.err;
    const std::vector<TPrinted> printed = ParsePrinted(names.out, fServer->PathPrefix());
    ASSERT_EQ(printed.size(), Expected("ZORSG_LSIDiskFirmware").size());
    for (const TPrinted& name : printed) {
        EXPECT_EQ(name.path.find("localhost:"), std::string::npos) << name.path;
        const TClientRun found = Wbemcli({"gi", fServer->Url(name.path)});
        EXPECT_EQ(found.exitCode, 0) << name.path << found.err;
        EXPECT_EQ(ParsePrinted(found.out, fServer->PathPrefix()).size(), 1u) << found.out;
    }
    // ResultClass of ReferenceNames names the association class.
    const std::string drive = Expected("ZORSG_LSIDiskDrive")[0]["path"];
    const TClientRun references =
        Wbemcli({"rin", "-arc", "ZORSG_LSIDiskFirmware", fServer->Url(drive)});
    ASSERT_EQ(references.exitCode, 0) << references.err;
    const std::vector<TPrinted> links = ParsePrinted(references.out, fServer->PathPrefix());
    ASSERT_EQ(links.size(), 1u) << references.out;
    EXPECT_EQ(links[0].path.compare(0, 22, "ZORSG_LSIDiskFirmware."), 0) << links[0].path;
    const TClientRun unknown = Wbemcli({"rin", "-arc", "ZORSG_NoSuchClass", fServer->Url(drive)});
    EXPECT_NE(unknown.err.find("CIM_ERR_INVALID_PARAMETER"), std::string::npos) << unknown.err;

    // The interop namespace, under both its names, each listing itself by the name asked in.
    const std::string interop = "http://localhost:" + std::to_string(fServer->Port());
    for (const std::string nameSpace : {"interop", "root/interop"}) {
        const TClientRun namespaces =
            Wbemcli({"ei", "-nl", interop + "/" + nameSpace + ":CIM_Namespace", "Name"});
        ASSERT_EQ(namespaces.exitCode, 0) << namespaces.err;
        EXPECT_NE(namespaces.out.find("-Name=\"root/cimv2\""), std::string::npos) << namespaces.out;
        EXPECT_NE(namespaces.out.find("-Name=\"" + nameSpace + "\""), std::string::npos);
        EXPECT_NE(namespaces.out.find("localhost:" + std::to_string(fServer->Port()) + "/" +
                                      nameSpace + ":CIM_Namespace."),
                  std::string::npos)
            << namespaces.out;
        const std::string other = nameSpace == "interop" ? "root/interop" : "interop";
        EXPECT_EQ(namespaces.out.find("\"" + other + "\""), std::string::npos) << namespaces.out;
    }
    const TClientRun profiles =
        Wbemcli({"ei", "-nl", interop + "/root/interop:CIM_RegisteredProfile"});
    EXPECT_NE(profiles.out.find("-RegisteredName=\"Profile Registration\""), std::string::npos)
        << profiles.out << profiles.err;
}

TEST_F(ServerWbemcli, ServesTheSchemaAndRefusesWhatItDoesNotServe) {
    const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    const TClientRun names = Wbemcli({"ecn", fServer->Url()});
    ASSERT_EQ(names.exitCode, 0) << names.err;
    std::set<std::string> expected;
    for (const NZORVYN20::TSchemaClass& schemaClass : schema.GetClasses())
        expected.insert(schemaClass.name);
    EXPECT_EQ(PathsOf(ParsePrinted(names.out, fServer->PathPrefix())), expected);

    const TClientRun devices = Wbemcli({"ec", fServer->Url("CIM_LogicalDevice")});
    EXPECT_EQ(ParsePrinted(devices.out, fServer->PathPrefix()).size(), 6u) << devices.out;

    const TClientRun drive = Wbemcli({"gc", fServer->Url("ZORSG_LSIDiskDrive")});
    ASSERT_EQ(drive.exitCode, 0) << drive.err;
    for (const NZORVYN20::TSchemaProperty& property :
         schema.FindClass("ZORSG_LSIDiskDrive")->properties)
        EXPECT_NE(drive.out.find(property.name + "="), std::string::npos) << property.name;

    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } refusals[] = {
        {{"ein",
          "http://localhost:" + std::to_string(fServer->Port()) + "/root/other:ZORSG_LSIDiskDrive"},
         "CIM_ERR_INVALID_NAMESPACE"},
        {{"ein", fServer->Url("ZORSG_NoSuchClass")}, "CIM_ERR_INVALID_CLASS"},
        {{"di", fServer->Url(Expected("ZORSG_LSIDiskDrive")[0]["path"])}, "CIM_ERR_NOT_SUPPORTED"},
        {{"ci", fServer->Url(Expected("ZORSG_LSIDiskDrive")[0]["path"]), "Bus=1"},
         "CIM_ERR_NOT_SUPPORTED"},
        {{"cm", fServer->Url(Expected("ZORSG_LSIDiskDrive")[0]["path"]), "Reset"},
         "CIM_ERR_NOT_SUPPORTED"},
    };
    for (const auto& c : refusals) {
        const TClientRun run = Wbemcli(c.arguments);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments[0] << run.err;
    }
}

TEST_F(ServerWbemcli, BadBodiesAreAnsweredAndTheServerGoesOn) {
    namespace asio = boost::asio;
    asio::io_context context;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), fServer->Port());
    // Sends one request and reads the answer until the server closes the connection.
    auto send = [&](const std::string& head, const std::string& body) {
        asio::ip::tcp::socket socket(context);
        socket.connect(endpoint);
        const std::string request = head +
                                    "Host: localhost\r\nConnection: close\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        boost::system::error_code error;
        asio::write(socket, asio::buffer(request), error);
        std::string answer;
        char buffer[4096];
        for (;;) {
            const size_t count = socket.read_some(asio::buffer(buffer), error);
            answer.append(buffer, count);
            if (error) break;
        }
        return answer;
    };
    auto exchange = [&](const std::string& body, const std::string& method = "GetClass") {
        return send(
            "POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n"
            "CIMOperation: MethodCall\r\nCIMMethod: " +
                method + "\r\nCIMObject: root%2Fcimv2\r\n",
            body);
    };
    const std::string malformed[] = {
        "<CIM><MESSAGE ID=\"1\"><SIMPLEREQ><IMETHODCALL NAME=\"GetClass\">",
        "garbage \x01\x02",
        "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"2\" "
        "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>"
        "<IMETHODCALL NAME=\"GetInstance\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/>"
        "<NAMESPACE NAME=\"cimv2\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"InstanceName\">"
        "<INSTANCENAME CLASSNAME=\"ZORSG_lsiRawData\"/></IPARAMVALUE></IMETHODCALL></SIMPLEREQ>"
        "</MESSAGE></CIM>",
    };
    // Bodies that are not XML are refused at the HTTP level, as DSP0200 has it.
    for (const std::string& body : {malformed[0], malformed[1]}) {
        const std::string refused = exchange(body);
        EXPECT_EQ(refused.compare(0, 12, "HTTP/1.1 400"), 0) << refused;
        EXPECT_NE(refused.find("CIMError: request-not-well-formed"), std::string::npos) << refused;
    }
    const std::string keyless = exchange(malformed[2], "GetInstance");
    EXPECT_NE(keyless.find("<ERROR CODE=\"6\""), std::string::npos) << keyless;
    EXPECT_NE(keyless.find("no key properties"), std::string::npos) << keyless;
    // The CIM headers: missing, disagreeing with the body; M-POST; Expect: 100-continue.
    const std::string missing =
        send("POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n", malformed[2]);
    EXPECT_NE(missing.find("CIMError: unsupported-operation"), std::string::npos) << missing;
    const std::string mismatch = exchange(malformed[2], "GetClass");
    EXPECT_NE(mismatch.find("CIMError: header-mismatch"), std::string::npos) << mismatch;
    const std::string extended = send(
        "M-POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\n"
        "Man: http://www.dmtf.org/cim/mapping.http.v1.0 ; ns=73\r\n73-CIMOperation: MethodCall\r\n"
        "73-CIMMethod: GetInstance\r\n73-CIMObject: root/cimv2\r\n",
        malformed[2]);
    EXPECT_NE(extended.find("73-CIMOperation: MethodResponse"), std::string::npos) << extended;
    EXPECT_NE(extended.find("<ERROR CODE=\"6\""), std::string::npos) << extended;
    const std::string continued = send(
        "POST /cimom HTTP/1.1\r\nContent-Type: application/xml\r\nExpect: 100-continue\r\n"
        "CIMOperation: MethodCall\r\nCIMMethod: GetInstance\r\nCIMObject: root/cimv2\r\n",
        malformed[2]);
    EXPECT_EQ(continued.compare(0, 25, "HTTP/1.1 100 Continue\r\n\r\n"), 0) << continued;
    EXPECT_NE(continued.find("<ERROR CODE=\"6\""), std::string::npos) << continued;

    const std::string oversized = exchange(std::string(1024 * 1024 + 1, 'x'));
    EXPECT_EQ(oversized.compare(0, 12, "HTTP/1.1 413"), 0) << oversized.substr(0, 200);
    const std::string fits = exchange(std::string(1024 * 1024, ' '));
    EXPECT_NE(fits.find("CIMError: request-not-well-formed"), std::string::npos)
        << fits.substr(0, 400);

    const TClientRun after = Wbemcli({"ein", fServer->Url("ZORSG_LSIDiskDrive")});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(ParsePrinted(after.out, fServer->PathPrefix()).size(), 6u);
}

TEST_F(ServerWbemcli, SixteenParallelClientsGetTheSameAnswers) {
    const std::vector<std::string> classes = ScsiSasInventoryClasses();
    std::vector<TClientRun> runs(16);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < runs.size(); ++i)
        clients.emplace_back([&, i] {
            runs[i] = Wbemcli({"ei", "-nl", fServer->Url(classes[i % classes.size()])});
        });
    for (std::thread& client : clients) client.join();
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].exitCode, 0) << runs[i].err;
        EXPECT_EQ(ParsePrinted(runs[i].out, fServer->PathPrefix()).size(),
                  Expected(classes[i % classes.size()]).size());
        if (i >= classes.size()) {
            EXPECT_EQ(runs[i].out, runs[i - classes.size()].out);
        }
    }
}

TEST(ServerWbemcliTls, HttpsWithCredentialsAndACleanStop) {
    const std::string directory = TempDirectory();
    const std::string certificate = directory + "/cert.pem", key = directory + "/key.pem";
    std::string out, err;
    ASSERT_EQ(
        e2e_detail::RunCapturing({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                                  certificate, "-days", "1", "-subj", "/CN=localhost"},
                                 {}, out, err),
        0)
        << err;
    std::string hash;
    ASSERT_EQ(e2e_detail::RunCapturing({"/usr/bin/openssl", "passwd", "-6", "open sesame"}, {},
                                       hash, err),
              0);
    std::ofstream(directory + "/users") << "# who may read\noperator:" << hash;

    TServer server("sas1064", {"--tls-cert", certificate, "--tls-key", key, "--auth-file",
                               directory + "/users"});
    const std::string drives = "ZORSG_LSIDiskDrive";
    const TClientRun allowed =
        Wbemcli({"ein", "-noverify", server.Url(drives, "operator:open sesame")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err << server.Log();
    EXPECT_EQ(ParsePrinted(allowed.out, server.PathPrefix()).size(), 6u) << allowed.out;

    // Missing and wrong credentials, at once: each refusal comes after the server's pause.
    TClientRun refused[2];
    std::thread missing([&] { refused[0] = Wbemcli({"ein", "-noverify", server.Url(drives)}); });
    std::thread wrong([&] {
        refused[1] = Wbemcli({"ein", "-noverify", server.Url(drives, "operator:open sesame!")});
    });
    missing.join();
    wrong.join();
    EXPECT_NE(refused[0].err.find("Username/password required"), std::string::npos)
        << refused[0].err;
    EXPECT_NE(refused[1].err.find("Invalid username/password"), std::string::npos)
        << refused[1].err;
    EXPECT_TRUE(refused[0].out.empty() && refused[1].out.empty());
    EXPECT_EQ(server.Log().find("open sesame"), std::string::npos);  // never logged
    // The log: a line per request and per refused login; an auth file others can read is named.
    const std::string log = server.Log();
    EXPECT_NE(log.find(" request client=127.0.0.1 user=operator op=EnumerateInstanceNames "
                       "object=ZORSG_LSIDiskDrive status=0 instances=6 duration="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" refused login client=127.0.0.1 user=operator reason=wrong-credentials\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("warning: others can read the auth file " + directory + "/users"),
              std::string::npos)
        << log;

    // Plain HTTP is not spoken on the TLS port.
    const TClientRun plain =
        Wbemcli({"ein", "http://operator:open%20sesame@localhost:" + std::to_string(server.Port()) +
                            "/root/cimv2:ZORSG_LSIDiskDrive"});
    EXPECT_TRUE(plain.out.empty());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    int ignored = std::system(("rm -rf '" + directory + "'").c_str());
    (void)ignored;
}

TEST(ServerWbemcliStart, StopsOnSigtermAndRefusesUnsafeOrBadSettings) {
    {
        TServer server("sas1064", {"--cache-seconds", "0"});
        const TClientRun run = Wbemcli({"ein", server.Url("ZORSG_LSILogicalDisk")});
        EXPECT_EQ(ParsePrinted(run.out, server.PathPrefix()).size(), 2u) << run.err;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--serve", "0.0.0.0:0"}, 2, "not a loopback address"},
        {{"--serve", "0.0.0.0:0", "--auth-file", "/dev/null"}, 2, "not a loopback address"},
        {{"--serve", "127.0.0.1:99999"}, 2, "port"},
        {{"--serve", "::1:0"}, 2, "[ADDRESS]:PORT"},
        {{"--serve", "0", "--tls-cert", "/nonexistent.pem"}, 2, "go together"},
        {{"--auth-file", "/dev/null"}, 2, "need --serve"},
        {{"--serve", "0", "ZORSG_LSIDiskDrive"}, 2, "takes no classes"},
        {{"--serve", "0", "--output", "/tmp/report"}, 2, "--output does not go with it"},
        {{"--serve", "0", "--cache-seconds", "soon"}, 2, "not a number"},
        {{"--serve", "0", "--auth-file", "/nonexistent/users"}, 1, "cannot read the auth file"},
        {{"--serve", "0", "--tls-cert", "/nonexistent.pem", "--tls-key", "/nonexistent.pem"},
         1,
         "cannot read the certificate /nonexistent.pem: No such file or directory"},
        {{"--serve", "0", "--format", "json"}, 2, "--format does not go with it"},
        {{"--serve", "0", "--inventory-timeout", "60"}, 2, "does not go with --serve"},
        {{"--user", "nobody"}, 2, "need --serve"},
        {{"--serve", "0", "--user", "no-such-user-here"},
         1,
         "--user no-such-user-here: no such user"},
    };
    for (const auto& c : cases) {
        // Without the --format json that RunInventoryHost adds: --format does not go with --serve.
        std::vector<std::string> argv = {std::string(LSI_SIM_DIR) + "/run",
                                         "sas1064",
                                         "--plugin",
                                         LSI_PLUGIN_PATH,
                                         "--schema",
                                         LSI_SCHEMA_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        TClientRun run;
        run.exitCode = e2e_detail::RunCapturing(
            argv, {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST}, run.out, run.err);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[1] << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(ServerWbemcliStart, LogsEachRequestOrWithQuietTheFailedOnes) {
    for (const bool quiet : {false, true}) {
        TServer server("sas1064",
                       quiet ? std::vector<std::string>{"-q"} : std::vector<std::string>{});
        EXPECT_EQ(Wbemcli({"ein", server.Url("ZORSG_LSILogicalDisk")}).exitCode, 0);
        EXPECT_NE(Wbemcli({"gc", server.Url("ZORSG_NoSuchClass")}).exitCode, 0);
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        const std::string log = server.Log();
        const bool answered =
            log.find(
                " request client=127.0.0.1 user=- op=EnumerateInstanceNames "
                "object=ZORSG_LSILogicalDisk status=0 instances=2 duration=") != std::string::npos;
        EXPECT_EQ(answered, !quiet) << log;
        EXPECT_NE(log.find(" request client=127.0.0.1 user=- op=GetClass object=ZORSG_NoSuchClass "
                           "status=6 CIM_ERR_NOT_FOUND instances=- duration="),
                  std::string::npos)
            << log;
        // Started as root without --user, the server says so.
        EXPECT_EQ(log.find("warning: serving as root") != std::string::npos,
                  geteuid() == 0 && !quiet)
            << log;
    }
}

TEST(ServerWbemcliStart, TheNetworkSideRunsAsTheGivenUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can change the user the server runs as";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "this system has no user nobody";
    TServer server("sas1064", {"--user", "nobody"});
    const auto Status = [](pid_t pid) {
        return e2e_detail::ReadWhole("/proc/" + std::to_string(pid) + "/status");
    };
    const std::string status = Status(server.Pid());
    const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
    EXPECT_NE(status.find("\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("\nGid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid + "\n"),
              std::string::npos)
        << status;
    const size_t groups = status.find("\nGroups:\t");
    ASSERT_NE(groups, std::string::npos) << status;
    EXPECT_EQ(status.substr(groups + 9, status.find('\n', groups + 1) - groups - 9)
                  .find_first_not_of(' '),
              std::string::npos)
        << status;  // no supplementary group
    EXPECT_NE(status.find("\nCapPrm:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nCapEff:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << status;
    // The supervisor and the collection processes it starts keep the rights the server was
    // started with, and answer.
    const auto Children = [](pid_t pid) {
        std::istringstream list(e2e_detail::ReadWhole("/proc/" + std::to_string(pid) + "/task/" +
                                                      std::to_string(pid) + "/children"));
        std::vector<pid_t> children;
        for (pid_t child; list >> child;) children.push_back(child);
        return children;
    };
    const std::vector<pid_t> supervisor = Children(server.Pid());
    ASSERT_EQ(supervisor.size(), 1u);
    std::vector<pid_t> root = Children(supervisor[0]);
    EXPECT_EQ(root.size(), 2u);
    root.push_back(supervisor[0]);
    for (pid_t process : root)
        EXPECT_NE(Status(process).find("\nUid:\t0\t0\t0\t0\n"), std::string::npos);
    const TClientRun run = Wbemcli({"ein", server.Url("ZORSG_LSILogicalDisk")});
    EXPECT_EQ(ParsePrinted(run.out, server.PathPrefix()).size(), 2u) << run.err << server.Log();
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
    EXPECT_EQ(server.Log().find("warning: serving as root"), std::string::npos);
}

TEST(ServerWbemcliStart, StopsWithinASecondWhileACollectionRuns) {
    // A MegaIDE machine whose hyperlin announces that it runs, then waits until the test lets it
    // go: the collection is in progress for as long as the test needs.
    const std::string machine = TempDirectory();
    ASSERT_EQ(std::system(("cp -r '" + std::string(LSI_SIM_DIR) + "/machines/megaide/.' '" +
                           machine + "' && rm '" + machine + "/lsicontroller/hyperlin'")
                              .c_str()),
              0);
    const std::string started = machine + "/started", hold = machine + "/hold";
    ASSERT_EQ(mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    std::ofstream(machine + "/lsicontroller/hyperlin")
        << "#!/bin/sh\necho running > \"$LSI_SIM_MACHINE/started\"\n"
           "read line < \"$LSI_SIM_MACHINE/hold\"\n";
    ASSERT_EQ(chmod((machine + "/lsicontroller/hyperlin").c_str(), 0755), 0);
    const int startedFd = open(started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(startedFd, 0);

    TServer server(machine, {});
    TClientRun client;
    std::thread request([&] { client = Wbemcli({"ein", server.Url("ZORSG_LSIIDEDiskDrive")}); });
    pollfd fd = {startedFd, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 30000), 1) << server.Log();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    request.join();
    EXPECT_TRUE(client.out.empty()) << client.out;
    // The waiting client is told before the stop.
    EXPECT_NE(client.err.find("CIM_ERR_FAILED"), std::string::npos) << client.err;

    // Let the fake utility end.
    const int holdFd = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (holdFd >= 0) close(holdFd);
    close(startedFd);
    int ignored = std::system(("rm -rf '" + machine + "'").c_str());
    (void)ignored;
}

TEST(ServerWbemcliStart, AFailedUtilityRunAnswersCimErrFailedWithinTheUtilityTimeout) {
    // sas1064 whose cfggen hangs on its first LIST; every other run is answered as before.
    const std::string machine = TempDirectory();
    ASSERT_EQ(std::system(("cp -RL '" + std::string(LSI_SIM_DIR) + "/machines/sas1064/.' '" +
                           machine + "' && mkdir '" + machine + "/sim-lsicontroller' && mv '" +
                           machine + "/lsicontroller/cfggen' '" + machine + "/sim-lsicontroller/'")
                              .c_str()),
              0);
    std::ofstream(machine + "/lsicontroller/cfggen")
        << "#!/bin/bash\nif [ \"$*\" = LIST ] && mkdir \"$LSI_SIM_MACHINE/hung\" 2>/dev/null; "
           "then\n"
           "    exec sleep 60\nfi\n"
           "exec \"$LSI_SIM_MACHINE/sim-lsicontroller/cfggen\" \"$@\"\n";
    ASSERT_EQ(chmod((machine + "/lsicontroller/cfggen").c_str(), 0755), 0);

    TServer server(machine, {"--utility-timeout", "1"});
    const auto start = std::chrono::steady_clock::now();
    const TClientRun run = Wbemcli({"ein", server.Url("ZORSG_LSIDiskDrive")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("CIM_ERR_FAILED"), std::string::npos) << run.err;
    // The answer names the class; the command line is for the log alone.
    EXPECT_NE(run.err.find("collecting ZORSG_LSIDiskDrive failed: a utility run failed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("cfggen"), std::string::npos) << run.err;
    EXPECT_NE(server.Log().find("utility run failed: ./lsicontroller/cfggen LIST: timed out"),
              std::string::npos)
        << server.Log();
    // The schema is still served, and the server stops cleanly.
    const TClientRun classes = Wbemcli({"gc", server.Url("ZORSG_LSIDiskDrive")});
    EXPECT_EQ(classes.exitCode, 0) << classes.err;
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
    int ignored = std::system(("rm -rf '" + machine + "'").c_str());
    (void)ignored;
}

// On a machine of two utilities, whose controllers share numbers, the server walks each
// controller to its own partners alone, and serves the operation of each volume that runs one.
TEST(ServerWbemcliMixed, EachControllerReachesItsOwnPartners) {
    const TInventoryRun reference = RunInventoryHost("sas2-sas3", ScsiSasInventoryClasses());
    ASSERT_EQ(reference.exitCode, 0) << reference.stderrText;
    TServer server("sas2-sas3", {});
    // Every controller number an object path names ("LSISCSIController3Volume2" names 3).
    const auto controllersIn = [](const std::string& path) {
        std::set<std::string> numbers;
        const std::string prefix = "LSISCSIController";
        for (size_t at = path.find(prefix); at != std::string::npos;
             at = path.find(prefix, at + 1)) {
            const size_t start = at + prefix.size();
            const size_t end = path.find_first_not_of("0123456789", start);
            if (end != start) numbers.insert(path.substr(start, end - start));
        }
        return numbers;
    };
    const std::vector<nlohmann::json> controllers =
        InstancesOf(reference.output, "ZORSG_LSISCSIProtocolController");
    ASSERT_EQ(controllers.size(), 3u);
    for (const nlohmann::json& controller : controllers) {
        const std::string path = controller["path"];
        SCOPED_TRACE(path);
        const TClientRun names = Wbemcli({"ain", server.Url(path)});
        ASSERT_EQ(names.exitCode, 0) << names.err;
        const std::vector<TPrinted> partners = ParsePrinted(names.out, server.PathPrefix());
        EXPECT_FALSE(partners.empty());
        for (const TPrinted& partner : partners)
            EXPECT_EQ(controllersIn(partner.path), controllersIn(path)) << partner.path;
    }

    const std::string rebuilding = InstancesOf(reference.output, "ZORSG_LSILogicalDisk")[3]["path"];
    const TClientRun volume = Wbemcli({"gi", "-nl", server.Url(rebuilding)});
    ASSERT_EQ(volume.exitCode, 0) << volume.err;
    EXPECT_NE(volume.out.find("-CurrentOperation=\"Rebuild\""), std::string::npos) << volume.out;
    EXPECT_NE(volume.out.find("-PercentCompleteText=\"4.19%\""), std::string::npos) << volume.out;
}
