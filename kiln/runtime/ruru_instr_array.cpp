// The array instructions: literals, allocation with object elements,
// access by index and by key, and appending.
#include "ruru_instr_array.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "ruru_array.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_vm.h"

namespace {

thread_local char t_text[128];

// A new array record, or null when memory runs out (the caller writes the line).
template <class A, class... Args>
A* make_array(Args... args)
{
    if (rr_alloc_fails(rr_alloc_array)) return nullptr;
    try {
        return new A(args...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Gives a new array its type; deletes it on failure (the line is written).
Ruru_Array* typed(Ruru_Array* arr)
{
    if (arr && !initialize_object(arr, t_array)) {
        delete arr;
        return nullptr;
    }
    return arr;
}

// A record for n elements of the kind; null when memory runs out.
Ruru_Array* make_for_kind(t_RRUINT kind, bool is_object, long n)
{
    switch (kind) {
    case kind_WORD: return make_array<Ruru_Array4>(is_object, n);
    case kind_FLOAT: return make_array<Ruru_Array8>(n);
    case kind_PAIR: return make_array<Ruru_Array16>(n);
    default: assert(!"array element size is 4, 8 or 16"); return nullptr;
    }
}

void out_of_bounds(Ruru_VM_Shred* shred, t_RRINT index)
{
    EM_printf("[ruru](VM): ArrayOutofBounds: in shred[id=%u:%s], PC=[%u], index=[%d]\n", shred->xid,
              shred->name.c_str(), shred->pc, index);
    rr_end_shred(shred);
}

// The least memory an allocation of arrays with these sizes (first to
// last, none negative) takes: each array's record and elements, the inner
// ones holding references; with the objects it constructs, what making
// each takes (a unit generator's buffers and channels, the native state of
// its classes among it), its place in the list of them and among the
// shred's temporaries (a list that grows by doubling, twice that at its
// peak).
double least_bytes(const t_RRBYTE* first, const t_RRBYTE* last, t_RRUINT kind, const Ruru_Type* constructed,
                   t_RRUINT block_size)
{
    double arrays = 1, bytes = 0;
    for (const t_RRBYTE* d = first; d <= last; d += sz_WORD) {
        const double n = static_cast<double>(rr_load_int(d));
        const double element = d < last ? sz_WORD : static_cast<double>(rr_kind_bytes(kind));
        bytes += arrays * (sizeof(Ruru_Array4) + n * element);
        arrays *= n;
    }
    if (constructed) {
        const double each = static_cast<double>(rr_instance_bytes(constructed, block_size)) + sz_WORD +
                            2 * sizeof(Ruru_VM_Shred::Temp);
        bytes += arrays * each;
    }
    return bytes;
}

// An object that no count holds yet goes, with what it holds.
void discard(Ruru_Object* obj)
{
    obj->add_ref();
    obj->release();
}

bool keep_ctor_list(Ruru_VM_Shred* shred, t_RRWORD* list)
{
    try {
        shred->ctor_lists.push_back(list);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Whether the elements from `made` to `count` of a construction (its list
// `list`) still fit, at what each made after the first took: all its
// constructors made too (native state, the objects a class's members
// hold), which no price known up front covers. The first element may
// also make what is made once (a library opened, a class's first use):
// the heap is read once it is made, into the list's last word, and again
// after 2, 4, 8, ... elements, so that a construction that cannot fit is
// refused after its second element rather than let grow until memory
// runs out.
bool room_for_the_rest(t_RRWORD* list, t_RRWORD made, t_RRWORD count)
{
    if (made == 0 || (made & (made - 1)) != 0) return true;
    const size_t now = rr_heap_bytes_in_use();
    if (made == 1) {
        list[count] = now;
        return true;
    }
    const size_t mark = static_cast<size_t>(list[count]);
    const double each = now > mark ? static_cast<double>(now - mark) / static_cast<double>(made - 1) : 0;
    return rr_memory_can_take(each * static_cast<double>(count - made));
}

void alloc_failed(Ruru_VM_Shred* shred)
{
    EM_printf("[ruru](VM):     (note: in shred[id=%u:%s])\n", shred->xid, shred->name.c_str());
    rr_end_shred(shred);
}

// Pushes the element's address, or its value of the kind.
void push_element(t_RRBYTE*& sp, const void* where, t_RRUINT kind, t_RRUINT push_address)
{
    if (push_address) {
        rr_push_ptr(sp, where);
        return;
    }
    size_t n = rr_kind_bytes(kind);
    std::memcpy(sp, where, n);
    sp += n;
}

// The address of element i by kind; null when i is out of range.
void* element_addr(Ruru_Object* arr, t_RRUINT kind, t_RRINT i)
{
    switch (kind) {
    case kind_WORD: return static_cast<Ruru_Array4*>(arr)->addr(i);
    case kind_FLOAT: return static_cast<Ruru_Array8*>(arr)->addr(i);
    case kind_PAIR: return static_cast<Ruru_Array16*>(arr)->addr(i);
    default: assert(!"array element size is 4, 8 or 16"); return nullptr;
    }
}

// Applies one index as a plain access does: pushes, or ends the shred.
void access(Ruru_VM_Shred* shred, Ruru_Object* arr, t_RRINT i, t_RRUINT kind, t_RRUINT push_address)
{
    assert(static_cast<Ruru_Array*>(arr)->data_type_size() == kind && "access of the array's own kind");
    void* where = element_addr(arr, kind, i);
    if (!where) return out_of_bounds(shred, i);
    push_element(shred->reg->sp, where, kind, push_address);
}

// A printable name cut to fit the operand text, as code dumps show it.
void cut_name(char* out, size_t cap, Ruru_Type* type, size_t keep, size_t limit)
{
    const char* name = type->c_name();
    if (std::strlen(name) >= limit) std::snprintf(out, cap, "%.*s...", static_cast<int>(keep), name);
    else std::snprintf(out, cap, "%s", name);
}

} // namespace

// --- literals and allocation -------------------------------------------------

Ruru_Instr_Array_Init::Ruru_Instr_Array_Init(Ruru_Type* type, t_RRUINT length)
    : m_type_ref(type), m_length(length), m_is_obj(isa(type, t_object))
{
    char name[49]; // 45 characters and "..."
    cut_name(name, sizeof name, type, 45, 45);
    std::snprintf(m_param_str, sizeof m_param_str, "%s[%u]", name, length);
}

void Ruru_Instr_Array_Init::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    t_RRUINT kind = m_type_ref->size;
    size_t n = rr_kind_bytes(kind);
    sp -= m_length * n;
    const t_RRBYTE* values = sp;

    Ruru_Array* arr = make_for_kind(kind, m_is_obj, m_length);
    if (!arr) {
        EM_printf("[ruru](VM): OutOfMemory: while initializing arrays\n");
        return rr_end_shred(shred);
    }
    if (!typed(arr)) return rr_end_shred(shred);
    for (t_RRUINT i = 0; i < m_length; i++, values += n) {
        switch (kind) {
        case kind_WORD: static_cast<Ruru_Array4*>(arr)->set(i, rr_load<t_RRWORD>(values)); break;
        case kind_FLOAT: static_cast<Ruru_Array8*>(arr)->set(i, rr_load_float(values)); break;
        default: static_cast<Ruru_Array16*>(arr)->set(i, rr_load<t_RRCOMPLEX>(values)); break;
        }
    }
    if (!shred->keep_temp(arr)) {
        discard(arr);
        EM_printf("[ruru](VM): OutOfMemory: while initializing arrays\n");
        return rr_end_shred(shred);
    }
    rr_push_ptr(sp, static_cast<Ruru_Object*>(arr));
}

Ruru_Instr_Array_Alloc::Ruru_Instr_Array_Alloc(t_RRUINT depth, Ruru_Type* type, t_RRUINT stack_offset,
                                               t_RRUINT is_ref)
    : m_depth(depth), m_type_ref(type), m_stack_offset(stack_offset), m_is_ref(is_ref != 0),
      m_is_obj(isa(type, t_object))
{
    cut_name(m_param_str, sizeof m_param_str, type, 60, 64);
}

Ruru_Object* do_alloc_array(const t_RRBYTE* dim, const t_RRBYTE* last, t_RRUINT kind, bool is_object,
                            t_RRWORD* list, long& index)
{
    t_RRINT n = rr_load_int(dim);
    if (n < 0) {
        EM_printf("[ruru](VM): NegativeArraySize: while allocating arrays...\n");
        return nullptr;
    }
    if (dim < last) {
        auto* arr = make_array<Ruru_Array4>(true, static_cast<long>(n));
        if (!arr) {
            EM_printf("[ruru](VM): OutOfMemory: while allocating arrays...\n");
            return nullptr;
        }
        for (t_RRINT i = 0; i < n; i++) {
            Ruru_Object* sub = do_alloc_array(dim + sz_WORD, last, kind, is_object, list, index);
            if (!sub) {
                delete arr; // releases the sub-arrays made so far
                return nullptr;
            }
            arr->set(i, rr_object_word(sub));
        }
        return typed(arr);
    }
    Ruru_Array* arr = make_for_kind(kind, is_object, n);
    if (!arr) {
        EM_printf("[ruru](VM): OutOfMemory: while allocating arrays...\n");
        return nullptr;
    }
    if (kind == kind_WORD && is_object && list) {
        auto* arr4 = static_cast<Ruru_Array4*>(arr);
        for (t_RRINT i = 0; i < n; i++) list[index++] = rr_object_word(reinterpret_cast<Ruru_VM_Object*>(arr4->addr(i)));
    }
    return typed(arr);
}

void Ruru_Instr_Array_Alloc::execute(Ruru_VM* vm, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    t_RRBYTE* first = sp - rr_words(m_depth);
    t_RRBYTE* last = sp - sz_WORD;
    bool construct = m_is_obj && !m_is_ref;

    // A refusal before anything is allocated: its line, then the shred ends.
    auto refuse = [&](const char* line) {
        EM_printf("%s", line);
        sp = first;
        alloc_failed(shred);
    };
    // Count the objects before anything is allocated. A negative size is
    // left to the allocation below, which names it.
    long num_obj = 0;
    t_RRWORD* list = nullptr;
    bool negative = false;
    for (const t_RRBYTE* d = first; d <= last; d += sz_WORD) negative = negative || rr_load_int(d) < 0;
    if (construct && !negative) {
        double product = 1;
        num_obj = 1;
        for (const t_RRBYTE* d = first; d <= last; d += sz_WORD) {
            t_RRINT n = rr_load_int(d);
            product *= n;
            num_obj *= n; // stays below 2^62: every earlier product passed the test
            if (product > 2147483647.0) return refuse("[ruru](VM): OverFlow: requested array size too big...\n");
        }
    }
    // More than the engine can still get could only grow until the system
    // ends the engine (arrays of small arrays are each a small allocation).
    const t_RRUINT block = vm && vm->shreduler() ? vm->shreduler()->m_max_block_size : 0;
    if (!negative &&
        !rr_memory_can_take(least_bytes(first, last, m_type_ref->size, construct ? m_type_ref : nullptr, block)))
        return refuse("[ruru](VM): OutOfMemory: while allocating arrays...\n");
    // The list is the shred's from the start: one cut short frees it. Its
    // last word, past the elements, is room_for_the_rest's.
    if (num_obj > 0) {
        list = rr_alloc_fails(rr_alloc_list) ? nullptr : new (std::nothrow) t_RRWORD[num_obj + 1];
        if (!list || !keep_ctor_list(shred, list)) {
            delete[] list;
            return refuse("[ruru](VM): OutOfMemory: while allocating arrays...\n");
        }
    }

    long index = 0;
    Ruru_Object* arr = do_alloc_array(first, last, m_type_ref->size, m_is_obj, list, index);
    sp = first;
    if (arr && !shred->keep_temp(arr)) {
        discard(arr);
        arr = nullptr;
        EM_printf("[ruru](VM): OutOfMemory: while allocating arrays...\n");
    }
    if (!arr) {
        if (list) {
            shred->ctor_lists.pop_back();
            delete[] list;
        }
        return alloc_failed(shred);
    }
    assert(index == num_obj && "index == (t_RRINT)num_obj");
    rr_push_ptr(sp, arr);
    if (construct) {
        rr_push_ptr(sp, list);
        rr_push_word(sp, 0);
        rr_push_word(sp, static_cast<t_RRWORD>(num_obj));
    }
}

// --- access -------------------------------------------------------------------

void Ruru_Instr_Array_Access::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    t_RRINT i = rr_pop_int(sp);
    auto* arr = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    if (!arr) return rr_throw(shred, "NullPointerException: (array access)");
    access(shred, arr, i, m_size, m_push_address);
}

const char* Ruru_Instr_Array_Access::params() const
{
    std::snprintf(t_text, sizeof t_text, "size=%u, emit_addr=%u istr=%u", m_size, m_push_address, m_istr);
    return t_text;
}

void Ruru_Instr_Array_Map_Access::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* key = static_cast<Ruru_String*>(rr_pop_ptr(sp));
    auto* arr = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    // A null key has no text to look up: answered as a null array is.
    if (!arr || !key) return rr_throw(shred, "NullPointerException: (map access)");
    const std::string& k = key->str;
    // The address of an absent key is that of a new zero entry; a read
    // leaves the map as it was and finds zero.
    t_RRBYTE value[16] = {};
    void* where = nullptr;
    t_RRINT found = 0;
    switch (m_size) {
    case kind_WORD: {
        auto* a = static_cast<Ruru_Array4*>(arr);
        found = m_push_address ? (where = a->addr(k)) != nullptr : a->get(k, reinterpret_cast<t_RRWORD*>(value));
        break;
    }
    case kind_FLOAT: {
        auto* a = static_cast<Ruru_Array8*>(arr);
        found = m_push_address ? (where = a->addr(k)) != nullptr : a->get(k, reinterpret_cast<double*>(value));
        break;
    }
    case kind_PAIR: {
        auto* a = static_cast<Ruru_Array16*>(arr);
        found = m_push_address ? (where = a->addr(k)) != nullptr : a->get(k, reinterpret_cast<t_RRCOMPLEX*>(value));
        break;
    }
    default: assert(!"array element size is 4, 8 or 16");
    }
    if (!found) {
        EM_printf("[ruru](VM): InternalArrayMap error: in shred[id=%u:%s], PC=[%u], index=[%s]\n", shred->xid,
                  shred->name.c_str(), shred->pc, k.c_str());
        return rr_end_shred(shred);
    }
    if (m_push_address) rr_push_ptr(sp, where);
    else push_element(sp, value, m_size, 0);
}

const char* Ruru_Instr_Array_Map_Access::params() const
{
    std::snprintf(t_text, sizeof t_text, "size=%u, emit_addr=%u", m_size, m_push_address);
    return t_text;
}

void Ruru_Instr_Array_Access_Multi::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    sp -= rr_words(m_depth);
    const t_RRBYTE* indices = sp;
    auto* arr = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    auto null_at = [&](t_RRUINT dim) {
        EM_printf("[ruru](VM): NullPointerException: (array access) in shred[id=%u:%s], PC=[%u]\n", shred->xid,
                  shred->name.c_str(), shred->pc);
        EM_printf("[ruru](VM): (array dimension where exception occurred: %u)\n", dim);
        rr_end_shred(shred);
    };
    if (!arr) return null_at(0);
    assert(m_depth > 1 && "m_depth > 1");
    for (t_RRUINT d = 0; d + 1 < m_depth; d++) {
        t_RRINT i = rr_load_int(indices + rr_words(d));
        t_RRWORD element = 0;
        if (!static_cast<Ruru_Array4*>(arr)->get(i, &element)) return out_of_bounds(shred, i);
        arr = static_cast<Ruru_Object*>(rr_word_object(element));
        if (!arr) return null_at(d + 1);
    }
    access(shred, arr, rr_load_int(indices + rr_words(m_depth - 1)), m_size, m_push_address);
}

const char* Ruru_Instr_Array_Access_Multi::params() const
{
    std::snprintf(t_text, sizeof t_text, "depth=%u, size=%u, emit_addr=%u", m_depth, m_size, m_push_address);
    return t_text;
}

void Ruru_Instr_Array_Append::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto kind = static_cast<t_RRUINT>(m_operand);
    sp -= rr_kind_bytes(kind);
    const t_RRBYTE* value = sp;
    auto* arr = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    if (!arr) return rr_throw(shred, "NullPointerException: (array append)");
    switch (kind) {
    case kind_WORD: static_cast<Ruru_Array4*>(arr)->push_back(rr_load<t_RRWORD>(value)); break;
    case kind_FLOAT: static_cast<Ruru_Array8*>(arr)->push_back(rr_load_float(value)); break;
    case kind_PAIR: static_cast<Ruru_Array16*>(arr)->push_back(rr_load<t_RRCOMPLEX>(value)); break;
    default: assert(!"array element size is 4, 8 or 16");
    }
    rr_push_ptr(sp, arr);
}

// --- constructing the objects of an object array ------------------------------
// The loop's state lies on the operand stack: a list index count.

void Ruru_Instr_Pre_Ctor_Array_Top::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto index = rr_load<t_RRWORD>(sp - rr_words(2));
    auto count = rr_load<t_RRWORD>(sp - rr_words(1));
    if (index >= count) {
        shred->next_pc = static_cast<t_RRUINT>(m_operand);
        return;
    }
    if (!room_for_the_rest(static_cast<t_RRWORD*>(rr_load_ptr(sp - rr_words(3))), index, count)) {
        EM_printf("[ruru](VM): OutOfMemory: while allocating arrays...\n");
        return alloc_failed(shred);
    }
    Ruru_Object* obj = instantiate_and_initialize_object(m_type_ref, shred);
    if (!obj) return rr_end_shred(shred); // the OutOfMemory line is written
    rr_push_ptr(sp, obj);
}

const char* Ruru_Instr_Pre_Ctor_Array_Top::params() const
{
    std::snprintf(t_text, sizeof t_text, "val=%u, type=\"%s\"", static_cast<t_RRUINT>(m_operand),
                  m_type_ref ? m_type_ref->c_name() : "[empty]");
    return t_text;
}

void Ruru_Instr_Pre_Ctor_Array_Bottom::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* obj = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    auto* list = static_cast<t_RRWORD*>(rr_load_ptr(sp - rr_words(3)));
    auto index = rr_load<t_RRWORD>(sp - rr_words(2));
    auto* element = reinterpret_cast<t_RRBYTE*>(static_cast<uintptr_t>(list[index]));
    rr_store_ptr(element, obj);
    obj->add_ref();
    rr_store(sp - rr_words(2), index + 1);
    shred->next_pc = static_cast<t_RRUINT>(m_operand);
}

void Ruru_Instr_Pre_Ctor_Array_Post::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    rr_pop_word(sp); // count
    rr_pop_word(sp); // index
    auto* list = static_cast<t_RRWORD*>(rr_pop_ptr(sp));
    if (list && !shred->ctor_lists.empty() && shred->ctor_lists.back() == list) shred->ctor_lists.pop_back();
    delete[] list;
}
