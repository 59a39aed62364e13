// Every programs/NAME.rr runs through `ruru --silent --srate16000`; what it
// prints must equal programs/NAME.expected. The audio layer's banner lines
// are left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../host/subprocess.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> program_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(LIBS_PROGRAMS_DIR))
        if (entry.path().extension() == ".rr") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_audio_banner(const std::string& line)
{
    for (const char* prefix : {"TQALL:", "using hardware model", "route = ", "route is "})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

std::string without_banner(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!is_audio_banner(line)) out += line + "\n";
    return out;
}

class Program : public ::testing::TestWithParam<std::string> {};

TEST_P(Program, PrintsWhatItsExpectedFileHolds)
{
    const fs::path dir = LIBS_PROGRAMS_DIR;
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", "fast"},
                   // A program's top-level objects are never released (closing
                   // a scope releases nothing), so the child's leak report
                   // would only list them.
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    const Run_Result run =
        run_ruru({"--silent", "--srate16000", (dir / (GetParam() + ".rr")).string()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(without_banner(run.err), read_file(dir / (GetParam() + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Libs, Program, ::testing::ValuesIn(program_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
