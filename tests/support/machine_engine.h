// A whole engine in this process for tests that compile programs and run
// them: a machine on fake time at 16000 Hz without a device, the built-in
// libraries only, its sides open. The machine goes before the compiler.
#pragma once

#include <gtest/gtest.h>

#include "digiio_rtaudio.h"
#include "ruru_engine_build.h"
#include "ruru_vm.h"

class MachineEngineTest : public ::testing::Test {
protected:
    // `halt`: whether the machine stops once no shred is left; `adaptive`:
    // the largest block it computes at once (0: sample by sample).
    explicit MachineEngineTest(bool halt, t_RRINT adaptive = 0) : m_halt(halt), m_adaptive(adaptive) {}

    void SetUp() override
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        Digitalio::m_end = false;
        Ruru_Host_Settings settings;
        settings.audio = false;
        settings.halt = m_halt;
        settings.srate = 16000;
        settings.adaptive = m_adaptive;
        ASSERT_TRUE(engine.build(settings)) << engine.error();
        vm = engine.vm();
        vm->initialize_audio_sides();
    }

    void TearDown() override
    {
        engine.teardown();
        Digitalio::m_sampling_rate = m_prev_rate;
    }

    Ruru_Engine engine;
    Ruru_Compiler& compiler = engine.compiler();
    Ruru_VM* vm = nullptr;

private:
    bool m_halt;
    t_RRINT m_adaptive;
    t_RRUINT m_prev_rate = 0;
};
