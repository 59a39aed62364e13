// Assembles an engine in one place: the late-bound hooks, the machine with
// the host settings, the compiler with the built-in libraries and the
// application's module rows, and the audio roots; and takes it down in the
// order the engine needs (the machine before the compiler).
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "ruru_alloc.h"
#include "ruru_compile.h"
#include "ruru_engine_compiler.h"
#include "ruru_host_settings.h"

struct Ruru_VM;

// What a host adds for the length of its run; null keeps the engine's own.
struct Ruru_Host_Hooks {
    ruru_exit_hook on_exit = nullptr;                             // kill message, failed allocation
    void (*detach_all)() = nullptr;                               // closes files before the process ends
    void (*audio_setup_line)(const char*, va_list) = nullptr;     // the audio layer's configuration lines
};

// Installs every late-bound hook (listed at its definition). Builds call it;
// a test that starts a compiler with loaders of its own calls it first.
void ruru_install_engine_hooks(std::vector<Ruru_Module_Row> app_modules, const Ruru_Host_Hooks& hooks);

// One engine: built once, torn down once (teardown or the destructor); a
// process may build engines one after another. The host hooks stay until
// the engine is destroyed, so that a shell outliving the machine still ends
// the run through them.
class Ruru_Engine {
public:
    // `compiler` is the one to start; null: the engine's own (compiler()).
    explicit Ruru_Engine(Ruru_Host_Compiler* compiler = nullptr);
    ~Ruru_Engine();
    Ruru_Engine(const Ruru_Engine&) = delete;
    Ruru_Engine& operator=(const Ruru_Engine&) = delete;

    // The hooks, the machine (g_vm) initialised with the settings, the
    // compiler with the built-in libraries followed by `app_modules`, and
    // the audio roots. False with error() set at the first step that
    // failed; what was built is released by teardown.
    bool build(const Ruru_Host_Settings& settings, std::vector<Ruru_Module_Row> app_modules = {},
               const Ruru_Host_Hooks& hooks = {});
    // A compiler alone, over a machine that is never initialised or run
    // (compiling without running: compiler tests, compile benchmarks). The
    // libraries see the settings' sample rate.
    bool build_compiler(const Ruru_Host_Settings& settings, std::vector<Ruru_Module_Row> app_modules = {});
    // Deletes the machine, then shuts the compiler down and resets the parser.
    void teardown();

    Ruru_VM* vm() const { return m_vm; }
    // The engine's own compiler (when none was handed in).
    Ruru_Compiler& compiler() { return m_own.compiler; }
    Ruru_Host_Compiler* host_compiler() const { return m_compiler; }
    // What failed, for "[ruru]: %s".
    const std::string& error() const { return m_error; }

private:
    bool start_compiler(const Ruru_Host_Settings& settings);

    Ruru_Engine_Compiler m_own;
    Ruru_Host_Compiler* m_compiler;
    Ruru_VM* m_vm = nullptr;
    bool m_compiler_started = false;
    bool m_host_hooks = false;
    std::string m_error;
};
