// inventory-host run through sim/run: output shape, options and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/e2e_support.h"
#include "support/plugin_classes.h"

// Runs the inventory-host program as a child process against simulated machines and checks its
// printed report, standard error, exit status and the simulator's log. The first argument of
// RunInventoryHost picks the machine, by name or by the path of a temporary directory that a test
// has filled, and the words after it go to the tool. The tests for --list-classes and --version,
// and the one for the simulated utilities, start their programs directly through RunCapturing. No
// test depends on another: each makes its own runs and directories.
TEST(HostInventoryHost, FullInventoryOfAnEmptyMachineAsJSON) {
    TInventoryRun run = RunInventoryHost("empty", {});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    ASSERT_TRUE(run.output.is_object()) << run.stdoutText;
    EXPECT_EQ(run.output["plugin"], nlohmann::json::parse(R"({"name":"LSIController",
        "version":"1.0","interfaceVersion":"1.0","type":0})"));

    const nlohmann::json& requests = run.output["requests"];
    // Must stop the test on a wrong size: the list is const, and indexing a const JSON array past
    // its end, as [21] would with fewer entries, is undefined.
    ASSERT_EQ(requests.size(), 22u);
    EXPECT_EQ(requests[0]["classes"], nlohmann::json::parse(R"(["ZORSG_lsiRawData"])"));
    EXPECT_EQ(requests[21]["classes"],
              nlohmann::json::parse(R"(["ZORSG_LSIIDEControllerBIOSElement"])"));
    for (const nlohmann::json& request : requests) {
        // With no class named, every class gets a request of its own, so 22 requests carry one
        // class each and one failure cannot take others with it.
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
    // A comma joins classes into one request, while a separate word starts another: three names
    // here give two requests, the first holding two classes.
    TInventoryRun run = RunInventoryHost(
        "empty", {"--format", "mof", "--request", "ZORSG_LSIDiskDrive,ZORSG_LSILogicalDisk",
                  "ZORSG_LSIIDEDiskDrive"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_TRUE(run.output.is_null());
    // Compared whole, so a stray instance or log line in the MOF text would fail; a request
    // without instances leaves just its heading.
    EXPECT_EQ(run.stdoutText,
              "// Plug-in LSIController 1.0, interface 1.0, type 0\n"
              "\n// Request 1: ZORSG_LSIDiskDrive, ZORSG_LSILogicalDisk\n"
              "\n// Request 2: ZORSG_LSIIDEDiskDrive\n");
}

TEST(HostInventoryHost, MixedGroupRequestIsReportedAndTheNextOneStillRuns) {
    TInventoryRun run = RunInventoryHost(
        "empty", {"--request", "ZORSG_LSIDiskDrive,ZORSG_LSIIDEDiskDrive", "ZORSG_LSIDiskDrive"});
    // One failed request is enough for status 3, even though the second succeeds. That keeps it
    // apart from 1 for setup failures and 2 for usage errors in the table further down.
    EXPECT_EQ(run.exitCode, 3) << run.stderrText;
    // The size has to be settled first: indexing a non-const JSON array past its end adds nulls,
    // so a missing second request would pass the is_null check below.
    ASSERT_EQ(run.output["requests"].size(), 2u);
    EXPECT_EQ(run.output["requests"][0]["error"]["statusCode"], 2);
    EXPECT_FALSE(run.output["requests"][0]["error"]["message"].get<std::string>().empty());
    EXPECT_TRUE(run.output["requests"][1]["error"].is_null());
}

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty part would count once per position, the end included.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

// What the tool says on standard error, and its exit status, for usage errors, setup failures,
// warnings and their options. Standard error is a pipe here: no status line may show.
TEST(HostInventoryHost, MessagesAndExitStatuses) {
    const std::string try_help = "Try 'inventory-host --help'.\n";
    const std::string emptyUtilities = std::string(LSI_SIM_DIR) + "/machines/empty/lsicontroller/";
    const std::string driverWarning = "inventory-host: warning: LSIController: Couldn't open";
    struct TCase {
        const char* machine;
        std::vector<std::string> arguments;
        int exitCode;
        std::string stderrText;         // exact, when not empty
        std::vector<std::string> once;  // each printed exactly once
        // Whether standard output must hold a JSON object; false for the runs that stop before
        // collecting anything.
        bool reportExpected;
    };
    // Status 2 goes with a bad command line, 1 with a plug-in or schema that cannot be loaded, and
    // 0 with completed runs, warnings or not.
    const TCase cases[] = {
        {"empty",
         {"--format", "xml"},
         2,
         "inventory-host: unknown format xml (use mof, json, prometheus or table)\n" + try_help,
         {},
         false},
        {"empty",
         {"--no-such-option"},
         2,
         "inventory-host: unknown option --no-such-option\n" + try_help,
         {},
         false},
        {"empty",
         {"--request"},
         2,
         "inventory-host: option --request needs a value\n" + try_help,
         {},
         false},
        {"empty",
         {"-v", "-q"},
         2,
         "inventory-host: -v and -q cannot be given together\n" + try_help,
         {},
         false},
        {"empty",
         {"ZORSG_NoSuchClass"},
         2,
         "",
         {"unknown class ZORSG_NoSuchClass", try_help},
         false},
        {"empty",
         {"--plugin", "/nonexistent/liblsicontroller.pi.so"},
         1,
         "",
         {"cannot be found"},
         false},
        {"empty", {"--plugin", LSI_SCHEMA_PATH}, 1, "", {"is not a shared object"}, false},
        {"empty", {"--schema", "/nonexistent/zorsg.mof"}, 1, "", {"cannot read the schema"}, false},
        // No utility at all: one warning naming the directory, the utilities and --workdir.
        {"empty",
         {},
         0,
         "",
         {"inventory-host: warning: no LSI utility in " + emptyUtilities +
              " (looked for cfggen, sas2ircu, sas3ircu, cfg1030 and hyperlin)",
          "--workdir"},
         true},
        {"empty", {"-q", "ZORSG_LSIDiskDrive"}, 0, "", {}, true},
        // The missing-driver messages (level 1) are warnings, once each over two collections.
        {"mptctl-missing",
         {"ZORSG_lsiRawData", "ZORSG_LSIProtocolControllerForPhysicalDisk"},
         0,
         "",
         {driverWarning, "warning: LSIController: Make sure the mptctl driver is loaded\n",
          "warning: LSIController: Unable to determine LSIController Informtion\n"},
         true},
        {"mptctl-missing", {"-q", "ZORSG_lsiRawData"}, 0, "", {}, true},
        // -v echoes the log in place of the warnings.
        {"mptctl-missing",
         {"-v", "ZORSG_lsiRawData"},
         0,
         "",
         {"log(1): LSIController: Couldn't open /dev/mptctl\n"},
         true},
        {"sas1064", {"ZORSG_LSIDiskDrive"}, 0, "", {}, true},
    };
    for (const TCase& c : cases) {
        // The first argument is read only when there is one, since the case without arguments has
        // an empty vector.
        SCOPED_TRACE(std::string(c.machine) + " " +
                     (c.arguments.empty() ? std::string() : c.arguments[0]));
        TInventoryRun run = RunInventoryHost(c.machine, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.stderrText;
        if (!c.stderrText.empty()) {
            EXPECT_EQ(run.stderrText, c.stderrText);
        }
        // Exactly one, so both a lost message and one repeated by the second collection fail.
        for (const std::string& part : c.once)
            EXPECT_EQ(Occurrences(run.stderrText, part), 1u) << part << "\n" << run.stderrText;
        // A case that names neither an exact text nor parts demands silence, which is how the -q
        // rows and the sas1064 row are checked.
        if (c.stderrText.empty() && c.once.empty()) {
            EXPECT_EQ(run.stderrText, "");
        }
        // The status line starts with a carriage return, so finding none shows that it stayed off.
        EXPECT_EQ(run.stderrText.find('\r'), std::string::npos);
        EXPECT_EQ(run.output.is_object(), c.reportExpected) << run.stdoutText;
        // The rejected "-v -q" row passes through here too; its usage message does not contain the
        // word either.
        if (c.arguments.size() > 1 && c.arguments[0] == "-v") {
            EXPECT_EQ(run.stderrText.find("warning"), std::string::npos);
        }
    }
}

TEST(HostInventoryHost, ClassNamesMatchRegardlessOfCaseAndPrintAsTheSchemaSpellsThem) {
    // Gives one class in two spellings, as a plain word and through --request, so both ways in are
    // checked; the repeat stays a second request.
    TInventoryRun run =
        RunInventoryHost("sas1064", {"zorsg_lsidiskdrive", "--request", "ZORSG_LSIDISKDRIVE"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    ASSERT_EQ(run.output["requests"].size(), 2u);
    for (const nlohmann::json& request : run.output["requests"]) {
        EXPECT_EQ(request["classes"], nlohmann::json::parse(R"(["ZORSG_LSIDiskDrive"])"));
        // Instances prove that the differently spelled name also reached the collection, not just
        // the heading.
        EXPECT_FALSE(request["instances"].empty());
    }
}

TEST(HostInventoryHost, ListClassesAndVersion) {
    std::string out, err;
    ASSERT_EQ(
        e2e_detail::RunCapturing(
            {LSI_INVENTORY_HOST, "--schema", LSI_SCHEMA_PATH, "--list-classes"}, {}, out, err),
        0)
        << err;
    std::vector<std::string> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    std::vector<std::string> expected = FullInventoryClasses();
    // Order is not part of the check, but duplicates are: sorted vectors keep them, so a class
    // listed twice would fail.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    out.clear();
    ASSERT_EQ(e2e_detail::RunCapturing(
                  {LSI_INVENTORY_HOST, "--plugin", LSI_PLUGIN_PATH, "--version"}, {}, out, err),
              0)
        << err;
    EXPECT_EQ(out, std::string("inventory-host 1.0\nplug-in LSIController 1.0, interface 1.0 (") +
                       LSI_PLUGIN_PATH + ")\n");
    EXPECT_EQ(err, "");
}

TEST(HostInventoryHost, InitLoadsTheManagementModuleOnAMachineWithOnlyTheBase) {
    TTemporaryDirectory machine;
    // The base module is listed but mptctl is not, which makes the tool load it. The empty machine
    // lists no such driver and logs no modprobe at all.
    machine.Write("system/lsmod", "Module Size Used by\nmptbase 106052 1 mptsas\n");
    TInventoryRun run = RunInventoryHost(machine.Path(), {"-v", "ZORSG_LSIDiskDrive"});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(run.simLog, "modprobe mptctl\n");
}

TEST(HostSimMachine, UtilitiesAnswerFromReportsAndSystemToolsFromTheMachine) {
    TTemporaryDirectory machine;
    // The file name is the utility's name and its arguments joined by "_", with "/" written as
    // "%": "hyperlin /Ia /Wv" reads hyperlin_%Ia_%Wv. The missing final line end shows that the
    // text is passed on unchanged.
    machine.Write("reports/hyperlin_%Ia_%Wv", "first line\nno line end");
    machine.Write("reports/cfggen_0_DISPLAY_zorfru", "Controller information\n");
    machine.Write("system/proc-scsi-scsi", "Attached devices:\n");
    // Both utilities are links to one program, which must tell them apart by the name it was
    // started under. The quote opened last is closed by the name appended in the command below.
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
    // A utility without a matching report fails with 1, as for controller 1, whereas a system tool
    // without its file, such as lsmod here, succeeds and prints nothing.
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
        // These programs run without sim/run, so the variable has to tell them which machine to
        // answer for.
        EXPECT_EQ(e2e_detail::RunCapturing(c.argv, {"LSI_SIM_MACHINE=" + machine.Path()}, out, err),
                  c.exitCode);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(err, "");
    }
}
