// The type system's records (types, values, functions, namespaces): their
// registry, reference counts, relations and the built-in type objects.
#include "ruru_type.h"

#include <algorithm>
#include <cstdlib>

#include "ruru_unit.h"
#include "ruru_vm.h"

// --- record registry ------------------------------------------------------------------

namespace {

// A ring through the records' own links around a sentinel that is never
// destroyed, so records may leave it during static destruction at exit.
struct Registry {
    // The sentinel: its record_next is the oldest record and its record_prev the newest. An empty
    // ring points at itself both ways, so linking and unlinking need no test for the ends.
    Ruru_Record_Link head;
    size_t count = 0;
    Registry() { head.record_prev = head.record_next = &head; }
};

Registry& registry()
{
    // Made on first use, because the static built-in types further down enroll while static
    // initialization is still running.
    static auto* records = new Registry;
    return *records;
}

// While every record is being freed at once, records do not release what
// they point to: it is being freed too.
bool g_freeing_all = false;

// Appends before the sentinel, so a walk from head.record_next meets the records in the order they
// were made. record_self leads from the link, which is only a base of the record, back to the
// record.
template <class T>
void enroll(T* record)
{
    Registry& r = registry();
    Ruru_Record_Link* link = record;
    link->record_self = record;
    link->record_prev = r.head.record_prev;
    link->record_next = &r.head;
    r.head.record_prev->record_next = link;
    r.head.record_prev = link;
    r.count++;
}

// A null record_prev marks a link outside the ring. A second call therefore does nothing and the
// count drops once per record: destructors may withdraw a record that rr_type_records_free_all has
// already taken out.
void withdraw(Ruru_Record_Link* link)
{
    if (!link->record_prev) return;
    link->record_prev->record_next = link->record_next;
    link->record_next->record_prev = link->record_prev;
    link->record_prev = link->record_next = nullptr;
    registry().count--;
}

// Removes the record from the list it is linked to and keeps the order of the others. The whole
// list is scanned, so the cost grows with its length.
template <class T>
void leave_ctx_list(Ruru_Ctx_Link<T>& link, T* self)
{
    if (!link.ctx_list) return;
    auto& list = *link.ctx_list;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    link.ctx_list = nullptr;
}

// Gives back a count a record holds on another, unless both go together
// with their unit (ruru_unit.h).
template <class T>
void release_if(T* object)
{
    if (object && !rr_record_doomed(object)) object->release();
}

} // namespace

// Built-in types are not counted: they withdraw in their own constructor.
size_t rr_type_records_alive() { return registry().count; }

namespace {

// Goes one way: once set, it stays set until the process ends.
bool g_left_to_exit = false;

} // namespace

void rr_type_records_leave_to_exit() { g_left_to_exit = true; }
bool rr_type_records_left_to_exit() { return g_left_to_exit; }

// Deletes the registered records whatever their reference counts, so no pointer to one of them may
// be used afterwards. The built-in types are not in the ring and survive.
void rr_type_records_free_all()
{
    // Every record leaves the list first; their destructors then find
    // themselves unlisted.
    std::vector<Ruru_VM_Object*> all;
    Registry& r = registry();
    while (r.head.record_next != &r.head) {
        Ruru_Record_Link* link = r.head.record_next;
        all.push_back(link->record_self);
        withdraw(link);
    }
    // Without the flag, a value deleted late in the loop would call release on a type deleted
    // earlier in it. It is cleared afterwards so that records made later release normally.
    g_freeing_all = true;
    for (Ruru_VM_Object* record : all) delete record;
    g_freeing_all = false;
}

// --- records ------------------------------------------------------------------------

Ruru_Type::Ruru_Type(te_Type id, const std::string& n, Ruru_Type* p, t_RRUINT sz)
    : xid(id), name(n), parent(p), size(sz)
{
    enroll(this);
}

Ruru_Type::~Ruru_Type()
{
    // A built-in type left the registry in its constructor; its destruction at exit touches no
    // other record.
    if (is_builtin) return;
    withdraw(this);
    leave_ctx_list(*this, this);
    if (!g_freeing_all) {
        // The constructor stores parent without taking a count, so only a type marked
        // holds_array_links has counts on parent, array_type and owner to give back.
        if (holds_array_links) {
            release_if(parent);
            release_if(array_type);
            release_if(owner);
        }
        if (info && !locked()) release_if(info);
    }
    info = nullptr;
    xid = te_void;
    size = 0;
    array_depth = 0;
    obj_size = 0;
    is_copy = false;
}

// The text is built in the type's own printable member: the pointer holds until the next call on
// the same type or the type's end. A type named int with array_depth 2 gives int[][].
const char* Ruru_Type::c_name()
{
    printable = name;
    for (t_RRUINT i = 0; i < array_depth; i++) printable += "[]";
    return printable.c_str();
}

Ruru_Value::Ruru_Value(Ruru_Type* t, const std::string& n) : type(t), name(n)
{
    if (type) type->add_ref();
    enroll(this);
}

Ruru_Value::~Ruru_Value()
{
    withdraw(this);
    leave_ctx_list(*this, this);
    if (!g_freeing_all) {
        // Gives back the count taken in the constructor. func_ref starts without one, so whoever
        // sets it must add a count for this release to match.
        release_if(type);
        release_if(func_ref);
    }
}

Ruru_Func::Ruru_Func() { enroll(this); }

Ruru_Func::~Ruru_Func()
{
    withdraw(this);
    leave_ctx_list(*this, this);
    // Code bodies are not records: they are released even when every
    // record is being freed at once.
    release_if(code);
}

Ruru_Namespace::Ruru_Namespace()
{
    type.push();
    value.push();
    func.push();
    enroll(this);
}

Ruru_Namespace::~Ruru_Namespace()
{
    withdraw(this);
    leave_ctx_list(*this, this);
    // Released even while all records are being freed, as ~Ruru_Func does with its code.
    release_if(pre_ctor);
    release_if(dtor);
    // Every record going at once: what the statics held went before.
    if (!g_freeing_all) rr_release_static_objects(this);
    // The static objects had to go before this: their slots lie in this block, and their offsets
    // are worked out from the values that the scopes release below.
    std::free(class_data); // the static data the emitter allocated
    class_data = nullptr;
    if (g_freeing_all) return;
    type.release_all(rr_record_doomed);
    value.release_all(rr_record_doomed);
    func.release_all(rr_record_doomed);
}

// With climb above 0 the search goes on through the parent namespaces and the nearest match wins;
// with 0 or less it stays in this namespace. The value and function lookups follow the same rule.
Ruru_Type* Ruru_Namespace::lookup_type(S_Symbol name, long climb) const
{
    for (const Ruru_Namespace* n = this; n; n = climb > 0 ? n->parent : nullptr)
        if (Ruru_Type* t = n->type.lookup(name, climb)) return t;
    return nullptr;
}

Ruru_Value* Ruru_Namespace::lookup_value(S_Symbol name, long climb) const
{
    for (const Ruru_Namespace* n = this; n; n = climb > 0 ? n->parent : nullptr)
        if (Ruru_Value* v = n->value.lookup(name, climb)) return v;
    return nullptr;
}

Ruru_Func* Ruru_Namespace::lookup_func(S_Symbol name, long climb) const
{
    for (const Ruru_Namespace* n = this; n; n = climb > 0 ? n->parent : nullptr)
        if (Ruru_Func* f = n->func.lookup(name, climb)) return f;
    return nullptr;
}

// The name is interned even when nothing is found, and symbols are never freed. Callers that
// already have the symbol do better with the overload above.
Ruru_Type* Ruru_Namespace::lookup_type(const std::string& name, long climb) const
{
    return lookup_type(insert_symbol(name.c_str()), climb);
}

Ruru_Value* Ruru_Namespace::lookup_value(const std::string& name, long climb) const
{
    return lookup_value(insert_symbol(name.c_str()), climb);
}

Ruru_Func* Ruru_Namespace::lookup_func(const std::string& name, long climb) const
{
    return lookup_func(insert_symbol(name.c_str()), climb);
}

// The three scopes are committed together, and likewise rolled back together, so that types,
// values and functions stay in step.
void Ruru_Namespace::commit()
{
    type.commit();
    value.commit();
    func.commit();
}

void Ruru_Namespace::rollback()
{
    type.rollback();
    value.rollback();
    func.rollback();
}

// --- relations ------------------------------------------------------------------------

namespace {

// Type equality, inlined into the walks below: most tests compare a type
// with itself or with one of another kind.
inline bool same_type(const Ruru_Type& lhs, const Ruru_Type& rhs)
{
    if (&lhs == &rhs) return true;
    // A different kind settles it first, then a different depth: int[] and int[][] differ by depth
    // 1 against 2, before their array_type is looked at.
    if (lhs.xid != rhs.xid) return false;
    if (lhs.array_depth != rhs.array_depth) return false;
    if (lhs.array_depth > 0) return equals(lhs.array_type, rhs.array_type);
    // Classes of the program share one xid, so name and owner tell them apart: two classes of the
    // same name under different owners are different types. For the remaining kinds the xid alone
    // is enough.
    if (lhs.xid == te_user) return lhs.name == rhs.name && lhs.owner == rhs.owner;
    return true;
}

} // namespace

bool operator==(const Ruru_Type& lhs, const Ruru_Type& rhs) { return same_type(lhs, rhs); }

bool operator!=(const Ruru_Type& lhs, const Ruru_Type& rhs) { return !(lhs == rhs); }

bool equals(const Ruru_Type* lhs, const Ruru_Type* rhs)
{
    // Two null pointers are equal; a null pointer and a type are not.
    if (!lhs || !rhs) return lhs == rhs;
    return *lhs == *rhs;
}

bool isa(const Ruru_Type* a, const Ruru_Type* b)
{
    if (!a || !b) return false;
    for (const Ruru_Type* t = a; t; t = t->parent)
        if (same_type(*t, *b)) return true;
    // The null type has no parent but fits whatever descends from Object. For @null against string
    // the walk fails, then string is found to be an Object; against int the answer stays false.
    // The inner call goes no deeper, as a b equal to @null would have matched in the walk.
    return same_type(*a, *t_null) && isa(b, t_object);
}

bool operator<=(const Ruru_Type& lhs, const Ruru_Type& rhs) { return isa(&lhs, &rhs); }

// Also true for @null, since @function descends from Object and isa lets the null type stand for
// any such type.
bool isfunc(const Ruru_Type* t) { return isa(t, t_function); }

bool type_engine_check_primitive(const Ruru_Type* t)
{
    // The primitives themselves, by far the most common, without a walk.
    if (t == t_int || t == t_float || t == t_dur || t == t_time || t == t_complex || t == t_polar) return true;
    // Still needed for a record at another address, such as a separate one with the xid of int and
    // depth 0, which same_type finds equal.
    return isa(t, t_int) || isa(t, t_float) || isa(t, t_dur) || isa(t, t_time) || isa(t, t_complex) ||
           isa(t, t_polar);
}

bool isprim(const Ruru_Type* t) { return type_engine_check_primitive(t); }
// The plain opposite of isprim, so void, function types and even a null pointer count as objects.
// The collectors below therefore test v->type and isfunc first.
bool isobj(const Ruru_Type* t) { return !type_engine_check_primitive(t); }

// Worked out on the first call and remembered, also when empty. Members added or moved later are
// not seen, so the first call must wait until the class's layout is final.
const std::vector<t_RRUINT>& rr_object_member_offsets(Ruru_Namespace* info)
{
    if (!info->object_members_known) {
        auto collect = [info](const Ruru_Scope<Ruru_Value>::Map& map) {
            for (const auto& entry : map) {
                auto* v = static_cast<const Ruru_Value*>(entry.second);
                if (v && v->is_member && !v->is_static && v->type && !isfunc(v->type) && isobj(v->type))
                    info->object_member_offsets.push_back(v->offset);
            }
        };
        for (const auto& map : info->value.scope) collect(map);
        // Values held in commit_map are taken in too, so that none is missed for want of a commit.
        collect(info->value.commit_map);
        info->object_members_known = true;
    }
    return info->object_member_offsets;
}

const std::vector<t_RRUINT>& rr_static_object_offsets(Ruru_Namespace* info)
{
    if (!info->static_objects_known) {
        // Static variables of a native class live at addresses of its own
        // (Ruru_Value::addr), outside the static data.
        auto collect = [info](const Ruru_Scope<Ruru_Value>::Map& map) {
            for (const auto& entry : map) {
                auto* v = static_cast<const Ruru_Value*>(entry.second);
                // The whole slot must lie inside the static data: with 8-byte words and a
                // class_data_size of 16, offset 8 passes and offset 16 does not.
                if (v && v->is_static && !v->addr && v->type && !isfunc(v->type) && isobj(v->type) &&
                    v->offset + sz_WORD <= info->class_data_size)
                    info->static_object_offsets.push_back(v->offset);
            }
        };
        if (info->class_data) {
            for (const auto& map : info->value.scope) collect(map);
            collect(info->value.commit_map);
        }
        // Set even without class_data, which fixes the list as empty. The callers here check
        // class_data before they ask.
        info->static_objects_known = true;
    }
    return info->static_object_offsets;
}

void rr_release_static_objects(Ruru_Namespace* info)
{
    if (!info->class_data) return;
    for (t_RRUINT offset : rr_static_object_offsets(info)) {
        auto* held = static_cast<Ruru_VM_Object*>(rr_load_ptr(info->class_data + offset));
        // The slot is emptied before the release, so code run by the object's end finds null there
        // instead of a dying object. A second pass, such as the one in ~Ruru_Namespace, then
        // releases nothing twice.
        rr_store_ptr(info->class_data + offset, nullptr);
        if (held) held->release();
    }
}

void rr_release_every_static_object()
{
    // Each namespace is held meanwhile: what an object lets go of may be
    // the last holder of another class's records.
    std::vector<Ruru_Namespace*> holders;
    Registry& r = registry();
    for (Ruru_Record_Link* link = r.head.record_next; link != &r.head; link = link->record_next) {
        // The ring mixes all kinds of records; the cast picks out the namespaces.
        auto* info = dynamic_cast<Ruru_Namespace*>(link->record_self);
        if (info && info->class_data && !rr_static_object_offsets(info).empty()) {
            info->add_ref();
            holders.push_back(info);
        }
    }
    // Starts only after the walk is over: releasing an object may destroy records, and withdraw
    // would clear the very link the walk stands on.
    for (Ruru_Namespace* info : holders) rr_release_static_objects(info);
    for (Ruru_Namespace* info : holders) info->release();
}

const char* howmuch2str(te_HowMuch how_much)
{
    switch (how_much) {
    case te_do_all: return "ALL";
    case te_do_classes_only: return "CLASSES_ONLY";
    case te_do_no_classes: return "ALL_EXCEPT_CLASSES";
    }
    // Reached by a value that matches no case. Leaving out a default label lets the compiler warn
    // about an unhandled enumerator.
    return "[INVALID]";
}

// --- built-in types ----------------------------------------------------------------------

namespace {

// A static type outside the registry, holding one permanent reference.
struct Builtin_Type : Ruru_Type {
    // The base constructor enrolls the type, so it is withdrawn again here:
    // rr_type_records_free_all must never delete a static object. The extra reference keeps
    // balanced releases from bringing the count to zero.
    Builtin_Type(te_Type id, const char* n, Ruru_Type* p, t_RRUINT sz) : Ruru_Type(id, n, p, sz)
    {
        is_builtin = true;
        withdraw(this);
        add_ref();
    }
};

// Declared ahead because s_function takes the address of s_object before its definition. The
// constructor may only store parent, not read through it, as the parent may not be constructed
// yet.
extern Builtin_Type s_object, s_ugen, s_io;

// Constructed in this order; a parent may be constructed later.
Builtin_Type s_void(te_void, "void", nullptr, kind_VOID);
// The primitives have no parent, so isa never takes one for another: time, dur and float share a
// size but differ in xid.
Builtin_Type s_int(te_int, "int", nullptr, kind_WORD);
Builtin_Type s_float(te_float, "float", nullptr, kind_FLOAT);
Builtin_Type s_time(te_time, "time", nullptr, kind_FLOAT);
Builtin_Type s_dur(te_dur, "dur", nullptr, kind_FLOAT);
Builtin_Type s_complex(te_complex, "complex", nullptr, kind_PAIR);
Builtin_Type s_polar(te_polar, "polar", nullptr, kind_PAIR);
// Has no parent either; the last line of isa lets it stand for object types.
Builtin_Type s_null(te_null, "@null", nullptr, kind_WORD);
Builtin_Type s_function(te_function, "@function", &s_object, kind_WORD);
Builtin_Type s_object(te_object, "Object", nullptr, kind_WORD);
Builtin_Type s_array(te_array, "@array", &s_object, kind_WORD);
Builtin_Type s_string(te_string, "string", &s_object, kind_WORD);
Builtin_Type s_event(te_event, "Event", &s_object, kind_WORD);
Builtin_Type s_ugen(te_ugen, "UGen", &s_object, kind_WORD);
Builtin_Type s_uana(te_uana, "UAna", &s_ugen, kind_WORD);
Builtin_Type s_uanablob(te_uanablob, "UAnaBlob", &s_object, kind_WORD);
Builtin_Type s_shred(te_shred, "Shred", &s_object, kind_WORD);
Builtin_Type s_io(te_io, "IO", &s_object, kind_WORD);
Builtin_Type s_fileio(te_fileio, "FileIO", &s_io, kind_WORD);
Builtin_Type s_thread(te_thread, "Thread", &s_object, kind_WORD);
Builtin_Type s_class(te_class, "Class", &s_object, kind_WORD);

} // namespace

// These pointers are constants set before any constructor runs, but the types behind them can be
// used only once their own constructors have run.
Ruru_Type* const t_void = &s_void;
Ruru_Type* const t_int = &s_int;
Ruru_Type* const t_float = &s_float;
Ruru_Type* const t_time = &s_time;
Ruru_Type* const t_dur = &s_dur;
Ruru_Type* const t_complex = &s_complex;
Ruru_Type* const t_polar = &s_polar;
Ruru_Type* const t_null = &s_null;
Ruru_Type* const t_function = &s_function;
Ruru_Type* const t_object = &s_object;
Ruru_Type* const t_array = &s_array;
Ruru_Type* const t_string = &s_string;
Ruru_Type* const t_event = &s_event;
Ruru_Type* const t_ugen = &s_ugen;
Ruru_Type* const t_uana = &s_uana;
Ruru_Type* const t_uanablob = &s_uanablob;
Ruru_Type* const t_shred = &s_shred;
Ruru_Type* const t_io = &s_io;
Ruru_Type* const t_fileio = &s_fileio;
Ruru_Type* const t_thread = &s_thread;
Ruru_Type* const t_class = &s_class;
