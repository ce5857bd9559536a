// The installed and the packaged inventory-host: they find their plug-in and schema relative to
// where they are, whatever the prefix, also when started through a symbolic link, and print
// exactly what the build tree's tool prints. The installed units pass systemd-analyze and take
// the tool's stops for clean ones, the settings example sets nothing, the administrator's guide
// names what is installed, the package's maintainer scripts run in a root of their own, and the
// RPM passes rpmlint and provides none of the private libraries.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/e2e_support.h"
#include "support/fault_machine.h"
#include "support/plugin_classes.h"

namespace {

struct TToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// The tool on a simulated machine with its default plug-in and schema.
TToolRun RunOnMachine(const std::string& tool, const std::string& machine) {
    std::vector<std::string> argv = {std::string(LSI_SIM_DIR) + "/run", machine};
    const std::vector<std::string>& classes = ScsiSasInventoryClasses();
    argv.insert(argv.end(), classes.begin(), classes.end());
    TToolRun run;
    run.exitCode = e2e_detail::RunCapturing(argv, {"INVENTORY_HOST=" + tool}, run.out, run.err);
    return run;
}

const TToolRun& BuildTreeRun() {
    static const TToolRun run = RunOnMachine(LSI_INVENTORY_HOST, "sas1064");
    return run;
}

void ExpectSameAsBuildTree(const std::string& tool) {
    ASSERT_EQ(BuildTreeRun().exitCode, 0) << BuildTreeRun().err;
    ASSERT_NE(BuildTreeRun().out.find("instance of ZORSG_LSIDiskDrive"), std::string::npos);
    TToolRun run = RunOnMachine(tool, "sas1064");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, BuildTreeRun().out);
}

int RunCommand(const std::vector<std::string>& argv, std::string& printed) {
    std::string out, err;
    int code = e2e_detail::RunCapturing(argv, {}, out, err);
    printed = out + err;
    return code;
}

// cmake --install of the build tree below PREFIX.
int Install(const std::string& prefix, std::string& printed) {
    return RunCommand({LSI_CMAKE_COMMAND, "--install", LSI_BUILD_DIR, "--prefix", prefix}, printed);
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The one file with this suffix in the directory, or "" when there is not exactly one.
std::string OnlyFileEndingIn(const std::string& directory, const std::string& suffix) {
    std::vector<std::string> found;
    if (DIR* entries = opendir(directory.c_str())) {
        while (dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(directory + "/" + name);
        }
        closedir(entries);
    }
    return found.size() == 1 ? found[0] : "";
}

// cpack of the build tree into DIRECTORY with the generator, packed fast; the package's path.
std::string MakePackage(const std::string& generator, const std::string& directory,
                        std::string& printed) {
    if (RunCommand(
            {LSI_CPACK_COMMAND, "--config", std::string(LSI_BUILD_DIR) + "/CPackConfig.cmake", "-G",
             generator, "-B", directory,
             // The same contents, packed faster than scripts/package packs them.
             "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip", "-D", "CPACK_RPM_COMPRESSION_TYPE=gzip"},
            printed) != 0)
        return "";
    return OnlyFileEndingIn(directory, generator == "DEB" ? ".deb" : ".rpm");
}

bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The values of every line "KEY=..." of a unit file, in order.
std::vector<std::string> UnitSettings(const std::string& unitText, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream lines(unitText);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    return values;
}

// The words of a text, split at blanks.
std::set<std::string> Words(const std::string& text) {
    std::istringstream words(text);
    std::set<std::string> found;
    for (std::string word; words >> word;) found.insert(word);
    return found;
}

// The installed units' highest exposure that systemd-analyze security may give them.
const struct {
    const char* unit;
    double threshold;
} kUnitExposures[] = {{"inventory-host-textfile.service", 5.0},
                      {"inventory-host-wbem.service", 4.0}};

}  // namespace

TEST(InstallLayout, InstalledToolRunsFromItsPrefixAndThroughALink) {
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/some/prefix";
    std::string printed;
    ASSERT_EQ(Install(prefix, printed), 0) << printed;
    for (const std::string& file :
         {std::string("bin/inventory-host"), std::string(LSI_INSTALL_LIBDIR) + "/libvyncore.so",
          std::string(LSI_INSTALL_LIBDIR) + "/libplugin.nsp.so",
          std::string(LSI_INSTALL_PLUGINDIR) + "/liblsicontroller.pi.so",
          std::string("share/inventory-host/zorsg.mof"),
          std::string("share/inventory-host/interop.mof"),
          std::string("share/inventory-host/lsi-controller-alerts.yml"),
          std::string("share/man/man1/inventory-host.1.gz"),
          std::string("share/doc/lsicontroller-inventory/administration.md.gz"),
          std::string("share/doc/lsicontroller-inventory/examples/inventory-host-wbem.default"),
          std::string("lib/sysusers.d/lsicontroller-inventory.conf"),
          std::string("lib/systemd/system/inventory-host-textfile.timer")})
        EXPECT_EQ(access((prefix + "/" + file).c_str(), R_OK), 0) << file;

    ExpectSameAsBuildTree(prefix + "/bin/inventory-host");
    const std::string link = temporary.Path() + "/inventory-host";
    ASSERT_EQ(symlink((prefix + "/bin/inventory-host").c_str(), link.c_str()), 0);
    ExpectSameAsBuildTree(link);
}

TEST(InstallLayout, PackagedToolUnpackedAnywherePrintsWhatTheBuildTreePrints) {
    TTemporaryDirectory temporary;
    std::string printed;
    const std::string package = MakePackage("DEB", temporary.Path() + "/package", printed);
    ASSERT_FALSE(package.empty()) << printed;
    const std::string root = temporary.Path() + "/unpacked";
    ASSERT_EQ(RunCommand({"/usr/bin/dpkg-deb", "-x", package, root}, printed), 0) << printed;
    ExpectSameAsBuildTree(root + "/usr/bin/inventory-host");
}

// The guide installed for administrators speaks of the installed system, never of the source
// tree, and every path of the package that it names is installed.
TEST(InstallLayout, InstalledGuideNamesWhatIsInstalledAndNoPathOfTheSources) {
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/usr";
    std::string printed;
    ASSERT_EQ(Install(prefix, printed), 0) << printed;
    std::string guide, err;
    ASSERT_EQ(e2e_detail::RunCapturing(
                  {"/bin/gzip", "-dc",
                   prefix + "/share/doc/lsicontroller-inventory/administration.md.gz"},
                  {}, guide, err),
              0)
        << err;
    ASSERT_NE(guide.find("inventory-host-wbem.service"), std::string::npos) << guide;
    EXPECT_FALSE(Exists(prefix + "/share/doc/lsicontroller-inventory/README.md.gz"));

    std::smatch source;
    EXPECT_FALSE(std::regex_search(
        guide, source,
        std::regex(R"((^|[\s`(])((build|scripts|contrib|sim|tests|packaging)/\S*))")))
        << "the guide names " << source[2];

    const std::regex packagePath(
        R"(/usr/[A-Za-z0-9_.<>/-]*(inventory|lsicontroller)[A-Za-z0-9_.<>/-]*)");
    std::set<std::string> paths;
    for (std::sregex_iterator it(guide.begin(), guide.end(), packagePath), end; it != end; ++it)
        paths.insert(std::regex_replace(it->str(), std::regex(R"([.]$)"), ""));
    EXPECT_GT(paths.size(), 8u);
    for (const std::string& path : paths) {
        const std::string installed =
            std::regex_replace(path.substr(std::string("/usr/").size()),
                               std::regex("lib/<triplet>/inventory-host"), LSI_INSTALL_LIBDIR);
        EXPECT_TRUE(Exists(prefix + "/" + installed)) << path << " is not installed";
    }
}

// The installed settings example sets nothing (the unit carries the defaults) and names each
// setting of the unit once, behind a '#': removing the '#' of a setting sets it, and no later
// line of the file undoes that.
TEST(InstallLayout, SettingsExampleSetsNothingAndNamesEachSettingOfTheUnitOnce) {
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/prefix";
    std::string printed;
    ASSERT_EQ(Install(prefix, printed), 0) << printed;
    const std::string example = e2e_detail::ReadWhole(
        prefix + "/share/doc/lsicontroller-inventory/examples/inventory-host-wbem.default");
    std::set<std::string> unitNames;
    for (const std::string& setting : UnitSettings(
             e2e_detail::ReadWhole(prefix + "/lib/systemd/system/inventory-host-wbem.service"),
             "Environment"))
        unitNames.insert(setting.substr(0, setting.find('=')));
    ASSERT_GT(unitNames.size(), 4u);

    std::multiset<std::string> exampleNames;
    std::istringstream lines(example);
    std::smatch assignment;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(std::regex_search(line, std::regex(R"(^\s*[A-Za-z_]+\s*=)")))
            << "the example sets: " << line;
        if (std::regex_search(line, assignment, std::regex(R"(^#([A-Z_]+)=\S)")))
            exampleNames.insert(assignment[1]);
    }
    for (const std::string& name : unitNames) EXPECT_EQ(exampleNames.count(name), 1u) << name;
    EXPECT_EQ(exampleNames.size(), unitNames.size()) << example;
}

// However the installed tool is stopped mid-run (systemctl stop sends SIGTERM; the others by
// hand), the textfile service counts its exit status as a clean stop, and the old metrics file
// stays.
TEST(InstallLayout, TextfileServiceTakesEveryStopOfTheToolAsACleanStop) {
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/prefix";
    std::string printed;
    ASSERT_EQ(Install(prefix, printed), 0) << printed;
    const std::vector<std::string> clean = UnitSettings(
        e2e_detail::ReadWhole(prefix + "/lib/systemd/system/inventory-host-textfile.service"),
        "SuccessExitStatus");
    std::set<std::string> statuses;
    for (const std::string& line : clean) {
        const std::set<std::string> words = Words(line);
        statuses.insert(words.begin(), words.end());
    }
    for (const char* signal : {"TERM", "INT", "HUP", "QUIT"}) {
        SCOPED_TRACE(signal);
        TFaultMachine machine("sas1064");
        machine.Write("lsi_controller.prom", "old\n");
        machine.Misbehave("cfggen", "0 STATUS",
                          std::string("kill -") + signal + " $PPID; exec sleep 60");
        std::string out, err;
        const int status = e2e_detail::RunCapturing(
            {std::string(LSI_SIM_DIR) + "/run", machine.Path(), "--format", "prometheus",
             "--output", machine.Path() + "/lsi_controller.prom"},
            {"INVENTORY_HOST=" + prefix + "/bin/inventory-host"}, out, err);
        EXPECT_GT(status, 128) << err;
        EXPECT_EQ(statuses.count(std::to_string(status)), 1u)
            << "exit status " << status << " is not in SuccessExitStatus=";
        EXPECT_EQ(machine.Read("lsi_controller.prom"), "old\n");
    }
}

// The units as installed, with their program pointed at the installed tool (systemd-analyze
// verify wants it where ExecStart= says).
TEST(InstallLayout, InstalledUnitsPassSystemdAnalyzeAndTheirSecurityThreshold) {
    if (!Executable("/usr/bin/systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed (scripts/bootstrap installs systemd)";
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/prefix";
    std::string printed;
    ASSERT_EQ(Install(prefix, printed), 0) << printed;
    const std::string units = temporary.Path() + "/units";
    std::filesystem::create_directory(units);
    std::vector<std::string> verify = {"/usr/bin/systemd-analyze", "verify", "--man=no"};
    for (const auto& entry : std::filesystem::directory_iterator(prefix + "/lib/systemd/system")) {
        const std::string text = std::regex_replace(e2e_detail::ReadWhole(entry.path().string()),
                                                    std::regex("/usr/bin/inventory-host"),
                                                    prefix + "/bin/inventory-host");
        const std::string copy = units + "/" + entry.path().filename().string();
        std::ofstream(copy.c_str()) << text;
        verify.push_back(copy);
    }
    ASSERT_EQ(verify.size(), 6u) << "expected the textfile service and timer and the WBEM service";
    EXPECT_EQ(RunCommand(verify, printed), 0) << printed;
    EXPECT_EQ(printed, "");

    for (const auto& c : kUnitExposures) {
        SCOPED_TRACE(c.unit);
        RunCommand({"/usr/bin/systemd-analyze", "security", "--offline=true", "--no-pager",
                    units + "/" + c.unit},
                   printed);
        std::smatch level;
        ASSERT_TRUE(std::regex_search(printed, level,
                                      std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
            << printed;
        EXPECT_LE(std::stod(level[1]), c.threshold) << printed;
    }
}

// dpkg installs, removes and purges the package in a root of its own, its maintainer scripts
// run outside a chroot with DPKG_ROOT (no systemd is running there): nothing is enabled on
// install, removal takes back the links of a `systemctl enable`, purge forgets the units' state
// and removes the metrics file.
TEST(InstallLayout, MaintainerScriptsEnableNothingDisableOnRemovalAndPurgeTheMetrics) {
    if (geteuid() != 0) GTEST_SKIP() << "dpkg --root installs files as root only";
    if (!Executable("/usr/bin/deb-systemd-helper"))
        GTEST_SKIP() << "deb-systemd-helper (init-system-helpers) is not installed";
    TTemporaryDirectory temporary;
    std::string printed;
    const std::string package = MakePackage("DEB", temporary.Path() + "/package", printed);
    ASSERT_FALSE(package.empty()) << printed;
    const std::string root = temporary.Path() + "/root";
    for (const char* directory : {"/var/lib/dpkg/updates", "/var/lib/dpkg/info", "/etc"})
        std::filesystem::create_directories(root + directory);
    std::ofstream((root + "/var/lib/dpkg/status").c_str());
    const auto dpkg = [&](const std::vector<std::string>& action) {
        std::vector<std::string> argv = {"/usr/bin/dpkg", "--root=" + root, "--log=/dev/null",
                                         "--force-script-chrootless", "--force-depends",
                                         // the i386 build's package in a root without i386
                                         "--force-architecture"};
        argv.insert(argv.end(), action.begin(), action.end());
        return RunCommand(argv, printed);
    };
    const std::string state = root + "/var/lib/systemd/deb-systemd-helper-enabled";
    const std::string timerLink =
        root + "/etc/systemd/system/timers.target.wants/inventory-host-textfile.timer";
    const std::string serverLink =
        root + "/etc/systemd/system/multi-user.target.wants/inventory-host-wbem.service";
    const std::string metrics = root + "/var/lib/prometheus/node-exporter/lsi_controller.prom";
    const std::string otherMetrics = root + "/var/lib/prometheus/node-exporter/other.prom";

    ASSERT_EQ(dpkg({"--install", package}), 0) << printed;
    EXPECT_FALSE(Exists(timerLink));
    EXPECT_FALSE(Exists(serverLink));
    EXPECT_TRUE(Exists(state + "/inventory-host-textfile.timer.dsh-also"));
    EXPECT_NE(e2e_detail::ReadWhole(root + "/etc/passwd").find("inventory-host:"),
              std::string::npos);

    // What `systemctl enable` and a run of the timer leave behind.
    for (const std::string& link : {timerLink, serverLink}) {
        std::filesystem::create_directories(link.substr(0, link.rfind('/')));
        const std::string unit = "/usr/lib/systemd/system/" + link.substr(link.rfind('/') + 1);
        ASSERT_EQ(symlink(unit.c_str(), link.c_str()), 0) << link;
    }
    std::filesystem::create_directories(root + "/var/lib/prometheus/node-exporter");
    std::ofstream(metrics.c_str()) << "lsi_inventory_requests_failed 0\n";
    std::ofstream(otherMetrics.c_str()) << "other 1\n";

    ASSERT_EQ(dpkg({"--remove", "lsicontroller-inventory"}), 0) << printed;
    EXPECT_FALSE(Exists(timerLink));
    EXPECT_FALSE(Exists(serverLink));
    EXPECT_TRUE(Exists(metrics));  // kept until purge, with the configuration

    ASSERT_EQ(dpkg({"--purge", "lsicontroller-inventory"}), 0) << printed;
    EXPECT_FALSE(Exists(metrics));
    EXPECT_TRUE(Exists(otherMetrics));
    EXPECT_FALSE(Exists(state + "/inventory-host-textfile.timer.dsh-also"));
    EXPECT_FALSE(Exists(state + "/inventory-host-wbem.service.dsh-also"));
}

// The RPM of the same install rules: rpmlint finds no error with the project's settings, and
// the package carries the systemd scriptlets.
TEST(InstallLayout, RpmPassesRpmlintAndCarriesTheSystemdScriptlets) {
    if (!Executable("/usr/bin/rpmbuild") || !Executable("/usr/bin/rpmlint"))
        GTEST_SKIP() << "rpm and rpmlint are not installed (scripts/bootstrap installs them)";
    TTemporaryDirectory temporary;
    std::string printed;
    const std::string package = MakePackage("RPM", temporary.Path() + "/package", printed);
    ASSERT_FALSE(package.empty()) << printed;
    EXPECT_EQ(RunCommand({"/usr/bin/rpmlint", "--config",
                          std::string(LSI_SOURCE_DIR) + "/packaging/rpm/rpmlint.toml", package},
                         printed),
              0)
        << printed;
    EXPECT_NE(printed.find(" 0 errors,"), std::string::npos) << printed;
    // The one warning left is rpmlint's misreading of manual pages (see rpmlint.toml).
    std::istringstream findings(printed);
    for (std::string line; std::getline(findings, line);) {
        if (line.find(": W: ") != std::string::npos) {
            EXPECT_NE(line.find(": W: no-manual-page-for-binary "), std::string::npos) << line;
        }
    }

    // The host libraries and the plug-in are the tool's own: not offered to other packages, and
    // not asked of them.
    ASSERT_EQ(RunCommand({"/usr/bin/rpm", "-qp", "--provides", "--requires", package}, printed), 0)
        << printed;
    EXPECT_NE(printed.find("libstdc++.so.6"), std::string::npos) << printed;
    for (const char* library : {"libvyncore.so", "libplugin.nsp.so", "liblsicontroller.pi.so"})
        EXPECT_EQ(printed.find(library), std::string::npos) << library << "\n" << printed;

    ASSERT_EQ(RunCommand({"/usr/bin/rpm", "-qp", "--scripts", "--list", package}, printed), 0)
        << printed;
    for (const char* expected :
         {"install-system-units inventory-host-textfile.timer inventory-host-wbem.service",
          "remove-system-units", "rm -f /var/lib/prometheus/node-exporter/lsi_controller.prom",
          "/usr/lib/systemd/system/inventory-host-wbem.service", "/usr/bin/inventory-host"})
        EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\n" << printed;
}
