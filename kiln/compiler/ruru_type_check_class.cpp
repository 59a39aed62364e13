// The check of a class definition: its parent, its body, its layout.
#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_scan_walk.h"
#include "ruru_type_check.h"
#include "ruru_type_check_util.h"

namespace {

// Checks one class definition from its header to its final size. The parent is resolved first, its
// layout is carried into the new class, and the body's sections are then checked in source order
// on top of it. The class gets its size and becomes complete only once the whole body has passed.
// A failure at any step clears the definition's type and returns false.
Ruru_Type* resolve_parent(Ruru_Env* env, a_Class_Def def)
{
    // A class that names no parent derives from t_object, so a null result means failure and not
    // "no parent".
    if (!def->ext || !def->ext->extend_id) return t_object;
    a_Id_List path = def->ext->extend_id;
    const int line = def->ext->linepos;
    // The lookup reports an unknown name as it does for declarations; the
    // class check then says what the name was for.
    Ruru_Type* parent = type_engine_find_type(env, path);
    if (!parent) {
        const std::string parent_path = type_path(path);
        EM_error2(line, "undefined super class '%s' in definition of class '%s'", parent_path.c_str(),
                  S_name(def->name->xid));
        return nullptr;
    }
    if (isprim(parent)) {
        EM_error2(line, "cannot extend primitive type '%s'", parent->c_name());
        EM_error2(line, "...(note: primitives types are 'int', 'float', 'time', and 'dur')");
        return nullptr;
    }
    // Completeness is granted at the end of a class's check, so a class can extend neither itself
    // nor one that encloses it.
    if (!parent->is_complete) {
        EM_error2(line, "cannot extend incomplete type '%s'", parent->c_name());
        EM_error2(line, "...(note: the parent's declaration must preceed child's)");
        return nullptr;
    }
    return parent;
}

void inherit(Ruru_Type* the_class, Ruru_Type* parent)
{
    the_class->parent = parent;
    the_class->ugen_info = parent->ugen_info;
    // Own members follow the parent's: with a parent of 16 bytes, this class's space starts at 16.
    // It must be set before the body is checked.
    the_class->info->offset = parent->obj_size;
    if (parent->info) the_class->info->obj_v_table = parent->info->obj_v_table;
}

bool check_body_section(Ruru_Env* env, Ruru_Type* the_class, a_Section s)
{
    switch (s->s_type) {
    case ae_section_func: {
        // The class's own functions may use it as a complete type.
        the_class->is_complete = true;
        const bool ok = type_engine_check_func_def(env, s->func_def);
        // Cleared whether or not the function passed, so a nested class in a later section still
        // finds this one incomplete.
        the_class->is_complete = false;
        return ok;
    }
    case ae_section_class: return type_engine_check_class_def(env, s->class_def);
    case ae_section_stmt:
        // Class-level statements make up the pre-constructor.
        for (a_Stmt_List l = s->stmt_list; l; l = l->next)
            if (l->stmt) the_class->has_constructor = true;
        return type_engine_check_stmt_list(env, s->stmt_list);
    }
    EM_error2(s->linepos, "internal error: unrecognized program section in type checker...");
    return false;
}

} // namespace

bool type_engine_check_class_def(Ruru_Env* env, a_Class_Def def)
{
    Ruru_Type* the_class = def->type;
    assert(the_class != nullptr && the_class->info != nullptr && "the_class != NULL && the_class->info != NULL");
    assert(env->context != nullptr && "env->context != NULL");

    Ruru_Type* parent = resolve_parent(env, def);
    if (!parent) {
        def->type = nullptr;
        return false;
    }
    inherit(the_class, parent);

    bool ok = true;
    {
        // The frame is local to this block, so it ends on success and failure alike, before the
        // size is read.
        Ruru_Class_Frame frame(env, the_class);
        for (a_Class_Body body = def->body; body && ok; body = body->next)
            ok = check_body_section(env, the_class, body->section);
    }
    if (!ok) {
        def->type = nullptr;
        return false;
    }
    the_class->obj_size = the_class->info->offset;
    the_class->is_complete = true;
    return true;
}
