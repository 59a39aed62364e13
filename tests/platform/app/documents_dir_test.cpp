#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "documents_dir.h"
#include "test_dir.h"

namespace {

void set_or_unset(const char* name, const std::string& value)
{
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

} // namespace

TEST(DocumentsDir, ChosenFromTheEnvironmentAndCreated)
{
    std::string root = fresh_test_dir();
    struct Case {
        std::string petal_home, xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {root + "/petal", root + "/xdg", root + "/home", root + "/petal"},
        {"", root + "/xdg", root + "/home", root + "/xdg/petal-slidehorn"},
        {"", "", root + "/home", root + "/home/.local/share/petal-slidehorn"},
        {"", "relative/xdg", root + "/home", root + "/home/.local/share/petal-slidehorn"},
    };
    for (const Case& c : cases) {
        set_or_unset("PETAL_HOME", c.petal_home);
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        EXPECT_EQ(documents_dir(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
    }
}
