#include "lib_fixture.h"
#include "ruru_builtin_modules.h"
#include "ruru_lang.h"

namespace {

Lib_Engine* s_started = nullptr; // set once the engine ran

class Lib_Environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!s_started || !s_started->vm) return;
        Lib_Engine& engine = *s_started;
        delete engine.vm; // the machine goes before the compiler
        engine.vm = nullptr;
        g_vm = nullptr;
        engine.compiler.shutdown();
        reset_parse();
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
    s_started = &engine;
    LogCapture capture;
    engine.prev_rate = Digitalio::m_sampling_rate;
    Digitalio::m_sampling_rate = 16000;
    Digitalio::m_end = false;
    auto* vm = new Ruru_VM;
    g_vm = vm; // the Machine library keeps the global machine
    const bool ok = vm->initialize(0, true, 16000, 256, 8, 0, 0, 2, 2, 0, 0) && (rr_install_base_classes(), engine.compiler.initialize(vm, load_internal_modules)) &&
                    vm->initialize_synthesis();
    if (!ok) {
        ADD_FAILURE() << "engine start failed:\n" << LogCapture::text();
        delete vm;
        g_vm = nullptr;
        return engine;
    }
    vm->initialize_audio_sides();
    engine.vm = vm;
    return engine;
}
