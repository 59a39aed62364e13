// A fresh fake-time machine and started compiler for one fuzz input, so
// that every input runs alone and a saved crash replays the same way.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "ruru_builtin_modules.h"
#include "ruru_compile.h"
#include "ruru_errmsg.h"
#include "ruru_lang.h"
#include "ruru_parse.h"
#include "ruru_vm.h"
#include "ulib_hid.h"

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

// The built-in libraries without the application's module, whose
// registerers run only once per process.
inline bool load_modules(Ruru_Compiler* compiler)
{
    const std::vector<Ruru_Module_Row>& rows = ruru_builtin_modules();
    return load_module_rows(compiler, rows.data(), rows.size(), init_class_HID);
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
        // A program that ends the engine (a kill message, Machine.crash)
        // stops this machine; the fuzzing process goes on.
        ruru_set_exit_hook([](int) {
            if (g_vm) g_vm->stop();
        });
        m_vm = new Ruru_VM;
        g_vm = m_vm;
        m_ok = m_vm->initialize(0, 1, k_rate, 256, 8, 0, 0, 2, 2, 1, 0) && (rr_install_base_classes(), m_compiler.initialize(m_vm, load_modules)) &&
               m_vm->initialize_synthesis();
    }
    ~Session()
    {
        m_vm->shutdown();
        g_vm = nullptr;
        delete m_vm;
        m_compiler.shutdown();
        reset_parse();
        Digitalio::m_end = false;
        ruru_set_exit_hook(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return m_ok; }
    // The top-level code of the text, or null when it does not compile.
    Ruru_VM_Code* compile(const std::string& text)
    {
        if (!m_compiler.go("fuzz.rr", nullptr, text.c_str())) return nullptr;
        return m_compiler.output();
    }
    Ruru_VM* vm() const { return m_vm; }

private:
    Ruru_VM* m_vm = nullptr;
    Ruru_Compiler m_compiler;
    bool m_ok = false;
};

} // namespace fuzz
