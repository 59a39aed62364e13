// The engine classes TQIgn and TQign_Queue that give programs the shared
// registry, and the native record queue a TQign_Queue reads.
#include "TQIgn.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "TQLog.h"
#include "Tarvo_Integration.h"
#include "ruru_compile.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_string.h"

// Lets engine programs read and store registry values, raise keys and pull fixed-width records
// that native code has queued. The import functions at the end hand the engine the native
// functions, which take their arguments off ARGS in declared order, work on the registry or on a
// bound queue, and leave any result in RETURN. A queue object carries just a pointer in a hidden
// member, found through this offset, which stays invalid until the class is imported. A program
// registers a queue name first, then calls next before reading, since fields come from a copy of
// the record last taken.
t_RRUINT g_TQign_Queue_offset_data = RR_INVALID_OFFSET;

// --- native queue ---------------------------------------------------------------------

TQign_Queue::TQign_Queue(unsigned long capacity, unsigned long record_width) : m_current(record_width, 0)
{
    // The current record is already zero-filled to this same width, so fields read before the
    // first next() come out as 0.
    m_buffer.initialize(capacity, record_width);
}

// A repeated name replaces the entry found by name but still takes a new index, so the older field
// stays reachable by index. The offset is not checked here; the getters test it against the record
// width on each read.
void TQign_Queue::describe(const std::string& name, uint32_t type, uint32_t offset)
{
    TQIgn_Member_Data field;
    field.type = type;
    field.offset = offset;
    m_data_desc[name] = field;
    m_indexed_data_desc.push_back(field);
}

// Takes one record of the width given at construction, so the caller's memory must hold at least
// that many bytes.
bool TQign_Queue::put(const void* record) { return m_buffer.put(record, 1); }

bool TQign_Queue::hasMore() const { return !m_buffer.empty(); }

// On an empty ring the previous record stays current and keeps being read, so a program needs
// hasMore() to tell a new record from an old one.
void TQign_Queue::next()
{
    if (!m_buffer.empty()) m_buffer.get(m_current.data(), 1);
}

double TQign_Queue::float_at(const TQIgn_Member_Data& field) const
{
    // The whole value must fit: in an 8-byte record offset 4 passes (4 + 4 = 8), while offset 5
    // yields 0.
    if (field.type != kTQIgnTypeFloat || field.offset + sizeof(float) > m_current.size()) return 0.0;
    float v;
    // Copied bytewise because a described offset need not be aligned for a float.
    std::memcpy(&v, m_current.data() + field.offset, sizeof v);
    return v;
}

double TQign_Queue::getFloat(const std::string& name) const
{
    auto it = m_data_desc.find(name);
    return it == m_data_desc.end() ? 0.0 : float_at(it->second);
}

double TQign_Queue::getFloat(int index) const
{
    // A program's index outside the described fields reads 0.
    auto i = static_cast<unsigned>(index);
    // A negative index has wrapped to a large unsigned value, -1 to 4294967295, so this one
    // comparison rejects both ends.
    return i < m_indexed_data_desc.size() ? float_at(m_indexed_data_desc[i]) : 0.0;
}

int32_t TQign_Queue::getInt(const std::string& name) const
{
    auto it = m_data_desc.find(name);
    if (it == m_data_desc.end()) return 0;
    const TQIgn_Member_Data& field = it->second;
    if (field.type != kTQIgnTypeInt || field.offset + sizeof(int32_t) > m_current.size()) return 0;
    int32_t v;
    std::memcpy(&v, m_current.data() + field.offset, sizeof v);
    return v;
}

// --- engine functions -------------------------------------------------------------------
// A null string passed as a key or queue name names nothing: reads yield 0,
// stores and calls do nothing, and a queue object ends up bound to no queue.

namespace {

Tarvo_Integration& registry() { return Tarvo_Integration::instance(); }

void tqign_get_float(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    RETURN->v_float = key ? registry().get_float(key->str) : 0.0;
}

void tqign_set_float(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    double value = GET_NEXT_FLOAT(ARGS);
    if (!key) return;
    registry().set_float(key->str, value);
    // Read back instead of echoing the argument, so the program gets what the registry holds after
    // the store.
    RETURN->v_float = registry().get_float(key->str);
}

void tqign_get_int(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    RETURN->v_int = key ? registry().get_int(key->str) : 0;
}

void tqign_set_int(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    t_RRINT value = GET_NEXT_INT(ARGS);
    if (!key) return;
    registry().set_int(key->str, value);
    RETURN->v_int = registry().get_int(key->str);
}

void tqign_call_external(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    if (key) registry().call_external(key->str);
}

TQign_Queue* bound_queue(Ruru_Object* SELF)
{
    return static_cast<TQign_Queue*>(OBJ_MEMBER_PTR(SELF, g_TQign_Queue_offset_data));
}

// Clears the hidden member so that methods called before register find null and do nothing or
// return 0.
void TQign_Queue_ctor(Ruru_Object* SELF, void*, Ruru_VM_Shred*)
{
    rr_set_member_ptr(SELF, g_TQign_Queue_offset_data, nullptr);
}

void TQign_Queue_register(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* name = GET_NEXT_STRING(ARGS);
    TQign_Queue* queue = name ? registry().queue_entry(name->str) : nullptr;
    // The object only borrows the queue: its class is imported without a destructor, so dropping
    // the object frees nothing. Registering again rebinds it, and a null name unbinds it.
    rr_set_member_ptr(SELF, g_TQign_Queue_offset_data, queue);
}

void TQign_Queue_hasMore(Ruru_Object* SELF, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    TQign_Queue* queue = bound_queue(SELF);
    RETURN->v_int = queue && queue->hasMore() ? 1 : 0;
}

void TQign_Queue_next(Ruru_Object* SELF, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (TQign_Queue* queue = bound_queue(SELF)) queue->next();
}

void TQign_Queue_get_float_by_name(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    TQign_Queue* queue = bound_queue(SELF);
    RETURN->v_float = queue && key ? queue->getFloat(key->str) : 0.0;
}

void TQign_Queue_get_float_by_index(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    t_RRINT index = GET_NEXT_INT(ARGS);
    TQign_Queue* queue = bound_queue(SELF);
    RETURN->v_float = queue ? queue->getFloat(index) : 0.0;
}

void TQign_Queue_get_int(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(ARGS);
    TQign_Queue* queue = bound_queue(SELF);
    RETURN->v_int = queue && key ? queue->getInt(key->str) : 0;
}

// Pairs of type and name. The list's backing array lives only as long as the import call it is
// written in, so it must not be stored.
typedef std::initializer_list<std::pair<const char*, const char*>> Args;

// The order of args must match the order in which the native function takes them off ARGS. The
// description is freed on return, whether or not the import succeeded.
bool import_fun(Ruru_Env* env, std::unique_ptr<Ruru_DL_Func> fun, Args args, bool is_static)
{
    for (const auto& [type, name] : args) fun->add_arg(type, name);
    return is_static ? type_engine_import_sfun(env, fun.get()) : type_engine_import_mfun(env, fun.get());
}

bool import_sfun(Ruru_Env* env, const char* type, const char* name, f_sfun fn, Args args = {})
{
    return import_fun(env, std::unique_ptr<Ruru_DL_Func>(make_new_sfun(type, name, fn)), args, true);
}

bool import_mfun(Ruru_Env* env, const char* type, const char* name, f_mfun fn, Args args = {})
{
    return import_fun(env, std::unique_ptr<Ruru_DL_Func>(make_new_mfun(type, name, fn)), args, false);
}

} // namespace

// --- imports ---------------------------------------------------------------------------

t_RRUINT add_TQign_Queue_in_ruru(Ruru_Env* env)
{
    if (!type_engine_import_class_begin(env, "TQign_Queue", "Object", env->global(), TQign_Queue_ctor, nullptr))
        return 0;
    // Declared as an engine int but used to hold the native pointer. It comes before the methods
    // because all of them reach the queue through this offset.
    g_TQign_Queue_offset_data = type_engine_import_mvar(env, "int", "@me", 0);
    bool ok = g_TQign_Queue_offset_data != RR_INVALID_OFFSET &&
              import_mfun(env, "void", "register", TQign_Queue_register, {{"string", "queueName"}}) &&
              import_mfun(env, "int", "hasMore", TQign_Queue_hasMore) &&
              import_mfun(env, "void", "next", TQign_Queue_next) &&
              import_mfun(env, "float", "getFloatByName", TQign_Queue_get_float_by_name, {{"string", "key"}}) &&
              import_mfun(env, "float", "getFloatByParamIndex", TQign_Queue_get_float_by_index, {{"int", "index"}}) &&
              import_mfun(env, "int", "getInt", TQign_Queue_get_int, {{"string", "key"}});
    // The chain above stops at the first failed import, yet the class opened by the begin call is
    // closed either way.
    type_engine_import_class_end(env);
    return ok ? 1 : 0;
}

t_RRUINT tqign_query(Ruru_DL_Query*)
{
    Ruru_Env* env = Ruru_Env::instance();
    if (!type_engine_import_class_begin(env, "TQIgn", "Object", env->global(), nullptr, nullptr)) return 0;
    bool ok = import_sfun(env, "float", "getFloat", tqign_get_float, {{"string", "key"}}) &&
              import_sfun(env, "float", "setFloat", tqign_set_float, {{"string", "key"}, {"float", "f"}}) &&
              import_sfun(env, "int", "getInt", tqign_get_int, {{"string", "key"}}) &&
              import_sfun(env, "int", "setInt", tqign_set_int, {{"string", "key"}, {"int", "i"}}) &&
              import_sfun(env, "void", "callExternal", tqign_call_external, {{"string", "key"}}) &&
              Tarvo_Integration::instance().tqign_register_extra_functions(env);
    if (!ok) {
        TQ_tell("class import error!");
        type_engine_import_class_end(env);
        return 0;
    }
    // TQIgn has to be closed before TQign_Queue is opened as a class of its own.
    type_engine_import_class_end(env);
    return add_TQign_Queue_in_ruru(env);
}

const Ruru_Module_Row& tqign_module_row()
{
    // Built on the first call and kept for the process's life, so the returned reference stays
    // valid.
    static const Ruru_Module_Row row = {"class 'TQIgn'...", "TQIgn", tqign_query, true};
    return row;
}
