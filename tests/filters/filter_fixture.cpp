/*
 * Registers a global gtest environment that sets the sampling rate before starting the shared
 * compiler and restores it afterwards.
 */
#include "filter_fixture.h"

namespace {

struct Filter_Engine : ::testing::Environment {
    void SetUp() override
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        // A failed start leaves env null, which FilterTest::SetUp checks before each test.
        if (!compiler.initialize(&vm)) compiler.env = nullptr;
    }

    void TearDown() override
    {
        compiler.shutdown();
        reset_parse();
        Digitalio::m_sampling_rate = m_prev_rate;
    }

    Ruru_VM vm;
    Ruru_Compiler compiler;
    t_RRUINT m_prev_rate = 0;
};

// gtest owns the environment, so nothing here deletes it.
Filter_Engine* g_engine = static_cast<Filter_Engine*>(::testing::AddGlobalTestEnvironment(new Filter_Engine));

} // namespace

Ruru_Compiler& filter_compiler() { return g_engine->compiler; }
