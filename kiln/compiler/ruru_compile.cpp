// The compiler object: start-up, one compile per unit with commit or
// rollback of the global namespace, shut-down.
#include "ruru_compile.h"

#include "ruru_absyn.h"
#include "ruru_emit.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_instr_string.h"
#include "ruru_otf.h"
#include "ruru_parse.h"
#include "ruru_scan.h"
#include "ruru_type_check.h"
#include "ruru_ugen.h"
#include "ruru_unit.h"
#include "ruru_vm.h"
#include "util_large_stack.h"

namespace {

// Room for the passes over an expression RR_MAX_EXP_DEPTH deep, with the
// larger frames of sanitized builds.
constexpr size_t k_compile_stack_bytes = size_t(1) << 30;

// The on-the-fly receiver's compile: the unit's code with a count for the caller.
Ruru_VM_Code* otf_compile(Ruru_Compiler* compiler, const char* filename, FILE* fd)
{
    if (!compiler || !compiler->go(filename, fd)) return nullptr;
    Ruru_VM_Code* code = compiler->output();
    code->add_ref();
    return code;
}

bool has_pending_names(const Ruru_Namespace* nspc)
{
    return !nspc->type.commit_map.empty() || !nspc->value.commit_map.empty() || !nspc->func.commit_map.empty();
}

// A compiled file's unit keeps its syntax tree, less the statements the
// emitter freed: its functions and classes refer to it.
class Compiled_Unit : public Ruru_Unit {
public:
    explicit Compiled_Unit(a_Program tree) : m_tree(tree) {}

private:
    ~Compiled_Unit() override { delete_program(m_tree); }
    a_Program m_tree;
};

} // namespace

Ruru_Compiler::~Ruru_Compiler() { shutdown(); }

bool Ruru_Compiler::initialize(Ruru_VM* vm, ruru_module_loader loader)
{
    EM_log(RR_LOG_SYSTEM, "initializing compiler...");
    EM_pushlog();
    // The engine builder installs the language classes' native parts
    // (rr_install_base_classes) before any compiler starts.
    if (!g_base_class_inits.object) {
        EM_error2(0, "internal error: the base classes are not installed");
        EM_poplog();
        return false;
    }
    // Imported functions, members and classes go through the full checker.
    g_import_checks = {type_engine_check_func_def, type_engine_check_exp_decl, type_engine_check_class_def};
    env = type_engine_init(vm);
    bool ok = env != nullptr;
    if (ok) {
        emitter = emit_engine_init(env);
        emitter->add_ref();
        g_otf_compile = otf_compile;
        auto_depend = 0;
        ok = loader(this);
    }
    if (!ok) shutdown();
    EM_poplog();
    return ok;
}

void Ruru_Compiler::shutdown()
{
    if (!env && !emitter && !code) return;
    EM_log(RR_LOG_SYSTEM, "shutting down compiler...");
    EM_pushlog();
    // Threads the libraries started end with the engine.
    rr_run_engine_shutdown();
    if (code) code->release();
    code = nullptr;
    if (emitter) emitter->release();
    emitter = nullptr;
    // What the compiled files left goes before the type system it names,
    // unless the process ends next and reclaims it all at once. The objects
    // the classes' statics hold go first, while the records they name are
    // all still there.
    if (!rr_type_records_left_to_exit()) {
        rr_release_every_static_object();
        rr_free_all_units();
    }
    if (env) {
        // The types of the audio roots, and the hooks the classes installed
        // as they loaded, go with the environment: a later engine whose
        // classes lack them must not run this one's constructors on its
        // roots (with this environment's member offsets).
        g_t_dac = g_t_adc = nullptr;
        g_root_ugen_ctor = nullptr;
        g_object_ctor = nullptr;
        g_object_toString = nullptr;
        g_get_blob_proxy = nullptr;
        g_set_blob_time = nullptr;
        type_engine_shutdown(env);
    }
    env = nullptr;
    auto_depend = 0;
    EM_poplog();
}

void Ruru_Compiler::set_auto_depend(t_RRUINT flag)
{
    EM_log(RR_LOG_SYSTEM, "type dependency resolution: %s", flag ? "AUTO" : "MANUAL");
    auto_depend = flag;
}

bool Ruru_Compiler::go(const std::string& filename, FILE* fd, const char* src_str)
{
    if (!env || !emitter) return false; // not started, or shut down
    if (!ruru_parse(filename.c_str(), fd, src_str)) return false;
    a_Program tree = g_program;
    g_program = nullptr;

    // The unit holds the tree from here: it goes at once when the file does
    // not compile, else once nothing uses it.
    auto* unit = new Compiled_Unit(tree);
    Ruru_Context* context = type_engine_make_context(tree, filename, unit);
    env->reset();
    if (!type_engine_load_context(env, context)) {
        delete context;
        unit->discard();
        return false;
    }

    // The passes recurse into expressions as deep as they nest (up to
    // RR_MAX_EXP_DEPTH): they run on a stack with room for that.
    bool ok = false;
    rr_run_on_large_stack([&] { ok = compile(); }, k_compile_stack_bytes);
    if (ok) {
        EM_log(RR_LOG_FINER, "committing namespace: '%s'...", env->global()->name.c_str());
        // Names the global namespace takes (a public class) refer to the
        // unit's records for as long as the type system lives.
        if (has_pending_names(env->global())) unit->keep_for_good();
        env->global()->commit();
    } else {
        EM_log(RR_LOG_FINER, "rolling back namespace: '%s'...", env->global()->name.c_str());
        context->has_error = true;
        env->global()->rollback();
    }
    // Unloading closes the unit's scope of file-level values without letting
    // go of them; they stay for a unit that compiled (its running code uses
    // its functions), while a failed unit's go now.
    std::vector<Ruru_VM_Object*> dropped;
    if (!ok) {
        for (auto& [name, value] : context->nspc->value.scope.back())
            if (value) dropped.push_back(value);
        context->nspc->value.scope.back().clear();
    }
    const bool unloaded = type_engine_unload_context(env);
    for (Ruru_VM_Object* value : dropped) value->release();
    if (!ok) unit->discard();
    if (!unloaded) {
        EM_error2(0, "internal error unloading context...\n");
        return false;
    }
    return ok;
}

// The passes over the loaded context; the code on success.
bool Ruru_Compiler::compile()
{
    Ruru_Context* context = env->context;
    a_Program tree = context->parse_tree;
    const bool checked = type_engine_scan0_prog(env, tree, te_do_all) &&
                         type_engine_scan1_prog(env, tree, te_do_all) &&
                         type_engine_scan2_prog(env, tree, te_do_all) &&
                         type_engine_check_context(env, context, te_do_all);
    Ruru_VM_Code* result = checked ? emit_engine_emit_prog(emitter, tree, te_do_all) : nullptr;
    if (auto_depend && checked && !result) EM_error2(0, "internal error: context->code() NULL!");
    if (!result) return false;
    // The file's namespace gives its count to the compiler: the code is held
    // by those that run it, and keeps its unit in use while it lives.
    context->nspc->pre_ctor = nullptr;
    result->keeps_unit = true;
    context->unit->use_code();
    if (code) code->release();
    code = result;
    return true;
}
