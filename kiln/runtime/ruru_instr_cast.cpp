// The run-time check of a cast down the class tree.
#include "ruru_instr_cast.h"

#include <cstdio>
#include <string>

#include "ruru_type.h"
#include "ruru_vm.h"

void Ruru_Instr_Cast_Check::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    // The object is read without moving the top, so it stays as the result.
    auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(shred->reg->sp - sz_WORD));
    // Null passes before type_ref is read, while an object with a null type_ref fails and is
    // reported as "[VOID]".
    if (!obj || (obj->type_ref && isa(obj->type_ref, m_type))) return;
    std::string what = "ClassCastException: '";
    what += obj->type_ref ? obj->type_ref->c_name() : "[VOID]";
    what += "' is not a '";
    what += m_type->c_name();
    what += "'";
    rr_throw(shred, what.c_str());
}

const char* Ruru_Instr_Cast_Check::params() const
{
    // The next call on the same thread overwrites this buffer.
    static thread_local char text[256];
    std::snprintf(text, sizeof text, "%s", m_type->c_name());
    return text;
}
