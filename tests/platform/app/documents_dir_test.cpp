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

// The application makes its own folder (and the standard data folder in an
// existing home), never a missing home or other parents.
TEST(DocumentsDir, ChosenFromTheEnvironmentAndOnlyTheApplicationsFolderMade)
{
    std::string root = fresh_test_dir();
    std::filesystem::create_directories(root + "/home");
    struct Case {
        std::string petal_home, xdg, home;
        std::string expected;
        bool made;
        std::string absent; // a folder that must not be made ("" for none)
    };
    const Case cases[] = {
        {root + "/petal", root + "/xdg", root + "/home", root + "/petal", true, ""},
        {root + "/missing/petal", "", root + "/home", root + "/missing/petal", false, root + "/missing"},
        {"", root + "/xdg", root + "/home", root + "/xdg/petal-slidehorn", true, ""},
        {"", "", root + "/home", root + "/home/.local/share/petal-slidehorn", true, ""},
        {"", "relative/xdg", root + "/home", root + "/home/.local/share/petal-slidehorn", true, ""},
        {"", "", root + "/nohome", root + "/nohome/.local/share/petal-slidehorn", false, root + "/nohome"},
    };
    for (const Case& c : cases) {
        set_or_unset("PETAL_HOME", c.petal_home);
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        EXPECT_EQ(documents_dir(), c.expected);
        EXPECT_EQ(std::filesystem::is_directory(c.expected), c.made) << c.expected;
        if (!c.absent.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.absent)) << c.absent;
        }
    }
}
