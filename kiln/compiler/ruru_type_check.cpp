// The type check of a whole unit and of its statements.
#include "ruru_type_check.h"

#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_scan_walk.h"
#include "ruru_type_check_util.h"

namespace {

// Statement kinds the grammar reserves but no checker accepts.
constexpr int k_stmt_switch = 7;
constexpr int k_stmt_reserved_first = 11;
constexpr int k_stmt_reserved_last = 12;

// A section the target leaves out counts as checked: with te_do_classes_only the || yields true
// for a statement section without calling the checker.
bool check_section(Ruru_Env* env, a_Section s, te_HowMuch how_much)
{
    switch (s->s_type) {
    case ae_section_stmt: return how_much == te_do_classes_only || type_engine_check_stmt_list(env, s->stmt_list);
    case ae_section_func: return how_much == te_do_classes_only || type_engine_check_func_def(env, s->func_def);
    case ae_section_class: return how_much == te_do_no_classes || type_engine_check_class_def(env, s->class_def);
    }
    EM_error2(s->linepos, "internal error: unrecognized program section in type checker...");
    return false;
}

// The loop statement is the innermost open loop while alive.
struct Loop_Frame {
    // The entry on breaks is what allows break and continue in the body; with no loop open the
    // stack is empty and both are refused.
    Loop_Frame(Ruru_Env* e, a_Stmt self) : env(e), loop(self) { env->breaks.push_back(self); }
    ~Loop_Frame()
    {
        // Loops must close in the reverse order of their opening. Anything still on top here would
        // mean that code in the body pushed an entry and did not pop it.
        assert(!env->breaks.empty() && env->breaks.back() == loop && "env->breaks.back() == stmt");
        env->breaks.pop_back();
    }
    Ruru_Env* env;
    a_Stmt loop;
};

// Common to the loop kinds, which check their condition or count beforehand, so the frame covers
// the body alone. It closes on failure too.
bool check_body(Ruru_Env* env, a_Stmt loop, a_Stmt body)
{
    Loop_Frame frame(env, loop);
    return type_engine_check_stmt(env, body);
}

} // namespace

// A missing context or tree is reported and then turns the loop into an empty one through ok, so
// each path passes the error mark and the log pop at the end. The tree comes from the context
// argument, while the error is marked on env->context, which may itself be the null one.
bool type_engine_check_context(Ruru_Env* env, Ruru_Context* context, te_HowMuch how_much)
{
    EM_log(RR_LOG_FINER, "(pass 3) type-checking context '%s'...", context ? context->filename.c_str() : "");
    EM_pushlog();
    EM_log(RR_LOG_FINER, "target: %s", howmuch2str(how_much));
    bool ok = true;
    if (!env->context) {
        EM_error2(0, "internal error: env->context NULL!");
        ok = false;
    } else if (!context || !context->parse_tree) {
        EM_error2(0, "internal error: context->parse_tree NULL!");
        ok = false;
    }
    for (a_Program prog = ok ? context->parse_tree : nullptr; prog && ok; prog = prog->next)
        ok = check_section(env, prog->section, how_much);
    if (!ok && env->context) env->context->has_error = true;
    EM_poplog();
    return ok;
}

bool type_engine_check_stmt_list(Ruru_Env* env, a_Stmt_List list)
{
    for (; list; list = list->next)
        if (!type_engine_check_stmt(env, list->stmt)) return false;
    return true;
}

// Compound statements open their block frame before any part is checked, as the scan walk does, so
// a condition and its body share one scope. A null statement passes as empty.
bool type_engine_check_stmt(Ruru_Env* env, a_Stmt stmt)
{
    if (!stmt) return true;
    switch (stmt->s_type) {
    // The value of an expression statement is not used by anything after it, hence the popped
    // variant; conditions go through type_engine_check_exp instead.
    case ae_stmt_exp: return type_engine_check_popped_exp(env, stmt->stmt_exp) != nullptr;
    case ae_stmt_while: {
        Ruru_Block_Frame block(env);
        return type_engine_check_while(env, &stmt->stmt_while);
    }
    case ae_stmt_until: {
        Ruru_Block_Frame block(env);
        return type_engine_check_until(env, &stmt->stmt_until);
    }
    case ae_stmt_for: {
        Ruru_Block_Frame block(env);
        return type_engine_check_for(env, &stmt->stmt_for);
    }
    case ae_stmt_loop: {
        Ruru_Block_Frame block(env);
        return type_engine_check_loop(env, &stmt->stmt_loop);
    }
    case ae_stmt_if: {
        Ruru_Block_Frame block(env);
        const a_Stmt_If_& s = stmt->stmt_if;
        return type_engine_check_exp(env, s.cond) && type_engine_check_stmt(env, s.if_body) &&
               (!s.else_body || type_engine_check_stmt(env, s.else_body));
    }
    case ae_stmt_code: {
        Ruru_Block_Frame block(env);
        // Together with the block frame this lifts class_scope by two for a code statement. Both
        // are undone on return, in reverse order.
        Ruru_Depth_Frame deeper(env);
        return type_engine_check_stmt_list(env, stmt->stmt_code.stmt_list);
    }
    case ae_stmt_break:
        // One open loop at any distance is enough; an if or a block in between does not matter.
        if (env->breaks.empty()) {
            EM_error2(stmt->linepos, "'break' found outside of for/while/until/switch...");
            return false;
        }
        return true;
    case ae_stmt_continue:
        if (env->breaks.empty()) {
            EM_error2(stmt->linepos, "'continue' found outside of for/while/until...");
            return false;
        }
        return true;
    case ae_stmt_return: return type_engine_check_return(env, &stmt->stmt_return);
    }
    // The switch above has no case for the kinds tested below, so they are compared as plain
    // numbers.
    const int kind = static_cast<int>(stmt->s_type);
    if (kind == k_stmt_switch) {
        EM_error2(stmt->linepos, "switch not implemented...");
        return false;
    }
    if (kind >= k_stmt_reserved_first && kind <= k_stmt_reserved_last) return false;
    EM_error2(stmt->linepos, "internal compiler error - no stmt type '%i'!", kind);
    return false;
}

// self leads from this part back to the whole statement, which is what env->breaks stores.
bool type_engine_check_while(Ruru_Env* env, a_Stmt_While_* stmt)
{
    return type_engine_check_exp(env, stmt->cond) && check_body(env, stmt->self, stmt->body);
}

bool type_engine_check_until(Ruru_Env* env, a_Stmt_Until_* stmt)
{
    return type_engine_check_exp(env, stmt->cond) && check_body(env, stmt->self, stmt->body);
}

bool type_engine_check_for(Ruru_Env* env, a_Stmt_For_* stmt)
{
    // Comes first, because the condition, the step and the body may use a variable declared here.
    if (!type_engine_check_stmt(env, stmt->init)) return false;
    // The condition's value is tested, not popped.
    const bool cond_ok = stmt->cond && stmt->cond->s_type == ae_stmt_exp
                             ? type_engine_check_exp(env, stmt->cond->stmt_exp) != nullptr
                             : type_engine_check_stmt(env, stmt->cond);
    // A missing step is accepted. When present it is checked before the body, outside the loop
    // frame, and as a popped expression, since its value is not used.
    return cond_ok && (!stmt->step || type_engine_check_popped_exp(env, stmt->step)) &&
           check_body(env, stmt->self, stmt->body);
}

bool type_engine_check_loop(Ruru_Env* env, a_Stmt_Loop_* stmt)
{
    Ruru_Type* count = type_engine_check_exp(env, stmt->count);
    if (!count) return false;
    if (isa(count, t_float)) {
        // A float count is accepted but marked for conversion, so the loop still counts in whole
        // numbers. A type that is neither float nor int is refused below.
        stmt->count->cast_to = t_int;
    } else if (!isa(count, t_int)) {
        EM_error2(stmt->linepos, "loop * conditional must be of type 'int'...");
        return false;
    }
    return check_body(env, stmt->self, stmt->body);
}

bool type_engine_check_return(Ruru_Env* env, a_Stmt_Return_* stmt)
{
    // env->func is the function being checked; its definition supplies the declared return type
    // used below.
    if (!env->func) {
        EM_error2(stmt->linepos, "'return' statement found outside function definition");
        return false;
    }
    // A bare return counts as returning void: it passes in a void function and gets the mismatch
    // message in one declared int.
    Ruru_Type* returned = t_void;
    if (stmt->val) {
        returned = type_engine_check_exp(env, stmt->val);
        if (!returned) return false;
    }
    a_Func_Def def = env->func->def;
    // The test runs from the returned type to the declared one, so an object of a subclass may be
    // returned where its parent is declared, but not the reverse.
    if (isa(returned, def->ret_type)) return true;
    EM_error2(stmt->linepos, "function '%s' was defined with return type '%s' -- but returning type '%s'",
              S_name(def->name), rr_tname(def->ret_type).c_str(), rr_tname(returned).c_str());
    return false;
}
