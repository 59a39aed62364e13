// Complex, polar and array literals.
#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_util.h"

namespace {

// Texts of one literal kind (printed as they stand: "%" is a plain sign).
struct Pair_Words {
    const char* missing;
    const char* extraneous;
    const char* first_part;  // "real component of complex value"
    const char* second_part;
    Ruru_Type* result;
};

const Pair_Words k_complex = {
    "missing imaginary component in complex value...\n    --> format: #(re,im)",
    "extraneous arguments in complex value...\n    --> format #(re,im)",
    "real component of complex value",
    "imaginary component of complex value",
    t_complex,
};

const Pair_Words k_polar = {
    "missing phase component in polar value...\n    --> format: %(mag,phase)",
    "extraneous arguments in polar value...\n    --> format: %(mag,phase)",
    "magnitude component of polar value",
    "phase component of polar value",
    t_polar,
};

// A float component stays; an int one is converted to float.
bool numeric_component(a_Exp part, const char* which, int line)
{
    if (isa(part->type, t_float)) return true;
    if (isa(part->type, t_int)) {
        // The conversion is noted on the node while its type stays int. In #(1, 2.5) the 1 is
        // marked for float and the 2.5 is left as it is.
        part->cast_to = t_float;
        return true;
    }
    EM_error2(line, "invalid type '%s' in %s...\n    (must be of type 'int' or 'float')", rr_tname(part->type).c_str(),
              which);
    return false;
}

Ruru_Type* check_pair(Ruru_Env* env, a_Exp first, int line, const Pair_Words& words)
{
    // The components are linked through next. An empty list and a single component both end up
    // with second null and get the "missing" text.
    a_Exp second = first ? first->next : nullptr;
    if (!second) {
        // The text goes in as an argument to "%s", not as the format itself, since the polar texts
        // contain "%(", which a format would try to interpret.
        EM_error2(line, "%s", words.missing);
        return nullptr;
    }
    if (second->next) {
        EM_error2(line, "%s", words.extraneous);
        return nullptr;
    }
    // One call has to type the whole chain, because second->type is read below without a check of
    // its own. The components are counted before this, so a wrong count is reported first.
    if (!type_engine_check_exp(env, first)) return nullptr;
    if (!numeric_component(first, words.first_part, line)) return nullptr;
    if (!numeric_component(second, words.second_part, line)) return nullptr;
    return words.result;
}

} // namespace

Ruru_Type* type_engine_check_exp_complex_lit(Ruru_Env* env, a_Exp_Primary_* exp)
{
    assert(exp->s_type == ae_primary_complex && "exp->s_type == ae_primary_complex");
    return check_pair(env, exp->complex->re, exp->linepos, k_complex);
}

Ruru_Type* type_engine_check_exp_polar_lit(Ruru_Env* env, a_Exp_Primary_* exp)
{
    assert(exp->s_type == ae_primary_polar && "exp->s_type == ae_primary_polar");
    return check_pair(env, exp->polar->mod, exp->linepos, k_polar);
}

Ruru_Type* type_engine_check_exp_array_lit(Ruru_Env* env, a_Exp_Primary_* exp)
{
    assert(exp->s_type == ae_primary_array && "exp->s_type == ae_primary_array");
    a_Array_Sub sub = exp->array;
    if (!verify_array(sub)) return nullptr;
    // An empty literal is refused because the array's type is worked out from its elements.
    if (!sub->exp_list) {
        EM_error2(exp->linepos, "must provide values/expressions for array [...]");
        return nullptr;
    }
    if (!type_engine_check_exp(env, sub->exp_list)) return nullptr;

    Ruru_Type* common = nullptr;
    for (a_Exp e = sub->exp_list; e; e = e->next) {
        Ruru_Type* t = e->type;
        // One pass keeps the narrowest type found so far that fits the elements seen. The first
        // element sets it, and a later one that is already of that type changes nothing.
        if (!common || isa(t, common)) {
            if (!common) common = t;
            continue;
        }
        // The new element has the wider type: after a Child, a Parent makes the common type
        // Parent.
        if (isa(common, t)) {
            common = t;
            continue;
        }
        // Neither type fits the other, so climb from this element's parent to the first type that
        // the common one also descends from. With B and C both extending A, [b, c] starts at B,
        // climbs from C and settles on A.
        Ruru_Type* ancestor = t->parent;
        while (ancestor && !isa(common, ancestor)) ancestor = ancestor->parent;
        if (ancestor) {
            common = ancestor;
        } else if (isa(t, t_int) && isa(common, t_float)) {
            // An int following floats is marked for conversion and the common type stays float, as
            // for the 2 in [1.5, 2].
            e->cast_to = common;
        } else {
            EM_error2(e->linepos, "array init [...] contains incompatible types...");
            return nullptr;
        }
    }
    assert(common != nullptr && "type != NULL");
    // Elements that are arrays add one level and keep their base type. In [[1, 2]] the inner
    // literal is int with depth 1, so the outer one is int with depth 2.
    if (common->array_depth > 0)
        return new_array_type(env, t_array, common->array_depth + 1, common->array_type, env->curr);
    return new_array_type(env, t_array, 1, common, env->curr);
}
