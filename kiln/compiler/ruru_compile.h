// The compiler driver: owns the type environment and the emitter, loads the
// native libraries once at start and compiles one source unit at a time
// into the code body that the host or the on-the-fly receiver sporks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ruru_dl.h"

struct Ruru_VM;
struct Ruru_VM_Code;
struct Ruru_Env;
struct Ruru_Emitter;
struct a_Program_;

class Ruru_Compiler;
// Loads the libraries into a starting compiler (load_internal_modules for
// the engine's own, in their fixed order); false when a required one failed.
typedef bool (*ruru_module_loader)(Ruru_Compiler* compiler);

class Ruru_Compiler {
public:
    Ruru_Compiler() = default;
    virtual ~Ruru_Compiler();
    Ruru_Compiler(const Ruru_Compiler&) = delete;
    Ruru_Compiler& operator=(const Ruru_Compiler&) = delete;

    // The type environment, the emitter and the libraries the loader loads;
    // false (and shut down) when a required library failed or the language's
    // base classes were not installed (rr_install_base_classes). The
    // application's registerers (its module rows) run once per process, so a
    // process that starts compilers again loads them only once.
    bool initialize(Ruru_VM* vm, ruru_module_loader loader);
    void shutdown();
    void set_auto_depend(t_RRUINT flag);
    // Compiles one unit: from `fd` or `src_str` when given, else from the
    // file `filename`. A success commits the unit's public names for later
    // units; a failure leaves the environment as it was.
    bool go(const std::string& filename, FILE* fd = nullptr, const char* src_str = nullptr);
    // The code of the last successful go (the compiler keeps one reference).
    Ruru_VM_Code* output() const { return code; }

    Ruru_Env* env = nullptr;
    Ruru_Emitter* emitter = nullptr;
    Ruru_VM_Code* code = nullptr;
    t_RRUINT auto_depend = 0;

private:
    bool compile();
};

// Loads one library through its query function into the named namespace;
// writes the module failure lines to the standard error stream.
bool load_module(Ruru_Env* env, f_rr_query query, const char* name, const char* nspc);

// One library of the loading order: its level-3 log line, its name, its
// query function, whether its failure stops the loading, and what runs
// right after it loaded (nothing when null).
struct Ruru_Module_Row {
    const char* log_line;
    const char* name;
    f_rr_query query;
    bool required;
    void (*loaded)(Ruru_Compiler* compiler) = nullptr;
};
// Loads the rows in order into the global namespace, inside the internal
// context, then runs `last` (none when null); commits everything or, at the
// first required failure, rolls everything back and skips the rest.
bool load_module_rows(Ruru_Compiler* compiler, const Ruru_Module_Row* rows, size_t count,
                      bool (*last)(Ruru_Env* env));
