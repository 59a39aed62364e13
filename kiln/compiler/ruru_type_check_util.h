// Small helpers the checker's files share.
#pragma once

#include <cstring>
#include <string>

#include "ruru_absyn.h"
#include "ruru_type.h"

// A type's printed name ("int[][]"), kept as a copy so that two names of
// the same type can appear in one message.
inline std::string rr_tname(Ruru_Type* t) { return t ? t->c_name() : "[null]"; }

// The name of the class (or namespace) a value was declared in.
inline std::string rr_owner_name(Ruru_Value* v)
{
    if (v->owner_class) return rr_tname(v->owner_class);
    return v->owner ? v->owner->name : "";
}

inline bool rr_is_id(a_Exp e, const char* name)
{
    return e && e->s_type == ae_exp_primary && e->primary.s_type == ae_primary_var &&
           std::strcmp(S_name(e->primary.var), name) == 0;
}

// The identifier "now": it is pushed as the current time even where an
// address is asked for, so only the forms the emitter recognises may
// write to it.
inline bool rr_is_now(a_Exp e) { return rr_is_id(e, "now"); }

// A conditional expression with "now" in one of its branches.
inline bool rr_now_in_conditional(a_Exp e)
{
    if (!e || e->s_type != ae_exp_if) return false;
    const a_Exp_If_& c = e->exp_if;
    return rr_is_now(c.if_exp) || rr_is_now(c.else_exp) || rr_now_in_conditional(c.if_exp) ||
           rr_now_in_conditional(c.else_exp);
}

// Marks an expression to be produced as an address. A conditional yields
// the address of the branch taken, so both branches are marked as well.
inline void rr_mark_emit_var(a_Exp e)
{
    e->emit_var = 1;
    if (e->s_type == ae_exp_if) {
        rr_mark_emit_var(e->exp_if.if_exp);
        rr_mark_emit_var(e->exp_if.else_exp);
    }
}

// A value's effective type: its conversion when one is set.
inline Ruru_Type* rr_effective(a_Exp e) { return e->cast_to ? e->cast_to : e->type; }
