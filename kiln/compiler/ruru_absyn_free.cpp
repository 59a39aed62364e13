// Freeing syntax trees.
//
// A left-nested chain such as 1+1+1+... is as deep as it is long, so the
// walk keeps its own list of records still to free instead of recursing.
#include <cstdlib>
#include <vector>

#include "ruru_absyn.h"

namespace {

// Frees a syntax tree, or a part of one, by working through a list of kind and pointer pairs. The
// delete functions put their record on a fresh Reaper and run it; the loop takes the newest pair,
// queues the record's children and then frees the record. The kind is all that tells reap() the
// type behind the bare pointer, so it must match the record. Expression chains are queued whole,
// while other linked records queue their own `next`. Types the checker attached to expressions are
// not touched.
enum class Rec {
    program, section, stmt_list, stmt, exp, func_def, class_def, class_ext, class_body,
    type_decl, var_decl, var_decl_list, arg_list, array_sub, id_list,
};

// For a left-nested 1+1+1 the list stays short: the outer record leaves its two operands, the
// right one is freed first, and the left one then leaves two more, so at most two wait at once. A
// right-nested chain adds one per level, on the heap rather than the call stack.
class Reaper {
public:
    // Room for a function body's walk without regrowing.
    Reaper() { todo_.reserve(64); }

    void push(Rec kind, void* rec)
    {
        // Dropping null here lets callers queue optional children, such as a missing else, without
        // a check.
        if (rec)
            todo_.push_back({kind, rec});
    }

    // Every record of an expression chain.
    void push_chain(a_Exp exp)
    {
        // Queueing frees nothing, so the links can still be read here. reap_exp() leaves `next`
        // alone for this reason: following it there too would free the later records twice.
        for (; exp; exp = exp->next)
            push(Rec::exp, exp);
    }

    void run()
    {
        while (!todo_.empty()) {
            // The pair is copied out and removed first, because reap() adds to the same vector and
            // may move its storage.
            Item item = todo_.back();
            todo_.pop_back();
            reap(item);
        }
    }

private:
    struct Item {
        Rec kind;
        void* rec;
    };

    void reap(Item item);
    void reap_stmt(a_Stmt s);
    void reap_exp(a_Exp e);

    std::vector<Item> todo_;
};

void Reaper::reap_stmt(a_Stmt s)
{
    switch (s->s_type) {
    case ae_stmt_exp: push_chain(s->stmt_exp); break;
    case ae_stmt_code: push(Rec::stmt_list, s->stmt_code.stmt_list); break;
    case ae_stmt_while:
        push_chain(s->stmt_while.cond);
        push(Rec::stmt, s->stmt_while.body);
        break;
    case ae_stmt_until:
        push_chain(s->stmt_until.cond);
        push(Rec::stmt, s->stmt_until.body);
        break;
    case ae_stmt_for:
        push(Rec::stmt, s->stmt_for.init);
        push(Rec::stmt, s->stmt_for.cond);
        push_chain(s->stmt_for.step);
        push(Rec::stmt, s->stmt_for.body);
        break;
    case ae_stmt_loop:
        push_chain(s->stmt_loop.count);
        push(Rec::stmt, s->stmt_loop.body);
        break;
    case ae_stmt_if:
        push_chain(s->stmt_if.cond);
        push(Rec::stmt, s->stmt_if.if_body);
        push(Rec::stmt, s->stmt_if.else_body);
        break;
    case ae_stmt_return: push_chain(s->stmt_return.val); break;
    case ae_stmt_break:
    case ae_stmt_continue: break;
    }
    // The record goes last, since its child pointers are read from it above; the queued children
    // no longer need it.
    absyn_free_record(s, sizeof *s);
}

void Reaper::reap_exp(a_Exp e)
{
    switch (e->s_type) {
    case ae_exp_binary:
        push_chain(e->binary.lhs);
        push_chain(e->binary.rhs);
        break;
    case ae_exp_unary:
        // The printer picks one of these operands, but here they are all queued and the null ones
        // drop out.
        push_chain(e->unary.exp);
        push(Rec::type_decl, e->unary.type);
        push(Rec::array_sub, e->unary.array);
        push(Rec::stmt, e->unary.code);
        break;
    case ae_exp_cast:
        push(Rec::type_decl, e->cast.type);
        push_chain(e->cast.exp);
        break;
    case ae_exp_postfix: push_chain(e->postfix.exp); break;
    case ae_exp_dur:
        push_chain(e->dur.base);
        push_chain(e->dur.unit);
        break;
    case ae_exp_primary:
        switch (e->primary.s_type) {
        // The text is a block of its own, given back with std::free, so it must have come from
        // malloc or a relative such as strdup.
        case ae_primary_str: std::free(e->primary.str); break;
        case ae_primary_array: push(Rec::array_sub, e->primary.array); break;
        case ae_primary_print: push_chain(e->primary.exp); break;
        case ae_primary_complex:
            // `im` is the next record of the `re` chain.
            if (e->primary.complex) {
                // The pair record has no kind of its own in Rec, so it is freed on the spot once
                // its chain is queued.
                push_chain(e->primary.complex->re);
                absyn_free_record(e->primary.complex, sizeof *e->primary.complex);
            }
            break;
        case ae_primary_polar:
            if (e->primary.polar) {
                push_chain(e->primary.polar->mod);
                absyn_free_record(e->primary.polar, sizeof *e->primary.polar);
            }
            break;
        default: break;
        }
        break;
    case ae_exp_array:
        push_chain(e->array.base);
        push(Rec::array_sub, e->array.indices);
        break;
    case ae_exp_func_call:
        push_chain(e->func_call.func);
        push_chain(e->func_call.args);
        break;
    case ae_exp_dot_member: push_chain(e->dot_member.base); break;
    case ae_exp_if:
        push_chain(e->exp_if.cond);
        push_chain(e->exp_if.if_exp);
        push_chain(e->exp_if.else_exp);
        break;
    case ae_exp_decl:
        push(Rec::type_decl, e->decl.type);
        push(Rec::var_decl_list, e->decl.var_decl_list);
        break;
    }
    absyn_free_record(e, sizeof *e);
}

void Reaper::reap(Item item)
{
    switch (item.kind) {
    case Rec::program: {
        auto* p = static_cast<a_Program>(item.rec);
        // `next` goes in before the section, so the section comes off first and its whole subtree
        // is gone before the next one is touched. Only one program record waits at a time, however
        // many sections there are.
        push(Rec::program, p->next);
        push(Rec::section, p->section);
        absyn_free_record(p, sizeof *p);
        break;
    }
    case Rec::section: {
        auto* s = static_cast<a_Section>(item.rec);
        switch (s->s_type) {
        // After delete_emitted_body() this pointer is null, and push() then adds nothing.
        case ae_section_stmt: push(Rec::stmt_list, s->stmt_list); break;
        case ae_section_func: push(Rec::func_def, s->func_def); break;
        case ae_section_class: push(Rec::class_def, s->class_def); break;
        }
        absyn_free_record(s, sizeof *s);
        break;
    }
    case Rec::stmt_list: {
        auto* l = static_cast<a_Stmt_List>(item.rec);
        push(Rec::stmt_list, l->next);
        push(Rec::stmt, l->stmt);
        absyn_free_record(l, sizeof *l);
        break;
    }
    case Rec::stmt: reap_stmt(static_cast<a_Stmt>(item.rec)); break;
    case Rec::exp: reap_exp(static_cast<a_Exp>(item.rec)); break;
    case Rec::func_def: {
        auto* f = static_cast<a_Func_Def>(item.rec);
        // The declaration, arguments and body are queued; the function's name is not freed with
        // it.
        push(Rec::type_decl, f->type_decl);
        push(Rec::arg_list, f->arg_list);
        push(Rec::stmt, f->code);
        absyn_free_record(f, sizeof *f);
        break;
    }
    case Rec::class_def: {
        auto* c = static_cast<a_Class_Def>(item.rec);
        push(Rec::id_list, c->name);
        push(Rec::class_ext, c->ext);
        push(Rec::class_body, c->body);
        absyn_free_record(c, sizeof *c);
        break;
    }
    case Rec::class_ext: {
        auto* x = static_cast<a_Class_Ext>(item.rec);
        push(Rec::id_list, x->extend_id);
        push(Rec::id_list, x->impl_list);
        absyn_free_record(x, sizeof *x);
        break;
    }
    case Rec::class_body: {
        auto* b = static_cast<a_Class_Body>(item.rec);
        push(Rec::class_body, b->next);
        push(Rec::section, b->section);
        absyn_free_record(b, sizeof *b);
        break;
    }
    case Rec::type_decl: {
        auto* t = static_cast<a_Type_Decl>(item.rec);
        push(Rec::id_list, t->xid);
        push(Rec::array_sub, t->array);
        absyn_free_record(t, sizeof *t);
        break;
    }
    case Rec::var_decl: {
        auto* v = static_cast<a_Var_Decl>(item.rec);
        push(Rec::array_sub, v->array);
        absyn_free_record(v, sizeof *v);
        break;
    }
    case Rec::var_decl_list: {
        auto* l = static_cast<a_Var_Decl_List>(item.rec);
        push(Rec::var_decl_list, l->next);
        push(Rec::var_decl, l->var_decl);
        absyn_free_record(l, sizeof *l);
        break;
    }
    case Rec::arg_list: {
        auto* l = static_cast<a_Arg_List>(item.rec);
        push(Rec::arg_list, l->next);
        push(Rec::type_decl, l->type_decl);
        push(Rec::var_decl, l->var_decl);
        absyn_free_record(l, sizeof *l);
        break;
    }
    case Rec::array_sub: {
        auto* a = static_cast<a_Array_Sub>(item.rec);
        push_chain(a->exp_list);
        absyn_free_record(a, sizeof *a);
        break;
    }
    case Rec::id_list: {
        auto* l = static_cast<a_Id_List>(item.rec);
        push(Rec::id_list, l->next);
        absyn_free_record(l, sizeof *l);
        break;
    }
    }
}

void reap_one(Rec kind, void* rec)
{
    Reaper r;
    r.push(kind, rec);
    r.run();
}

} // namespace

void delete_program(a_Program program) { reap_one(Rec::program, program); }
// Frees the statements of a statement section or the body of a function, while the section and the
// function's signature stay for whoever still refers to them. Clearing the pointer keeps a later
// delete_program() from freeing the statements again, and a second call finds nothing to do. A
// class section is left as it is.
void delete_emitted_body(a_Section section)
{
    // The section is read before anything is queued, so the null check in push() would come too
    // late.
    if (!section) return;
    Reaper r;
    if (section->s_type == ae_section_stmt) {
        r.push(Rec::stmt_list, section->stmt_list);
        section->stmt_list = nullptr;
    } else if (section->s_type == ae_section_func && section->func_def) {
        r.push(Rec::stmt, section->func_def->code);
        section->func_def->code = nullptr;
    }
    r.run();
}

void delete_section(a_Section section) { reap_one(Rec::section, section); }
// Frees this node and those after it, as do the other functions here whose records queue their
// `next`. To drop a single node, a caller has to unlink it first.
void delete_stmt_list(a_Stmt_List list) { reap_one(Rec::stmt_list, list); }
void delete_stmt(a_Stmt stmt) { reap_one(Rec::stmt, stmt); }
void delete_func_def(a_Func_Def func_def) { reap_one(Rec::func_def, func_def); }
void delete_class_def(a_Class_Def class_def) { reap_one(Rec::class_def, class_def); }
void delete_class_ext(a_Class_Ext ext) { reap_one(Rec::class_ext, ext); }
void delete_class_body(a_Class_Body body) { reap_one(Rec::class_body, body); }
void delete_type_decl(a_Type_Decl type_decl) { reap_one(Rec::type_decl, type_decl); }
void delete_var_decl(a_Var_Decl var_decl) { reap_one(Rec::var_decl, var_decl); }
void delete_var_decl_list(a_Var_Decl_List list) { reap_one(Rec::var_decl_list, list); }
void delete_arg_list(a_Arg_List list) { reap_one(Rec::arg_list, list); }
void delete_array_sub(a_Array_Sub array) { reap_one(Rec::array_sub, array); }
void delete_id_list(a_Id_List list) { reap_one(Rec::id_list, list); }

// reap_one() would free only the first expression, because reap_exp() does not follow `next`;
// queueing the chain covers the rest.
void delete_exp(a_Exp exp)
{
    Reaper r;
    r.push_chain(exp);
    r.run();
}

// Frees just the expression records along the chain. Operands, strings and type declarations stay
// allocated, so something else must still hold them. `next` is saved first because it can't be
// read once the record is freed.
void clean_exp(a_Exp exp)
{
    while (exp) {
        a_Exp next = exp->next;
        absyn_free_record(exp, sizeof *exp);
        exp = next;
    }
}
