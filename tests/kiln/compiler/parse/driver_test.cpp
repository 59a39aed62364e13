// The parse driver: inputs, file names, temporary files and failures.
#include "parse_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class Driver : public ParseTest {
protected:
    void SetUp() override
    {
        ParseTest::SetUp();
        const char* base = std::getenv("RURU_TEST_TMP");
        dir_ = fs::path(base ? base : fs::temp_directory_path().string()) /
               ("parse_driver_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    void TearDown() override
    {
        fs::remove_all(dir_);
        ParseTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    bool parse_file(const std::string& path)
    {
        captured_messages().clear();
        bool ok = ruru_parse(path.c_str()) != 0;
        if (ok)
            delete_program(g_program);
        g_program = nullptr;
        return ok;
    }

    static int open_descriptors()
    {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (readdir(d))
            ++n;
        closedir(d);
        return n;
    }

    fs::path dir_;
};

TEST_F(Driver, ParsesNamedFile)
{
    std::string path = write("tune.rr", "1 => int x;\n");
    EXPECT_TRUE(parse_file(path));
    EXPECT_EQ(messages(), "");
}

TEST_F(Driver, AddsRrWhenTheBareNameIsMissing)
{
    std::string bare = write("song.rr", "x;\n\n  x = 1;\n").substr(0, (dir_ / "song").string().size());
    EXPECT_FALSE(parse_file(bare));
    // the error names the file that was found
    EXPECT_EQ(first_message(), "[song.rr]:line(3).char(5): syntax error");
}

TEST_F(Driver, BareNameWinsWhenItExists)
{
    write("song.rr", "x = 1;");
    std::string bare = write("song", "x;");
    EXPECT_TRUE(parse_file(bare));
}

TEST_F(Driver, NoSecondRrForANameThatHasOne)
{
    write("song.rr.rr", "x;");
    write("SONG.RR.rr", "x;");
    EXPECT_FALSE(parse_file((dir_ / "song.rr").string()));
    EXPECT_EQ(first_message(), "[song.rr]: no such file or directory");
    EXPECT_FALSE(parse_file((dir_ / "SONG.RR").string()));
    EXPECT_EQ(first_message(), "[SONG.RR]: no such file or directory");
}

TEST_F(Driver, MissingFileKeepsTheNameAsGiven)
{
    EXPECT_FALSE(parse_file((dir_ / "absent").string()));
    EXPECT_EQ(first_message(), "[absent]: no such file or directory");
}

TEST_F(Driver, OpenFileIsReadFromItsStart)
{
    FILE* f = std::tmpfile();
    std::fputs("x = 1;", f); // left positioned at its end
    EXPECT_FALSE(ruru_parse("given.rr", f, nullptr));
    EXPECT_EQ(first_message(), "[given.rr]:line(1).char(3): syntax error");
    // the caller's file stays open
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    std::fclose(f);
}

TEST_F(Driver, StreamWithoutDescriptorIsRead)
{
    char text[] = "1 + 2;";
    FILE* f = fmemopen(text, sizeof text - 1, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ruru_parse("mem.rr", f, nullptr));
    std::fclose(f);
    delete_program(g_program);
    g_program = nullptr;
}

// Source text is handed to the scanner a buffer at a time: tokens, lines
// and an error past many buffers come out as from the same text in a file.
TEST_F(Driver, LongTextReadsAsTheSameFile)
{
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "a_rather_long_name_" + std::to_string(i) + " => x" + std::to_string(i % 7) + "; // note\n";
    const std::string path = write("long.rr", text);
    const std::string from_text = outcome(text, true);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(ruru_parse("t.rr", f, nullptr));
    std::fclose(f);
    EXPECT_EQ(absyn_dump(g_program, true), from_text);
    delete_program(g_program);
    g_program = nullptr;

    const std::string bad = text + "x = y;";
    EXPECT_EQ(outcome(bad), "ERROR [t.rr]:line(" + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) +
                                ").char(3): syntax error");
}

// What a unit keeps once emitted: the file-level statements and function
// bodies go, the function headers and the classes stay.
TEST_F(Driver, EmittedBodiesGoAndHeadersStay)
{
    ASSERT_TRUE(parse_text("1 => int a;\nfun int f(int x) { return x; }\n"
                           "class C { fun int g() { return 2; } }\nf(a);\n"));
    for (a_Program p = tree(); p; p = p->next) delete_emitted_body(p->section);
    EXPECT_EQ(absyn_dump(tree()), "(stmts)\n"
                                  "(fun fun instance int f (int x) ;)\n"
                                  "(class private C (fun fun instance int g () {(return 2)}))\n"
                                  "(stmts)");
}

TEST_F(Driver, FileAndTextTogetherAreRefusedBeforeParsing)
{
    FILE* f = std::tmpfile();
    g_program = reinterpret_cast<a_Program>(&f); // must stay untouched
    captured_messages().clear();
    EXPECT_EQ(ruru_parse("x.rr", f, "x;"), 0);
    EXPECT_EQ(captured_messages(), "[ruru](via parser): (internal) both fd and code specified!\n");
    EXPECT_EQ(g_program, reinterpret_cast<a_Program>(&f));
    g_program = nullptr;
    std::fclose(f);
}

TEST_F(Driver, TextParsesLeaveNoFilesOpen)
{
    int before = open_descriptors();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(outcome("x => y;"), "(stmts (=> x y))");
        EXPECT_EQ(outcome("x = y;"), "ERROR [t.rr]:line(1).char(3): syntax error");
    }
    std::string path = write("f.rr", "x;");
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(parse_file(path));
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(Driver, NamesAreTextNotFormats)
{
    EXPECT_EQ(outcome("x = 1;"), "ERROR [t.rr]:line(1).char(3): syntax error");
    ASSERT_FALSE(parse_text("x = 1;", "%s%n%x.rr"));
    EXPECT_EQ(first_message(), "[%s%n%x.rr]:line(1).char(3): syntax error");
    EXPECT_FALSE(parse_file((dir_ / "%n%n%s").string()));
    EXPECT_EQ(first_message(), "[%n%n%s]: no such file or directory");
}

TEST_F(Driver, OverlongNameIsRefusedWithoutOverrun)
{
    std::string name(5000, 'a');
    EXPECT_FALSE(parse_text("x;", name.c_str()));
    EXPECT_NE(messages().find("file name too long"), std::string::npos);

    // exactly fills the buffer once ".rr" would be added: not tried
    std::string edge = (dir_ / std::string(1, 'b')).string();
    edge += std::string(rr_path_max - 3 - edge.size(), 'b');
    EXPECT_FALSE(parse_file(edge));
    EXPECT_NE(messages().find("no such file or directory"), std::string::npos);
}

TEST_F(Driver, OpenCatRrAppendsInPlace)
{
    write("song.rr", "x;");
    char buf[rr_path_max];
    std::snprintf(buf, sizeof buf, "%s", (dir_ / "song").c_str());
    FILE* f = open_cat_rr(buf);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(std::string(buf), (dir_ / "song.rr").string());

    char small[8] = "abcdef"; // no room for ".rr"
    EXPECT_EQ(open_cat_rr(small, sizeof small), nullptr);
    EXPECT_STREQ(small, "abcdef");
}

// Reading a directory fails inside the scanner: the unit fails with the
// scanner's message and the next parse starts clean.
TEST_F(Driver, ScannerReadFailureFailsOnlyThatUnit)
{
    fs::create_directories(dir_ / "dir.rr");
    EXPECT_FALSE(parse_file((dir_ / "dir.rr").string()));
    EXPECT_EQ(messages(), "[dir.rr]: input in flex scanner failed\n");
    EXPECT_EQ(outcome("a => b;"), "(stmts (=> a b))");
}

TEST_F(Driver, ResetParseForgetsTheName)
{
    ASSERT_TRUE(parse_text("x;", "named.rr"));
    reset_parse();
    EXPECT_TRUE(fileName.empty());
}

// The parser's stacks grow from 200 entries up to 10,000; deeper input is
// refused with "memory exhausted" rather than crashing.
TEST_F(Driver, DeepNestingParsesUntilTheStackLimit)
{
    // The parser's stack grows up to room for 4 * RR_MAX_EXP_DEPTH states
    // (long lists take two per element).
    std::string deep = std::string(10000, '(') + "x" + std::string(10000, ')') + ";";
    EXPECT_EQ(outcome(deep), "(stmts x)");

    std::string deeper = std::string(700000, '(') + "x" + std::string(700000, ')') + ";";
    EXPECT_FALSE(parse_text(deeper));
    EXPECT_NE(first_message().find("memory exhausted"), std::string::npos);

    std::string prefix = std::string(700000, '!') + "x;";
    EXPECT_FALSE(parse_text(prefix));
    EXPECT_NE(first_message().find("memory exhausted"), std::string::npos);

    // a failed parse frees its partial trees (the leak checker watches)
    // and the next one works
    EXPECT_EQ(outcome("y;"), "(stmts y)");
}

TEST_F(Driver, LongLeftNestedChainParsesAndFrees)
{
    std::string sum = "0";
    for (int i = 0; i < 100000; ++i)
        sum += "+1";
    sum += ";";
    ASSERT_TRUE(parse_text(sum));
    EXPECT_EQ(first_exp()->s_type, ae_exp_binary);
}

} // namespace
