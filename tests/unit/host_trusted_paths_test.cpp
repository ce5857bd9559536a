// The work directory check before utilities run as root, through its seam for the effective
// user: a sticky directory passes above the work directory but not as a part of it, and a plain
// user is never checked.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "trusted_paths.h"

namespace {

class TDirectory {
  public:
    TDirectory() {
        char name[] = "/tmp/trusted-paths-XXXXXX";
        fPath = mkdtemp(name) ? name : "";
    }
    ~TDirectory() {
        int ignored = std::system(("rm -rf '" + fPath + "'").c_str());
        (void)ignored;
    }
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
};

}  // namespace

TEST(HostTrustedPaths, RefusesWhatOthersCanWriteAndChecksNothingForAPlainUser) {
    TDirectory top;
    ASSERT_FALSE(top.Path().empty());
    const std::string work = top.Path() + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work + "/lsicontroller").c_str(), 0755), 0);
    std::ofstream(work + "/lsicontroller/cfggen") << "#!/bin/sh\n";
    ASSERT_EQ(chmod((work + "/lsicontroller/cfggen").c_str(), 0755), 0);

    // Not root: nothing is checked, whoever owns what.
    EXPECT_EQ(UntrustedUtilityPath(work, "lsicontroller/", 1000), "");
    if (geteuid() != 0) {
        // The files are this user's: as root they would be refused.
        EXPECT_NE(UntrustedUtilityPath(work, "lsicontroller/", 0).find(top.Path() + " (owner "),
                  std::string::npos);
        return;
    }
    EXPECT_EQ(UntrustedUtilityPath(work, "lsicontroller/", 0), "");
    const struct {
        const char* path;  // below the top directory
        mode_t mode;
        const char* refused;  // what the refusal names, below the top directory; "" for none
    } cases[] = {
        // A sticky directory of root's above the work directory, as /tmp.
        {"", 01777, ""},
        // Sticky, but the work directory itself.
        {"/work", 01777, "/work (owner root, mode 1777) can be written by others than root"},
        {"/work/lsicontroller", 0775, "/work/lsicontroller (owner root, mode 0775)"},
        {"/work/lsicontroller/cfggen", 0757, "/work/lsicontroller/cfggen (owner root, mode 0757)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = top.Path() + c.path;
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const std::string problem = UntrustedUtilityPath(work, "lsicontroller/", 0);
        if (*c.refused)
            EXPECT_NE(
                problem.find("refusing to run the utilities as root: " + top.Path() + c.refused),
                std::string::npos)
                << problem;
        else
            EXPECT_EQ(problem, "");
        ASSERT_EQ(chmod(path.c_str(), before.st_mode & 07777), 0);
    }
}
