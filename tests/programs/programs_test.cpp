// Runs every program of this folder through the ruru command and compares
// what it prints with the program's .expected file. NAME.args, when present,
// holds the command's arguments instead of "--silent NAME.rr"; NAME.status
// the exit status when it is not 0. Every program runs with leak checks on,
// but for those with a NAME.leaky, which says why they still leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "program_output.h"
#include "subprocess.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Programs that have an expected output.
std::vector<std::string> program_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PROGRAMS_DIR))
        if (entry.path().extension() == ".expected") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

Run_Result run_in_programs_dir(const std::vector<std::string>& args, bool check_leaks = false,
                               const std::string& cwd = PROGRAMS_DIR)
{
    Run_Options options;
    options.cwd = cwd;
    // Headless and as fast as the machine runs. The few programs that still
    // keep objects nothing releases (the language has no collector) say why
    // in their .leaky file and run without leak checks.
    options.env = {{"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", "fast"},
                   {"ASAN_OPTIONS", check_leaks ? "detect_leaks=1" : "detect_leaks=0"}};
    return run_ruru(args, options);
}

} // namespace

class Program : public testing::TestWithParam<std::string> {};

TEST_P(Program, PrintsItsExpectedOutput)
{
    const fs::path dir = PROGRAMS_DIR;
    const std::string name = GetParam();
    std::vector<std::string> args = {"--silent", name + ".rr"};
    if (fs::exists(dir / (name + ".args"))) args = words(read_file(dir / (name + ".args")));
    int status = 0;
    if (fs::exists(dir / (name + ".status"))) status = std::stoi(read_file(dir / (name + ".status")));

    Run_Result r = run_in_programs_dir(args, !fs::exists(dir / (name + ".leaky")));
    EXPECT_EQ(program_output(r.err), read_file(dir / (name + ".expected")));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, testing::ValuesIn(program_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ProgramsStart, TheBuiltInModulesLoadInTheirOrder)
{
    Run_Result r = run_in_programs_dir({"--silent", "-v3", "public_class.rr"});
    const char* lines[] = {"module osc...",      "module xxx...",      "module filter...", "module STK...",
                           "module xform...",    "module extract...",  "class 'machine'...", "class 'std'...",
                           "class 'math'...",    "class 'opsc'...",    "module srate...",  "class 'TQIgn'..."};
    size_t at = r.err.find("loading built-in modules...");
    ASSERT_NE(at, std::string::npos) << r.err;
    for (const char* line : lines) {
        const size_t next = r.err.find(std::string("(3:SEVERE):  |  | ") + line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << r.err;
        at = next;
    }
    EXPECT_EQ(r.status, 0);
}

TEST(ProgramsStart, TheBuiltInClassesRegisterInTheirOrder)
{
    Run_Result r = run_in_programs_dir({"--silent", "-v3", "public_class.rr"});
    const char* classes[] = {"object", "array", "string", "ugen", "uanablob", "uana", "shred", "event", "io"};
    size_t at = r.err.find("adding base classes...");
    ASSERT_NE(at, std::string::npos) << r.err;
    for (const char* name : classes) {
        const size_t next = r.err.find(std::string("(3:SEVERE):  |  |  | class '") + name + "'\n", at);
        ASSERT_NE(next, std::string::npos) << name << "\n" << r.err;
        at = next;
    }
    EXPECT_EQ(r.status, 0);
}

// An object's text is its class's printable name, a colon and its address in
// lower-case hexadecimal: the address the print statement shows for it.
TEST(ObjectText, IsTheTypeNameAndTheObjectsAddress)
{
    Run_Result r = run_in_programs_dir({"--silent", "object_text.rr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* names[] = {"Foo", "Bar", "Object", "Event", "Gain", "@array", "Shred", "DAC", "UAnaBlob", "Foo"};
    std::istringstream lines(program_output(r.err));
    std::string line;
    for (const char* name : names) {
        ASSERT_TRUE(std::getline(lines, line)) << name;
        std::smatch m;
        const std::regex shape("0x([0-9a-f]+) (.+):([0-9a-f]+) ");
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[2].str(), name) << line;
        EXPECT_EQ(m[3].str(), m[1].str()) << line;
    }
}

TEST(Examples, EachRunsToItsEndWithoutAnError)
{
    const fs::path examples = fs::path(PROGRAMS_DIR) / ".." / ".." / "examples";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".rr") continue;
        count++;
        Run_Result r = run_in_programs_dir({"--silent", fs::absolute(entry.path()).string()});
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.err;
        EXPECT_EQ(r.err.find("[ruru](VM)"), std::string::npos) << entry.path() << "\n" << r.err;
    }
    EXPECT_GE(count, 4);
}

// A plain function printed alone shows its reference as a number with its
// type's name, and the program goes on.
TEST(PrintFunction, ShowsAPlainFunctionsReferenceWithItsType)
{
    Run_Result r = run_in_programs_dir({"--silent", "print_function.rr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex shape("[0-9]+ :\\(\\[function\\]\\)\n8 :\\(int\\)\n");
    EXPECT_TRUE(std::regex_match(program_output(r.err), shape)) << r.err;
}

// --- stacks ---------------------------------------------------------------------------------

namespace {

// "first, first, ..." with `count` items.
std::string repeated(const std::string& first, size_t count, const char* separator = ", ")
{
    std::string text;
    for (size_t i = 0; i < count; i++) text += (i ? separator : "") + first;
    return text;
}

std::string numbered(const std::string& stem, size_t count, const char* separator)
{
    std::string text;
    for (size_t i = 0; i < count; i++) text += (i ? separator : "") + stem + std::to_string(i);
    return text;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

} // namespace

// Code that needs more of a stack than the shred has: the shred that would
// run it ends with the exception before it pushes a word too many, and the
// other shreds go on. Code just within the stacks still runs.
TEST(StackDepth, CodeTooLargeForItsStacksEndsOnlyItsShred)
{
    struct Row {
        const char* what;
        std::string body; // of a function that a sporked shred calls
        const char* prints; // what it prints when it fits, else ""
    };
    const Row rows[] = {
        {"array literal of 4,671 values", "[" + repeated("1", 4671) + "] @=> int a[];", ""},
        {"print list of 6,000 values", "<<< " + repeated("1", 6000) + " >>>;", ""},
        {"6,000 values in a row", repeated("1", 6000) + ";", ""},
        {"sum nested 5,000 deep", repeated("(1 +", 5000, " ") + " 1" + std::string(5000, ')') + ";", ""},
        {"call with 5,000 arguments",
         "fun void f(" + numbered("int a", 5000, ", ") + ") {} f(" + repeated("1", 5000) + ");", ""},
        {"20,000 variables", numbered("int a", 20000, "; ") + ";", ""},
        {"array literal of 3,000 values", "[" + repeated("1", 3000) + "] @=> int a[]; <<< a.size() >>>;",
         "3000 :(int)\n"},
        {"14,000 variables", numbered("int a", 14000, "; ") + "; 7 => a13999; <<< a13999 >>>;", "7 :(int)\n"},
    };
    const std::string dir = fresh_test_dir();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string body = row.body;
        // A function body cannot hold a function: the one the call row
        // needs goes to the file's level.
        const bool has_fun = body.rfind("fun ", 0) == 0;
        const size_t fun_end = has_fun ? body.find("{}") + 2 : 0;
        write_text(fs::path(dir) / "deep.rr", body.substr(0, fun_end) + "\nfun void deep() { " + body.substr(fun_end) +
                                                   " }\n<<< \"main starts\" >>>;\nspork ~ deep();\n1::samp => now;\n"
                                                   "<<< \"main goes on\" >>>;\n");
        Run_Result r = run_in_programs_dir({"--silent", "deep.rr"}, true, dir);
        const std::string middle =
            *row.prints ? row.prints : "[ruru](VM): Exception StackOverflow in shred[id=2:spork~exp], PC=[3]\n";
        EXPECT_EQ(program_output(r.err), "\"main starts\" : (string)\n" + middle + "\"main goes on\" : (string)\n");
        EXPECT_EQ(r.status, 0);
    }
}

// The reproducers as whole files: a file whose own code does not fit ends
// before it starts, next to a file that runs.
TEST(StackDepth, AFileTooLargeForItsStacksEndsBeforeItStarts)
{
    const std::string dir = fresh_test_dir();
    write_text(fs::path(dir) / "literal.rr", "[" + repeated("1", 4671) + "] @=> int a[];\n<<< a.size() >>>;\n");
    write_text(fs::path(dir) / "print.rr", "<<< " + repeated("1", 6000) + " >>>;\n");
    write_text(fs::path(dir) / "other.rr", "1::samp => now;\n<<< \"other runs\" >>>;\n");
    Run_Result r = run_in_programs_dir({"--silent", "literal.rr", "print.rr", "other.rr"}, true, dir);
    EXPECT_EQ(program_output(r.err), "[ruru](VM): Exception StackOverflow in shred[id=1:literal.rr], PC=[0]\n"
                                     "[ruru](VM): Exception StackOverflow in shred[id=2:print.rr], PC=[0]\n"
                                     "\"other runs\" : (string)\n");
    EXPECT_EQ(r.status, 0);
}
