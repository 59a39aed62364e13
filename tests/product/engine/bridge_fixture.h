// A private documents folder per test (the store writes and purges there),
// and helpers to read files and list folders.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The folder is made and named in the environment as the fixture is made:
// before the members of a derived fixture, such as a bridge whose threads
// read the environment, so that no thread reads it while it changes.
class PrivateHome : public ::testing::Test {
protected:
    PrivateHome()
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        std::string root = tmp && *tmp ? tmp : "/tmp/ruru-tests";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = root + "/bridge_home/" + info->test_suite_name() + "." + info->name() + "." + std::to_string(getpid());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("PETAL_HOME", home.c_str(), 1);
    }

    static std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void write_file(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::vector<std::string> entries(const std::string& dir)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    static unsigned mode_of(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string tmp_dir() const { return home + "/tmp"; }

    std::string home;
};
