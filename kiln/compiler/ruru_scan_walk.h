// The walk over programs, class bodies, statements and expressions that
// scan passes 1 and 2 share; each pass supplies its own handling of
// declarations, function definitions and class definitions.
#pragma once

#include "ruru_absyn.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"

// The class's namespace and the class itself are current while alive.
struct Ruru_Class_Frame {
    // Namespace and class are saved on the environment's stacks and class_scope in the frame, so
    // frames must end in the reverse order of their making, which block scoping ensures.
    // class_scope restarts at 0 because the top level of a nested class is class level again,
    // however deep the class itself stands.
    Ruru_Class_Frame(Ruru_Env* e, Ruru_Type* the_class) : env(e), saved_scope(e->class_scope)
    {
        env->nspc_stack.push_back(env->curr);
        env->curr = the_class->info;
        env->class_stack.push_back(env->class_def);
        env->class_def = the_class;
        env->class_scope = 0;
    }
    // Runs on early returns as well, so a scan that fails halfway still leaves the environment as
    // it found it.
    ~Ruru_Class_Frame()
    {
        env->curr = env->nspc_stack.back();
        env->nspc_stack.pop_back();
        env->class_def = env->class_stack.back();
        env->class_stack.pop_back();
        env->class_scope = saved_scope;
    }
    Ruru_Env* env;
    t_RRUINT saved_scope;
};

// One statement scope deeper while alive.
struct Ruru_Block_Frame {
    // The namespace is remembered so that the scope is popped from the one it was pushed on, even
    // if env->curr were to differ by then.
    explicit Ruru_Block_Frame(Ruru_Env* e) : env(e), nspc(e->curr)
    {
        env->class_scope++;
        nspc->value.push();
    }
    ~Ruru_Block_Frame()
    {
        nspc->value.pop();
        env->class_scope--;
    }
    Ruru_Env* env;
    Ruru_Namespace* nspc;
};

// The class block depth raised while alive (function bodies).
struct Ruru_Depth_Frame {
    // Opens no scope for names, unlike Ruru_Block_Frame; pass 2 pushes a single scope by hand for
    // a function's arguments and body.
    explicit Ruru_Depth_Frame(Ruru_Env* e) : env(e) { env->class_scope++; }
    ~Ruru_Depth_Frame() { env->class_scope--; }
    Ruru_Env* env;
};

void rr_report_bad_section(a_Section section);

// Pass supplies a title and static handlers for declarations, functions and classes; the walk does
// the rest and keeps no state of its own. A false goes straight up to the caller, already reported
// by whoever found the error.
template <class Pass>
struct Ruru_Scan_Walk {
    static bool prog(Ruru_Env* env, a_Program prog, te_HowMuch how_much)
    {
        EM_log(RR_LOG_FINER, "%s '%s'...", Pass::title(), env->context->filename.c_str());
        EM_pushlog();
        EM_log(RR_LOG_FINER, "target: %s", howmuch2str(how_much));
        bool ok = true;
        for (; prog && ok; prog = prog->next) {
            a_Section s = prog->section;
            switch (s->s_type) {
            case ae_section_stmt:
                // A section the target leaves out is passed over with ok still true.
                // te_do_classes_only keeps the class sections, te_do_no_classes the other two
                // kinds.
                if (how_much != te_do_classes_only) ok = stmt_list(env, s->stmt_list);
                break;
            case ae_section_func:
                if (how_much != te_do_classes_only) ok = Pass::func_def(env, s->func_def);
                break;
            case ae_section_class:
                if (how_much != te_do_no_classes) ok = Pass::class_def(env, s->class_def);
                break;
            default:
                rr_report_bad_section(s);
                ok = false;
            }
        }
        EM_poplog();
        return ok;
    }

    // Takes no target: once a class is included, its statements, functions and nested classes all
    // are.
    static bool class_body(Ruru_Env* env, Ruru_Type* the_class, a_Class_Body body)
    {
        Ruru_Class_Frame frame(env, the_class);
        for (; body; body = body->next) {
            a_Section s = body->section;
            bool ok = true;
            switch (s->s_type) {
            case ae_section_stmt: ok = stmt_list(env, s->stmt_list); break;
            case ae_section_func: ok = Pass::func_def(env, s->func_def); break;
            case ae_section_class: ok = Pass::class_def(env, s->class_def); break;
            default:
                rr_report_bad_section(s);
                ok = false;
            }
            if (!ok) return false;
        }
        return true;
    }

    static bool stmt_list(Ruru_Env* env, a_Stmt_List list)
    {
        for (; list; list = list->next)
            if (!stmt(env, list->stmt)) return false;
        return true;
    }

    static bool stmt(Ruru_Env* env, a_Stmt s)
    {
        // A null statement counts as empty and succeeds, which lets callers pass optional parts
        // without a test.
        if (!s) return true;
        switch (s->s_type) {
        case ae_stmt_exp: return exp(env, s->stmt_exp);
        case ae_stmt_while: {
            // Opened before the condition, so a variable declared there shares the loop's scope
            // and is gone after the loop.
            Ruru_Block_Frame block(env);
            return exp(env, s->stmt_while.cond) && stmt(env, s->stmt_while.body);
        }
        case ae_stmt_until: {
            Ruru_Block_Frame block(env);
            return exp(env, s->stmt_until.cond) && stmt(env, s->stmt_until.body);
        }
        case ae_stmt_for: {
            Ruru_Block_Frame block(env);
            const a_Stmt_For_& f = s->stmt_for;
            // The step is scanned before the body, so declarations enter the scope in source order
            // and not in the order they run.
            return stmt(env, f.init) && stmt(env, f.cond) && (!f.step || exp(env, f.step)) && stmt(env, f.body);
        }
        case ae_stmt_loop: {
            Ruru_Block_Frame block(env);
            return exp(env, s->stmt_loop.count) && stmt(env, s->stmt_loop.body);
        }
        case ae_stmt_if: {
            // Condition and both branches share this scope. In pass 2, declaring x directly in
            // each branch without braces is a duplicate; with braces each branch gets a scope of
            // its own.
            Ruru_Block_Frame block(env);
            const a_Stmt_If_& i = s->stmt_if;
            return exp(env, i.cond) && stmt(env, i.if_body) && (!i.else_body || stmt(env, i.else_body));
        }
        case ae_stmt_code: {
            // The braces of a loop body open a second scope inside the loop's own, so statements
            // in them are two levels deeper than the loop.
            Ruru_Block_Frame block(env);
            return stmt_list(env, s->stmt_code.stmt_list);
        }
        case ae_stmt_break:
        case ae_stmt_continue: return true;
        case ae_stmt_return: return !s->stmt_return.val || exp(env, s->stmt_return.val);
        }
        EM_error2(s->linepos, "internal error: unrecognized statement type in type checker pre-scan...");
        return false;
    }

    // Follows the next links, so a single call covers a whole list, such as the arguments of a
    // call. A null list succeeds.
    static bool exp(Ruru_Env* env, a_Exp e)
    {
        for (; e; e = e->next)
            if (!one_exp(env, e)) return false;
        return true;
    }

    static bool one_exp(Ruru_Env* env, a_Exp e)
    {
        switch (e->s_type) {
        case ae_exp_binary: {
            // Both operands are scanned even when the first fails.
            bool left = exp(env, e->binary.lhs);
            bool right = exp(env, e->binary.rhs);
            return left && right;
        }
        case ae_exp_cast: return exp(env, e->cast.exp);
        case ae_exp_postfix: {
            a_Exp operand = e->postfix.exp;
            if (!exp(env, operand)) return false;
            // A postfix operator writes its result back, so the operand has to be a variable;
            // s_meta is read as it stands in the tree.
            if (operand->s_meta != ae_meta_var) {
                EM_error2(operand->linepos, "postfix operator '%s' cannot be used on non-mutable data-type...",
                          op2str(e->postfix.op));
                return false;
            }
            return true;
        }
        case ae_exp_dur: return exp(env, e->dur.base) && exp(env, e->dur.unit);
        case ae_exp_array:
            // The brackets are verified first, so the index list is walked only when verify_array
            // has accepted it.
            return verify_array(e->array.indices) && exp(env, e->array.base) && exp(env, e->array.indices->exp_list);
        case ae_exp_func_call: return exp(env, e->func_call.func) && (!e->func_call.args || exp(env, e->func_call.args));
        case ae_exp_dot_member: return exp(env, e->dot_member.base);
        case ae_exp_if: return exp(env, e->exp_if.cond) && exp(env, e->exp_if.if_exp) && exp(env, e->exp_if.else_exp);
        // Passes the declaration inside the expression node itself, so what the handler stores,
        // such as ck_type, stays in the tree for the next pass.
        case ae_exp_decl: return Pass::exp_decl(env, &e->decl);
        case ae_exp_unary:
        case ae_exp_primary: return true;
        }
        EM_error2(e->linepos, "internal error: unrecognized expression type in type checker pre-scan...");
        return false;
    }
};
