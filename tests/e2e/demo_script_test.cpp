// scripts/demo prints the inventory alone on standard output, so that `scripts/demo >
// inventory.mof` is a MOF file, also when scripts/bootstrap installs packages and the build
// prints its progress: the demo runs in a copy of the repository's layout whose bootstrap,
// cmake and sim/run are stand-ins that print on both descriptors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/e2e_support.h"

namespace {

const struct {
    const char* name;
    int buildStatus;
    int exitCode;
    const char* out;
} kDemoRuns[] = {
    {"BuildPasses", 0, 0, "instance of ZORSG_LSIDiskDrive sas1064\n"},
    {"BuildFails", 1, 1, ""},
};

}  // namespace

TEST(DemoScript, PrintsTheInventoryAloneOnStandardOutput) {
    for (const auto& c : kDemoRuns) {
        SCOPED_TRACE(c.name);
        TTemporaryDirectory repo;
        repo.Write("scripts/demo",
                   e2e_detail::ReadWhole(std::string(LSI_SOURCE_DIR) + "/scripts/demo"));
        repo.Write("scripts/bootstrap",
                   "echo 'Reading package lists...'\necho 'bootstrap: installing' >&2\n");
        repo.Write("sim/machines/sas1064/README", "");
        repo.Write("sim/run",
                   "#!/bin/sh\necho \"instance of ZORSG_LSIDiskDrive $1\"\necho 'run: note' >&2\n");
        // The configure step passes; the build prints its progress and ends with buildStatus.
        repo.Write("bin/cmake",
                   "#!/bin/sh\necho \"-- cmake $*\"\necho 'cmake: warning' >&2\n"
                   "[ \"$1\" = --build ] && exit " +
                       std::to_string(c.buildStatus) + "\nexit 0\n");
        for (const char* tool : {"/sim/run", "/bin/cmake"})
            ASSERT_EQ(chmod((repo.Path() + tool).c_str(), 0755), 0) << tool;

        std::string out, err;
        const int status =
            e2e_detail::RunCapturing({"/bin/bash", repo.Path() + "/scripts/demo"},
                                     {"PATH=" + repo.Path() + "/bin:/usr/bin:/bin"}, out, err);
        EXPECT_EQ(status, c.exitCode) << err;
        EXPECT_EQ(out, c.out) << err;
        for (const char* progress :
             {"Reading package lists...", "-- cmake --build", "cmake: warning"})
            EXPECT_NE(err.find(progress), std::string::npos) << progress << "\n" << err;
    }
}
