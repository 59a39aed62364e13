// String operators: concatenation, appending in place, comparison,
// assignment and the conversion of an object to a string.
#pragma once

#include <string>

#include "ruru_native_call.h"
#include "ruru_instr.h"

// s t → u
struct Ruru_Instr_Add_string : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// s i → u
struct Ruru_Instr_Add_string_int : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// s f → u
struct Ruru_Instr_Add_string_float : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// i s → u
struct Ruru_Instr_Add_int_string : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// f s → u
struct Ruru_Instr_Add_float_string : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// s &x → x: appends s's text to the string x holds.
struct Ruru_Instr_Add_string_Assign : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// i &x → x
struct Ruru_Instr_Add_int_string_Assign : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
// f &x → x
struct Ruru_Instr_Add_float_string_Assign : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// s t → 1 or 0 by the operator code: 4 ==, 5 !=, 6 <, 7 <=, 8 >, 9 >=.
struct Ruru_Instr_Op_string : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Op_string(t_RRWORD op) : Ruru_Instr_Unary_Op(op) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// s &x → x: copies s's text into the string x holds.
struct Ruru_Instr_Assign_String : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// o → u: the text form of an object, through Object's toString.
struct Ruru_Instr_Cast_object2string : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// Object's native toString; installed when the built-in classes register.
// Until then the conversion answers a new string of the same text form.
extern f_mfun g_object_toString;

// The text form of an object: its type's printable name ("[VOID]" without
// a type), ":" and its address in lower-case hexadecimal.
std::string rr_object_text(Ruru_Object* obj);
