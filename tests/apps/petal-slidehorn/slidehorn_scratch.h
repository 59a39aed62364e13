// A fresh folder for one application test's files, under RURU_TEST_TMP
// (or /tmp/ruru-tests) and slidehorn/NAME.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path slidehornScratch(const std::string& name)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "slidehorn" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
