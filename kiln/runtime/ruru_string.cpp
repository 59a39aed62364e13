// Making the language's string objects.
#include "ruru_string.h"

#include <new>

#include "ruru_instantiate.h"
#include "ruru_type.h"

Ruru_Object* rr_make_string_record() { return new (std::nothrow) Ruru_String; }

Ruru_String* rr_new_string(const std::string& text, Ruru_VM_Shred* shred)
{
    // Instantiation can fail and give null, so the text is copied only into an object that was
    // really made.
    auto* s = static_cast<Ruru_String*>(instantiate_and_initialize_object(t_string, shred));
    if (s) s->str = text;
    return s;
}
