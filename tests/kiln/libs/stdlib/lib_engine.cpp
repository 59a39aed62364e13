/*
 * Builds one engine on the first call to lib_engine, with audio off at 16000 Hz, and gives the
 * same one to later callers. s_started links it to a gtest environment, which after the tests
 * tears it down, restores the sampling rate and expects no type records to remain. A failed build
 * reports a test failure and returns before vm is set.
 */
#include "stdlib_fixture.h"

namespace {

Lib_Engine* s_started = nullptr; // set once the engine ran

class Lib_Environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!s_started || !s_started->vm) return;
        Lib_Engine& engine = *s_started;
        engine.built.teardown(); // the machine goes before the compiler
        engine.vm = nullptr;
        Digitalio::m_sampling_rate = engine.prev_rate;
        EXPECT_EQ(rr_type_records_alive(), 0u) << "type-system records outlived the shut-down";
    }
};

Lib_Environment* const g_environment =
    static_cast<Lib_Environment*>(::testing::AddGlobalTestEnvironment(new Lib_Environment));

} // namespace

Lib_Engine& lib_engine()
{
    static Lib_Engine engine;
    if (s_started) return engine;
    // Set before the build, so a failed start is not tried again by the next caller.
    s_started = &engine;
    LogCapture capture;
    engine.prev_rate = Digitalio::m_sampling_rate;
    Digitalio::m_sampling_rate = 16000;
    Digitalio::m_end = false;
    // Fake time, halting, at 16000 Hz; the Machine library keeps g_vm.
    Ruru_Host_Settings settings;
    settings.audio = false;
    settings.srate = 16000;
    if (!engine.built.build(settings)) {
        ADD_FAILURE() << "engine start failed: " << engine.built.error() << "\n" << LogCapture::text();
        engine.built.teardown();
        return engine;
    }
    Ruru_VM* vm = engine.built.vm();
    vm->initialize_audio_sides();
    engine.vm = vm;
    return engine;
}
