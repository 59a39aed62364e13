// Object, @array and string.
#include <cstdio>

#include "ruru_array.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_instr_print.h"
#include "ruru_instr_string.h"
#include "ruru_lang.h"
#include "ruru_lang_util.h"
#include "ruru_string.h"
#include "util_string.h"

namespace {

// Implements the members that programs call on Object, @array and string, and registers them with
// the type system. The bodies receive the object as self, and those with a result leave it in ret.
// Object's constructor, destructor and toString share the offset below, which stays invalid until
// init_class_object has obtained it for the hidden text member. Array members pass on to the array
// object itself, while the string members that change text answer with a new string and leave the
// original as it was.
t_RRUINT object_offset_string = RR_INVALID_OFFSET;

// --- Object ---

void object_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Before init_class_object has obtained the offset there is no slot to clear.
    if (object_offset_string != RR_INVALID_OFFSET) rr_set_member_ptr(self, object_offset_string, nullptr);
}

void object_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // Native records made without Object's data have no text member.
    if (self->size < object_offset_string + sz_WORD) return;
    // Gives back the reference that object_toString took when it kept a text; the slot is null if
    // toString was never called.
    auto* str = static_cast<Ruru_Object*>(rr_member_ptr(self, object_offset_string));
    if (str) str->release();
    rr_set_member_ptr(self, object_offset_string, nullptr);
}

// The first call makes the text and keeps it in the object's slot; later calls return that same
// string, so it does not follow later changes to the object. An object without the slot gets a new
// string on every call.
void object_toString(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    // Objects of native records without Object's data have no text member.
    const bool has_slot = self->size >= object_offset_string + sz_WORD;
    if (has_slot) {
        if (auto* held = static_cast<Ruru_String*>(rr_member_ptr(self, object_offset_string))) {
            ret->v_string = held;
            return;
        }
    }
    Ruru_String* str = static_cast<Ruru_String*>(instantiate_and_initialize_object(t_string, shred));
    if (!str) {
        EM_printf("[ruru]: Object.toString() out of memory!\n");
        ret->v_string = nullptr;
        return;
    }
    str->str = rr_object_text(self);
    if (has_slot) {
        // This reference belongs to the slot and is released in object_dtor. Without it the string
        // could be freed while the slot still points at it.
        str->add_ref();
        rr_set_member_ptr(self, object_offset_string, str);
    }
    ret->v_string = str;
}

// --- @array ---

Ruru_Array* array_of(Ruru_Object* self) { return static_cast<Ruru_Array*>(self); }

void array_clear(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { array_of(self)->clear(); }

void array_reset(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    array_of(self)->clear();
    array_of(self)->set_capacity(8);
}

void array_pop_back(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // pop_back is called on the concrete class, so the element kind must select the matching cast.
    switch (array_of(self)->data_type_size()) {
    case kind_WORD: static_cast<Ruru_Array4*>(self)->pop_back(); break;
    case kind_FLOAT: static_cast<Ruru_Array8*>(self)->pop_back(); break;
    case kind_PAIR: static_cast<Ruru_Array16*>(self)->pop_back(); break;
    default: assert(!"array element width is 4, 8 or 16");
    }
}

void array_get_size(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = array_of(self)->size();
}

// Reports the size, not the room allocated behind it.
void array_get_capacity_hack(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    array_get_size(self, args, ret, shred);
}

void array_set_size(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT size = GET_NEXT_INT(args);
    if (size < 0) EM_printf("[ruru](via array): attempt to set negative array size!\n");
    else array_of(self)->set_size(size);
    // The size is read back from the array, so a refused request still gives a true answer: asking
    // for -1 on an array of 5 reports the error and returns 5.
    ret->v_int = array_of(self)->size();
}

void array_find(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(args);
    // A null key returns 0 without consulting the array.
    ret->v_int = key ? array_of(self)->find(key->str) : 0;
}

void array_erase(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(args);
    ret->v_int = key ? array_of(self)->erase(key->str) : 0;
}

// --- string ---

const std::string& text_of(Ruru_Object* self) { return static_cast<Ruru_String*>(self)->str; }

// Made for the calling shred: a temporary of its statement.
void new_text(Ruru_DL_Return* ret, const std::string& text, Ruru_VM_Shred* shred)
{
    ret->v_string = rr_new_string(text, shred);
}

void string_length(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Counts bytes, not characters: a letter that UTF-8 stores in two bytes adds 2.
    ret->v_int = static_cast<int64_t>(text_of(self).size());
}
// With a std::string argument this cannot be the C library's toupper, which takes a single
// character.
void string_upper(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred) { new_text(ret, toupper(text_of(self)), shred); }
void string_lower(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred) { new_text(ret, tolower(text_of(self)), shred); }
void string_ltrim(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred) { new_text(ret, ltrim(text_of(self)), shred); }
void string_rtrim(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred) { new_text(ret, rtrim(text_of(self)), shred); }
void string_trim(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred) { new_text(ret, trim(text_of(self)), shred); }
void string_toString(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // A string is its own text, so it returns itself and makes no copy.
    ret->v_string = static_cast<Ruru_String*>(self);
}

} // namespace

bool init_class_object(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'object'");
    if (!type_engine_import_class_begin(env, type, env->global(), object_ctor, object_dtor)) return false;
    object_offset_string = type_engine_import_mvar(env, "string", "@string", 0);
    // Once the class has been begun, a failed step leaves through rr_import_failed rather than a
    // plain false.
    if (object_offset_string == RR_INVALID_OFFSET) return rr_import_failed(env);
    static const Ruru_Member members[] = {{"string", "toString", object_toString}};
    if (!rr_import_members(env, members)) return rr_import_failed(env);
    // Published only after the text slot and the members are in place; an earlier failure leaves
    // both hooks as they were.
    g_object_ctor = object_ctor;
    g_object_toString = object_toString;
    return type_engine_import_class_end(env);
}

bool init_class_array(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'array'");
    // The two "size" rows differ by their parameter: without one the size is read, with an int it
    // is set.
    static const Ruru_Member members[] = {
        {"void", "clear", array_clear},
        {"void", "reset", array_reset},
        {"void", "popBack", array_pop_back},
        {"int", "size", array_get_size},
        {"int", "size", array_set_size, "int", "newSize"},
        {"int", "cap", array_get_capacity_hack},
        {"int", "find", array_find, "string", "key"},
        {"int", "erase", array_erase, "string", "key"},
    };
    return rr_import_class(env, type, nullptr, nullptr, members);
}

bool init_class_string(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'string'");
    static const Ruru_Member members[] = {
        {"int", "length", string_length},  {"string", "upper", string_upper}, {"string", "lower", string_lower},
        {"string", "ltrim", string_ltrim}, {"string", "rtrim", string_rtrim}, {"string", "trim", string_trim},
        {"string", "toString", string_toString},
    };
    return rr_import_class(env, type, nullptr, nullptr, members);
}
