// Built-in constants and null are no place to store a value: each such
// statement is a compile error on its line, also in a file added to a
// running engine, whose other shreds go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "subprocess.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

struct Refused_Store {
    const char* statement;
    const char* error; // the lines the compiler writes for it, after "[bad.rr]:line(2): "
};

const Refused_Store k_refused[] = {
    {"7 => true;", "cannot ruru/assign '=>' on types 'int' => 'int'...\n"
                   "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"7.0 => pi;", "cannot ruru/assign '=>' on types 'float' => 'float'...\n"
                   "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"2::samp => second;", "cannot ruru/assign '=>' on types 'dur' => 'dur'...\n"
                           "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"true++;", "postfix operator '++' cannot be used on non-mutable data-type...\n"},
    {"maybe--;", "postfix operator '--' cannot be used on non-mutable data-type...\n"},
    {"--false;", "prefix unary operator '--' cannot be used on non-mutable data-types...\n"},
    {"1::samp +=> samp;", "cannot assign '+=>' on types 'dur' +=> 'dur'...\n"
                          "[bad.rr]:line(2): ...(reason: --- right-side operand is not mutable)\n"},
    {"7 => null;", "cannot resolve operator '=>' on types 'int' and '@null'...\n"},
    {"7 => NULL;", "cannot resolve operator '=>' on types 'int' and '@null'...\n"},
    {"null();", "function call using a non-function value\n"},
    // A conditional names a constant whenever one of its branches does,
    // whichever branch runs.
    {"7 => (1 ? true : false);", "cannot ruru/assign '=>' on types 'int' => 'int'...\n"
                                 "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"7 => (0 ? true : false);", "cannot ruru/assign '=>' on types 'int' => 'int'...\n"
                                 "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"float f; 7.0 => (1 ? pi : f);", "cannot ruru/assign '=>' on types 'float' => 'float'...\n"
                                      "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"int x; 7 => (1 ? x : (0 ? x : true));", "cannot ruru/assign '=>' on types 'int' => 'int'...\n"
                                              "[bad.rr]:line(2): ...(reason: right-side operand is not mutable)\n"},
    {"(1 ? true : false)++;", "postfix operator '++' cannot be used on non-mutable data-type...\n"},
    {"--(0 ? maybe : false);", "prefix unary operator '--' cannot be used on non-mutable data-types...\n"},
    {"1::samp +=> (1 ? samp : ms);", "cannot assign '+=>' on types 'dur' +=> 'dur'...\n"
                                     "[bad.rr]:line(2): ...(reason: --- right-side operand is not mutable)\n"},
    {"null @=> (1 ? Object : Object);", "cannot assign '@=>' on types '@null' @=> 'Class'...\n"
                                        "[bad.rr]:line(2): ...(reason: --- right-side operand is not mutable)\n"},
    {"null @=> (0 ? me : me);", "cannot assign '@=>' on types '@null' @=> 'Shred'...\n"
                                "[bad.rr]:line(2): ...(reason: --- right-side operand is not mutable)\n"},
    {"null @=> (1 ? null : NULL);", "cannot assign '@=>' on types '@null' @=> '@null'...\n"
                                    "[bad.rr]:line(2): ...(reason: --- right-side operand is not mutable)\n"},
    {"FileIO io; io -> (1 ? true : false);", "cannot perform I/O assignment via '->' to non-mutable value\n"},
};

// Running inside dir lets the bare name bad.rr work both as an argument and in Machine.add, and
// keeps the directory out of the expected messages.
Run_Result run_in(const std::string& dir, const std::vector<std::string>& args)
{
    Run_Options options;
    options.cwd = dir;
    // In a build with AddressSanitizer a leak adds a report to standard error and changes the exit
    // status, so the exact comparisons in the tests also catch memory that a refused compile
    // leaves behind.
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    return run_ruru(args, options);
}

} // namespace

TEST(ConstantTargets, AStoreIntoAConstantIsACompileErrorOnItsLine)
{
    const std::string dir = fresh_test_dir();
    for (const Refused_Store& row : k_refused) {
        SCOPED_TRACE(row.statement);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the command reads it. Opening it again for the next row replaces the old text.
        std::ofstream(fs::path(dir) / "bad.rr") << "<<< \"bad starts\" >>>;\n" << row.statement << "\n";
        Run_Result r = run_in(dir, {"--silent", "bad.rr"});
        // An exact match, not a search: "bad starts" or a second error for the same statement
        // would fail the test.
        EXPECT_EQ(r.err, std::string("[bad.rr]:line(2): ") + row.error);
        // With its only file refused, the command ends with status 1.
        EXPECT_EQ(r.status, 1);
    }
}

TEST(ConstantTargets, AFileAddedToARunningEngineIsRefusedAndTheOtherShredsGoOn)
{
    const std::string dir = fresh_test_dir();
    // The first wait lets the ticker print once before the file is added, and the second lets it
    // print again afterwards. Printing id shows that Machine.add returned to its caller.
    std::ofstream(fs::path(dir) / "main.rr") << "fun void ticker() { while (true) { <<< \"tick\" >>>; 1::samp => now; } }\n"
                                                "spork ~ ticker();\n"
                                                "1::samp => now;\n"
                                                "Machine.add(\"bad.rr\") => int id;\n"
                                                "<<< \"added\", id >>>;\n"
                                                "1::samp => now;\n"
                                                "<<< \"main goes on\" >>>;\n";
    // The main program stays the same for each row; only bad.rr is rewritten.
    for (const Refused_Store& row : k_refused) {
        SCOPED_TRACE(row.statement);
        std::ofstream(fs::path(dir) / "bad.rr") << "<<< \"bad starts\" >>>;\n" << row.statement << "\n";
        Run_Result r = run_in(dir, {"--silent", "main.rr"});
        // In order: the ticker prints at time 0, at 1 samp main wakes first, gets the error and id
        // 0, then the ticker prints again, and at 2 samp main prints its last line. No third tick
        // follows, since the program ends there.
        EXPECT_EQ(r.err, std::string("\"tick\" : (string)\n[bad.rr]:line(2): ") + row.error +
                             "added 0 \n"
                             "\"tick\" : (string)\n"
                             "\"main goes on\" : (string)\n");
        // A refused addition does not count against the program that asked for it, so the status
        // is 0 here, unlike the 1 above.
        EXPECT_EQ(r.status, 0);
    }
}
