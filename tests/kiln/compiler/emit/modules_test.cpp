// Module loading: the order and log lines, optional failures ignored, a
// required failure rolling back everything with its two error lines.
#include "emit_fixture.h"

#include "ruru_builtin_modules.h"
#include "ruru_dl.h"
#include "ruru_engine_build.h"

namespace {

// Leaves a fixed value in the result, so a program can show that the class it was added to is
// usable.
void answer(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = 42; }

// A library recording one class with one static function.
template <const char* Name>
t_RRUINT one_class(Ruru_DL_Query* q)
{
    q->setname(q, Name);
    q->begin_class(q, Name, "");
    q->add_sfun(q, answer, "int", "answer");
    q->end_class(q);
    return 1;
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kAlpha[] = "Alpha";
constexpr char kGamma[] = "Gamma";

// A result of 0 means that the query itself failed, before any class was recorded.
t_RRUINT refuses(Ruru_DL_Query*) { return 0; }

// Queries fine but records a class whose parent does not exist.
t_RRUINT bad_parent(Ruru_DL_Query* q)
{
    q->begin_class(q, "Orphan", "NoSuchParent");
    q->end_class(q);
    return 1;
}

// Counts the calls of late, which shows whether loading went on after a failure. SetUp puts it
// back to 0, as it outlives a single test.
int g_late_calls = 0;
t_RRUINT late(Ruru_DL_Query*)
{
    g_late_calls++;
    return 1;
}

// load_rows is handed only the compiler, so the rows reach it through this static vector, which
// start fills before it starts the compiler.
std::vector<Ruru_Module_Row>& rows()
{
    static std::vector<Ruru_Module_Row> r;
    return r;
}

bool load_rows(Ruru_Compiler* c) { return load_module_rows(c, rows().data(), rows().size(), nullptr); }

} // namespace

// Starting the compiler is what is being tested here, so this fixture leaves that to each test and
// lets it choose the modules, succeed or fail. A test calls start once, then looks at err, the log
// and the compiler.
class ModuleLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sampling rate is global to the process. It is saved here and put back in TearDown,
        // after the shut-down, so that other tests keep their own.
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        g_late_calls = 0;
    }
    void TearDown() override
    {
        // Runs even after a failed start or a test that has already shut the compiler down, so
        // shutting down twice has to be harmless. The check for living type records comes after it
        // because the types are given back there.
        compiler.shutdown();
        Digitalio::m_sampling_rate = m_prev_rate;
        EXPECT_EQ(rr_type_records_alive(), 0u);
    }
    // Starts the compiler with the rows; stderr and the log as they were.
    bool start(std::vector<Ruru_Module_Row> r)
    {
        rows() = std::move(r);
        // Remembers where the log ends now, so that err holds only the messages of this start,
        // whether it succeeds or not.
        const size_t from = LogCapture::text().size();
        ruru_install_engine_hooks({}, {});
        const bool ok = compiler.initialize(&vm, load_rows);
        err = LogCapture::messages_since(from);
        return ok;
    }
    bool has_type(const char* name) { return compiler.env->global()->lookup_type(name, 1) != nullptr; }

    // Declared before the VM and the compiler, so it is built first and destroyed last and also
    // captures what they write while they are torn down.
    LogCapture capture;
    Ruru_VM vm;
    Ruru_Compiler compiler;
    std::string err;
    t_RRUINT m_prev_rate = 0;
};

// Two kinds of failure stand between two good modules: b fails in its query, o passes the query
// and fails when its class is imported. Neither is required, so Gamma, which comes after both,
// must still be loaded.
TEST_F(ModuleLoading, AFailedOptionalModuleIsReportedAndSkipped)
{
    LogLevel level(3);
    ASSERT_TRUE(start({{"module a...", "a", one_class<kAlpha>, false},
                       {"module b...", "b", refuses, false},
                       {"module o...", "o", bad_parent, false},
                       {"class 'g'...", "g", one_class<kGamma>, true}}));
    EXPECT_EQ(err, "[ruru]: internal error loading module 'global.b'...\n"
                   "       unsuccessful query in dll ''\n"
                   "[ruru]: undefined type 'NoSuchParent'...\n"
                   "[ruru]: undefined super class 'NoSuchParent' in definition of class 'Orphan'\n"
                   "[ruru]: ...(in object import '[noname]' in DLL 'o')\n"
                   "[ruru]: internal error loading module 'global.o'...\n")
        << "a failed query adds its last error; a failed import does not";
    EXPECT_TRUE(has_type("Alpha"));
    EXPECT_TRUE(has_type("Gamma"));
    const std::string log = LogCapture::text();
    const size_t a = log.find("module a...");
    const size_t b = log.find("module b...");
    const size_t g = log.find("class 'g'...");
    EXPECT_TRUE(a != std::string::npos && a < b && b < g) << log;
    // The modules' classes are committed: a unit can use them.
    ASSERT_TRUE(compiler.go("u.rr", nullptr, "Alpha.answer() + Gamma.answer();")) << LogCapture::text();
}

// Alpha loads without trouble and is still undone, because a required module after it fails. The
// error lines name d alone.
TEST_F(ModuleLoading, AFailedRequiredModuleRollsEverythingBackAndStops)
{
    LogLevel level(8);
    EXPECT_FALSE(start({{"module a...", "a", one_class<kAlpha>, false},
                        {"class 'd'...", "d", refuses, true},
                        {"class 'e'...", "e", late, true}}));
    EXPECT_EQ(err, "[ruru]: internal error loading module 'global.d'...\n"
                   "       unsuccessful query in dll ''\n");
    EXPECT_EQ(g_late_calls, 0) << "the rows after the failed one are not run";
    EXPECT_NE(LogCapture::text().find("rolling back namespace: 'global'..."), std::string::npos);
    EXPECT_EQ(compiler.env, nullptr) << "a failed start shuts the compiler down";
}

// Pins the table itself without starting a compiler. The order and the flags are part of the
// behaviour: only Machine, Std, Math and opsc stop the start when they fail, and the other modules
// may fail and be skipped.
TEST_F(ModuleLoading, TheBuiltInOrderAndItsLogLines)
{
    std::vector<std::string> lines;
    std::vector<bool> required;
    for (const Ruru_Module_Row& row : ruru_builtin_modules()) {
        lines.push_back(std::string(row.log_line) + " " + row.name);
        required.push_back(row.required);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"module osc... osc", "module xxx... xxx", "module filter... filter",
                                               "module STK... stk", "module xform... xform",
                                               "module extract... extract", "class 'machine'... Machine",
                                               "class 'std'... Std", "class 'math'... Math", "class 'opsc'... opsc",
                                               "module srate... srate"}));
    EXPECT_EQ(required, (std::vector<bool>{false, false, false, false, false, false, true, true, true, true, false}));
}

// DAC takes two inputs, while ADC has none and gives two outputs, so it can only stand at the
// start of a chain.
TEST_F(CompilerTest, TheAudioRootsClassesComeWithTheBasicModule)
{
    ASSERT_NE(g_t_dac, nullptr);
    ASSERT_NE(g_t_adc, nullptr);
    EXPECT_EQ(g_t_dac->name, "DAC");
    EXPECT_EQ(g_t_dac->parent->name, "UGen_Stereo");
    EXPECT_EQ(g_t_dac->ugen_info->num_ins, 2u);
    EXPECT_EQ(g_t_adc->ugen_info->num_ins, 0u);
    EXPECT_EQ(g_t_adc->ugen_info->num_outs, 2u);
    ASSERT_NE(compile("dac.left => Gain g => dac.right; adc => blackhole;"), nullptr) << log();
    // The old lower-case names still name the classes, with a warning.
    ASSERT_NE(compile("dac d;"), nullptr) << log();
    EXPECT_NE(log().find("deprecated: 'dac' --> use: 'DAC'..."), std::string::npos) << log();
}

namespace {
int g_library_stops = 0;
void count_library_stop() { g_library_stops++; }
} // namespace

// A library's own work (the HID thread) ends with the engine: the
// compiler's shut-down runs what the libraries registered, once each.
TEST_F(ModuleLoading, ShutdownEndsWhatLibrariesRegistered)
{
    // Registered twice on purpose: the count of 1 below shows that a repeated callback is kept
    // once.
    rr_on_engine_shutdown(count_library_stop);
    rr_on_engine_shutdown(count_library_stop);
    ASSERT_TRUE(start({}));
    // Reset after the start, so that only calls made by the shut-down on the next line are
    // counted.
    g_library_stops = 0;
    compiler.shutdown();
    EXPECT_EQ(g_library_stops, 1);
}
