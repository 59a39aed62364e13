// Scan pass 1: type resolution. Declarations and function signatures get
// the types they name.
#include "ruru_scan.h"
#include "ruru_scan_walk.h"

namespace {

// Gives the shared walk its handlers for pass 1. The walk calls them when it meets a declaration,
// a function or a class, and they call the walk again for index expressions and bodies, so the two
// recurse in turn down the tree.
struct Pass1 {
    static const char* title() { return "(pass 1) type resolution scan"; }
    static bool exp_decl(Ruru_Env* env, a_Exp_Decl_* decl) { return type_engine_scan1_exp_decl(env, decl); }
    static bool func_def(Ruru_Env* env, a_Func_Def f) { return type_engine_scan1_func_def(env, f); }
    static bool class_def(Ruru_Env* env, a_Class_Def c) { return type_engine_scan1_class_def(env, c); }
};

typedef Ruru_Scan_Walk<Pass1> Walk1;

} // namespace

bool type_engine_scan1_prog(Ruru_Env* env, a_Program prog, te_HowMuch how_much)
{
    return Walk1::prog(env, prog, how_much);
}

// Needs the type that pass 0 stored on the definition, so pass 0 must have run over this class
// first.
bool type_engine_scan1_class_def(Ruru_Env* env, a_Class_Def class_def)
{
    Ruru_Type* the_class = class_def->type;
    assert(the_class != nullptr && "the_class != NULL");
    return Walk1::class_body(env, the_class, class_def->body);
}

bool type_engine_scan1_stmt(Ruru_Env* env, a_Stmt stmt) { return Walk1::stmt(env, stmt); }
bool type_engine_scan1_exp(Ruru_Env* env, a_Exp exp) { return Walk1::exp(env, exp); }

bool type_engine_scan1_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl)
{
    // A declaration that carries no type takes the same path as one whose type cannot be found.
    Ruru_Type* t = decl->type ? type_engine_find_type(env, decl->type->xid) : nullptr;
    if (!t) {
        EM_error2(decl->linepos, "... in declaration ...");
        return false;
    }
    // Reset on each call, so scanning the same declaration again does not add up; three
    // declarators give 3.
    decl->num_var_decls = 0;
    for (a_Var_Decl_List list = decl->var_decl_list; list; list = list->next) {
        decl->num_var_decls++;
        a_Var_Decl var = list->var_decl;
        // Only the index expressions are looked at here. The array type is built in pass 2, so
        // ck_type below is still the type as named, without dimensions.
        if (var->array && (!verify_array(var->array) || !Walk1::exp(env, var->array->exp_list))) return false;
    }
    rr_assign_ref(decl->ck_type, t);
    return true;
}

bool type_engine_scan1_func_def(Ruru_Env* env, a_Func_Def f)
{
    const char* name = S_name(f->name);
    if (type_engine_check_reserved(env, f->name, f->linepos)) {
        EM_error2(f->linepos, "...in function definition '%s'", name);
        return false;
    }

    Ruru_Type* ret_type = type_engine_find_type(env, f->type_decl->xid);
    if (!ret_type) {
        EM_error2(f->linepos, "... in return type of function '%s' ...", name);
        return false;
    }
    if (a_Array_Sub dims = f->type_decl->array) {
        if (dims->exp_list) {
            EM_error2(dims->linepos, "function '%s':", name);
            EM_error2(dims->linepos, "return array type must be defined with empty []'s");
            return false;
        }
        ret_type = new_array_type(env, t_array, dims->depth, ret_type, env->curr);
        // Marks the returned array as a reference. Pass 2 refuses references to primitives, but
        // its test reads ret_type, which holds the array type and not the element type.
        f->type_decl->ref = 1;
    }
    rr_assign_ref(f->ret_type, ret_type);

    int count = 1;
    for (a_Arg_List arg = f->arg_list; arg; arg = arg->next, count++) {
        // Brackets on an argument are left to pass 2; until then arg->type is the element type.
        arg->type = type_engine_find_type(env, arg->type_decl->xid);
        if (!arg->type) {
            EM_error2(arg->linepos, "... in argument %i '%s' of function '%s(.)' ...", count,
                      S_name(arg->var_decl->xid), name);
            return false;
        }
    }

    if (f->code) {
        // The list is walked directly, not as a code statement, so no block frame opens. This
        // frame alone lifts class_scope above 0, the level that stands for the class body itself.
        Ruru_Depth_Frame depth(env);
        if (!Walk1::stmt_list(env, f->code->stmt_code.stmt_list)) {
            EM_error2(0, "...in function '%s'", name);
            return false;
        }
    }
    return true;
}
