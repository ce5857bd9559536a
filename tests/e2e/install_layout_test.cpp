// The installed and the packaged inventory-host: they find their plug-in and schema relative to
// where they are, whatever the prefix, also when started through a symbolic link, and print
// exactly what the build tree's tool prints.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "inventory_classes.h"
#include "support/e2e_support.h"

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

}  // namespace

TEST(InstallLayout, InstalledToolRunsFromItsPrefixAndThroughALink) {
    TTemporaryDirectory temporary;
    const std::string prefix = temporary.Path() + "/some/prefix";
    std::string printed;
    ASSERT_EQ(
        RunCommand({LSI_CMAKE_COMMAND, "--install", LSI_BUILD_DIR, "--prefix", prefix}, printed), 0)
        << printed;
    for (const std::string& file :
         {std::string("bin/inventory-host"), std::string(LSI_INSTALL_LIBDIR) + "/libvyncore.so",
          std::string(LSI_INSTALL_LIBDIR) + "/libplugin.nsp.so",
          std::string(LSI_INSTALL_PLUGINDIR) + "/liblsicontroller.pi.so",
          std::string("share/inventory-host/zorsg.mof"),
          std::string("share/inventory-host/interop.mof"),
          std::string("share/man/man1/inventory-host.1.gz")})
        EXPECT_EQ(access((prefix + "/" + file).c_str(), R_OK), 0) << file;

    ExpectSameAsBuildTree(prefix + "/bin/inventory-host");
    const std::string link = temporary.Path() + "/inventory-host";
    ASSERT_EQ(symlink((prefix + "/bin/inventory-host").c_str(), link.c_str()), 0);
    ExpectSameAsBuildTree(link);
}

TEST(InstallLayout, PackagedToolUnpackedAnywherePrintsWhatTheBuildTreePrints) {
    TTemporaryDirectory temporary;
    std::string printed;
    ASSERT_EQ(RunCommand(
                  {LSI_CPACK_COMMAND, "--config", std::string(LSI_BUILD_DIR) + "/CPackConfig.cmake",
                   "-B", temporary.Path() + "/package",
                   // The same contents, packed faster than scripts/package packs them.
                   "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"},
                  printed),
              0)
        << printed;
    std::string package;
    if (DIR* directory = opendir((temporary.Path() + "/package").c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0)
                package = temporary.Path() + "/package/" + name;
        }
        closedir(directory);
    }
    ASSERT_FALSE(package.empty()) << printed;
    const std::string root = temporary.Path() + "/unpacked";
    ASSERT_EQ(RunCommand({"/usr/bin/dpkg-deb", "-x", package, root}, printed), 0) << printed;
    ExpectSameAsBuildTree(root + "/usr/bin/inventory-host");
}
