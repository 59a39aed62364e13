// A fresh fake-time machine and started compiler for one fuzz input, so
// that every input runs alone and a saved crash replays the same way.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "ruru_engine_build.h"
#include "ruru_errmsg.h"
#include "ruru_vm.h"

namespace fuzz {

inline void discard(const char*, va_list) {}

// Once per process: the engine's messages and the programs' printing go
// nowhere (libFuzzer reports on the error stream, which stays open).
inline void quiet_process()
{
    static bool done = [] {
        EM_setsink(discard);
        EM_setlog(0);
        return true;
    }();
    (void)done;
}

// The input as source text: everything up to its first NUL byte.
inline std::string source_text(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// A machine without a device and its compiler; the machine is deleted before
// the compiler, as the engine requires.
class Session {
public:
    static constexpr t_RRUINT k_rate = 16000;

    Session()
    {
        quiet_process();
        // Fake time, halting, the fuzzer's thread driving. The built-in
        // libraries only: the application's registerers run once per process.
        Ruru_Host_Settings settings;
        settings.audio = false;
        settings.srate = k_rate;
        settings.block = true;
        // A program that ends the engine (a kill message, Machine.crash)
        // stops this machine; the fuzzing process goes on.
        Ruru_Host_Hooks hooks;
        hooks.on_exit = [](int) {
            if (g_vm) g_vm->stop();
        };
        m_ok = m_engine.build(settings, {}, hooks);
    }
    ~Session()
    {
        if (Ruru_VM* vm = m_engine.vm()) vm->shutdown();
        m_engine.teardown();
        Digitalio::m_end = false;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return m_ok; }
    // The top-level code of the text, or null when it does not compile.
    Ruru_VM_Code* compile(const std::string& text)
    {
        if (!m_engine.compiler().go("fuzz.rr", nullptr, text.c_str())) return nullptr;
        return m_engine.compiler().output();
    }
    Ruru_VM* vm() const { return m_engine.vm(); }

private:
    Ruru_Engine m_engine;
    bool m_ok = false;
};

} // namespace fuzz
