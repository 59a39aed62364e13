#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// The application makes its folder with any missing parents (a PETAL_HOME
// such as ~/petal/performer works on a fresh machine), and the standard
// data folder in an existing home, never a missing home; a folder that
// cannot be made comes with the reason.
TEST(DocumentsDir, ChosenFromTheEnvironmentAndMadeWithItsParents)
{
    std::string root = fresh_test_dir();
    std::filesystem::create_directories(root + "/home");
    std::ofstream(root + "/afile") << "not a folder";
    struct Case {
        std::string petal_home, xdg, home;
        std::string expected;
        std::errc error; // why the folder is not there (std::errc() when it is made)
        std::string absent; // a folder that must not be made ("" for none)
    };
    const Case cases[] = {
        {root + "/petal", root + "/xdg", root + "/home", root + "/petal", std::errc(), ""},
        {root + "/players/one/petal", "", root + "/home", root + "/players/one/petal", std::errc(), ""},
        {root + "/afile/petal", "", root + "/home", root + "/afile/petal", std::errc::not_a_directory, ""},
        {"", root + "/xdg", root + "/home", root + "/xdg/petal-slidehorn", std::errc(), ""},
        {"", root + "/missing/xdg", root + "/home", root + "/missing/xdg/petal-slidehorn", std::errc(), ""},
        {"", "", root + "/home", root + "/home/.local/share/petal-slidehorn", std::errc(), ""},
        {"", "relative/xdg", root + "/home", root + "/home/.local/share/petal-slidehorn", std::errc(), ""},
        {"", "", root + "/nohome", root + "/nohome/.local/share/petal-slidehorn",
         std::errc::no_such_file_or_directory, root + "/nohome"},
    };
    for (const Case& c : cases) {
        set_or_unset("PETAL_HOME", c.petal_home);
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        std::error_code error;
        EXPECT_EQ(documents_dir(error), c.expected);
        EXPECT_TRUE(error == c.error) << c.expected << ": " << error.message();
        EXPECT_EQ(std::filesystem::is_directory(c.expected), c.error == std::errc()) << c.expected;
        if (!c.absent.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.absent)) << c.absent;
        }
    }
}
