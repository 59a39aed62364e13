// The syntax-tree printer: sections one per line, statements and
// expressions as prefix forms, for developers and tests.
#include "ruru_absyn_dump.h"

#include <cstdio>

#include "ruru_type.h"

namespace {

// Turns a syntax tree into text by appending to one string. The two functions at the end each
// build a Dumper, start it on a section list or an expression chain, and return what it gathered.
// The walk is recursive: sections lead to functions, classes and statements, those to expressions,
// and expressions back to types, brackets and even statements. Callers put the spaces between
// pieces, and whoever opens a form closes it. The tree is only read.
const char* key_name(ae_Keyword k)
{
    switch (k) {
    case ae_key_func: return "fun";
    case ae_key_public: return "public";
    case ae_key_protected: return "protected";
    case ae_key_private: return "private";
    case ae_key_static: return "static";
    case ae_key_instance: return "instance";
    case ae_key_abstract: return "pure";
    }
    return "?";
}

class Dumper {
public:
    Dumper(bool lines, bool marks) : lines_(lines), marks_(marks) {}

    std::string out;

    void program(a_Program p)
    {
        for (; p; p = p->next) {
            section(p->section);
            if (p->next)
                out += "\n";
        }
    }

    // Two or more expressions linked by `next` get a wrapper, so a chain of a and b prints as
    // (list a b), while a single one prints bare. Use this where a chain fills one slot of a form,
    // since exp() alone would print just the first.
    void exp_list(a_Exp e)
    {
        if (e && e->next) {
            out += "(list";
            for (; e; e = e->next) {
                out += " ";
                exp(e);
            }
            out += ")";
        } else {
            exp(e);
        }
    }

private:
    bool lines_;
    bool marks_;

    // The checker's marks after an expression: ":type", "~conversion",
    // "&" for an address, "->overload" for a "=>" call, "!down" for a
    // downcast.
    void marks(a_Exp e)
    {
        // The marks hang on the type the checker set: an expression without one gets no marks even
        // when they were asked for.
        if (!marks_ || !e->type)
            return;
        // The order is fixed: an expression of type int, converted to float, with its address
        // wanted, ends in :int~float&.
        out += ":";
        out += e->type->c_name();
        if (e->cast_to) {
            out += "~";
            out += e->cast_to->c_name();
        }
        if (e->emit_var)
            out += "&";
        if (e->s_type == ae_exp_binary && e->binary.rr_func)
            out += "->" + e->binary.rr_func->name;
        if (e->s_type == ae_exp_cast && e->cast.is_downcast)
            out += "!down";
    }

    void line(int pos)
    {
        if (lines_)
            out += "@" + std::to_string(pos);
    }

    // Leaves the parenthesis open for the caller to close. The stamp sits on the head, as in (=>@3
    // x@3 y@3).
    void open(const char* head, int pos)
    {
        out += "(";
        out += head;
        line(pos);
    }

    void section(a_Section s)
    {
        switch (s->s_type) {
        case ae_section_stmt:
            open("stmts", s->linepos);
            for (a_Stmt_List l = s->stmt_list; l; l = l->next) {
                out += " ";
                stmt(l->stmt);
            }
            out += ")";
            break;
        case ae_section_func: func_def(s->func_def); break;
        case ae_section_class: class_def(s->class_def); break;
        }
    }

    void id_list(a_Id_List l, const char* sep)
    {
        for (; l; l = l->next) {
            out += S_name(l->xid);
            line(l->linepos);
            if (l->next)
                out += sep;
        }
    }

    void array_sub(a_Array_Sub a)
    {
        // Brackets that carry an error print only its number and position, as in [!1@5], and their
        // expressions are not visited. The position shows even when `lines` is off.
        if (a->err_num) {
            out += "[!" + std::to_string(a->err_num) + "@" + std::to_string(a->err_pos) + "]";
            return;
        }
        out += "[";
        // The depth is printed on its own, which tells depth 2 without expressions, [2:], from
        // depth 2 with sizes 3 and 4, [2: 3 4].
        out += std::to_string(a->depth);
        line(a->linepos);
        out += ":";
        for (a_Exp e = a->exp_list; e; e = e->next) {
            out += " ";
            exp(e);
        }
        out += "]";
    }

    void type_decl(a_Type_Decl t)
    {
        id_list(t->xid, ".");
        if (t->ref)
            out += "@";
        line(t->linepos);
        if (t->array)
            array_sub(t->array);
    }

    void var_decl(a_Var_Decl v)
    {
        out += S_name(v->xid);
        line(v->linepos);
        if (v->array)
            array_sub(v->array);
    }

    void func_def(a_Func_Def f)
    {
        open("fun", f->linepos);
        out += " ";
        out += key_name(f->func_decl);
        out += " ";
        out += key_name(f->static_decl);
        out += " ";
        type_decl(f->type_decl);
        out += " ";
        out += S_name(f->name);
        out += " (";
        for (a_Arg_List a = f->arg_list; a; a = a->next) {
            type_decl(a->type_decl);
            out += " ";
            var_decl(a->var_decl);
            line(a->linepos);
            if (a->next)
                out += ", ";
        }
        out += ") ";
        if (f->code)
            stmt(f->code);
        else
            out += ";";
        out += ")";
    }

    void class_def(a_Class_Def c)
    {
        open(c->iface ? "interface" : "class", c->linepos);
        out += " ";
        out += key_name(c->decl);
        out += " ";
        id_list(c->name, ",");
        if (c->ext) {
            if (c->ext->extend_id) {
                out += " (extends ";
                id_list(c->ext->extend_id, ".");
                out += ")";
            }
            if (c->ext->impl_list) {
                out += " (implements ";
                id_list(c->ext->impl_list, ",");
                out += ")";
            }
            // This stamp belongs to the extends and implements part as a whole, so it follows the
            // last parenthesis: (extends B@1)@1.
            line(c->ext->linepos);
        }
        for (a_Class_Body b = c->body; b; b = b->next) {
            out += " ";
            section(b->section);
        }
        out += ")";
    }

    // Shared by while and until, whose do forms differ only in the head. The condition comes
    // before the body even for a do loop, as in (do-while c {}).
    void cond_loop(const char* word, int is_do, a_Exp cond, a_Stmt body, int pos)
    {
        std::string head = std::string(is_do ? "do-" : "") + word;
        open(head.c_str(), pos);
        out += " ";
        exp_list(cond);
        out += " ";
        stmt(body);
        out += ")";
    }

    void stmt(a_Stmt s)
    {
        // A missing statement prints as a semicolon, while an expression statement without an
        // expression prints as an underscore, so the two stay apart.
        if (!s) {
            out += ";";
            return;
        }
        switch (s->s_type) {
        case ae_stmt_exp:
            exp_list(s->stmt_exp);
            line(s->linepos);
            break;
        case ae_stmt_code:
            out += "{";
            line(s->linepos);
            for (a_Stmt_List l = s->stmt_code.stmt_list; l; l = l->next) {
                // The first statement sits right against the brace, {a b}, unless the block's
                // stamp comes between them; then a space is needed to keep the two apart.
                if (l != s->stmt_code.stmt_list || lines_)
                    out += " ";
                stmt(l->stmt);
            }
            out += "}";
            break;
        case ae_stmt_while:
            cond_loop("while", s->stmt_while.is_do, s->stmt_while.cond, s->stmt_while.body, s->linepos);
            break;
        case ae_stmt_until:
            cond_loop("until", s->stmt_until.is_do, s->stmt_until.cond, s->stmt_until.body, s->linepos);
            break;
        case ae_stmt_for:
            open("for", s->linepos);
            out += " ";
            stmt(s->stmt_for.init);
            out += " ";
            stmt(s->stmt_for.cond);
            out += " ";
            if (s->stmt_for.step)
                exp_list(s->stmt_for.step);
            else
                out += "_";
            out += " ";
            stmt(s->stmt_for.body);
            out += ")";
            break;
        case ae_stmt_loop:
            open("repeat", s->linepos);
            out += " ";
            exp_list(s->stmt_loop.count);
            out += " ";
            stmt(s->stmt_loop.body);
            out += ")";
            break;
        case ae_stmt_if:
            open("if", s->linepos);
            out += " ";
            exp_list(s->stmt_if.cond);
            out += " ";
            stmt(s->stmt_if.if_body);
            if (s->stmt_if.else_body) {
                out += " ";
                stmt(s->stmt_if.else_body);
            }
            out += ")";
            break;
        case ae_stmt_break:
            out += "break";
            line(s->linepos);
            break;
        case ae_stmt_continue:
            out += "continue";
            line(s->linepos);
            break;
        case ae_stmt_return:
            // A bare return has no operand and so no parentheses, like break and continue.
            if (!s->stmt_return.val) {
                out += "return";
                line(s->linepos);
                break;
            }
            open("return", s->linepos);
            out += " ";
            exp_list(s->stmt_return.val);
            out += ")";
            break;
        }
    }

    void primary(a_Exp e)
    {
        const a_Exp_Primary_& p = e->primary;
        char buf[64];
        switch (p.s_type) {
        case ae_primary_var: out += S_name(p.var); break;
        case ae_primary_num: out += std::to_string(p.num); break;
        case ae_primary_float:
            // The suffix keeps floats apart from integers: 2.0 prints as 2f, the integer 2 as 2.
            // %g gives six significant digits, so 1.23456789 shows as 1.23457f.
            std::snprintf(buf, sizeof buf, "%gf", p.fnum);
            out += buf;
            break;
        case ae_primary_str:
            out += "\"";
            out += p.str;
            out += "\"";
            break;
        case ae_primary_array: array_sub(p.array); break;
        case ae_primary_print:
            out += "(<<<";
            // The loop already follows the chain, so each step prints one expression with exp();
            // exp_list() would print the remaining ones again every time.
            for (a_Exp x = p.exp; x; x = x->next) {
                out += " ";
                exp(x);
            }
            out += ")";
            break;
        case ae_primary_complex:
        case ae_primary_polar: {
            // The second part hangs off the first one's `next`, so following the chain from `re`
            // or `mod` prints both, as in #(1 2).
            a_Exp first = p.s_type == ae_primary_complex ? p.complex->re : p.polar->mod;
            out += p.s_type == ae_primary_complex ? "#(" : "%(";
            for (a_Exp x = first; x; x = x->next) {
                exp(x);
                if (x->next)
                    out += " ";
            }
            out += ")";
            break;
        }
        case ae_primary_nil: out += "()"; break;
        }
        line(e->linepos);
    }

    void exp(a_Exp e)
    {
        // The underscore holds the place of a missing expression, so the other parts of a form
        // keep their positions.
        if (!e) {
            out += "_";
            return;
        }
        // Each case that breaks out has opened one form, which the shared end closes before adding
        // the marks, giving (=> x:int y:int):int. A primary opens no form here and returns early.
        // A new case must follow one of these two ways.
        switch (e->s_type) {
        case ae_exp_primary:
            primary(e);
            marks(e);
            return;
        case ae_exp_binary:
            open(op2str(e->binary.op), e->linepos);
            out += " ";
            exp_list(e->binary.lhs);
            out += " ";
            exp_list(e->binary.rhs);
            break;
        case ae_exp_unary: {
            const a_Exp_Unary_& u = e->unary;
            // The prefix keeps an operator before its operand apart from the same one after it: ++
            // becomes pre++ here and post++ in the postfix case. The three operators tested here
            // go without it.
            std::string head = u.op == ae_op_new || u.op == ae_op_spork || u.op == ae_op_typeof
                                   ? op2str(u.op)
                                   : std::string("pre") + op2str(u.op);
            open(head.c_str(), e->linepos);
            out += " ";
            // One operand is printed, chosen in this order: a type with its brackets, a statement,
            // an expression. A `new` of int with depth 1 and size 4 gives (new int[1: 4]).
            if (u.type) {
                type_decl(u.type);
                if (u.array)
                    array_sub(u.array);
            } else if (u.code) {
                stmt(u.code);
            } else {
                exp_list(u.exp);
            }
            break;
        }
        case ae_exp_cast:
            open("$", e->linepos);
            out += " ";
            exp_list(e->cast.exp);
            out += " ";
            type_decl(e->cast.type);
            break;
        case ae_exp_postfix:
            open((std::string("post") + op2str(e->postfix.op)).c_str(), e->linepos);
            out += " ";
            exp_list(e->postfix.exp);
            break;
        case ae_exp_dur:
            open("::", e->linepos);
            out += " ";
            exp_list(e->dur.base);
            out += " ";
            exp_list(e->dur.unit);
            break;
        case ae_exp_array:
            open("idx", e->linepos);
            out += " ";
            exp_list(e->array.base);
            out += " ";
            array_sub(e->array.indices);
            break;
        case ae_exp_func_call:
            open("call", e->linepos);
            out += " ";
            exp_list(e->func_call.func);
            // Arguments become direct parts of the form, without the list wrapper: calling f with
            // 1 and 2 gives (call f 1 2), and without arguments (call f).
            for (a_Exp a = e->func_call.args; a; a = a->next) {
                out += " ";
                exp(a);
            }
            break;
        case ae_exp_dot_member:
            open(".", e->linepos);
            out += " ";
            exp_list(e->dot_member.base);
            out += " ";
            out += S_name(e->dot_member.xid);
            break;
        case ae_exp_if:
            open("?", e->linepos);
            out += " ";
            exp_list(e->exp_if.cond);
            out += " ";
            exp_list(e->exp_if.if_exp);
            out += " ";
            exp_list(e->exp_if.else_exp);
            break;
        case ae_exp_decl:
            open(e->decl.is_static ? "static-decl" : "decl", e->linepos);
            out += " ";
            type_decl(e->decl.type);
            // The variables share the one type printed before them, but each brings its own
            // brackets: (decl int a b[1: 4]).
            for (a_Var_Decl_List l = e->decl.var_decl_list; l; l = l->next) {
                out += " ";
                var_decl(l->var_decl);
            }
            break;
        }
        out += ")";
        marks(e);
    }
};

} // namespace

std::string absyn_dump(a_Program program, bool lines, bool marks)
{
    Dumper d(lines, marks);
    d.program(program);
    return d.out;
}

// A null expression gives an underscore here, whereas a null program gives an empty string.
std::string absyn_dump_exp(a_Exp exp, bool lines, bool marks)
{
    Dumper d(lines, marks);
    d.exp_list(exp);
    return d.out;
}
