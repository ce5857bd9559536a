// inventory-host run through sim/run: output shape, options and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/e2e_support.h"

namespace {

class TTinyMachine {
  public:
    TTinyMachine() {
        char name[] = "/tmp/host-e2e-machine-XXXXXX";
        fPath = mkdtemp(name);
    }
    ~TTinyMachine() {
        int ignored = std::system(("rm -rf '" + fPath + "'").c_str());
        (void)ignored;
    }
    void Write(const std::string& relative, const std::string& text) const {
        std::string directory = relative.substr(0, relative.rfind('/'));
        int ignored = std::system(("mkdir -p '" + fPath + "/" + directory + "'").c_str());
        (void)ignored;
        std::ofstream(fPath + "/" + relative, std::ios::binary) << text;
    }
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
};

}  // namespace

TEST(HostInventoryHost, FullInventoryOfAnEmptyMachineAsJSON) {
    TInventoryRun run = RunInventoryHost("empty", {});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
    EXPECT_EQ(run.output["plugin"], nlohmann::json::parse(R"({"name":"LSIController",
        "version":"1.0","interfaceVersion":"1.0","type":0})"));

    const nlohmann::json& requests = run.output["requests"];
    ASSERT_EQ(requests.size(), 22u);
    EXPECT_EQ(requests[0]["classes"], nlohmann::json::parse(R"(["ZORSG_lsiRawData"])"));
    EXPECT_EQ(requests[21]["classes"],
              nlohmann::json::parse(R"(["ZORSG_LSIIDEControllerBIOSElement"])"));
    for (const nlohmann::json& request : requests) {
        EXPECT_EQ(request["classes"].size(), 1u);
        EXPECT_TRUE(request["error"].is_null()) << request;
        EXPECT_TRUE(request["instances"].is_array());
        EXPECT_TRUE(request["instances"].empty()) << request;
    }
    EXPECT_TRUE(run.output["log"].is_array());
    EXPECT_EQ(run.output["schemaViolations"], nlohmann::json::array());
    EXPECT_TRUE(InstancesOf(run.output, "ZORSG_LSIDiskDrive").empty());
    EXPECT_EQ(run.simLog, "");  // no mpt driver listed, so no modprobe
}

TEST(HostInventoryHost, MOFOutputAndNamedRequests) {
    TInventoryRun run = RunInventoryHost(
        "empty", {"--format", "mof", "--request", "ZORSG_LSIDiskDrive,ZORSG_LSILogicalDisk",
                  "ZORSG_LSIIDEDiskDrive"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_TRUE(run.output.is_null());
    EXPECT_EQ(run.stdoutText,
              "// Plug-in LSIController 1.0, interface 1.0, type 0\n"
              "\n// Request 1: ZORSG_LSIDiskDrive, ZORSG_LSILogicalDisk\n"
              "\n// Request 2: ZORSG_LSIIDEDiskDrive\n");
}

TEST(HostInventoryHost, MixedGroupRequestIsReportedAndTheNextOneStillRuns) {
    TInventoryRun run = RunInventoryHost(
        "empty", {"--request", "ZORSG_LSIDiskDrive,ZORSG_LSIIDEDiskDrive", "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(run.exitCode, 3) << run.stderrText;
    ASSERT_EQ(run.output["requests"].size(), 2u);
    EXPECT_EQ(run.output["requests"][0]["error"]["statusCode"], 2);
    EXPECT_FALSE(run.output["requests"][0]["error"]["message"].get<std::string>().empty());
    EXPECT_TRUE(run.output["requests"][1]["error"].is_null());
}

TEST(HostInventoryHost, UsageAndSetupErrorsHaveTheirExitCodes) {
    struct TCase {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const TCase cases[] = {
        {{"--format", "xml"}, 2, "Usage: inventory-host"},
        {{"--no-such-option"}, 2, "Usage: inventory-host"},
        {{"--request"}, 2, "needs a value"},
        {{"ZORSG_NoSuchClass"}, 2, "unknown class ZORSG_NoSuchClass"},
        {{"--plugin", "/nonexistent/liblsicontroller.pi.so"}, 1, "cannot be found"},
        {{"--plugin", LSI_SCHEMA_PATH}, 1, "is not a shared object"},
        {{"--schema", "/nonexistent/zorsg.mof"}, 1, "cannot read the schema"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        TInventoryRun run = RunInventoryHost("empty", c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
        EXPECT_TRUE(run.stdoutText.empty()) << run.stdoutText;
    }
}

TEST(HostInventoryHost, InitLoadsTheManagementModuleOnAMachineWithOnlyTheBase) {
    TTinyMachine machine;
    machine.Write("system/lsmod", "Module Size Used by\nmptbase 106052 1 mptsas\n");
    TInventoryRun run = RunInventoryHost(machine.Path(), {"-v", "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(run.simLog, "modprobe mptctl\n");
}

TEST(HostSimMachine, UtilitiesAnswerFromReportsAndSystemToolsFromTheMachine) {
    TTinyMachine machine;
    machine.Write("reports/hyperlin_%Ia_%Wv", "first line\nno line end");
    machine.Write("reports/cfggen_0_DISPLAY_zorfru", "Controller information\n");
    machine.Write("system/proc-scsi-scsi", "Attached devices:\n");
    std::string link = "ln -s '" + std::string(LSI_SIM_DIR) + "/bin/sim-utility' '" +
                       machine.Path() + "/lsicontroller/";
    ASSERT_EQ(std::system(("mkdir -p '" + machine.Path() + "/lsicontroller' && " + link +
                           "hyperlin' && " + link + "cfggen'")
                              .c_str()),
              0);

    struct TCase {
        std::vector<std::string> argv;
        int exitCode;
        std::string printed;
    };
    const std::string bin = std::string(LSI_SIM_DIR) + "/bin/";
    const TCase cases[] = {
        {{machine.Path() + "/lsicontroller/hyperlin", "/Ia", "/Wv"}, 0, "first line\nno line end"},
        {{machine.Path() + "/lsicontroller/cfggen", "0", "DISPLAY", "zorfru"},
         0,
         "Controller information\n"},
        {{machine.Path() + "/lsicontroller/cfggen", "1", "DISPLAY", "zorfru"}, 1, ""},
        {{machine.Path() + "/lsicontroller/hyperlin", "../x"}, 1, ""},
        {{bin + "cat", "/proc/scsi/scsi"}, 0, "Attached devices:\n"},
        {{bin + "lsmod"}, 0, ""},
        {{bin + "lspci", "-b"}, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.argv.back());
        std::string out, err;
        EXPECT_EQ(e2e_detail::RunCapturing(c.argv, {"LSI_SIM_MACHINE=" + machine.Path()}, out, err),
                  c.exitCode);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(err, "");
    }
}
