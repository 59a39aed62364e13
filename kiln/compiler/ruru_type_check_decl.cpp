// Declarations and their storage, member access, array subscripts.
#include <cassert>
#include <cstring>

#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_util.h"

namespace {

// Gives declared variables their storage, resolves the name after a dot and works out the type a
// subscript yields; the expression dispatcher calls in here for each of these. Member offsets are
// handed out from a running counter in the current namespace and static offsets from one in the
// class's own namespace, so the order in which declarations are checked fixes the layout. Member
// access and subscripts both type their base expression first and give up silently if that fails,
// since the reason has been reported by then.
bool at_class_level(Ruru_Env* env) { return env->class_def && env->class_scope == 0; }

// Every size of `int x[4][n]` must be an int.
bool check_sizes(Ruru_Env* env, a_Exp sizes)
{
    // One call types the whole chain of sizes; the loop below only reads the resulting types.
    if (!type_engine_check_exp(env, sizes)) return false;
    for (a_Exp size = sizes; size; size = size->next)
        if (!isa(size->type, t_int)) {
            EM_error2(size->linepos, "incompatible array subscript type '%s'...", size->type->name.c_str());
            return false;
        }
    return true;
}

// Offsets and sizes count physical bytes: a kind-4 value takes one word.
t_RRUINT physical_size(Ruru_Type* t) { return static_cast<t_RRUINT>(rr_kind_bytes(t->size)); }

bool check_var(Ruru_Env* env, a_Exp_Decl_* decl, a_Var_Decl var)
{
    // Applies to the class body alone: a local variable inside a member function may reuse an
    // inherited name.
    if (at_class_level(env) && env->class_def->parent) {
        if (Ruru_Value* inherited = type_engine_find_value(env->class_def->parent, var->xid)) {
            EM_error2(var->linepos, "'%s' has already been defined in super class '%s'...", S_name(var->xid),
                      rr_owner_name(inherited).c_str());
            return false;
        }
    }
    Ruru_Value* value = var->value;
    // The scan passes enter declarations at statement level and inside
    // operators, calls and subscripts; one nested elsewhere (an array
    // literal's element, the operand of spork or new) has no value.
    if (!value) {
        EM_error2(var->linepos, "cannot declare variable '%s' inside this expression...", S_name(var->xid));
        return false;
    }
    Ruru_Type* type = value->type;
    assert(type != nullptr && "type != NULL");
    const bool is_obj = !isprim(type);
    const bool is_ref = decl->type && decl->type->ref;

    // A declaration with empty brackets has no size list, and the expression check writes to the
    // first node without testing for null, so the list must be tested here.
    if (var->array && var->array->exp_list && !check_sizes(env, var->array->exp_list)) return false;

    // Each member takes the current offset and then moves it on by its own size. A variable that
    // is neither a member nor static gets no offset in this function.
    if (value->is_member) {
        value->offset = env->curr->offset;
        env->curr->offset += physical_size(type);
    } else if (decl->is_static) {
        if (!at_class_level(env)) {
            EM_error2(decl->linepos, "static variables must be declared at class scope...");
            return false;
        }
        Ruru_Namespace* statics = env->class_def->info;
        value->is_static = true;
        // Statics are numbered separately from members, within the data the class holds once, so
        // they add nothing to the size of an object.
        value->offset = statics->class_data_size;
        statics->class_data_size += physical_size(type);
        // A static may be a primitive or a reference: "static int x" and "static Foo @x" pass,
        // while "static Foo x" is refused because it would need an object constructed.
        if (is_obj && !is_ref) {
            EM_error2(var->linepos, "cannot declare static non-primitive objects (yet)...");
            EM_error2(var->linepos, "...(hint: declare as ref (@) & initialize outside for now)");
            return false;
        }
    }
    // check_identifier refuses a value until this flag is set, which is what makes use before
    // declaration an error even for names the scan passes have already entered.
    value->is_decl_checked = true;
    // Class-level values were entered by the scan passes.
    if (!at_class_level(env)) env->curr->value.add(var->xid, value);
    return true;
}

bool is_member_name(const char* member, const char* a, const char* b)
{
    return std::strcmp(member, a) == 0 || std::strcmp(member, b) == 0;
}

// "re"/"im" of a complex, "mag"/"phase" of a polar.
Ruru_Type* check_pair_member(a_Exp_Dot_Member_* member, Ruru_Type* base_type, const char* first,
                             const char* second, const char* literal_message)
{
    const char* name = S_name(member->xid);
    // The two names passed in are the only members such a value has: "re" is accepted on a
    // complex, but "mag" is refused there.
    if (!is_member_name(name, first, second)) {
        EM_error2(member->linepos, "type '%s' has no member named '%s'...", rr_tname(base_type).c_str(), name);
        return nullptr;
    }
    if (member->self->emit_var && member->base->s_meta == ae_meta_value) {
        EM_error2(member->base->linepos, "%s", literal_message);
        return nullptr;
    }
    return t_float;
}

// The class a dot searches: the class a class name stands for, or the
// object's own type.
Ruru_Type* searched_type(Ruru_Type* base_type, bool& is_static)
{
    // A class name used as an expression has type t_class and carries the class it stands for in
    // array_type. For "Foo.bar" the search therefore goes to Foo, while for an object it goes to
    // the object's type.
    is_static = isa(base_type, t_class);
    if (is_static && base_type->array_type) return base_type->array_type;
    return base_type;
}

} // namespace

Ruru_Type* type_engine_check_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl)
{
    for (a_Var_Decl_List list = decl->var_decl_list; list; list = list->next)
        if (!check_var(env, decl, list->var_decl)) return nullptr;
    return decl->ck_type;
}

Ruru_Type* type_engine_check_exp_dot_member(Ruru_Env* env, a_Exp_Dot_Member_* member)
{
    Ruru_Type* base_type = type_engine_check_exp(env, member->base);
    member->t_base = base_type;
    if (!base_type) return nullptr;
    // Complex and polar values are settled before the namespace test below, because their parts
    // are fixed names and are not looked up as class members.
    if (base_type->xid == te_complex)
        return check_pair_member(member, base_type, "re", "im", "cannot assign value to literal complex value...");
    if (base_type->xid == te_polar)
        return check_pair_member(member, base_type, "mag", "phase", "cannot assign value to literal polar value...");

    bool is_static = false;
    Ruru_Type* searched = searched_type(base_type, is_static);
    if (!searched->info) {
        EM_error2(member->base->linepos, "type '%s' does not have members - invalid use in dot expression",
                  rr_tname(searched).c_str());
        return nullptr;
    }
    const char* name = S_name(member->xid);
    if (std::strcmp(name, "this") == 0) {
        if (is_static) {
            EM_error2(member->linepos, "keyword 'this' must be associated with object instance...");
            return nullptr;
        }
        if (env->func && !env->func->is_member) {
            EM_error2(member->linepos, "keyword 'this' cannot be used inside static functions...");
            return nullptr;
        }
        return env->class_def;
    }
    Ruru_Value* value = type_engine_find_value(searched, member->xid);
    if (!value) {
        EM_error2(member->base->linepos, "class '%s' has no member '%s'", rr_tname(searched).c_str(), name);
        return nullptr;
    }
    // Through a class name only non-member values such as statics can be reached; through an
    // object both kinds can.
    if (is_static && value->is_member) {
        EM_error2(member->linepos, "cannot access member '%s.%s' without object instance...",
                  rr_tname(searched).c_str(), name);
        return nullptr;
    }
    // A constant has no storage to write to, so the whole member expression becomes a plain value.
    if (value->is_const) member->self->s_meta = ae_meta_value;
    return value->type;
}

std::string type_engine_print_exp_dot_member(Ruru_Env* env, a_Exp_Dot_Member_* member)
{
    Ruru_Type* base_type = type_engine_check_exp(env, member->base);
    member->t_base = base_type;
    if (!base_type) return "[error]";
    bool is_static = false;
    return rr_tname(searched_type(base_type, is_static)) + "." + S_name(member->xid);
}

Ruru_Type* type_engine_check_exp_array(Ruru_Env* env, a_Exp_Array_* array)
{
    a_Array_Sub indices = array->indices;
    if (!verify_array(indices)) return nullptr;
    Ruru_Type* base_type = type_engine_check_exp(env, array->base);
    if (!base_type) return nullptr;
    // A base that is not an array has depth 0, so any subscript on it ends here as well.
    if (base_type->array_depth < indices->depth) {
        EM_error2(array->linepos, "array subscripts (%i) exceeds defined dimension (%i)",
                  static_cast<int>(indices->depth), static_cast<int>(base_type->array_depth));
        return nullptr;
    }
    if (!type_engine_check_exp(env, indices->exp_list)) return nullptr;
    t_RRUINT depth = 0;
    for (a_Exp index = indices->exp_list; index; index = index->next) {
        depth++;
        if (!isa(index->type, t_int) && !isa(index->type, t_string)) {
            EM_error2(index->linepos, "array index %i must be of type 'int' or 'string', not '%s'",
                      static_cast<int>(depth), rr_tname(index->type).c_str());
            return nullptr;
        }
    }
    assert(indices->depth == depth && "array->indices->depth == depth");
    // For "int x[4][3]", "x[1][2]" uses both dimensions and yields int, while "x[1]" uses one and
    // yields an array type of depth 1. The depth is lowered on a copy because the base type still
    // describes the variable itself.
    if (depth == base_type->array_depth) return base_type->array_type;
    Ruru_Type* t = base_type->copy(env);
    t->array_depth -= depth;
    return t;
}
