// The language's string object: one byte string of any length.
#pragma once

#include <string>

#include "ruru_oo.h"

struct Ruru_String : Ruru_Object {
    std::string str;
    // A literal of the program text, shared by every evaluation of it. It is
    // never changed: the in-place string forms replace it in their target
    // with a fresh copy first.
    bool is_literal = false;
};

// A new string of type `string` holding `text`, with count 0; null after the
// OutOfMemory line. The shred may be null.
Ruru_String* rr_new_string(const std::string& text, Ruru_VM_Shred* shred);

// The bare record that instantiation makes for `string` and its subclasses.
Ruru_Object* rr_make_string_record();
