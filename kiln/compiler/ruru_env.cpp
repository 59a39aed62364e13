// The type environment: compile contexts and the records they own, name
// lookups through the namespace tree, and the type system's start and end.
#include "ruru_env.h"

#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_unit.h"

// --- contexts -------------------------------------------------------------------------

Ruru_Context::Ruru_Context(const std::string& file, Ruru_Unit* u)
    : filename(file), unit(u), m_records(u ? u->records : m_own)
{
    // Runs after m_records is bound, since the factory files the namespace in that list. The lists
    // hold no references, so the add_ref gives the context a count of its own.
    nspc = new_Ruru_Namespace();
    nspc->add_ref();
}

namespace {

// Each factory goes through here, so a record knows the list that holds it and its unit from the
// moment it exists. The unit is null for a context made without one.
template <class T>
T* enter(std::vector<T*>& list, T* record, Ruru_Unit* unit)
{
    record->ctx_list = &list;
    record->unit = unit;
    list.push_back(record);
    return record;
}

} // namespace

Ruru_Context::~Ruru_Context()
{
    // With a unit, m_records refers to the unit's lists and m_own was never filled, so this
    // matters only to a context that kept its own records.
    m_own.forget();
    // A context that compiled leaves its namespace to the types it defined
    // (and to its unit, which frees its records together).
    if (has_error && nspc) nspc->release();
    nspc = nullptr;
}

Ruru_Type* Ruru_Context::new_Ruru_Type() { return enter(m_records.types, new Ruru_Type, unit); }

// A type copy belongs to the context being compiled.
Ruru_Type* Ruru_Type::copy(Ruru_Env* env) const
{
    Ruru_Type* n = env->context->new_Ruru_Type();
    n->xid = xid;
    n->name = name;
    n->parent = parent;
    n->size = size;
    n->obj_size = obj_size;
    n->def = def;
    n->array_depth = array_depth;
    n->array_type = array_type;
    n->func = func;
    n->owner = owner;
    // The copy shares the original's namespace instead of cloning it, so a member added through
    // one type shows in the other. The shared namespace gains a count here; the other pointers are
    // copied as they are.
    n->info = info;
    if (n->info) n->info->add_ref();
    n->is_copy = true;
    return n;
}

Ruru_Value* Ruru_Context::new_Ruru_Value(Ruru_Type* type, const std::string& name)
{
    return enter(m_records.values, new Ruru_Value(type, name), unit);
}

Ruru_Func* Ruru_Context::new_Ruru_Func() { return enter(m_records.funcs, new Ruru_Func, unit); }

Ruru_Namespace* Ruru_Context::new_Ruru_Namespace() { return enter(m_records.nspcs, new Ruru_Namespace, unit); }

Ruru_Context* type_engine_make_context(a_Program_* prog, const std::string& filename, Ruru_Unit* unit)
{
    EM_log(RR_LOG_FINER, "creating context '%s'...", filename.c_str());
    EM_pushlog();
    auto* context = new Ruru_Context(filename, unit);
    context->parse_tree = prog;
    EM_poplog();
    return context;
}

bool type_engine_load_context(Ruru_Env* env, Ruru_Context* context)
{
    EM_log(RR_LOG_FINER, "loading context '%s'...", context->filename.c_str());
    EM_pushlog();
    if (env->context) EM_log(RR_LOG_FINER, "pushing existing context '%s'...", env->context->filename.c_str());
    // Saves the outgoing context, which unload puts back; both stacks must grow together because
    // unload pops one entry from each.
    env->contexts.push_back(env->context);
    env->context = context;
    context->add_ref();
    // Opens a value scope that unload closes with the matching pop.
    context->nspc->value.push();
    env->nspc_stack.push_back(env->curr);
    // Hangs the file's namespace under the one that was current, so the link must be set before
    // curr is overwritten.
    context->nspc->parent = env->curr;
    env->curr = context->nspc;
    EM_poplog();
    return true;
}

// Undoes one load in reverse. The value scope is popped before the release, because that release
// may destroy the context and its hold on the namespace.
bool type_engine_unload_context(Ruru_Env* env)
{
    assert(env->context != nullptr && "env->context != NULL");
    assert(env->contexts.size() != 0 && "env->contexts.size() != 0");
    EM_log(RR_LOG_FINER, "unloading context '%s'...", env->context->filename.c_str());
    EM_pushlog();
    Ruru_Context* previous = env->contexts.back();
    EM_log(RR_LOG_FINER, "restoring context '%s'...", previous ? previous->filename.c_str() : "");
    env->context->nspc->value.pop();
    env->curr = env->nspc_stack.back();
    env->nspc_stack.pop_back();
    env->context->release();
    env->context = previous;
    env->contexts.pop_back();
    // The global namespace that reset() pushed must remain at the bottom: one entry after reset,
    // two after a load, one again after the unload.
    assert(env->nspc_stack.size() != 0 && "env->nspc_stack.size() != 0");
    EM_poplog();
    return true;
}

// --- environment ------------------------------------------------------------------------

Ruru_Env* Ruru_Env::our_instance = nullptr;

bool Ruru_Env::startup()
{
    assert(our_instance == nullptr && "our_instance == NULL");
    our_instance = new Ruru_Env;
    return true;
}

Ruru_Env::Ruru_Env() : global_context("@[global]")
{
    global_context.lock();
    global_context.add_ref();
    // reset() asserts that the global context is current and pushes global_nspc, so both have to
    // be set before it is called.
    context = &global_context;
    global_nspc = global_context.nspc;
    global_nspc->add_ref();
    reset();
}

Ruru_Env::~Ruru_Env()
{
    // The embedded global context leaves its namespace alive like any
    // compiled context; the shut-down frees what remains.
    if (global_nspc) global_nspc->release();
    global_nspc = nullptr;
}

void Ruru_Env::reset()
{
    nspc_stack.clear();
    nspc_stack.push_back(global_nspc);
    class_stack.clear();
    // The null entry is the bottom of the class stack and stands for being outside a class.
    class_stack.push_back(nullptr);
    assert(context == &global_context && "context == &global_context");
    curr = global_nspc;
    class_def = nullptr;
    func = nullptr;
    class_scope = 0;
}

// --- making types -----------------------------------------------------------------------

Ruru_Type* new_array_type(Ruru_Env* env, Ruru_Type* array_parent, t_RRUINT depth, Ruru_Type* base_type,
                          Ruru_Namespace* owner_nspc)
{
    Ruru_Type* t = env->context->new_Ruru_Type();
    t->xid = te_array;
    // The name is the element type's alone: a two-dimensional int array is named "int" with
    // array_depth 2 and array_type int.
    t->name = base_type->name;
    t->parent = array_parent;
    array_parent->add_ref();
    t->size = array_parent->size;
    t->array_depth = depth;
    t->array_type = base_type;
    base_type->add_ref();
    // An array type has no namespace of its own; it shares its parent's and takes a count on it.
    t->info = array_parent->info;
    if (t->info) t->info->add_ref();
    t->owner = owner_nspc;
    if (owner_nspc) owner_nspc->add_ref();
    // Records that this type took counts on its parent and element type, and on its owner if
    // given, which copy() does not do.
    t->holds_array_links = true;
    return t;
}
