// What the engine's start-up needs from the compiler: set up the type
// system and the built-in modules, compile one program file. The engine's
// own compiler serves unless a test installs another.
#pragma once

#include <string>

#include "ruru_def.h"

struct Ruru_VM;
struct Ruru_VM_Code;

// The compiler as the start-up uses it. One call at a time, from the host thread.
class Ruru_Host_Compiler {
public:
    virtual ~Ruru_Host_Compiler() = default;

    // Sets up the type system, the emitter and the built-in modules for the
    // machine; afterwards the UGen type is complete and g_t_dac and g_t_adc
    // are set. False when it failed.
    virtual bool initialize(Ruru_VM* vm) = 0;
    // Compiles one program file. Its code, with one reference held for the
    // caller, or null when the compile failed (the compiler has reported why).
    virtual Ruru_VM_Code* compile(const std::string& filename) = 0;
    // The emitter's instruction dump.
    virtual void set_dump(bool on) = 0;
    // Automatic type-dependency loading.
    virtual void set_auto_depend(bool on) = 0;
    // Handling of deprecated names: 0 stop, 1 warn, 2 ignore.
    virtual void set_deprecate(t_RRINT mode) = 0;
    // Resets the parser once the start-up files are compiled.
    virtual void reset_parse() = 0;
    // Releases what initialize built; called after the machine is deleted.
    virtual void shutdown() = 0;
};

// The compiler the start-up uses: the engine's own unless another is set.
// Not owned; null restores the engine's own.
Ruru_Host_Compiler* ruru_host_compiler();
void ruru_set_host_compiler(Ruru_Host_Compiler* compiler);
