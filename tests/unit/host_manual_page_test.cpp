// The manual page keeps up with the tool: every option of the usage text is described there.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "command_line.h"

TEST(HostManualPage, DescribesEveryOptionOfTheUsageText) {
    std::ifstream file(std::string(LSI_SOURCE_DIR) + "/man/inventory-host.1");
    ASSERT_TRUE(file) << "man/inventory-host.1 is missing";
    std::ostringstream source;
    source << file.rdbuf();
    // The page writes a hyphen of an option as "\-".
    const std::string page = std::regex_replace(source.str(), std::regex(R"(\\-)"), "-");

    std::set<std::string> options;
    const std::string usage = UsageText();
    const std::regex option(R"((^|[\s\[|])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
        options.insert((*it)[2]);
    ASSERT_GT(options.size(), 5u);
    for (const std::string& name : options)
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + name + "([^a-z-]|$)")))
            << name << " is not in the manual page";
}
