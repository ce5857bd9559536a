// What the tool says of the work directory: it looks for the programs the plug-in names, in the
// directory the plug-in names, whatever they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/metrics_support.h"
#include "tool_messages.h"

using namespace NZORVYN20;

TEST(HostToolMessages, TheWorkDirectoryIsLookedAtForThePluginsPrograms) {
    TScratchDirectory work;
    const TPluginPrograms programs{"tools/", {"probe", "other"}};
    const std::string consequence =
        "so no controller can be inventoried; use --workdir DIR to run in a directory whose "
        "tools/ holds them";

    TUtilitiesLook look = LookForUtilities(work.Path(), programs);
    EXPECT_EQ(work.Path() + "/tools/", look.directory);
    EXPECT_EQ("probe and other", look.lookedFor);
    EXPECT_EQ(0u, look.found);
    EXPECT_EQ(
        "no LSI utility in " + work.Path() + "/tools/ (looked for probe and other), " + consequence,
        look.warning);

    ASSERT_EQ(0, mkdir((work.Path() + "/tools").c_str(), 0755));
    const std::string probe = work.Path() + "/tools/probe";
    std::ofstream(probe) << "#!/bin/sh\n";
    ASSERT_EQ(0, chmod(probe.c_str(), 0644));
    look = LookForUtilities(work.Path(), programs);
    EXPECT_EQ(1u, look.found);
    EXPECT_EQ("no LSI utility in " + work.Path() +
                  "/tools/ can be run: probe (cannot be run: Permission denied); " + consequence,
              look.warning);

    ASSERT_EQ(0, chmod(probe.c_str(), 0755));
    look = LookForUtilities(work.Path(), programs);
    EXPECT_EQ(1u, look.found);
    EXPECT_EQ("", look.warning);

    // A plug-in that runs no program needs none.
    EXPECT_EQ("", LookForUtilities(work.Path(), TPluginPrograms{"tools/", {}}).warning);
}
