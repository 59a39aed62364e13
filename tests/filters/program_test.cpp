// Engine programs using the filters, run by the ruru command at 16000 Hz;
// what each prints after its "begin" line must match its .expected file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../host/subprocess.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> program_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FILTER_PROGRAMS))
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

// The audio layer reports its set-up before the program runs; only what
// follows the program's first line counts.
std::string from_begin(const std::string& err)
{
    const size_t at = err.find("\"begin\"");
    return at == std::string::npos ? "(no begin line)\n" + err : err.substr(at);
}

class FilterProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(FilterProgram, PrintsWhatItsExpectedFileHolds)
{
    const fs::path dir = FILTER_PROGRAMS;
    Run_Options options;
    // Native records of objects are not yet freed when a program's objects
    // go (the runtime runs no destructors), so only leaks are ignored.
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    const Run_Result r = run_ruru({"--silent", "--srate16000", (dir / (GetParam() + ".rr")).string()}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_begin(r.err), read_file(dir / (GetParam() + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Programs, FilterProgram, ::testing::ValuesIn(program_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
