// The engine's compiler as the host start-up uses it.
#pragma once

#include "ruru_compile.h"
#include "ruru_host_compiler.h"

class Ruru_Engine_Compiler : public Ruru_Host_Compiler {
public:
    bool initialize(Ruru_VM* vm) override;
    Ruru_VM_Code* compile(const std::string& filename) override;
    void set_dump(bool on) override;
    void set_auto_depend(bool on) override;
    void set_deprecate(t_RRINT mode) override;
    void reset_parse() override;
    void shutdown() override;

    Ruru_Compiler compiler;
};

// The engine's one compiler while it runs; null otherwise.
extern Ruru_Compiler* g_compiler;
