// Ruru_Engine_Compiler: the host start-up's compiler interface carried out
// by the engine's own Ruru_Compiler, which it publishes as g_compiler.
#include "ruru_engine_compiler.h"

#include "ruru_builtin_modules.h"
#include "ruru_emit.h"
#include "ruru_env.h"
#include "ruru_parse.h"
#include "ruru_vm.h"

// Forwards each start-up call to a compiler held as a member. g_compiler is set only after
// initialize succeeds, so other code never sees one that failed to set up. The dump and
// deprecation setters do nothing while the emitter or environment is null.
Ruru_Compiler* g_compiler = nullptr;

bool Ruru_Engine_Compiler::initialize(Ruru_VM* vm)
{
    if (!compiler.initialize(vm, load_internal_modules)) return false;
    g_compiler = &compiler;
    return true;
}

Ruru_VM_Code* Ruru_Engine_Compiler::compile(const std::string& filename)
{
    if (!compiler.go(filename)) return nullptr;
    Ruru_VM_Code* code = compiler.output();
    // This is the reference promised to the caller, who must release it after sporking.
    code->add_ref();
    return code;
}

void Ruru_Engine_Compiler::set_dump(bool on)
{
    if (compiler.emitter) compiler.emitter->dump = on;
}

void Ruru_Engine_Compiler::set_auto_depend(bool on) { compiler.set_auto_depend(on); }

void Ruru_Engine_Compiler::set_deprecate(t_RRINT mode)
{
    if (compiler.env) compiler.env->deprecate_level = mode;
}

void Ruru_Engine_Compiler::reset_parse() { ::reset_parse(); }

void Ruru_Engine_Compiler::shutdown()
{
    // Clears only its own pointer, and before the teardown, so g_compiler never names a compiler
    // already shut down.
    if (g_compiler == &compiler) g_compiler = nullptr;
    compiler.shutdown();
}
