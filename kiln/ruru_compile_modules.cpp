// Loading of the built-in libraries, in their fixed order.
#include <cstdio>

#include "TQIgn.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_otf.h"
#include "uana_extract.h"
#include "uana_xform.h"
#include "ugen_filter.h"
#include "ugen_osc.h"
#include "ugen_srate.h"
#include "ugen_stk.h"
#include "ugen_xxx.h"
#include "ulib_hid.h"
#include "ulib_machine.h"
#include "ulib_math.h"
#include "ulib_opsc.h"
#include "ulib_std.h"

// The library record lives on the stack, so it is gone when this returns. Loading runs the query
// at once, and the import into the environment is tried only if that gave a record. The library's
// own error text is printed only for a failed query, not for a failed import.
bool load_module(Ruru_Env* env, f_rr_query query, const char* name, const char* nspc)
{
    Ruru_DLL dll(name ? name : "");
    const bool loaded = dll.load(query);
    const bool queried = loaded && dll.query() != nullptr;
    if (queried && type_engine_add_dll(env, &dll, nspc)) return true;
    std::fprintf(stderr, "[ruru]: internal error loading module '%s.%s'...\n", nspc, name ? name : "");
    if (!queried) std::fprintf(stderr, "       %s\n", dll.last_error());
    return false;
}

namespace {

// Rows load from top to bottom. The last field marks a row as required: if osc fails, xxx is still
// tried, but if Std fails, Math and the rows after it are skipped and the load fails.
const std::vector<Ruru_Module_Row> k_modules = {
    {"module osc...", "osc", osc_query, false},
    {"module xxx...", "xxx", xxx_query, false},
    {"module filter...", "filter", filter_query, false},
    {"module STK...", "stk", stk_query, false},
    {"module xform...", "xform", xform_query, false},
    {"module extract...", "extract", extract_query, false},
    {"class 'machine'...", "Machine", machine_query, true},
    {"class 'std'...", "Std", libstd_query, true},
    {"class 'math'...", "Math", libmath_query, true},
    {"class 'opsc'...", "opsc", opensoundcontrol_query, true},
    {"module srate...", "srate", srate_query, false},
    {"class 'TQIgn'...", "TQIgn", tqign_query, true},
};

bool load_rows(Ruru_Compiler* compiler, const Ruru_Module_Row* rows, size_t count, bool (*last)(Ruru_Env*))
{
    Ruru_Env* env = compiler->env;
    for (size_t i = 0; i < count; i++) {
        const Ruru_Module_Row& row = rows[i];
        EM_log(RR_LOG_SEVERE, "%s", row.log_line);
        const bool ok = load_module(env, row.query, row.name, "global");
        if (!ok && row.required) return false;
        // The Machine class adds, removes and replaces shreds through the
        // compiler and the on-the-fly receiver.
        if (ok && row.query == machine_query) machine_init(compiler, otf_process_msg);
    }
    // Reached only when no required row failed, though optional ones may have. A null last step
    // counts as success.
    return !last || last(env);
}

} // namespace

// Treats the rows as one unit: they load into a fresh internal context, and the global namespace
// is then committed or rolled back as a whole. A failed optional row alone still ends in a commit.
bool load_module_rows(Ruru_Compiler* compiler, const Ruru_Module_Row* rows, size_t count, bool (*last)(Ruru_Env*))
{
    Ruru_Env* env = compiler->env;
    EM_log(RR_LOG_SEVERE, "loading built-in modules...");
    EM_pushlog();
    Ruru_Context* context = type_engine_make_context(nullptr, "@[internal]");
    env->reset();
    type_engine_load_context(env, context);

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
        // These may point at types from the load just undone.
        g_t_dac = g_t_adc = nullptr;
    }
    EM_poplog();
    return ok;
}

const std::vector<Ruru_Module_Row>& ruru_builtin_modules() { return k_modules; }

// The HID setup goes in as the last step, so it runs after the table's rows and its failure rolls
// the whole load back.
bool load_internal_modules(Ruru_Compiler* compiler)
{
    return load_module_rows(compiler, k_modules.data(), k_modules.size(), init_class_HID);
}
