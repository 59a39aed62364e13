// Syntax-tree constructors.
#include "ruru_absyn.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ruru_record_pool.h"
#include "ruru_vm.h"

// Sanitized builds give every record its own heap block, so that a leaked
// or twice-freed record is reported where it happens.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RURU_RECORDS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The nested #if is needed because a preprocessor that lacks __has_feature could not parse the
// call, even behind a defined() test joined to it with &&.
#define RURU_RECORDS_FROM_HEAP 1
#endif
#endif

namespace {

#ifndef RURU_RECORDS_FROM_HEAP
// Never destroyed: trees may still be freed while static objects go away.
// One compile at a time reaches it, like the symbol table.
Ruru_Record_Pool& record_pool()
{
    // Built on the first call, so a record can be requested at any point of start-up; the static
    // pointer keeps the pool reachable until the process ends.
    static Ruru_Record_Pool* pool = new Ruru_Record_Pool;
    return *pool;
}
#endif

} // namespace

int g_exp_too_deep_line = 0;

void* absyn_alloc(size_t size) { return checked_malloc(size); }

// Heap or pool is chosen at build time by the same macro in absyn_free_record, so the two agree on
// where a block came from. A pool block may hold old contents, which is why make clears it.
void* absyn_new_record(size_t size)
{
#ifdef RURU_RECORDS_FROM_HEAP
    return checked_malloc(size);
#else
    return record_pool().allocate(size);
#endif
}

// `size` must be the size the record was requested with, since the pool gets nothing else to
// describe the block. The heap build ignores it, so a wrong size would go unnoticed there.
void absyn_free_record(void* record, size_t size)
{
#ifdef RURU_RECORDS_FROM_HEAP
    (void)size;
    std::free(record);
#else
    record_pool().release(record, size);
#endif
}

// The text must not be null, as strlen reads it at once. The copy comes from absyn_alloc and not
// from the record pool, so it must not be handed to absyn_free_record.
char* absyn_strdup(const char* text)
{
    // One more for the terminator: "abc" takes 4 bytes and an empty text takes 1, so the request
    // is never for size 0.
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(absyn_alloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

namespace {

// T has to be a plain structure with a `linepos` field: no constructor runs, and zero bytes stand
// for null pointers, zero counts and unset flags. The constructors below rely on this and set only
// what differs, so slots meant for later passes start out null.
template <class T>
T* make(int pos)
{
    T* r = static_cast<T*>(absyn_new_record(sizeof(T)));
    std::memset(r, 0, sizeof(T)); // a fixed size: cleared inline
    r->linepos = pos;
    return r;
}

a_Stmt make_stmt(ae_Stmt_Type kind, int pos)
{
    a_Stmt s = make<a_Stmt_>(pos);
    s->s_type = kind;
    return s;
}

// Starts as a leaf of depth 1 with no `next`. The caller fills the union member that matches
// `kind`, then calls nest if the depth must follow from operands.
a_Exp make_exp(ae_Exp_Type kind, ae_Exp_Meta meta, int pos)
{
    a_Exp e = make<a_Exp_>(pos);
    e->s_type = kind;
    e->s_meta = meta;
    e->depth = 1;
    return e;
}

// Gives `e` the depth of its deepest part plus one, and notes the first
// expression that nests too deeply.
a_Exp nest(a_Exp e, std::initializer_list<a_Exp> parts)
{
    // Parts must be complete before their owner, since their depth is read here and not recomputed
    // later. In (a + b) * c the names have depth 1, the sum 2 and the product 3. Null parts, such
    // as the arguments of an empty call, are skipped.
    for (a_Exp part : parts)
        if (part && part->depth + 1 > e->depth) e->depth = part->depth + 1;
    // Depth 150000 still passes and 150001 is noted. A line already noted is kept, so the first
    // offender wins, and a line of 0 or less is stored as 1 because 0 means that none was found.
    // The expression is returned either way; refusing it is left to the parser.
    if (e->depth > RR_MAX_EXP_DEPTH && !g_exp_too_deep_line) g_exp_too_deep_line = e->linepos > 0 ? e->linepos : 1;
    return e;
}

// Two kinds are set: the expression's own is ae_exp_primary, and `primary.s_type` tells which
// member of the inner union is in use. The caller must store the member that matches `kind`.
a_Exp make_primary(ae_Exp_Primary_Type kind, ae_Exp_Meta meta, int pos)
{
    a_Exp e = make_exp(ae_exp_primary, meta, pos);
    e->primary.s_type = kind;
    e->primary.linepos = pos;
    e->primary.self = e;
    return e;
}

} // namespace

// --- program structure ----------------------------------------------------------

a_Program new_program(a_Section section, int pos) { return prepend_program(section, nullptr, pos); }

// To keep source order the sections have to be added from last to first: for A then B, B goes
// through new_program and A is then put in front of it.
a_Program prepend_program(a_Section section, a_Program program, int pos)
{
    a_Program p = make<a_Program_>(pos);
    p->section = section;
    p->next = program;
    return p;
}

a_Section new_section_stmt(a_Stmt_List list, int pos)
{
    a_Section s = make<a_Section_>(pos);
    // `s_type` says which union member may be read; the three section constructors set the two
    // together, and they must stay in step.
    s->s_type = ae_section_stmt;
    s->stmt_list = list;
    return s;
}

a_Section new_section_func_def(a_Func_Def func_def, int pos)
{
    a_Section s = make<a_Section_>(pos);
    s->s_type = ae_section_func;
    s->func_def = func_def;
    return s;
}

a_Section new_section_class_def(a_Class_Def class_def, int pos)
{
    a_Section s = make<a_Section_>(pos);
    s->s_type = ae_section_class;
    s->class_def = class_def;
    return s;
}

a_Stmt_List new_stmt_list(a_Stmt stmt, a_Stmt_List next, int pos)
{
    a_Stmt_List l = make<a_Stmt_List_>(pos);
    l->stmt = stmt;
    l->next = next;
    return l;
}

// --- classes, functions, declarations ---------------------------------------------

a_Class_Def new_class_def(ae_Keyword decl, a_Id_List name, a_Class_Ext ext, a_Class_Body body, int pos)
{
    a_Class_Def c = make<a_Class_Def_>(pos);
    c->decl = decl;
    c->name = name;
    c->ext = ext;
    c->body = body;
    return c;
}

a_Class_Def new_iface_def(ae_Keyword decl, a_Id_List name, a_Class_Ext ext, a_Class_Body body, int pos)
{
    a_Class_Def c = new_class_def(decl, name, ext, body, pos);
    // new_class_def leaves this at 0 from the clearing, so the flag is the one difference between
    // a class and an interface record.
    c->iface = 1;
    return c;
}

a_Class_Ext new_class_ext(a_Id_List extend_id, a_Id_List impl_list, int pos)
{
    a_Class_Ext e = make<a_Class_Ext_>(pos);
    e->extend_id = extend_id;
    e->impl_list = impl_list;
    return e;
}

a_Class_Body new_class_body(a_Section section, a_Class_Body next, int pos)
{
    a_Class_Body b = make<a_Class_Body_>(pos);
    b->section = section;
    b->next = next;
    return b;
}

a_Id_List new_id_list(const char* xid, a_Id_List next, int pos)
{
    return new_id_list(insert_symbol(xid), next, pos);
}

a_Id_List new_id_list(S_Symbol xid, a_Id_List next, int pos)
{
    a_Id_List l = make<a_Id_List_>(pos);
    l->xid = xid;
    l->next = next;
    return l;
}

a_Func_Def new_func_def(ae_Keyword func_decl, ae_Keyword static_decl, a_Type_Decl type_decl,
                        const char* name, a_Arg_List arg_list, a_Stmt code, int pos)
{
    return new_func_def(func_decl, static_decl, type_decl, insert_symbol(name), arg_list, code, pos);
}

a_Func_Def new_func_def(ae_Keyword func_decl, ae_Keyword static_decl, a_Type_Decl type_decl,
                        S_Symbol name, a_Arg_List arg_list, a_Stmt code, int pos)
{
    a_Func_Def f = make<a_Func_Def_>(pos);
    f->func_decl = func_decl;
    f->static_decl = static_decl;
    f->type_decl = type_decl;
    f->name = name;
    f->arg_list = arg_list;
    f->code = code;
    f->s_type = 0;
    return f;
}

a_Type_Decl new_type_decl(a_Id_List xid, int ref, int pos)
{
    a_Type_Decl t = make<a_Type_Decl_>(pos);
    t->xid = xid;
    t->ref = ref;
    return t;
}

a_Type_Decl add_type_decl_array(a_Type_Decl a, a_Array_Sub array, int pos)
{
    // A type holds a single array record. Attaching another would overwrite the first and leave it
    // unreachable, so further dimensions have to be gathered in the array record beforehand.
    assert(a->array == NULL);
    a->array = array;
    return a;
}

a_Arg_List new_arg_list(a_Type_Decl type_decl, a_Var_Decl var_decl, a_Arg_List next, int pos)
{
    a_Arg_List l = make<a_Arg_List_>(pos);
    l->type_decl = type_decl;
    l->var_decl = var_decl;
    l->next = next;
    return l;
}

a_Var_Decl new_var_decl(const char* xid, a_Array_Sub array, int pos)
{
    return new_var_decl(insert_symbol(xid), array, pos);
}

a_Var_Decl new_var_decl(S_Symbol xid, a_Array_Sub array, int pos)
{
    a_Var_Decl v = make<a_Var_Decl_>(pos);
    v->xid = xid;
    v->array = array;
    return v;
}

a_Var_Decl_List new_var_decl_list(a_Var_Decl var_decl, a_Var_Decl_List next, int pos)
{
    a_Var_Decl_List l = make<a_Var_Decl_List_>(pos);
    l->var_decl = var_decl;
    l->next = next;
    return l;
}

a_Array_Sub new_array_sub(a_Exp exp, int pos)
{
    a_Array_Sub a = make<a_Array_Sub_>(pos);
    a->depth = 1;
    a->exp_list = exp;
    return a;
}

// Adds the subscript that stands to the left of those already gathered. For [2][3] the record
// starts with 3 at depth 1, and prepending 2 gives the list 2, 3 at depth 2; for [][] the list
// stays null while the depth reaches 2. `exp` is taken over on every path, linked or freed, so the
// caller must not use it after an error.
a_Array_Sub prepend_array_sub(a_Array_Sub a, a_Exp exp, int pos)
{
    // The first error is kept: later subscripts are freed and change neither the code, the line
    // nor the depth.
    if (a->err_num) {
        delete_exp(exp);
        return a;
    }
    if (exp && exp->next) {
        a->err_num = ae_array_multi_exp;
        // Read before the delete below, which frees `exp`.
        a->err_pos = exp->linepos;
        // The whole rejected list goes, children included, so that nothing
        // of it is left unreachable.
        delete_exp(exp);
        return a;
    }
    // Dimensions must be all given or all empty, so [2][] and [][2] both end here. The line comes
    // from `pos` because `exp` is null in one of the two cases.
    if ((exp && !a->exp_list) || (!exp && a->exp_list)) {
        a->err_num = ae_array_partly_empty;
        a->err_pos = pos;
        delete_exp(exp);
        return a;
    }
    if (exp) {
        // `exp->next` is known to be null here, as longer lists were turned away above, so this
        // link overwrites nothing.
        exp->next = a->exp_list;
        a->exp_list = exp;
    }
    a->depth++;
    return a;
}

// --- statements --------------------------------------------------------------------

a_Stmt new_stmt_from_expression(a_Exp exp, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_exp, pos);
    s->stmt_exp = exp;
    return s;
}

a_Stmt new_stmt_from_code(a_Stmt_List stmt_list, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_code, pos);
    // The braces fill the fields in the order the header declares them, here and in the
    // constructors below. Reordering a structure means changing its constructor too; swapping two
    // fields of one type, such as `init` and `cond` of a for statement, would still compile.
    s->stmt_code = {stmt_list, pos, s};
    return s;
}

a_Stmt new_stmt_from_while(a_Exp cond, a_Stmt body, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_while, pos);
    s->stmt_while = {0, cond, body, pos, s};
    return s;
}

a_Stmt new_stmt_from_do_while(a_Exp cond, a_Stmt body, int pos)
{
    a_Stmt s = new_stmt_from_while(cond, body, pos);
    // The kind stays ae_stmt_while, so a pass must look at `is_do` to know whether the body runs
    // before the first test.
    s->stmt_while.is_do = 1;
    return s;
}

a_Stmt new_stmt_from_until(a_Exp cond, a_Stmt body, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_until, pos);
    s->stmt_until = {0, cond, body, pos, s};
    return s;
}

a_Stmt new_stmt_from_do_until(a_Exp cond, a_Stmt body, int pos)
{
    a_Stmt s = new_stmt_from_until(cond, body, pos);
    s->stmt_until.is_do = 1;
    return s;
}

a_Stmt new_stmt_from_for(a_Stmt init, a_Stmt cond, a_Exp step, a_Stmt body, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_for, pos);
    s->stmt_for = {init, cond, step, body, pos, s};
    return s;
}

a_Stmt new_stmt_from_loop(a_Exp count, a_Stmt body, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_loop, pos);
    s->stmt_loop = {count, body, pos, s};
    return s;
}

a_Stmt new_stmt_from_if(a_Exp cond, a_Stmt if_body, a_Stmt else_body, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_if, pos);
    s->stmt_if = {cond, if_body, else_body, pos, s};
    return s;
}

a_Stmt new_stmt_from_break(int pos)
{
    a_Stmt s = make_stmt(ae_stmt_break, pos);
    s->stmt_break = {pos, s};
    return s;
}

a_Stmt new_stmt_from_continue(int pos)
{
    a_Stmt s = make_stmt(ae_stmt_continue, pos);
    s->stmt_continue = {pos, s};
    return s;
}

a_Stmt new_stmt_from_return(a_Exp val, int pos)
{
    a_Stmt s = make_stmt(ae_stmt_return, pos);
    s->stmt_return = {val, pos, s};
    return s;
}

// --- expressions -------------------------------------------------------------------

a_Exp new_exp_from_binary(a_Exp lhs, ae_Operator op, a_Exp rhs, int pos)
{
    a_Exp e = make_exp(ae_exp_binary, ae_meta_value, pos);
    // The operands are stored first and nest then derives the depth: 1 + 2 + 3 grouped from the
    // left gives 2 for the inner sum and 3 for the outer one.
    e->binary = {lhs, op, rhs, nullptr, pos, e};
    return nest(e, {lhs, rhs});
}

// A prefix or postfix expression is a value, never a place to store into:
// its result is computed on the operand stack and has no address. Its
// operand is still read or stepped as a variable.
a_Exp new_exp_from_unary(ae_Operator op, a_Exp exp, int pos)
{
    a_Exp e = make_exp(ae_exp_unary, ae_meta_value, pos);
    e->unary = {exp, nullptr, nullptr, nullptr, op, pos, e};
    return nest(e, {exp});
}

a_Exp new_exp_from_unary2(ae_Operator op, a_Type_Decl type, a_Array_Sub array, int pos)
{
    a_Exp e = make_exp(ae_exp_unary, ae_meta_value, pos);
    e->unary = {nullptr, type, array, nullptr, op, pos, e};
    return e;
}

a_Exp new_exp_from_unary3(ae_Operator op, a_Stmt code, int pos)
{
    // Shares ae_exp_unary with the two constructors above, but here just `code` is set. A walker
    // must test `exp`, `type` and `code` for null before following them.
    a_Exp e = make_exp(ae_exp_unary, ae_meta_value, pos);
    e->unary = {nullptr, nullptr, nullptr, code, op, pos, e};
    return e;
}

a_Exp new_exp_from_cast(a_Type_Decl type, a_Exp exp, int pos)
{
    a_Exp e = make_exp(ae_exp_cast, ae_meta_value, pos);
    e->cast = {type, exp, pos, e, 0};
    return nest(e, {exp});
}

a_Exp new_exp_from_postfix(a_Exp exp, ae_Operator op, int pos)
{
    a_Exp e = make_exp(ae_exp_postfix, ae_meta_value, pos);
    e->postfix = {exp, op, pos, e};
    return nest(e, {exp});
}

a_Exp new_exp_from_dur(a_Exp base, a_Exp unit, int pos)
{
    a_Exp e = make_exp(ae_exp_dur, ae_meta_value, pos);
    e->dur = {base, unit, pos, e};
    return nest(e, {base, unit});
}

a_Exp new_exp_from_array(a_Exp base, a_Array_Sub indices, int pos)
{
    // Marked as a variable, unlike a call or a cast, because an element can be stored into as well
    // as read.
    a_Exp e = make_exp(ae_exp_array, ae_meta_var, pos);
    e->array = {base, indices, pos, e};
    return nest(e, {base});
}

a_Exp new_exp_from_func_call(a_Exp func, a_Exp args, int pos)
{
    a_Exp e = make_exp(ae_exp_func_call, ae_meta_value, pos);
    e->func_call = {func, args, nullptr, nullptr, pos, e};
    return nest(e, {func, args});
}

a_Exp new_exp_from_member_dot(a_Exp base, const char* member, int pos)
{
    return new_exp_from_member_dot(base, insert_symbol(member), pos);
}

a_Exp new_exp_from_member_dot(a_Exp base, S_Symbol member, int pos)
{
    a_Exp e = make_exp(ae_exp_dot_member, ae_meta_var, pos);
    e->dot_member = {base, nullptr, member, pos, e};
    return nest(e, {base});
}

a_Exp new_exp_from_if(a_Exp cond, a_Exp if_exp, a_Exp else_exp, int pos)
{
    // The whole can be stored into just when both branches can: c ? a : b with two variables is a
    // variable, c ? a : 1 is a value. Both branches are read here, so neither may be null.
    bool both_vars = if_exp->s_meta == ae_meta_var && else_exp->s_meta == ae_meta_var;
    a_Exp e = make_exp(ae_exp_if, both_vars ? ae_meta_var : ae_meta_value, pos);
    e->exp_if = {cond, if_exp, else_exp, pos, e};
    return nest(e, {cond, if_exp, else_exp});
}

a_Exp new_exp_decl(a_Type_Decl type, a_Var_Decl_List var_decl_list, int is_static, int pos)
{
    a_Exp e = make_exp(ae_exp_decl, ae_meta_var, pos);
    // The declaration count and the resolved type start at 0 and null; later passes fill them in.
    e->decl = {type, var_decl_list, 0, is_static, nullptr, pos, e};
    return e;
}

a_Exp new_exp_from_id(const char* xid, int pos) { return new_exp_from_id(insert_symbol(xid), pos); }

a_Exp new_exp_from_id(S_Symbol xid, int pos)
{
    a_Exp e = make_primary(ae_primary_var, ae_meta_var, pos);
    e->primary.var = xid;
    return e;
}

a_Exp new_exp_from_int(t_RRINT num, int pos)
{
    a_Exp e = make_primary(ae_primary_num, ae_meta_value, pos);
    e->primary.num = num;
    return e;
}

a_Exp new_exp_from_float(double num, int pos)
{
    a_Exp e = make_primary(ae_primary_float, ae_meta_value, pos);
    e->primary.fnum = num;
    return e;
}

a_Exp new_exp_from_str(char* str, int pos)
{
    a_Exp e = make_primary(ae_primary_str, ae_meta_value, pos);
    // The pointer is kept, not copied, and the text is freed with the tree. It must therefore be a
    // heap block of its own, as absyn_strdup returns, and not a literal.
    e->primary.str = str;
    return e;
}

a_Exp new_exp_from_array_lit(a_Array_Sub array, int pos)
{
    a_Exp e = make_primary(ae_primary_array, ae_meta_value, pos);
    e->primary.array = array;
    return e;
}

a_Exp new_exp_from_print(a_Exp list, int pos)
{
    a_Exp e = make_primary(ae_primary_print, ae_meta_value, pos);
    e->primary.exp = list;
    return nest(e, {list});
}

// `list` must not be null, since its `next` is read. For the list 3, 4 `re` is 3 and `im` is 4;
// with a single expression `im` is null.
a_Exp new_exp_from_complex(a_Exp list, int pos)
{
    a_Exp e = make_primary(ae_primary_complex, ae_meta_value, pos);
    a_Complex c = make<a_Complex_>(pos);
    c->re = list;
    // `im` is a second pointer into the chain that `re` heads, not a separate part: freeing the
    // chain from `re` frees it as well.
    c->im = list->next;
    c->self = e;
    e->primary.complex = c;
    return e;
}

a_Exp new_exp_from_polar(a_Exp list, int pos)
{
    a_Exp e = make_primary(ae_primary_polar, ae_meta_value, pos);
    a_Polar p = make<a_Polar_>(pos);
    p->mod = list;
    // As with `im` above, `phase` stays linked behind `mod` and must not be freed on its own.
    p->phase = list->next;
    p->self = e;
    e->primary.polar = p;
    return e;
}

a_Exp new_exp_from_nil(int pos) { return make_primary(ae_primary_nil, ae_meta_value, pos); }

a_Exp prepend_exp(a_Exp exp, a_Exp next, int pos)
{
    // A parenthesised list inside a list, as in "f((a, b), c)", keeps only
    // its first expression; the rest of the inner list is dropped here
    // instead of being left unreachable.
    delete_exp(exp->next);
    exp->next = next;
    return exp;
}

// --- printing -------------------------------------------------------------------------

const char* op2str(int op)
{
    // Indexed by the ae_Operator value, so the order is fixed: entry 18 is "=>" and entry 42, the
    // last, is "->". A new operator needs its text at the position of its code, and the null keeps
    // the entries after 29 in place.
    static const char* const names[] = {
        "+", "-", "*", "/", "==", "!=", "<", "<=", ">", ">=", "&&", "||", "|", "&",
        "<<", ">>", "%", "^", "=>", "+=>", "-=>", "*=>", "/=>", "&=>", "|=>", "^=>",
        ">>=>", "<<=>", "%=>", nullptr /* 29: no operator */, "++", "--", "~", "!", "@=>", "=<", "=^",
        "spork ~", "typeof", "sizeof", "new", "<-", "->",
    };
    // The range tests come first so that the table is never read outside its 43 entries: -1 and 43
    // stop there, while 29 is in range and is caught by its null entry.
    if (op < 0 || op >= static_cast<int>(sizeof names / sizeof names[0]) || !names[op])
        return "[non-existent operator]";
    return names[op];
}
