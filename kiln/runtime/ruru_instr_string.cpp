// The string instructions: concatenation, appending in place, comparison,
// assignment, and an object's conversion to a string.
#include "ruru_instr_string.h"

#include <cinttypes>
#include <cstdio>

#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_vm.h"
#include "util_string.h"

f_mfun g_object_toString = nullptr;

namespace {

Ruru_String* pop_string(t_RRBYTE*& sp) { return static_cast<Ruru_String*>(rr_pop_ptr(sp)); }

// The text of a float in string operators: four digits after the point.
std::string float_text(double f) { return ftoa(f, 4); }

// Pushes a new string holding the text; on failure the OutOfMemory line is
// written and the shred ends.
void push_new(Ruru_VM_Shred* shred, const std::string& text)
{
    Ruru_String* s = rr_new_string(text, shred);
    if (!s) return rr_end_shred(shred);
    rr_push_ptr(shred->reg->sp, s);
}

// Stores a counted reference into a string variable: adds to the new value
// before releasing the old one.
void store_ref(t_RRBYTE* slot, Ruru_String* value)
{
    auto* old = static_cast<Ruru_String*>(rr_load_ptr(slot));
    if (value) value->add_ref();
    rr_store_ptr(slot, value);
    if (old) old->release();
}

// Appends `text` to the string held by the variable at `slot` (popped
// already); a null there ends the shred with the line for `what`. A literal
// is never changed: the variable gets a changed copy instead.
void append_in_place(Ruru_VM_Shred* shred, t_RRBYTE* slot, std::string text, const char* what)
{
    auto* held = static_cast<Ruru_String*>(rr_load_ptr(slot));
    if (!held) return rr_throw(shred, what);
    Ruru_String* target = held->is_literal ? rr_new_string(held->str, shred) : held;
    if (!target) return rr_end_shred(shred); // the OutOfMemory line is written
    target->str += text;
    if (target != held) store_ref(slot, target);
    rr_push_ptr(shred->reg->sp, target);
}

} // namespace

void Ruru_Instr_Add_string::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    Ruru_String* rhs = pop_string(sp);
    Ruru_String* lhs = pop_string(sp);
    if (!lhs || !rhs) return rr_throw(shred, "NullPointerException: (string + string)");
    push_new(shred, lhs->str + rhs->str);
}

void Ruru_Instr_Add_string_int::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    t_RRINT i = rr_pop_int(sp);
    Ruru_String* lhs = pop_string(sp);
    if (!lhs) return rr_throw(shred, "NullPointerException: (string + int)");
    push_new(shred, lhs->str + itoa(i));
}

void Ruru_Instr_Add_string_float::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    double f = rr_pop_float(sp);
    Ruru_String* lhs = pop_string(sp);
    if (!lhs) return rr_throw(shred, "NullPointerException: (string + float)");
    push_new(shred, lhs->str + float_text(f));
}

void Ruru_Instr_Add_int_string::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    Ruru_String* rhs = pop_string(sp);
    t_RRINT i = rr_pop_int(sp);
    if (!rhs) return rr_throw(shred, "NullPointerException: (int + string)");
    push_new(shred, itoa(i) + rhs->str);
}

void Ruru_Instr_Add_float_string::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    Ruru_String* rhs = pop_string(sp);
    double f = rr_pop_float(sp);
    if (!rhs) return rr_throw(shred, "NullPointerException: (int + string)");
    push_new(shred, float_text(f) + rhs->str);
}

void Ruru_Instr_Add_string_Assign::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* slot = static_cast<t_RRBYTE*>(rr_pop_ptr(sp));
    Ruru_String* rhs = pop_string(sp);
    if (!rhs) return rr_throw(shred, "NullPointerException: (string + string)");
    append_in_place(shred, slot, rhs->str, "NullPointerException: (string + string)");
}

void Ruru_Instr_Add_int_string_Assign::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* slot = static_cast<t_RRBYTE*>(rr_pop_ptr(sp));
    append_in_place(shred, slot, itoa(rr_pop_int(sp)), "NullPointerException: ()");
}

void Ruru_Instr_Add_float_string_Assign::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* slot = static_cast<t_RRBYTE*>(rr_pop_ptr(sp));
    append_in_place(shred, slot, float_text(rr_pop_float(sp)), "NullPointerException: (string + string)");
}

void Ruru_Instr_Op_string::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    Ruru_String* rhs = pop_string(sp);
    Ruru_String* lhs = pop_string(sp);
    if (!lhs || !rhs) return rr_throw(shred, "NullPointerException: (during string op)");
    // Byte-wise as unsigned values; a prefix is less than the longer text.
    int c = lhs->str.compare(rhs->str);
    t_RRINT result;
    switch (m_operand) {
    case 4: result = c == 0; break;
    case 5: result = c != 0; break;
    case 6: result = c < 0; break;
    case 7: result = c <= 0; break;
    case 8: result = c > 0; break;
    case 9: result = c >= 0; break;
    default:
        EM_printf("[ruru](VM): InvalidStringOpException: '%d' in shred[id=%u:%s], PC=[%u]\n",
                  static_cast<int>(m_operand), shred->xid, shred->name.c_str(), shred->pc);
        return rr_end_shred(shred);
    }
    rr_push_int(sp, result);
}

void Ruru_Instr_Assign_String::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* slot = static_cast<t_RRBYTE*>(rr_pop_ptr(sp));
    Ruru_String* rhs = pop_string(sp);
    auto* held = static_cast<Ruru_String*>(rr_load_ptr(slot));

    if (!rhs) {
        if (held) store_ref(slot, nullptr);
        rr_push_ptr(sp, nullptr);
        return;
    }
    if (!held || held->is_literal) {
        // A separate object for the variable: a literal is never written.
        Ruru_String* fresh = rr_new_string(rhs->str, shred);
        if (!fresh) return rr_end_shred(shred);
        store_ref(slot, fresh);
        rr_push_ptr(sp, fresh);
        return;
    }
    if (held != rhs) held->str = rhs->str; // every holder of the object sees the new text
    rr_push_ptr(sp, held);
}

std::string rr_object_text(Ruru_Object* obj)
{
    char addr[32];
    std::snprintf(addr, sizeof addr, "%" PRIxPTR, reinterpret_cast<uintptr_t>(obj));
    std::string text = obj->type_ref ? obj->type_ref->c_name() : "[VOID]";
    return text + ":" + addr;
}

void Ruru_Instr_Cast_object2string::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* obj = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    if (!obj) return rr_throw(shred, "NullPointerException: (null object to string)");
    if (!g_object_toString) return push_new(shred, rr_object_text(obj));
    Ruru_DL_Return result{};
    g_object_toString(obj, nullptr, &result, nullptr);
    rr_push_ptr(sp, result.v_object);
}
