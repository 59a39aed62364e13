// Scan pass 2: type verification. Declared variables get their values and
// function definitions their functions, named per overload.
#include <string>

#include "ruru_scan.h"
#include "ruru_scan_walk.h"
#include "ruru_vm.h"

// Creates the values of declared variables and, for each function definition, a function record
// with the value that names it, using the types resolved one pass earlier. The shared walk drives
// the pass and calls back for declarations, functions and classes. A function goes through
// Func_Scan in a fixed order: names and records, parameters and registration, return type against
// its overloads, then the body. While a body is walked env->func is set; declarations read it
// together with class_def and class_scope to tell locals, members and file-level variables apart.
Ruru_Type* rr_new_function_type(Ruru_Context* ctx, Ruru_Func* func)
{
    Ruru_Type* type = ctx->new_Ruru_Type();
    type->xid = te_function;
    type->name = "[function]";
    type->parent = t_function;
    type->size = kind_WORD;
    type->func = func;
    return type;
}

void rr_enter_function(Ruru_Env* env, a_Func_Def_* f, Ruru_Func* func, Ruru_Value* overload)
{
    Ruru_Namespace* curr = env->curr;
    Ruru_Value* value = func->value_ref;
    curr->value.add(func->name, value);
    curr->func.add(func->name, func);
    if (!overload) {
        curr->value.add(f->name, value);
        curr->func.add(f->name, func);
    } else {
        // The new function goes in right behind the first, not at the end: after f0, f1 and f2 the
        // chain reads f0, f2, f1. The first stays the head, which is what the plain name leads to.
        Ruru_Func* first = overload->func_ref;
        func->next = first->next;
        first->next = func;
    }
}

namespace {

struct Pass2 {
    static const char* title() { return "(pass 2) type verification scan"; }
    static bool exp_decl(Ruru_Env* env, a_Exp_Decl_* decl) { return type_engine_scan2_exp_decl(env, decl); }
    static bool func_def(Ruru_Env* env, a_Func_Def f) { return type_engine_scan2_func_def(env, f); }
    static bool class_def(Ruru_Env* env, a_Class_Def c) { return type_engine_scan2_class_def(env, c); }
};

typedef Ruru_Scan_Walk<Pass2> Walk2;

void report_primitive_reference(Ruru_Type* t, int line)
{
    EM_error2(line, "cannot declare references (@) of primitive type '%s'...", t->c_name());
    EM_error2(line, "...(primitive types: 'int', 'float', 'time', 'dur')");
}

// Returns false in every case, so a caller can report and fail in one statement.
bool report_void(int line)
{
    EM_error2(line, "cannot declare variables of size '0' (i.e. 'void')...");
    return false;
}

} // namespace

bool type_engine_scan2_prog(Ruru_Env* env, a_Program prog, te_HowMuch how_much)
{
    return Walk2::prog(env, prog, how_much);
}

// Works on the type pass 0 left on the definition. The walk makes the class current, which the
// declaration and function handlers rely on to recognize members.
bool type_engine_scan2_class_def(Ruru_Env* env, a_Class_Def class_def)
{
    Ruru_Type* the_class = class_def->type;
    assert(the_class != nullptr && "the_class != NULL");
    return Walk2::class_body(env, the_class, class_def->body);
}

bool type_engine_scan2_stmt(Ruru_Env* env, a_Stmt stmt) { return Walk2::stmt(env, stmt); }
bool type_engine_scan2_exp(Ruru_Env* env, a_Exp exp) { return Walk2::exp(env, exp); }

bool type_engine_scan2_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl)
{
    // Kept apart from decl->ck_type, which an array declarator overwrites in the loop below.
    Ruru_Type* const declared = decl->ck_type;
    assert(declared != nullptr && "decl->ck_type != NULL");
    const int line = decl->linepos;
    const bool is_ref = decl->type && decl->type->ref;

    if (declared->size == 0) return report_void(line);
    // An object that contains an object of its own type would never end. The test applies only at
    // the top level of the class body, where class_scope is 0; references and locals of a method
    // are let through.
    if (env->class_def && env->class_scope == 0 && !is_ref && equals(declared, env->class_def)) {
        EM_error2(line, "...(note: object of type '%s' declared inside itself)", declared->c_name());
        return false;
    }
    if (is_ref && (isprim(declared) || isa(declared, t_string))) {
        report_primitive_reference(declared, line);
        return false;
    }

    for (a_Var_Decl_List list = decl->var_decl_list; list; list = list->next) {
        a_Var_Decl var = list->var_decl;
        if (type_engine_check_reserved(env, var->xid, var->linepos)) {
            EM_error2(var->linepos, "...in variable declaration");
            return false;
        }
        // Names are entered as the loop runs, so a name given twice within one declaration is
        // caught here as well.
        if (env->curr->lookup_value(var->xid, 0)) {
            EM_error2(var->linepos, "'%s' has already been defined in the same scope...", S_name(var->xid));
            return false;
        }
        // Each declarator's dimensions apply to the declared type, not to
        // an earlier declarator's array type.
        Ruru_Type* type = declared;
        if (a_Array_Sub dims = var->array) {
            if (!verify_array(dims) || !Walk2::exp(env, dims->exp_list)) return false;
            type = new_array_type(env, t_array, dims->depth, declared, env->curr);
            // ck_type ends up as the type of the last array declarator, whereas each variable's
            // own type is kept in its value.
            rr_assign_ref(decl->ck_type, type);
            // Empty brackets give no size to create an array with, so the declaration becomes a
            // reference.
            if (!dims->exp_list && decl->type) decl->type->ref = 1;
        }

        Ruru_Value* value = env->context->new_Ruru_Value(type, S_name(var->xid));
        env->curr->value.add(var->xid, value);
        var->value = value;
        value->owner = env->curr;
        // These three flags place the variable. A non-static x at class level gets the class as
        // owner, is a member and is not global. The same x inside a method has no owner class and
        // neither flag. At file level it is context-global, also within a block, because
        // class_scope plays no part in that test.
        value->owner_class = env->func ? nullptr : env->class_def;
        value->is_member = env->class_def && env->class_scope == 0 && !env->func && !decl->is_static;
        value->is_context_global = !env->class_def && !env->func;
        value->addr = var->addr;
        value->is_decl_checked = false;
    }
    return true;
}

namespace {

// Pass 2 of one function definition, once its records exist.
struct Func_Scan {
    Ruru_Env* env;
    a_Func_Def f;
    const char* name;
    // Both records are null until name_and_make() has built them; from then on they point at each
    // other through value_ref and func_ref.
    Ruru_Func* func = nullptr;
    Ruru_Value* value = nullptr; // held by this scan until it ends
    // The value already entered under the plain name, whose func_ref heads the overload chain;
    // null when this function is the first of its name.
    Ruru_Value* overload = nullptr;

    bool name_and_make();
    bool parameters(std::vector<Ruru_Value*>& params);
    bool same_return_type();
    bool body(const std::vector<Ruru_Value*>& params);
};

// Chooses the full name, then builds the function, its type and its value and links them. Nothing
// is entered in the namespace yet. On a false return value is still null, which is why the caller
// leaves at once without releasing it.
bool Func_Scan::name_and_make()
{
    Ruru_Namespace* curr = env->curr;
    overload = curr->lookup_value(f->name, 0);
    std::string full = name;
    if (!overload) {
        // The first function foo in namespace Bar is named foo@0@Bar.
        full += "@0@" + curr->name;
    } else if (!isfunc(overload->type)) {
        EM_error2(f->linepos, "function name '%s' is already used by another value", name);
        return false;
    } else if (!overload->func_ref) {
        EM_error2(f->linepos, "internal error: missing function '%s'", name);
        return false;
    } else {
        // Raised before it is read, so with a counter that starts at 0 the second foo in Bar
        // becomes foo@1@Bar and the third foo@2@Bar.
        overload->func_num_overloads++;
        full += "@" + std::to_string(overload->func_num_overloads) + "@" + curr->name;
    }

    Ruru_Context* ctx = env->context;
    func = ctx->new_Ruru_Func();
    func->name = full;
    func->def = f;
    // Static functions and functions outside a class are not members. This flag also decides
    // need_this and whether the arguments start one word in.
    func->is_member = f->static_decl != ae_key_static && env->class_def;
    if (f->s_type == 1) {
        // The code object is made here because it has to carry the native pointer. Functions that
        // skip this branch are the reason parameters() tests func->code before setting its stack
        // depth.
        func->code = new Ruru_VM_Code;
        func->code->add_ref();
        func->code->need_this = func->is_member;
        func->code->native_func = f->dl_func_ptr;
    }

    Ruru_Type* type = rr_new_function_type(ctx, func);

    value = ctx->new_Ruru_Value(type, full);
    value->add_ref();
    value->is_const = true;
    value->owner = curr;
    value->owner_class = env->class_def;
    value->is_member = func->is_member;
    value->is_context_global = !env->class_def;
    rr_assign_ref(value->func_ref, func);
    // Set without rr_assign_ref, unlike func_ref: the value holds the function and not the
    // reverse, so letting go of the value can free both.
    func->value_ref = value;
    f->rr_func = func;
    return true;
}

// Checks the signature, makes one value per argument and lays the arguments out in order. The
// function is registered last, so a bad argument leaves it out of the namespace and the overload
// chain.
bool Func_Scan::parameters(std::vector<Ruru_Value*>& params)
{
    if (f->type_decl->ref && f->ret_type && isprim(f->ret_type)) {
        report_primitive_reference(f->ret_type, f->linepos);
        return false;
    }
    // A member function keeps the first word free ahead of its arguments. If a word and both of
    // two arguments take 8 bytes, a member has offsets 8 and 16 and depth 24; a static function
    // has 0 and 8 and depth 16.
    t_RRUINT depth = func->is_member ? sz_WORD : 0;
    int count = 1;
    for (a_Arg_List arg = f->arg_list; arg; arg = arg->next, count++) {
        assert(arg->type != nullptr && "arg_list->type != NULL");
        const char* arg_name = S_name(arg->var_decl->xid);
        if (arg->type->size == 0) return report_void(arg->linepos);
        if (type_engine_check_reserved(env, arg->var_decl->xid, arg->linepos)) {
            EM_error2(arg->linepos, "in function '%s'", name);
            return false;
        }
        if (arg->type_decl->ref && isprim(arg->type)) {
            report_primitive_reference(arg->type, arg->linepos);
            return false;
        }
        if (a_Array_Sub dims = arg->var_decl->array) {
            if (dims->exp_list) {
                EM_error2(arg->linepos, "in function '%s':", name);
                EM_error2(arg->linepos, "argument %i '%s' must be defined with empty []'s", count, arg_name);
                return false;
            }
            // Comes after the reference test above, which must see the flag as written: an int
            // argument with empty brackets is allowed, and becomes a reference only here.
            arg->type = new_array_type(env, t_array, dims->depth, arg->type, env->curr);
            arg->type_decl->ref = 1;
        }
        Ruru_Value* v = env->context->new_Ruru_Value(arg->type, arg_name);
        v->owner = env->curr;
        v->is_member = false;
        v->owner_class = nullptr;
        v->offset = depth;
        depth += static_cast<t_RRUINT>(rr_kind_bytes(arg->type->size));
        arg->var_decl->value = v;
        // Kept aside because the function's scope does not exist until body() opens it.
        params.push_back(v);
    }
    f->stack_depth = depth;
    if (func->code) func->code->stack_depth = depth;

    // From here on the scopes hold the value, so a failure in a later step no longer frees it.
    rr_enter_function(env, f, func, overload);
    return true;
}

// Comparing with the first definition is enough, since each overload accepted before was held
// against that same one. A function without overloads passes at once.
bool Func_Scan::same_return_type()
{
    if (!overload) return true;
    Ruru_Func* first = overload->func_ref;
    if (equals(f->ret_type, first->def->ret_type)) return true;
    // A function outside any class is named after its file.
    std::string owner = env->class_def ? env->class_def->c_name() : env->context->filename;
    EM_error2(f->linepos, "function signatures differ in return type...");
    EM_error2(f->linepos, "function '%s.%s' matches '%s.%s' but cannot overload...", owner.c_str(), name,
              owner.c_str(), name);
    return false;
}

bool Func_Scan::body(const std::vector<Ruru_Value*>& params)
{
    // Makes declarations in the body locals instead of members or globals, and makes a function
    // definition met meanwhile fail.
    env->func = func;
    Ruru_Namespace* curr = env->curr;
    // Arguments and body share this one scope, as the body's list opens no block of its own. A
    // local at the top of the body that repeats an argument's name is therefore refused.
    curr->value.push();
    for (Ruru_Value* v : params) curr->value.add(v->name, v);
    bool ok = true;
    if (f->code) {
        Ruru_Depth_Frame depth(env);
        if (!Walk2::stmt_list(env, f->code->stmt_code.stmt_list)) {
            EM_error2(0, "...in function '%s'", name);
            ok = false;
        }
    }
    // Reached after a failed body too; that is why the failure is kept in ok and not returned on
    // the spot.
    curr->value.pop();
    env->func = nullptr;
    return ok;
}

} // namespace

bool type_engine_scan2_func_def(Ruru_Env* env, a_Func_Def f)
{
    const char* name = S_name(f->name);
    if (env->func) {
        EM_error2(f->linepos, "nested function definitions are not (yet) allowed");
        return false;
    }
    Func_Scan scan{env, f, name};
    if (!scan.name_and_make()) return false;
    std::vector<Ruru_Value*> params;
    // The order matters: each step runs only if the one before succeeded, and body() enters the
    // values that parameters() collected.
    bool ok = scan.parameters(params) && scan.same_return_type() && scan.body(params);
    env->func = nullptr;
    // The release below may free the function, so the definition must not go on pointing at it.
    if (!ok) f->rr_func = nullptr;
    // The scopes hold the value once registered; before that, letting go
    // frees the value and with it the function.
    scan.value->release();
    return ok;
}
