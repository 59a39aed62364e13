// The emitter object, its code buffers, programs, function and class
// definitions, and the move of a finished buffer into a VM code body.
#include "ruru_emit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>

#include "ruru_emit_constructs.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_frame.h"
#include "ruru_instr_array.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_pool.h"
#include "ruru_instr_object.h"
#include "ruru_instr_stack.h"
#include "ruru_instr_string.h"
#include "ruru_vm.h"
#include "ruru_vm_decode.h"

// --- buffers -----------------------------------------------------------------------------

Ruru_Code::Ruru_Code() : frame(new Ruru_Frame), pool(Ruru_Instr_Pool::current())
{
    if (pool) pool->add_ref();
    // Room for a typical function body at once, instead of growing through
    // every power of two on the way.
    code.reserve(64);
}

Ruru_Code::~Ruru_Code()
{
    delete frame;
    for (Ruru_Instr* instr : code) rr_drop_instr(instr, pool);
    for (Ruru_Object* obj : held) obj->release();
    if (pool) pool->release();
}

// --- the emitter -------------------------------------------------------------------------

namespace {

// Instructions that may leave a temporary in the running frame: they make
// objects, call code that may return one, or hold an operand.
bool class_makes_temps(const Ruru_Instr* i)
{
    return dynamic_cast<const Ruru_Instr_Instantiate_Object*>(i) || dynamic_cast<const Ruru_Instr_Keep_Temp*>(i) || dynamic_cast<const Ruru_Instr_Array_Init*>(i) ||
           dynamic_cast<const Ruru_Instr_Array_Alloc*>(i) || dynamic_cast<const Ruru_Instr_Func_Call*>(i) ||
           dynamic_cast<const Ruru_Instr_Func_Call_Static*>(i) || dynamic_cast<const Ruru_Instr_Func_Call_Member*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_string*>(i) || dynamic_cast<const Ruru_Instr_Add_string_int*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_string_float*>(i) || dynamic_cast<const Ruru_Instr_Add_int_string*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_float_string*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_string_Assign*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_int_string_Assign*>(i) ||
           dynamic_cast<const Ruru_Instr_Add_float_string_Assign*>(i) ||
           dynamic_cast<const Ruru_Instr_Assign_String*>(i) || dynamic_cast<const Ruru_Instr_Cast_object2string*>(i);
}

// The answer per class, found once per thread: a failed cast compares class
// names character by character up the class tree, sixteen times over.
bool makes_temps(const Ruru_Instr* i)
{
    thread_local std::unordered_map<const std::type_info*, bool> known;
    auto [it, fresh] = known.try_emplace(&typeid(*i), false);
    if (fresh) it->second = class_makes_temps(i);
    return it->second;
}

} // namespace

Ruru_Emitter::~Ruru_Emitter()
{
    delete code;
    for (Ruru_Code* suspended : stack) delete suspended;
}

void Ruru_Emitter::append(Ruru_Instr* instr)
{
    assert(code != nullptr && "code != NULL");
    code->code.push_back(instr);
    if (makes_temps(instr)) code->temps_made_until = static_cast<t_RRUINT>(code->code.size());
}

t_RRUINT Ruru_Emitter::next_index() const
{
    assert(code != nullptr && "code != NULL");
    return static_cast<t_RRUINT>(code->code.size());
}

void Ruru_Emitter::push_scope()
{
    assert(code != nullptr && "code != NULL");
    code->frame->push_scope();
    code->owned.emplace_back();
}

void Ruru_Emitter::push_head_scope()
{
    push_scope();
    Ruru_Code::Owned_Scope& scope = code->owned.back();
    scope.releases = true;
    scope.clear = new Ruru_Instr_Clear_Locals;
    append(scope.clear);
    scope.start = next_index();
}

void Ruru_Emitter::set_aside(Ruru_Value* value, t_RRUINT bytes, t_RRUINT is_ref)
{
    assert(code != nullptr && !code->owned.empty() && code->owned.back().clear);
    Ruru_Code::Owned_Scope& scope = code->owned.back();
    Ruru_Local* local = alloc_local(bytes, value->name, is_ref);
    scope.set_aside.emplace_back(value, local);
    scope.clear->add(local->offset);
}

Ruru_Local* Ruru_Emitter::declare_local(Ruru_Value* value, t_RRUINT bytes, t_RRUINT is_ref)
{
    assert(code != nullptr && "code != NULL");
    if (!code->owned.empty())
        for (const auto& [declared, local] : code->owned.back().set_aside)
            if (declared == value) return local;
    return alloc_local(bytes, value->name, is_ref);
}

void Ruru_Emitter::pop_scope()
{
    assert(code != nullptr && "code != NULL");
    assert(!code->owned.empty() && (!code->owned.back().releases || code->owned.back().clear));
    if (code->owned.back().clear) {
        release_scopes_from(code->owned.size() - 1);
        // Each head local is live from the construct's start, where its
        // slot is cleared, through these releases.
        const t_RRUINT end = next_index();
        for (const Ruru_Code::Owned_Local& owned : code->owned.back().locals)
            code->owned_slots.push_back({owned.local->offset, owned.from, end});
    }
    locals.clear();
    code->frame->pop_scope(locals);
    code->owned.pop_back();
}

bool Ruru_Emitter::redeclares() const
{
    assert(code != nullptr && "code != NULL");
    return !code->owned.empty() && code->owned.back().clear;
}

void Ruru_Emitter::open_block()
{
    assert(code != nullptr && "code != NULL");
    code->owned.emplace_back();
    code->owned.back().releases = true;
}

void Ruru_Emitter::close_block()
{
    assert(code != nullptr && "code != NULL");
    assert(!code->owned.empty() && code->owned.back().releases && !code->owned.back().clear);
    release_scopes_from(code->owned.size() - 1);
    // Each local is live from its declaration through these releases.
    const t_RRUINT end = next_index();
    for (const Ruru_Code::Owned_Local& owned : code->owned.back().locals)
        if (owned.from) code->owned_slots.push_back({owned.local->offset, owned.from, end});
    code->owned.pop_back();
}

void Ruru_Emitter::release_scopes_from(size_t depth)
{
    assert(code != nullptr && "code != NULL");
    const auto& scopes = code->owned;
    for (size_t at = scopes.size(); at-- > depth;) {
        if (!scopes[at].releases) continue;
        const auto& locals = scopes[at].locals;
        for (auto it = locals.rbegin(); it != locals.rend(); ++it)
            append(new Ruru_Instr_Release_Object_Local(it->local->offset));
    }
}

void Ruru_Emitter::own(Ruru_Local* local)
{
    assert(code != nullptr && "code != NULL");
    local->owns = 1;
    if (code->owned.empty()) return;
    // The outermost block of a file's top-level code tells the shred of
    // its locals as they are declared (Ruru_VM_Shred::top_locals); every
    // other block's locals are found through the code's owned slots.
    if (code->top_level && code->owned.size() == 1) {
        code->owned.back().locals.push_back({local, 0});
        append(new Ruru_Instr_Own_Top_Local(local->offset));
        return;
    }
    Ruru_Code::Owned_Scope& scope = code->owned.back();
    scope.locals.push_back({local, scope.clear ? scope.start : next_index()});
}

Ruru_Local* Ruru_Emitter::alloc_local(t_RRUINT bytes, const std::string& name, t_RRUINT is_ref)
{
    assert(code != nullptr && "code != NULL");
    return code->frame->alloc_local(bytes, name, is_ref);
}

void Ruru_Emitter::left(t_RRUINT words)
{
    assert(code != nullptr && "code != NULL");
    code->operand_words = words;
    if (words > code->operand_peak) code->operand_peak = words;
}

void Ruru_Emitter::hold(Ruru_Object* obj)
{
    assert(code != nullptr && "code != NULL");
    obj->add_ref();
    code->held.push_back(obj);
}

bool Ruru_Emitter::find_dur(const std::string& name, double* out) const
{
    assert(env != nullptr && out != nullptr);
    *out = 0;
    Ruru_Value* value = env->global()->lookup_value(name, 0);
    if (!value || !equals(value->type, t_dur) || !value->addr) return false;
    *out = rr_load_float(value->addr);
    return true;
}

Ruru_Emitter* emit_engine_init(Ruru_Env* env)
{
    EM_log(RR_LOG_SEVERE, "initializing emitter...");
    auto* emit = new Ruru_Emitter;
    emit->env = env;
    return emit;
}

// --- programs -----------------------------------------------------------------------------

namespace {

// Back to idle: the current buffer and every suspended one go.
void drop_buffers(Ruru_Emitter* emit)
{
    delete emit->code;
    emit->code = nullptr;
    for (Ruru_Code* suspended : emit->stack) delete suspended;
    emit->stack.clear();
}

bool emit_section(Ruru_Emitter* emit, a_Section section, te_HowMuch how_much)
{
    switch (section->s_type) {
    case ae_section_stmt:
        if (how_much == te_do_classes_only) return true;
        for (a_Stmt_List list = section->stmt_list; list; list = list->next)
            if (!emit_engine_emit_stmt(emit, list->stmt, true)) return false;
        return true;
    case ae_section_func:
        return how_much == te_do_classes_only || emit_engine_emit_func_def(emit, section->func_def);
    case ae_section_class:
        return how_much == te_do_no_classes || emit_engine_emit_class_def(emit, section->class_def);
    }
    EM_error2(0, "internal compiler error: unrecognized program section...");
    return false;
}

} // namespace

Ruru_VM_Code* emit_engine_emit_prog(Ruru_Emitter* emit, a_Program prog, te_HowMuch how_much)
{
    assert(emit->code == nullptr && "emit->code == NULL");
    assert(emit->stack.size() == 0 && "emit->stack.size() == 0");
    assert(emit->env->context != nullptr && "emit->env->context != NULL");
    Ruru_Namespace* nspc = emit->env->context->nspc;
    assert(nspc->pre_ctor == nullptr && "emit->env->context->nspc->pre_ctor == NULL");

    EM_log(RR_LOG_FINER, "(pass 4) emitting VM code '%s'...", emit->env->context->filename.c_str());
    EM_pushlog();
    EM_log(RR_LOG_FINER, "target: %s", howmuch2str(how_much));

    // The unit's instructions come from one pool, which its code bodies share.
    Ruru_Instr_Pool* pool = Ruru_Instr_Pool::make();
    Ruru_Instr_Pool::Binding bound(pool);
    emit->code = new Ruru_Code;
    emit->context = emit->env->context;
    emit->stack.clear();
    emit->code->need_this = 1;
    emit->code->top_level = true;
    emit->code->frame->keeps_slots = true;
    // The file's own statements are one block: the objects its top-level
    // variables hold are released where the shred's code ends, as a
    // function's are where it returns.
    emit->open_block();

    bool ok = true;
    for (; prog && ok; prog = prog->next) {
        ok = emit_section(emit, prog->section, how_much);
        // Emitted statements are not needed again: they go back to the
        // record pool while still in the cache, for the next unit's tree.
        if (ok && how_much == te_do_all) delete_emitted_body(prog->section);
    }

    if (ok) {
        emit->close_block();
        emit->append(new Ruru_Instr_EOC);
        for (const auto& set : emit->code->at_frame_end) set(emit->code->frame->max_offset);
        assert(nspc->pre_ctor == nullptr && "emit->env->context->nspc->pre_ctor == NULL");
        nspc->pre_ctor = emit_to_code(emit->code, nullptr, emit->dump);
        nspc->pre_ctor->add_ref();
    }

    drop_buffers(emit);
    pool->release();
    EM_poplog();
    return nspc->pre_ctor;
}

Ruru_VM_Code* emit_to_code(Ruru_Code* in, Ruru_VM_Code* out, t_RRUINT dump)
{
    EM_log(RR_LOG_FINER, "emitting code: %d VM instructions...", static_cast<int>(in->code.size()));
    Ruru_VM_Code* code = out ? out : new Ruru_VM_Code;
    assert(code->num_instr == 0 && "code->num_instr == 0");
    // The file being compiled; none for the type system's own code.
    if (const Ruru_Env* env = Ruru_Env::instance(); env && env->context) code->unit = env->context->unit;

    // An exact copy: the buffer grew by doubling, and the code is kept as
    // long as its function.
    code->instr.assign(in->code.begin(), in->code.end());
    in->code.clear();
    if (in->pool && code->instr_pool != in->pool) {
        in->pool->add_ref();
        if (code->instr_pool) code->instr_pool->release();
        code->instr_pool = in->pool;
    }
    in->temps_made_until = 0;
    code->num_instr = static_cast<t_RRUINT>(code->instr.size());
    code->held.insert(code->held.end(), in->held.begin(), in->held.end());
    in->held.clear();
    // Blocks close innermost first; a shred's early end releases in the
    // reverse order of the declarations.
    code->owned_slots = std::move(in->owned_slots);
    std::stable_sort(code->owned_slots.begin(), code->owned_slots.end(),
                     [](const Ruru_Owned_Slot& a, const Ruru_Owned_Slot& b) { return a.from < b.from; });
    code->stack_depth = in->stack_depth;
    code->frame_bytes = in->frame->max_offset - in->stack_depth; // `this` and the arguments come first
    code->operand_bytes = static_cast<t_RRUINT>(rr_words(in->operand_peak + rr_operand_margin));
    code->need_this = in->need_this != 0;
    code->name = in->name;
    rr_decoded(code); // here rather than on the machine's thread at its first run

    if (dump) {
        EM_error2(0, "dumping %s:", code->name.c_str());
        EM_error2(0, "-------");
        for (t_RRUINT i = 0; i < code->num_instr; i++)
            EM_error2(0, "[%i] %s( %s )", static_cast<int>(i), code->instr[i]->name(), code->instr[i]->params());
        EM_error2(0, "-------\n");
    }
    return code;
}

// --- function definitions ------------------------------------------------------------------

namespace {

// Suspends the current buffer and makes a new one current.
void push_buffer(Ruru_Emitter* emit)
{
    emit->stack.push_back(emit->code);
    emit->code = new Ruru_Code;
}

// Drops the current buffer and resumes the suspended one.
void pop_buffer(Ruru_Emitter* emit)
{
    assert(emit->stack.size() && "emit->stack.size()");
    delete emit->code;
    emit->code = emit->stack.back();
    emit->stack.pop_back();
}

bool alloc_this(Ruru_Emitter* emit)
{
    emit->code->stack_depth += static_cast<t_RRUINT>(sz_WORD);
    if (!emit->alloc_local(static_cast<t_RRUINT>(sz_WORD), "this", 1)) {
        EM_error2(0, "(emit): internal error: cannot allocate local 'this'...");
        return false;
    }
    return true;
}

// A function whose end can be reached without a `return` still leaves a
// value of its declared type (zero), so that the caller, which removes the
// result, finds the operand stack as it expects.
void push_default_result(Ruru_Emitter* emit, Ruru_Type* type)
{
    if (!type) return;
    switch (type->size) {
    case kind_WORD: emit->append(new Ruru_Instr_Reg_Push_Imm(0)); break;
    case kind_FLOAT: emit->append(new Ruru_Instr_Reg_Push_Imm2(0.0)); break;
    case kind_PAIR:
        emit->append(new Ruru_Instr_Reg_Push_Imm2(0.0));
        emit->append(new Ruru_Instr_Reg_Push_Imm2(0.0));
        break;
    default: break;
    }
}

// True when control can run off the end of the statement (no `return` on
// every path through it).
bool falls_through(a_Stmt stmt)
{
    if (!stmt) return true;
    switch (stmt->s_type) {
    case ae_stmt_return: return false;
    case ae_stmt_code: {
        for (a_Stmt_List list = stmt->stmt_code.stmt_list; list; list = list->next)
            if (!falls_through(list->stmt)) return false;
        return true;
    }
    case ae_stmt_if:
        return !stmt->stmt_if.else_body || falls_through(stmt->stmt_if.if_body) ||
               falls_through(stmt->stmt_if.else_body);
    default: return true;
    }
}

} // namespace

bool emit_engine_emit_func_def(Ruru_Emitter* emit, a_Func_Def func_def)
{
    Ruru_Func* func = func_def->rr_func;
    Ruru_Value* value = func->value_ref;
    Ruru_Env* env = emit->env;
    if (func->code) {
        EM_error2(func_def->linepos, "(emit): function '%s' already emitted...", S_name(func_def->name));
        return false;
    }
    if (env->func) {
        EM_error2(func_def->linepos, "(emit): internal error: nested function definition...");
        return false;
    }

    if (!env->class_def) {
        // The running top-level code keeps the function's reference in a slot.
        Ruru_Local* local = emit->alloc_local(rr_type_bytes(value->type), value->name, 1);
        value->offset = local->offset;
        emit->append(new Ruru_Instr_Mem_Set_Imm(local->offset, rr_imm(func)));
    }

    env->func = func;
    push_buffer(emit);
    Ruru_Code* code = emit->code;
    if (env->class_def) code->name = env->class_def->name + ".";
    code->name += func->name + "( ... )";
    code->need_this = func->is_member;
    if (func->is_member && !alloc_this(emit)) return false;

    // The arguments' block: each object argument owns a count from the
    // body's start to its end (and every return), as a local would, so
    // that storing into it never releases the caller's count.
    emit->open_block();
    for (a_Arg_List arg = func_def->arg_list; arg; arg = arg->next) {
        Ruru_Value* v = arg->var_decl->value;
        const t_RRUINT bytes = rr_type_bytes(v->type);
        code->stack_depth += bytes;
        Ruru_Local* local = emit->alloc_local(bytes, v->name, arg->type_decl->ref);
        if (!local) {
            EM_error2(arg->linepos, "(emit): internal error: cannot allocate local '%s'...", v->name.c_str());
            return false;
        }
        v->offset = local->offset;
        if (isa(v->type, t_object)) {
            emit->append(new Ruru_Instr_Own_Object_Arg(local->offset));
            emit->own(local);
        }
    }

    if (!emit_engine_emit_stmt(emit, func_def->code, false)) return false;
    emit->close_block();

    if (falls_through(func_def->code) && func_def->ret_type && func_def->ret_type->size != kind_VOID)
        push_default_result(emit, func_def->ret_type);
    const t_RRUINT end = emit->next_index();
    for (Ruru_Instr_Goto* jump : code->stack_return) jump->set(end);
    code->stack_return.clear();
    emit->append(new Ruru_Instr_Func_Return);

    func->code = emit_to_code(code, nullptr, emit->dump);
    func->code->add_ref();

    env->func = nullptr;
    pop_buffer(emit);
    return true;
}

// --- class definitions -------------------------------------------------------------------

namespace {

bool emit_class_body(Ruru_Emitter* emit, a_Class_Body body)
{
    bool ok = true;
    for (; body && ok; body = body->next) {
        a_Section section = body->section;
        switch (section->s_type) {
        case ae_section_stmt:
            for (a_Stmt_List list = section->stmt_list; list && ok; list = list->next)
                ok = emit_engine_emit_stmt(emit, list->stmt, true);
            break;
        case ae_section_func: ok = emit_engine_emit_func_def(emit, section->func_def); break;
        case ae_section_class: ok = emit_engine_emit_class_def(emit, section->class_def); break;
        }
    }
    return ok;
}

bool alloc_static_data(Ruru_Type* type)
{
    Ruru_Namespace* info = type->info;
    if (info->class_data_size == 0) return true;
    info->class_data = static_cast<t_RRBYTE*>(std::calloc(info->class_data_size, 1));
    if (info->class_data) return true;
    EM_printf("[ruru](emitter): OutOfMemory: while allocating static data '%s'\n", type->c_name());
    return false;
}

} // namespace

bool emit_engine_emit_class_def(Ruru_Emitter* emit, a_Class_Def class_def)
{
    Ruru_Type* type = class_def->type;
    Ruru_Namespace* info = type->info;
    Ruru_Env* env = emit->env;
    if (info->pre_ctor && info->pre_ctor->num_instr) {
        EM_error2(class_def->linepos, "(emit): class '%s' already emitted...", type->c_name());
        return false;
    }

    env->class_stack.push_back(env->class_def);
    env->class_def = type;
    push_buffer(emit);
    emit->code->name = "class " + type->name;
    emit->code->need_this = 1;

    bool ok = alloc_this(emit) && emit_class_body(emit, class_def->body);
    if (ok) {
        emit->append(new Ruru_Instr_Func_Return);
        if (info->pre_ctor) {
            emit_to_code(emit->code, info->pre_ctor, emit->dump);
        } else {
            info->pre_ctor = emit_to_code(emit->code, nullptr, emit->dump);
            info->pre_ctor->add_ref();
        }
        ok = alloc_static_data(type);
    }
    if (!ok && info->pre_ctor) {
        info->pre_ctor->release();
        info->pre_ctor = nullptr;
    }

    env->class_def = env->class_stack.back();
    env->class_stack.pop_back();
    pop_buffer(emit);
    return ok;
}
