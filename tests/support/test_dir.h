// A fresh folder per test under $RURU_TEST_TMP (set by ctest), removed
// first so every run starts empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string fresh_test_dir(const std::string& leaf = "")
{
    const char* root = std::getenv("RURU_TEST_TMP");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(root && *root ? root : "/tmp/ruru-tests") /
                                (std::string(info->test_suite_name()) + "." + info->name());
    if (!leaf.empty())
        dir /= leaf;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}
