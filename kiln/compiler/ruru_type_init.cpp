// Type-system start-up and shut-down: the built-in types in the global
// namespace, the built-in global values and the reserved words.
#include <cassert>

#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_vm.h"

// Brings the type system up and takes it down again. Start-up enters the built-in types in the
// global namespace, runs the class loaders held in g_base_class_inits, adds the global values,
// fills the reserved-word tables and then commits the namespace. The loaders must be installed in
// g_base_class_inits before type_engine_init runs, because an empty entry is skipped without a
// message. Shut-down deletes the environment first and releases the namespaces of the built-in
// classes after it, unless the records are left to the end of the process.
Ruru_Base_Class_Inits g_base_class_inits;

namespace {

const char* const k_keywords[] = {"for",     "while",      "until",  "if",     "else",      "spork",    "return",
                                  "class",   "extends",    "implements", "function", "fun", "public", "protected",
                                  "private", "static",     "pure",   "break",  "continue"};
// Several of these, such as 'now', 'this', 'me' and 'dac', get no value in add_global_values;
// listing them here still keeps programs from declaring them.
const char* const k_values[] = {"now",    "true", "false", "maybe", "pi",  "this", "super",
                                "me",     "samp", "ms",    "second", "minute", "hour", "day",
                                "week",   "adc",  "dac",   "blackhole", "global", "null", "NULL"};
const char* const k_types[] = {"void", "same", "int", "float"};

// Each value gets a zeroed block of its own in env->builtin_storage. The caller receives a bare
// pointer into it, so the block must stay there as long as the value is in use.
t_RRBYTE* new_storage(Ruru_Env* env, size_t bytes)
{
    env->builtin_storage.emplace_back(bytes, t_RRBYTE{0});
    return env->builtin_storage.back().data();
}

// The key is what lookups find, the name is what the value calls itself; they differ for 't_zero',
// which is named 'time_zero'. The value is marked as checked at once, since no declaration in a
// program stands behind it.
void add_global(Ruru_Env* env, const char* key, const char* name, Ruru_Type* type, bool is_const, void* addr)
{
    Ruru_Value* v = env->context->new_Ruru_Value(type, name);
    v->is_const = is_const;
    v->is_decl_checked = true;
    v->addr = addr;
    env->global()->value.add(key, v);
}

void* float_storage(Ruru_Env* env, double x)
{
    t_RRBYTE* p = new_storage(env, sizeof(double));
    rr_store_float(p, x);
    return p;
}

void* word_storage(Ruru_Env* env, t_RRINT x)
{
    t_RRBYTE* p = new_storage(env, sz_WORD);
    rr_store_int(p, x);
    return p;
}

// Durations are floats counted in samples. At a rate of 44100, 'ms' holds 44.1, 'second' 44100 and
// 'minute' 2646000; 'samp' is 1 at any rate. With a rate of 0 the units from 'ms' to 'week' are
// all 0.
void add_global_values(Ruru_Env* env, double srate)
{
    add_global(env, "null", "null", t_null, true, word_storage(env, 0));
    add_global(env, "NULL", "NULL", t_null, true, word_storage(env, 0));
    add_global(env, "t_zero", "time_zero", t_time, true, float_storage(env, 0.0));
    add_global(env, "d_zero", "dur_zero", t_dur, true, float_storage(env, 0.0));
    add_global(env, "samp", "samp", t_dur, true, float_storage(env, 1.0));
    add_global(env, "ms", "ms", t_dur, true, float_storage(env, srate * 0.001));
    add_global(env, "second", "second", t_dur, true, float_storage(env, srate));
    add_global(env, "minute", "minute", t_dur, true, float_storage(env, srate * 60.0));
    add_global(env, "hour", "hour", t_dur, true, float_storage(env, srate * 3600.0));
    add_global(env, "day", "day", t_dur, true, float_storage(env, srate * 86400.0));
    add_global(env, "week", "week", t_dur, true, float_storage(env, srate * 604800.0));
    add_global(env, "true", "true", t_int, true, word_storage(env, 1));
    add_global(env, "false", "false", t_int, true, word_storage(env, 0));
    add_global(env, "maybe", "maybe", t_int, false, float_storage(env, 0.5));
    add_global(env, "pi", "pi", t_float, true, float_storage(env, 3.141592653589793));
    // The address is the global namespace itself, not a storage block as for the values above.
    add_global(env, "global", "global", t_class, true, env->global());
}

// The reference taken here is the one type_engine_shutdown gives back with release; both types
// that pass through here are in its owners list.
void give_empty_namespace(Ruru_Env* env, Ruru_Type* type)
{
    type->info = env->context->new_Ruru_Namespace();
    type->info->name = type->name;
    type->info->add_ref();
}

void run_base_class_init(rr_class_init_fn init, Ruru_Env* env, Ruru_Type* type)
{
    if (init) init(env, type);
}

} // namespace

Ruru_Env* type_engine_init(Ruru_VM* vm)
{
    EM_log(RR_LOG_SEVERE, "initializing type checker...");
    EM_pushlog();
    // On failure the log level pushed above is popped before leaving, so that later messages keep
    // their indentation.
    if (!Ruru_Env::startup()) {
        EM_poplog();
        return nullptr;
    }
    Ruru_Env* env = Ruru_Env::instance();
    env->global()->name = "global";
    // The global namespace becomes the current one before any loader runs, since lookups such as
    // type_engine_find_type start from env->curr.
    env->curr = env->global();

    Ruru_Type* const entered[] = {t_void,   t_int,    t_float, t_time,     t_dur,   t_complex, t_polar,
                                  t_object, t_string, t_ugen,  t_uana,     t_uanablob, t_shred, t_thread,
                                  t_function, t_class, t_array, t_event,  t_io,    t_fileio};
    for (Ruru_Type* t : entered) {
        env->global()->type.add(t->name, t);
        t->lock();
    }

    // The rate is read once and multiplied into the stored durations, so a later change of the
    // machine's rate would not reach them. A null machine is allowed and counts as rate 0.
    double srate = vm ? static_cast<double>(vm->srate()) : 0.0;

    EM_log(RR_LOG_SEVERE, "adding base classes...");
    EM_pushlog();
    const Ruru_Base_Class_Inits& inits = g_base_class_inits;
    run_base_class_init(inits.object, env, t_object);
    run_base_class_init(inits.array, env, t_array);
    run_base_class_init(inits.string, env, t_string);
    run_base_class_init(inits.ugen, env, t_ugen);
    run_base_class_init(inits.blob, env, t_uanablob);
    run_base_class_init(inits.uana, env, t_uana);
    run_base_class_init(inits.shred, env, t_shred);
    run_base_class_init(inits.event, env, t_event);
    run_base_class_init(inits.io, env, t_io);

    EM_log(RR_LOG_SEVERE, "class 'class'");
    // These two types have no loader in g_base_class_inits. Without a namespace,
    // type_engine_find_nspc would report an error for them.
    give_empty_namespace(env, t_class);
    give_empty_namespace(env, t_thread);
    EM_poplog();

    add_global_values(env, srate);

    for (const char* w : k_keywords) env->key_words[w] = 1;
    for (const char* w : k_values) env->key_values[w] = 1;
    for (const char* w : k_types) env->key_types[w] = 1;

    EM_log(RR_LOG_FINER, "committing namespace: '%s'...", "global");
    env->global()->commit();

    EM_poplog();
    return env;
}

void type_engine_shutdown(Ruru_Env* env)
{
    EM_log(RR_LOG_SEVERE, "shutting down type checker...");
    assert(env != nullptr && Ruru_Env::our_instance != nullptr && "our_instance != NULL");
    delete env;
    // The environment is gone, so the shared pointer must not keep its address.
    Ruru_Env::our_instance = nullptr;
    // The process ends next: its end reclaims the records and the trees.
    if (rr_type_records_left_to_exit()) return;

    // The nine types with loaders plus the two from give_empty_namespace. A type added to either
    // group needs an entry here, or its namespace is not released by this loop.
    Ruru_Type* const owners[] = {t_object, t_array, t_string,
                                 t_ugen,   t_uanablob, t_uana, t_shred, t_event, t_class, t_thread, t_io};
    for (Ruru_Type* t : owners) {
        if (t && t->info) {
            Ruru_Namespace* n = t->info;
            // The type lets go of the namespace before the release, which may destroy it, so no
            // dangling pointer stays behind in the type record.
            t->info = nullptr;
            n->release();
        }
    }
    // Records that reference cycles or compiled contexts kept alive.
    rr_type_records_free_all();
    // The syntax trees and unit-generator records of imported classes.
    rr_import_shutdown();
}
