// A stand-in for xdg-open in a folder put first on PATH: it records how many
// arguments it got and the first, so a test sees the address (a web page, a
// mail) the application hands to the desktop.
#pragma once

#include "test_dir.h"
#include "wait_until.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FakeOpener {
public:
    FakeOpener() : m_dir(fresh_test_dir("bin")), m_record(m_dir + "/args.txt")
    {
        {
            std::ofstream script(m_dir + "/xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << m_record << ".part'\n"
                   << "mv '" << m_record << ".part' '" << m_record << "'\n";
        }
        std::filesystem::permissions(m_dir + "/xdg-open", std::filesystem::perms::owner_all);
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    ~FakeOpener() { setenv("PATH", m_oldPath.c_str(), 1); }
    void install(bool present) { setenv("PATH", present ? (m_dir + ":" + m_oldPath).c_str() : m_dir.c_str(), 1); }
    void remove() { std::filesystem::remove(m_dir + "/xdg-open"); }
    // The one argument it was started with; empty when it never ran.
    std::string argument() const
    {
        wait_until([&] { return std::filesystem::exists(m_record); }, 10);
        std::ifstream in(m_record);
        std::string count, argument;
        std::getline(in, count);
        std::getline(in, argument);
        return count == "1" ? argument : "";
    }

private:
    std::string m_dir, m_record, m_oldPath;
};
