// The engine builder: the settings reach the machine, the application's
// module rows load right after the built-in libraries, a failed step is
// reported and cleaned up, and engines can be built one after another.
#include <gtest/gtest.h>

#include <string>

#include "digiio_rtaudio.h"
#include "host_fixture.h"
#include "log_capture.h"
#include "ruru_dl.h"
#include "ruru_engine_build.h"
#include "ruru_env.h"
#include "ruru_type.h"
#include "ruru_vm.h"

namespace {

// The program in the rebuild test adds 1 to this 7 and looks for 8 in the log.
void probe_answer(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = 7; }

t_RRUINT probe_query(Ruru_DL_Query* q)
{
    q->setname(q, "BuildProbe");
    q->begin_class(q, "BuildProbe", "");
    q->add_sfun(q, probe_answer, "int", "answer");
    q->end_class(q);
    return 1;
}

// What the global namespace held when the probe row had just loaded.
struct Seen_At_Probe {
    bool loaded = false;
    bool std_class = false; // a built-in library before it
    bool hid_class = false; // the input-device classes come after it
};
// The row's load hook receives only the compiler, so it leaves its findings in this global for the
// test to read. SetUp resets it, so `loaded` shows that the hook ran in this test.
Seen_At_Probe g_seen;

void probe_loaded(Ruru_Compiler* compiler)
{
    Ruru_Namespace* global = compiler->env->global();
    g_seen = {true, global->lookup_type("Std", 1) != nullptr, global->lookup_type("HidMsg", 1) != nullptr};
}

// The first string is also the text that the load-order test searches for in the log.
const Ruru_Module_Row k_probe_row = {"class 'BuildProbe'...", "BuildProbe", probe_query, true, probe_loaded};

// A compiler whose start-up fails, to see the builder's report and cleanup.
class Refusing_Compiler : public Ruru_Host_Compiler {
public:
    bool initialize(Ruru_VM*) override { return false; }
    Ruru_VM_Code* compile(const std::string&) override { return nullptr; }
    void set_dump(bool) override {}
    void set_auto_depend(bool) override {}
    void set_deprecate(t_RRINT) override {}
    void reset_parse() override {}
    // Counted rather than flagged, so a test can tell one shutdown from two.
    void shutdown() override { shutdowns++; }
    int shutdowns = 0;
};

class EngineBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Building an engine changes this static sampling rate, so it is saved here and put back
        // in TearDown to keep one test's rate out of the next.
        m_prev_rate = Digitalio::m_sampling_rate;
        g_seen = {};
    }
    void TearDown() override
    {
        Digitalio::m_sampling_rate = m_prev_rate;
        // Engines are locals of the test bodies, so by now each has been torn down or destroyed,
        // and no machine or type record may remain.
        EXPECT_EQ(g_vm, nullptr);
        EXPECT_EQ(rr_type_records_alive(), 0u) << "type-system records outlived the teardown";
    }

    // Settings without an audio device: time moves only as far as a test runs the machine.
    static Ruru_Host_Settings fake_time()
    {
        Ruru_Host_Settings s;
        s.audio = false;
        s.srate = 16000;
        return s;
    }

    LogCapture capture;
    t_RRUINT m_prev_rate = 0;
};

TEST_F(EngineBuild, TheSettingsReachTheMachine)
{
    Ruru_Host_Settings s = fake_time();
    // The values differ from one another, for example 1 output against 3 inputs, so settings that
    // were swapped on the way to the machine would show up.
    s.halt = false;
    s.srate = 22050;
    s.out_channels = 1;
    s.in_channels = 3;
    s.adaptive = 64;
    s.auto_depend = true;
    Ruru_Engine engine;
    ASSERT_TRUE(engine.build(s)) << engine.error();
    Ruru_VM* vm = engine.vm();
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(g_vm, vm);
    EXPECT_EQ(vm->srate(), 22050u);
    EXPECT_FALSE(vm->m_halt);
    EXPECT_FALSE(vm->m_audio);
    EXPECT_FALSE(vm->m_block);
    EXPECT_EQ(vm->m_num_dac_channels, 1u);
    EXPECT_EQ(vm->m_num_adc_channels, 3u);
    // The one `adaptive` setting of 64 shows up in two places: as the largest block size and as
    // the flag that turns adaptive mode on.
    EXPECT_EQ(vm->shreduler()->m_max_block_size, 64u);
    EXPECT_TRUE(vm->shreduler()->m_adaptive);
    EXPECT_NE(vm->m_dac, nullptr) << "the audio roots are made";
    EXPECT_EQ(engine.compiler().auto_depend, 1u);
    engine.teardown();
    EXPECT_EQ(engine.vm(), nullptr);
}

TEST_F(EngineBuild, TheApplicationRowLoadsRightAfterTheBuiltInLibraries)
{
    LogLevel level(3);
    Ruru_Engine engine;
    ASSERT_TRUE(engine.build(fake_time(), {k_probe_row})) << engine.error();
    EXPECT_TRUE(g_seen.loaded);
    EXPECT_TRUE(g_seen.std_class) << "the built-in libraries load first";
    EXPECT_FALSE(g_seen.hid_class) << "the input-device classes load after the application's rows";
    Ruru_Namespace* global = engine.compiler().env->global();
    // Both classes exist once the build is done, so the false `hid_class` above reflects load
    // order and not a missing class.
    EXPECT_NE(global->lookup_type("BuildProbe", 1), nullptr);
    EXPECT_NE(global->lookup_type("HidMsg", 1), nullptr);
    const std::string log = LogCapture::text();
    const size_t srate = log.find("module srate...");
    const size_t probe = log.find("class 'BuildProbe'...");
    ASSERT_NE(srate, std::string::npos) << log;
    ASSERT_NE(probe, std::string::npos) << log;
    // The `srate` module's line must come before the probe's. Together with `hid_class` being
    // false, this places the application's row between the built-in libraries and the input-device
    // classes.
    EXPECT_LT(srate, probe) << log;
    engine.teardown();
}

TEST_F(EngineBuild, ASecondBuildAfterATeardownRunsAProgram)
{
    Ruru_Engine engine;
    // The same engine object is used for both cycles, so the second build depends on the teardown
    // having reset it fully.
    for (int cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(engine.build(fake_time(), {k_probe_row})) << engine.error();
        Ruru_VM* vm = engine.vm();
        ASSERT_TRUE(vm->initialize_audio_sides());
        // The test steps the machine itself with `run(16)`, so it sets up the audio sides and
        // marks the machine as running by hand.
        vm->m_is_running = true;
        Ruru_Compiler& compiler = engine.compiler();
        ASSERT_TRUE(compiler.go("t.rr", nullptr, "<<< BuildProbe.answer() + 1 >>>;")) << LogCapture::text();
        ASSERT_NE(vm->spork(compiler.output(), nullptr), nullptr);
        // The log is emptied after compiling, so the 8 found below can only have been printed by
        // the running program.
        LogCapture::text().clear();
        vm->run(16);
        EXPECT_NE(LogCapture::text().find("8 :(int)"), std::string::npos) << LogCapture::text();
        engine.teardown();
        EXPECT_EQ(g_vm, nullptr);
        EXPECT_EQ(rr_type_records_alive(), 0u);
    }
}

TEST_F(EngineBuild, AFailedStepIsReportedAndWhatWasBuiltIsReleased)
{
    {
        Ruru_Host_Settings s = fake_time();
        s.audio = true;
        s.block = true; // refused by the machine
        // There is no explicit teardown after the failed build; the engine's destructor at the end
        // of the block has to release what was made.
        Ruru_Engine engine;
        EXPECT_FALSE(engine.build(s));
        EXPECT_NE(engine.error().find("blocking mode"), std::string::npos) << engine.error();
    }
    EXPECT_EQ(g_vm, nullptr);
    // Declared outside the block so that it outlives the engine, which only borrows it, and its
    // count can be read afterwards.
    Refusing_Compiler refusing;
    {
        Ruru_Engine engine(&refusing);
        EXPECT_FALSE(engine.build(fake_time()));
        EXPECT_EQ(engine.error(), "error initializing compiler...");
    }
    EXPECT_EQ(refusing.shutdowns, 1) << "a compiler that failed to start is still shut down";
}

// The constructors the language classes installed go with the compiler
// that loaded them: the next engine's roots, of classes that install none
// (the stand-in compiler's bare Object and DAC), are made without them.
TEST_F(EngineBuild, TheClassHooksOfATornDownEngineAreNotRunOnTheNextOnesRoots)
{
    {
        Ruru_Engine engine;
        ASSERT_TRUE(engine.build(fake_time())) << engine.error();
    }
    // The compiler comes before the engine because locals are destroyed in reverse order and the
    // engine holds a pointer to it.
    Test_Compiler bare;
    Ruru_Engine engine(&bare);
    ASSERT_TRUE(engine.build(fake_time())) << engine.error();
    ASSERT_NE(engine.vm()->m_dac, nullptr);
    // With a size of 0 there is no member storage, so a constructor left over from the first
    // engine would have nothing valid to write to.
    EXPECT_EQ(engine.vm()->m_dac->size, 0u) << "the bare DAC has no members to set";
    engine.teardown();
}

TEST_F(EngineBuild, TheHostHooksLastAsLongAsTheEngine)
{
    // Static so that the lambdas can use the counters without capturing them. They are zeroed by
    // hand because statics keep their values if the test is run again in the same process.
    static int exits = 0;
    static int detaches = 0;
    exits = detaches = 0;
    {
        Ruru_Host_Hooks hooks;
        hooks.on_exit = [](int) { exits++; };
        hooks.detach_all = [] { detaches++; };
        Ruru_Engine engine;
        ASSERT_TRUE(engine.build(fake_time(), {}, hooks)) << engine.error();
        engine.teardown();
        // Called after the teardown on purpose: the hooks belong to the engine object, not to the
        // machine it built, and are removed only when the engine is destroyed at the end of the
        // block.
        ruru_exit(1); // the host's hook, not the process's end
        EXPECT_EQ(exits, 1);
        ASSERT_NE(g_all_detach, nullptr);
        g_all_detach();
        EXPECT_EQ(detaches, 1);
    }
    EXPECT_EQ(g_all_detach, nullptr);
}

TEST_F(EngineBuild, ACompilerAloneSeesTheSettingsRate)
{
    Ruru_Host_Settings s;
    s.srate = 11025;
    Ruru_Engine engine;
    // Builds only the compiler. The rate still has to be set, although there is no machine to
    // carry it.
    ASSERT_TRUE(engine.build_compiler(s)) << engine.error();
    EXPECT_EQ(Digitalio::m_sampling_rate, 11025u);
    EXPECT_EQ(g_vm, nullptr) << "a compile-only engine has no running machine";
    EXPECT_TRUE(engine.compiler().go("t.rr", nullptr, "SinOsc s => dac; 1::second => now;")) << LogCapture::text();
    engine.teardown();
}

} // namespace
