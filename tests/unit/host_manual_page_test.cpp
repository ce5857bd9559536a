// The manual page keeps up with the tool: every option and format of `inventory-host --help`,
// every exit status it names, every metric family the tool can print, every operation the server
// serves, every CIMError it refuses with and every alert rule shipped are described there,
// all read from the tool as built and from its sources; and its examples work when pasted from the
// rendered page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/e2e_support.h"

namespace {

// The page's source with "\-" written as the hyphen it stands for.
std::string PageSource() {
    const std::string source =
        e2e_detail::ReadWhole(std::string(LSI_SOURCE_DIR) + "/man/inventory-host.1");
    return std::regex_replace(source, std::regex(R"(\\-)"), "-");
}

bool PageNames(const std::string& page, const std::string& word) {
    return std::regex_search(page, std::regex("(^|[^a-z_-])" + word + "([^a-z_-]|$)"));
}

std::string HelpText() {
    std::string out, err;
    EXPECT_EQ(0, e2e_detail::RunCapturing({LSI_INVENTORY_HOST, "--help"}, {}, out, err)) << err;
    return out;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[group]);
    return found;
}

// The metric families: the names the tool's printers spell out, and the TYPE lines of a run on
// a simulated machine (which also catches a name put together at run time).
std::set<std::string> MetricFamilies() {
    std::set<std::string> families;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(LSI_SOURCE_DIR) + "/host/tool")) {
        const std::set<std::string> names = Matches(e2e_detail::ReadWhole(entry.path().string()),
                                                    std::regex(R"x("(lsi_[a-z0-9_]+)")x"), 1);
        families.insert(names.begin(), names.end());
    }
    std::string out, err;
    e2e_detail::RunCapturing(
        {std::string(LSI_SIM_DIR) + "/run", "sas1064", "--plugin", LSI_PLUGIN_PATH, "--schema",
         LSI_SCHEMA_PATH, "--format", "prometheus"},
        {std::string("INVENTORY_HOST=") + LSI_INVENTORY_HOST}, out, err);
    EXPECT_NE(std::string::npos, out.find("# TYPE lsi_physical_disk_state gauge")) << err;
    const std::set<std::string> printed =
        Matches(out, std::regex(R"(# TYPE (lsi_[a-z0-9_]+) )"), 1);
    families.insert(printed.begin(), printed.end());
    return families;
}

}  // namespace

TEST(HostManualPage, DescribesEveryOptionFormatAndExitStatusOfTheHelpText) {
    const std::string page = PageSource();
    const std::string help = HelpText();

    const std::set<std::string> options =
        Matches(help, std::regex(R"((^|[\s\[|])(--?[a-z][a-z-]*))"), 2);
    ASSERT_GT(options.size(), 5u) << help;
    for (const std::string& name : options)
        EXPECT_TRUE(PageNames(page, name)) << name << " is not in the manual page";

    // The formats of the help text's --format, in the page's synopsis line for --format.
    std::smatch helpFormats, pageFormats;
    ASSERT_TRUE(std::regex_search(help, helpFormats, std::regex(R"(--format ([a-z]+(\|[a-z]+)+))")))
        << help;
    ASSERT_TRUE(std::regex_search(page, pageFormats, std::regex(R"(--format\n\.BR ([^\n]+))")));
    const std::string formatLine = pageFormats[1];
    for (const std::string& name : Matches(helpFormats[1].str(), std::regex("[a-z]+"), 0))
        EXPECT_TRUE(PageNames(formatLine, name))
            << "--format " << name << " is not in the synopsis";

    // Every status the help text names heads an entry (a .B or .BR line) of EXIT STATUS.
    const size_t exitAt = help.find("Exit status:");
    ASSERT_NE(std::string::npos, exitAt) << help;
    const size_t sectionAt = page.find(".SH EXIT STATUS");
    ASSERT_NE(std::string::npos, sectionAt);
    std::istringstream section(
        page.substr(sectionAt, page.find(".SH ", sectionAt + 1) - sectionAt));
    std::string entries, line;
    while (std::getline(section, line))
        if (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0) entries += line + "\n";
    const std::set<std::string> statuses =
        Matches(help.substr(exitAt), std::regex(R"((^|[\s;])([0-9]{1,3})( |,))"), 2);
    ASSERT_GT(statuses.size(), 4u) << help.substr(exitAt);
    for (const std::string& status : statuses)
        EXPECT_TRUE(std::regex_search(entries, std::regex("(^|[^0-9])" + status + "([^0-9]|$)")))
            << "exit status " << status << " has no entry in EXIT STATUS";
}

TEST(HostManualPage, DescribesEveryMetricFamily) {
    const std::string page = PageSource();
    const std::set<std::string> families = MetricFamilies();
    ASSERT_GT(families.size(), 10u);
    for (const std::string& name : families)
        EXPECT_TRUE(PageNames(page, name)) << name << " is not in the manual page";
}

// What the server serves and refuses, and the alert rules shipped, read from their sources: every
// operation of the server's method table, every CIMError value it answers with, every alert.
TEST(HostManualPage, DescribesEveryServedOperationHttpRefusalAndAlertRule) {
    const std::string page = PageSource();
    const std::string source = std::string(LSI_SOURCE_DIR);

    const std::set<std::string> operations =
        Matches(e2e_detail::ReadWhole(source + "/host/server/cim_operations.cpp"),
                std::regex(R"x(\{"([A-Z][A-Za-z]+)",\s*&TOperation::)x"), 1);
    ASSERT_GT(operations.size(), 15u);
    for (const std::string& name : operations)
        EXPECT_TRUE(PageNames(page, name)) << "operation " << name << " is not in the manual page";

    std::set<std::string> refusals;
    for (const char* file :
         {"/host/server/cimxml_request.cpp", "/host/server/cim_operations.cpp"}) {
        const std::set<std::string> found =
            Matches(e2e_detail::ReadWhole(source + file),
                    std::regex(R"x(HttpRefusal\(\s*[0-9]+,\s*"([a-z-]+)")x"), 1);
        refusals.insert(found.begin(), found.end());
    }
    ASSERT_GT(refusals.size(), 5u);
    for (const std::string& value : refusals)
        EXPECT_TRUE(PageNames(page, value)) << "CIMError " << value << " is not in the manual page";

    const std::set<std::string> alerts =
        Matches(e2e_detail::ReadWhole(source + "/contrib/prometheus/lsi-controller-alerts.yml"),
                std::regex(R"(- alert: ([A-Za-z]+))"), 1);
    ASSERT_GT(alerts.size(), 3u);
    for (const std::string& name : alerts)
        EXPECT_TRUE(PageNames(page, name)) << "alert " << name << " is not in the manual page";
}

// The rendered page is what a reader copies: its command lines are plain ASCII (no typographic
// hyphens or quotes), and the lines that build D give the object path of a real drive.
TEST(HostManualPage, ExamplesWorkWhenPastedFromTheRenderedPage) {
    if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
    std::string rendered, err;
    ASSERT_EQ(0, e2e_detail::RunCapturing(
                     {"/bin/sh", "-c", "LC_ALL=C.UTF-8 exec groff -man -Tutf8 -P-cbou \"$0\"",
                      std::string(LSI_SOURCE_DIR) + "/man/inventory-host.1"},
                     {}, rendered, err))
        << err;
    std::istringstream lines(rendered);
    std::string line, script;
    int commands = 0;
    while (std::getline(lines, line)) {
        const std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        const bool command = text.rfind("wbemcli ", 0) == 0 ||
                             text.rfind("inventory-host ", 0) == 0 || text.rfind("D=", 0) == 0;
        if (!command) continue;
        ++commands;
        for (unsigned char c : text) EXPECT_LT(c, 0x80u) << "not ASCII: " << text;
        if (text.rfind("D=", 0) == 0) script += text + "\n";
    }
    EXPECT_GT(commands, 10);
    ASSERT_FALSE(script.empty()) << rendered;

    std::string path;
    ASSERT_EQ(0, e2e_detail::RunCapturing({"/bin/bash", "-c", script + "printf %s \"$D\""}, {},
                                          path, err))
        << script << err;
    const TInventoryRun run = RunInventoryHost("sas1064", {"ZORSG_LSIDiskDrive"});
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    std::set<std::string> paths;
    for (const nlohmann::json& drive : InstancesOf(run.output, "ZORSG_LSIDiskDrive"))
        paths.insert(drive["path"].get<std::string>());
    EXPECT_EQ(1u, paths.count(path)) << path;
}
