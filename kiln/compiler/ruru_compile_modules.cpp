// Loading of library modules into the global namespace: one module, or a
// list of module rows committed or rolled back together.
#include <cstdio>

#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_ugen.h"

bool load_module(Ruru_Env* env, f_rr_query query, const char* name, const char* nspc)
{
    // The wrapper and the records it holds last only for this call. A null name is replaced by an
    // empty one here and in the message below.
    Ruru_DLL dll(name ? name : "");
    const bool loaded = dll.load(query);
    const bool queried = loaded && dll.query() != nullptr;
    if (queried && type_engine_add_dll(env, &dll, nspc)) return true;
    EM_printf("[ruru]: internal error loading module '%s.%s'...\n", nspc, name ? name : "");
    // A failed query leaves its reason in last_error. When only the adding failed,
    // type_engine_add_dll has already reported it, so no second line is needed.
    if (!queried) EM_printf("       %s\n", dll.last_error());
    return false;
}

namespace {

bool load_rows(Ruru_Compiler* compiler, const Ruru_Module_Row* rows, size_t count, bool (*last)(Ruru_Env*))
{
    Ruru_Env* env = compiler->env;
    for (size_t i = 0; i < count; i++) {
        const Ruru_Module_Row& row = rows[i];
        EM_log(RR_LOG_SEVERE, "%s", row.log_line);
        const bool ok = load_module(env, row.query, row.name, "global");
        // An optional row that fails is passed over, its loaded step is skipped too, and loading
        // goes on with the next row.
        if (!ok && row.required) return false;
        if (ok && row.loaded) row.loaded(compiler);
    }
    return !last || last(env);
}

} // namespace

bool load_module_rows(Ruru_Compiler* compiler, const Ruru_Module_Row* rows, size_t count, bool (*last)(Ruru_Env*))
{
    Ruru_Env* env = compiler->env;
    EM_log(RR_LOG_SEVERE, "loading built-in modules...");
    EM_pushlog();
    Ruru_Context* context = type_engine_make_context(nullptr, "@[internal]");
    env->reset();
    type_engine_load_context(env, context);

    // Nothing is committed row by row: this one result decides for all the rows and for last
    // together.
    const bool ok = load_rows(compiler, rows, count, last);
    if (ok) {
        type_engine_unload_context(env);
        EM_log(RR_LOG_FINER, "committing namespace: '%s'...", env->global()->name.c_str());
        env->global()->commit();
    } else {
        EM_log(RR_LOG_FINER, "rolling back namespace: '%s'...", env->global()->name.c_str());
        env->global()->rollback();
        // A failed import may leave its class open.
        while (env->class_def) type_engine_import_class_end(env);
        type_engine_unload_context(env);
        // Both globals go back to null, so neither keeps a value that the rolled-back loading gave
        // it.
        g_t_dac = g_t_adc = nullptr;
    }
    EM_poplog();
    return ok;
}
