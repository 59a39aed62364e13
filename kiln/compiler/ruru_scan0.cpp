// Scan pass 0: type discovery. Every class the unit defines gets its type,
// its member namespace and the value that names it.
#include "ruru_scan.h"
#include "ruru_scan_walk.h"
#include "ruru_vm.h"

// Finds the classes of a unit, nested ones included, and gives each a type, a namespace and a
// naming value before the later passes look types up. The program walk picks out the class
// sections and hands each to the class scan, which enters the type in the current namespace and
// recurses into the body. A public class goes into the global namespace instead, and the namespace
// used is kept on the definition as its home. An error is reported where it is found and travels
// up as false.
void rr_report_bad_section(a_Section section)
{
    EM_error2(section->linepos, "internal error: unrecognized program section in type checker pre-scan...");
}

bool type_engine_scan0_prog(Ruru_Env* env, a_Program prog, te_HowMuch how_much)
{
    EM_log(RR_LOG_FINER, "(pass 0) type discovery scan '%s'...", env->context->filename.c_str());
    EM_pushlog();
    EM_log(RR_LOG_FINER, "target: %s", howmuch2str(how_much));
    bool ok = true;
    for (; prog && ok; prog = prog->next) {
        a_Section s = prog->section;
        if (s->s_type == ae_section_stmt || s->s_type == ae_section_func) continue;
        if (s->s_type != ae_section_class) {
            rr_report_bad_section(s);
            ok = false;
            break;
        }
        // Statement and function sections were skipped above, so with te_do_no_classes the loop
        // does no more than check the section kinds.
        if (how_much == te_do_no_classes) continue;
        a_Class_Def def = s->class_def;
        if (def->decl == ae_key_public) {
            if (env->context->public_class_def) {
                EM_error2(def->linepos, "more than one 'public' class defined...");
                ok = false;
                break;
            }
            // Must be set before the class is scanned: make_class_type compares def with this
            // pointer to choose the parent namespace, and a non-null home makes the class scan
            // switch to the global namespace.
            env->context->public_class_def = def;
            def->home = env->global();
        }
        ok = type_engine_scan0_class_def(env, def);
    }
    EM_poplog();
    return ok;
}

namespace {

Ruru_Type* make_class_type(Ruru_Env* env, a_Class_Def def, const char* name)
{
    Ruru_Context* ctx = env->context;
    Ruru_Type* the_class = ctx->new_Ruru_Type();
    the_class->xid = te_user;
    the_class->name = name;
    the_class->size = kind_WORD;
    the_class->owner = env->curr;
    the_class->obj_size = 0;
    the_class->is_complete = false;
    the_class->info = ctx->new_Ruru_Namespace();
    the_class->info->add_ref();
    the_class->info->name = name;
    // A public class is registered in the global namespace, yet its parent is the context's own
    // namespace; any other class has the namespace it is registered in as its parent.
    the_class->info->parent = def == ctx->public_class_def ? ctx->nspc : env->curr;
    the_class->info->pre_ctor = new Ruru_VM_Code;
    the_class->info->pre_ctor->add_ref();
    the_class->def = def;
    return the_class;
}

// Statements and functions in the body are passed over. The frame makes the class's namespace
// current, so a class B inside a class A is registered in A's namespace and has it as parent.
bool scan0_nested_classes(Ruru_Env* env, Ruru_Type* the_class, a_Class_Body body)
{
    Ruru_Class_Frame frame(env, the_class);
    for (; body; body = body->next)
        if (body->section->s_type == ae_section_class && !type_engine_scan0_class_def(env, body->section->class_def))
            return false;
    return true;
}

bool scan0_class(Ruru_Env* env, a_Class_Def def)
{
    S_Symbol name = def->name->xid;
    int line = def->name->linepos;
    if (env->curr->lookup_type(name, 0)) {
        EM_error2(line, "class/type '%s' is already defined in namespace '%s'", S_name(name), env->curr->name.c_str());
        return false;
    }
    if (type_engine_check_reserved(env, name, line)) {
        EM_error2(line, "...in class definition '%s'", S_name(name));
        return false;
    }

    Ruru_Type* the_class = make_class_type(env, def, S_name(name));
    // The type is in its namespace before the nested classes are scanned; the naming value follows
    // only once they have succeeded.
    env->curr->type.add(name, the_class);
    if (!scan0_nested_classes(env, the_class, def->body)) return false;

    // The value that names the class has a copy of Class standing for it.
    Ruru_Type* type_type = t_class->copy(env);
    // t_class is shared, so the link goes on the copy: each class's value has a type of its own
    // whose array_type tells which class it names.
    type_type->array_type = the_class;
    Ruru_Value* value = env->context->new_Ruru_Value(type_type, S_name(name));
    value->is_const = true;
    value->is_member = false;
    value->owner = env->curr;
    env->curr->value.add(name, value);
    def->type = the_class;
    return true;
}

} // namespace

bool type_engine_scan0_class_def(Ruru_Env* env, a_Class_Def def)
{
    EM_log(RR_LOG_FINER, "scanning class definition '%s'...", S_name(def->name->xid));
    EM_pushlog();
    Ruru_Namespace* target = def->home;
    if (target) {
        EM_log(RR_LOG_FINER, "target namespace: '%s'", target->name.c_str());
        env->nspc_stack.push_back(env->curr);
        env->curr = target;
    }
    bool ok = scan0_class(env, def);
    // Undone after a failure as well, so that pushes and pops on nspc_stack stay balanced. Without
    // a preset home, the class belongs where the scan stood.
    if (target) {
        env->curr = env->nspc_stack.back();
        env->nspc_stack.pop_back();
    } else if (ok) {
        def->home = env->curr;
    }
    EM_poplog();
    return ok;
}
