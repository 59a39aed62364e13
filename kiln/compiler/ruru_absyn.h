// The syntax tree of one source unit.
//
// The parser builds these records bottom-up; the scan passes, the checker
// and the emitter walk them and fill the slots reserved for them (types,
// values, functions, flags). Records are plain structures with public
// fields, allocated zero-filled; every record carries `linepos`, the line
// the scanner had reached when the parser completed it. Lists are singly
// linked through `next` and keep source order.
//
// Per-kind parts of statements and expressions live inside their owner
// (a union member) and point back to it through `self`.
#pragma once

#include <cstddef>

#include "ruru_def.h"
#include "ruru_symbol.h"

struct Ruru_Type;
struct Ruru_Value;
struct Ruru_Func;
struct Ruru_Namespace;

// --- codes -------------------------------------------------------------------

// Operator codes; `op2str` prints each one.
enum ae_Operator {
    ae_op_plus = 0,
    ae_op_minus = 1,
    ae_op_times = 2,
    ae_op_divide = 3,
    ae_op_eq = 4,
    ae_op_neq = 5,
    ae_op_lt = 6,
    ae_op_le = 7,
    ae_op_gt = 8,
    ae_op_ge = 9,
    ae_op_and = 10,
    ae_op_or = 11,
    ae_op_s_or = 12,   // "|"
    ae_op_s_and = 13,  // "&"
    ae_op_shift_left = 14,
    ae_op_shift_right = 15,
    ae_op_percent = 16,
    ae_op_s_xor = 17,  // "^"
    ae_op_ruru = 18,   // "=>"
    ae_op_plus_ruru = 19,
    ae_op_minus_ruru = 20,
    ae_op_times_ruru = 21,
    ae_op_divide_ruru = 22,
    ae_op_s_and_ruru = 23,
    ae_op_s_or_ruru = 24,
    ae_op_s_xor_ruru = 25,
    ae_op_shift_right_ruru = 26,
    ae_op_shift_left_ruru = 27,
    ae_op_percent_ruru = 28,
    ae_op_unused_29 = 29, // no token produces it
    ae_op_plusplus = 30,
    ae_op_minusminus = 31,
    ae_op_tilda = 32,
    ae_op_exclamation = 33,
    ae_op_at_ruru = 34,   // "@=>"
    ae_op_unruru = 35,    // "=<"
    ae_op_upruru = 36,    // "=^"
    ae_op_spork = 37,
    ae_op_typeof = 38,
    ae_op_sizeof = 39,    // no token produces it
    ae_op_new = 40,
    ae_op_arrow_left = 41,
    ae_op_arrow_right = 42,
};

// Declaration words.
enum ae_Keyword {
    ae_key_func = 2,
    ae_key_public = 3,
    ae_key_protected = 4,
    ae_key_private = 5,
    ae_key_static = 6,
    ae_key_instance = 7,
    ae_key_abstract = 8,
};

enum ae_Section_Type {
    ae_section_stmt = 0,
    ae_section_func = 1,
    ae_section_class = 2,
};

enum ae_Stmt_Type {
    ae_stmt_exp = 0,
    ae_stmt_while = 1,
    ae_stmt_until = 2,
    ae_stmt_for = 3,
    ae_stmt_loop = 4,
    ae_stmt_if = 5,
    ae_stmt_code = 6,
    // 7 is not used
    ae_stmt_break = 8,
    ae_stmt_continue = 9,
    ae_stmt_return = 10,
};

enum ae_Exp_Type {
    ae_exp_binary = 0,
    ae_exp_unary = 1,
    ae_exp_cast = 2,
    ae_exp_postfix = 3,
    ae_exp_dur = 4,
    ae_exp_primary = 5,
    ae_exp_array = 6,
    ae_exp_func_call = 7,
    ae_exp_dot_member = 8,
    ae_exp_if = 9,
    ae_exp_decl = 10,
};

enum ae_Exp_Meta {
    ae_meta_value = 0,
    ae_meta_var = 1,
};

enum ae_Exp_Primary_Type {
    ae_primary_var = 0,
    ae_primary_num = 1,
    ae_primary_float = 2,
    ae_primary_str = 3,
    ae_primary_array = 4,
    // 5 is not used
    ae_primary_print = 6,
    ae_primary_complex = 7,
    ae_primary_polar = 8,
    ae_primary_nil = 9,
};

// Subscript-record errors, reported later by the scan passes.
enum ae_Array_Error {
    ae_array_ok = 0,
    ae_array_multi_exp = 1,     // [1,2][3]
    ae_array_partly_empty = 2,  // [2][] or [][2]
};

// --- records -------------------------------------------------------------------

typedef struct a_Program_* a_Program;
typedef struct a_Section_* a_Section;
typedef struct a_Stmt_List_* a_Stmt_List;
typedef struct a_Class_Def_* a_Class_Def;
typedef struct a_Class_Ext_* a_Class_Ext;
typedef struct a_Class_Body_* a_Class_Body;
typedef struct a_Func_Def_* a_Func_Def;
typedef struct a_Stmt_* a_Stmt;
typedef struct a_Exp_* a_Exp;
typedef struct a_Id_List_* a_Id_List;
typedef struct a_Type_Decl_* a_Type_Decl;
typedef struct a_Var_Decl_* a_Var_Decl;
typedef struct a_Var_Decl_List_* a_Var_Decl_List;
typedef struct a_Arg_List_* a_Arg_List;
typedef struct a_Array_Sub_* a_Array_Sub;
typedef struct a_Complex_* a_Complex;
typedef struct a_Polar_* a_Polar;

struct a_Id_List_ {
    S_Symbol xid;
    a_Id_List next;
    int linepos;
};

struct a_Array_Sub_ {
    t_RRUINT depth;    // number of dimensions
    a_Exp exp_list;    // one expression per dimension, or null for empty []
    int linepos;
    void* pass_data;   // slot for later passes
    int err_num;       // ae_Array_Error
    int err_pos;       // line of the error
};

struct a_Type_Decl_ {
    a_Id_List xid;     // dotted name, outermost first
    a_Array_Sub array; // empty dimensions, or null
    int ref;           // 1 when written with "@"
    int linepos;
};

struct a_Var_Decl_ {
    S_Symbol xid;
    void* pass_data;       // slot for later passes
    a_Array_Sub array;     // subscripts, or null
    Ruru_Value* value;     // set by the scan passes
    void* addr;            // address of an imported static variable
    int linepos;
};

struct a_Var_Decl_List_ {
    a_Var_Decl var_decl;
    a_Var_Decl_List next;
    int linepos;
};

struct a_Arg_List_ {
    a_Type_Decl type_decl;
    a_Var_Decl var_decl;
    Ruru_Type* type;   // resolved by scan pass 1
    a_Arg_List next;
    int linepos;
};

struct a_Complex_ {
    a_Exp re;          // the list's first expression
    a_Exp im;          // re->next, or null
    int linepos;
    a_Exp self;
};

struct a_Polar_ {
    a_Exp mod;
    a_Exp phase;       // mod->next, or null
    int linepos;
    a_Exp self;
};

// --- expressions ---

struct a_Exp_Binary_ {
    a_Exp lhs;
    ae_Operator op;
    a_Exp rhs;
    Ruru_Func* rr_func;    // operator overload found by the checker
    int linepos;
    a_Exp self;
};

struct a_Exp_Unary_ {
    a_Exp exp;             // operand (null for "new" and spork of a block)
    a_Type_Decl type;      // for "new"
    a_Array_Sub array;     // for "new" of an array
    a_Stmt code;           // for spork of a code block
    ae_Operator op;        // beside linepos: the record stays 48 bytes
    int linepos;
    a_Exp self;
};

struct a_Exp_Cast_ {
    a_Type_Decl type;
    a_Exp exp;
    int linepos;
    a_Exp self;
    // Set by the checker when the value's static class is an ancestor of
    // the target class (a cast down the class tree): the object's class is
    // known only at run time, so the emitter must test it there (a null
    // reference passes).
    t_RRUINT is_downcast;
};

struct a_Exp_Postfix_ {
    a_Exp exp;
    ae_Operator op;        // ae_op_plusplus or ae_op_minusminus
    int linepos;
    a_Exp self;
};

struct a_Exp_Dur_ {
    a_Exp base;            // amount
    a_Exp unit;
    int linepos;
    a_Exp self;
};

struct a_Exp_Primary_ {
    ae_Exp_Primary_Type s_type;
    Ruru_Value* value;     // the named value, filled by the checker
    union {
        S_Symbol var;        // ae_primary_var
        t_RRINT num;         // ae_primary_num
        double fnum;         // ae_primary_float
        char* str;           // ae_primary_str (escapes unresolved)
        a_Array_Sub array;   // ae_primary_array
        a_Exp exp;           // ae_primary_print
        a_Complex complex;   // ae_primary_complex
        a_Polar polar;       // ae_primary_polar
    };
    int linepos;
    a_Exp self;
};

struct a_Exp_Array_ {
    a_Exp base;
    a_Array_Sub indices;
    int linepos;
    a_Exp self;
};

struct a_Exp_Func_Call_ {
    a_Exp func;
    a_Exp args;            // or null
    Ruru_Type* ret_type;   // set by the checker
    Ruru_Func* rr_func;    // the function called, set by the checker
    int linepos;
    a_Exp self;
};

struct a_Exp_Dot_Member_ {
    a_Exp base;
    Ruru_Type* t_base;     // set by the checker
    S_Symbol xid;
    int linepos;
    a_Exp self;
};

struct a_Exp_If_ {
    a_Exp cond;
    a_Exp if_exp;
    a_Exp else_exp;
    int linepos;
    a_Exp self;
};

struct a_Exp_Decl_ {
    a_Type_Decl type;          // null for none
    a_Var_Decl_List var_decl_list;
    int num_var_decls;         // counted by scan pass 1
    int is_static;
    Ruru_Type* ck_type;        // resolved type, held with a reference
    int linepos;
    a_Exp self;
};

struct a_Exp_ {
    ae_Exp_Type s_type;
    ae_Exp_Meta s_meta;
    Ruru_Type* type;           // set by the checker
    a_Exp next;                // next expression of a comma list
    Ruru_Type* cast_to;        // implicit conversion, set by the checker
    // The two counts side by side, and no part of the union above 48 bytes:
    // an expression takes 96 bytes, not 112 (a large tree has some 130,000).
    t_RRUINT group_size;       // list length, kept on the first by the checker
    t_RRUINT emit_var;         // emit the variable's address, not its value
    union {
        a_Exp_Binary_ binary;
        a_Exp_Unary_ unary;
        a_Exp_Cast_ cast;
        a_Exp_Postfix_ postfix;
        a_Exp_Dur_ dur;
        a_Exp_Primary_ primary;
        a_Exp_Array_ array;
        a_Exp_Func_Call_ func_call;
        a_Exp_Dot_Member_ dot_member;
        a_Exp_If_ exp_if;
        a_Exp_Decl_ decl;
    };
    int linepos;
    t_RRUINT depth;            // nesting: 1 for a leaf, one more than its deepest part
};

// How deep one expression may nest (a chain of N added terms nests N deep).
// The parser refuses a deeper one with a compile error; the compiler's
// passes run on a stack that holds this depth.
constexpr t_RRUINT RR_MAX_EXP_DEPTH = 150000;
// Line of the first expression built deeper than RR_MAX_EXP_DEPTH since the
// parser last cleared it; 0 when none.
extern int g_exp_too_deep_line;

// --- statements ---

struct a_Stmt_Code_ {
    a_Stmt_List stmt_list;     // null for an empty block
    int linepos;
    a_Stmt self;
};

struct a_Stmt_While_ {
    int is_do;                 // 1 for "do ... while (...)"
    a_Exp cond;
    a_Stmt body;
    int linepos;
    a_Stmt self;
};

struct a_Stmt_Until_ {
    int is_do;
    a_Exp cond;
    a_Stmt body;
    int linepos;
    a_Stmt self;
};

struct a_Stmt_For_ {
    a_Stmt init;               // either may be null (";")
    a_Stmt cond;
    a_Exp step;                // or null
    a_Stmt body;
    int linepos;
    a_Stmt self;
};

struct a_Stmt_Loop_ {
    a_Exp count;
    a_Stmt body;
    int linepos;
    a_Stmt self;
};

struct a_Stmt_If_ {
    a_Exp cond;
    a_Stmt if_body;
    a_Stmt else_body;          // or null
    int linepos;
    a_Stmt self;
};

struct a_Stmt_Break_ {
    int linepos;
    a_Stmt self;
};

struct a_Stmt_Continue_ {
    int linepos;
    a_Stmt self;
};

struct a_Stmt_Return_ {
    a_Exp val;                 // or null
    int linepos;
    a_Stmt self;
};

struct a_Stmt_ {
    ae_Stmt_Type s_type;
    union {
        a_Exp stmt_exp;
        a_Stmt_Code_ stmt_code;
        a_Stmt_While_ stmt_while;
        a_Stmt_Until_ stmt_until;
        a_Stmt_For_ stmt_for;
        a_Stmt_Loop_ stmt_loop;
        a_Stmt_If_ stmt_if;
        a_Stmt_Break_ stmt_break;
        a_Stmt_Continue_ stmt_continue;
        a_Stmt_Return_ stmt_return;
    };
    int linepos;
};

struct a_Stmt_List_ {
    a_Stmt stmt;               // null for a lone ";"
    a_Stmt_List next;
    int linepos;
};

// --- definitions and sections ---

struct a_Func_Def_ {
    ae_Keyword func_decl;      // func, public, protected, private
    ae_Keyword static_decl;    // static, abstract, instance
    a_Type_Decl type_decl;     // return type
    Ruru_Type* ret_type;       // resolved later
    S_Symbol name;
    a_Arg_List arg_list;       // or null
    a_Stmt code;               // code block, or null without body
    Ruru_Func* rr_func;
    void* pass_data;           // slot for later passes
    t_RRUINT s_type;           // 0 written in the language, 1 native
    t_RRUINT stack_depth;      // of the parameters, set by scan pass 2
    void* dl_func_ptr;         // native function (native only)
    int linepos;
};

struct a_Class_Ext_ {
    a_Id_List extend_id;       // parent (dotted), or null
    a_Id_List impl_list;       // implemented names, or null
    int linepos;
};

struct a_Class_Body_ {
    a_Section section;
    a_Class_Body next;
    int linepos;
};

struct a_Class_Def_ {
    ae_Keyword decl;           // public or private
    a_Id_List name;            // the class name is the first entry
    a_Class_Ext ext;           // or null
    a_Class_Body body;         // or null
    Ruru_Type* type;           // set by scan pass 0
    int iface;                 // 1 when written "interface"
    Ruru_Namespace* home;      // target namespace
    int linepos;
};

struct a_Section_ {
    ae_Section_Type s_type;
    union {
        a_Stmt_List stmt_list;
        a_Func_Def func_def;
        a_Class_Def class_def;
    };
    int linepos;
};

struct a_Program_ {
    a_Section section;
    a_Program next;
    int linepos;
};

// --- allocation ------------------------------------------------------------------

// Zero-filled block through the engine's checked_malloc: null for size 0;
// running out of memory reports "out of memory!" and ends the process.
void* absyn_alloc(size_t size);
// A heap copy of a text, through absyn_alloc.
char* absyn_strdup(const char* text);
// A block for one syntax record (not necessarily cleared), and its return
// with the record's size; every record of a tree is made and freed
// through these.
void* absyn_new_record(size_t size);
void absyn_free_record(void* record, size_t size);

// --- constructors ------------------------------------------------------------------
// Each takes its parts and the line and returns the new record. List
// constructors put the new element in front of the rest. Those taking a
// name accept its text or, as the parser passes it, its interned symbol.

a_Program new_program(a_Section section, int pos);
a_Program prepend_program(a_Section section, a_Program program, int pos);
a_Section new_section_stmt(a_Stmt_List list, int pos);
a_Section new_section_func_def(a_Func_Def func_def, int pos);
a_Section new_section_class_def(a_Class_Def class_def, int pos);
a_Stmt_List new_stmt_list(a_Stmt stmt, a_Stmt_List next, int pos);

a_Class_Def new_class_def(ae_Keyword decl, a_Id_List name, a_Class_Ext ext, a_Class_Body body, int pos);
a_Class_Def new_iface_def(ae_Keyword decl, a_Id_List name, a_Class_Ext ext, a_Class_Body body, int pos);
a_Class_Ext new_class_ext(a_Id_List extend_id, a_Id_List impl_list, int pos);
a_Class_Body new_class_body(a_Section section, a_Class_Body next, int pos);
a_Id_List new_id_list(const char* xid, a_Id_List next, int pos);
a_Id_List new_id_list(S_Symbol xid, a_Id_List next, int pos);

a_Func_Def new_func_def(ae_Keyword func_decl, ae_Keyword static_decl, a_Type_Decl type_decl,
                        const char* name, a_Arg_List arg_list, a_Stmt code, int pos);
a_Func_Def new_func_def(ae_Keyword func_decl, ae_Keyword static_decl, a_Type_Decl type_decl,
                        S_Symbol name, a_Arg_List arg_list, a_Stmt code, int pos);
a_Type_Decl new_type_decl(a_Id_List xid, int ref, int pos);
a_Type_Decl add_type_decl_array(a_Type_Decl type_decl, a_Array_Sub array, int pos);
a_Arg_List new_arg_list(a_Type_Decl type_decl, a_Var_Decl var_decl, a_Arg_List next, int pos);
a_Var_Decl new_var_decl(const char* xid, a_Array_Sub array, int pos);
a_Var_Decl new_var_decl(S_Symbol xid, a_Array_Sub array, int pos);
a_Var_Decl_List new_var_decl_list(a_Var_Decl var_decl, a_Var_Decl_List next, int pos);
a_Array_Sub new_array_sub(a_Exp exp, int pos);
a_Array_Sub prepend_array_sub(a_Array_Sub array, a_Exp exp, int pos);

a_Stmt new_stmt_from_expression(a_Exp exp, int pos);
a_Stmt new_stmt_from_code(a_Stmt_List stmt_list, int pos);
a_Stmt new_stmt_from_while(a_Exp cond, a_Stmt body, int pos);
a_Stmt new_stmt_from_do_while(a_Exp cond, a_Stmt body, int pos);
a_Stmt new_stmt_from_until(a_Exp cond, a_Stmt body, int pos);
a_Stmt new_stmt_from_do_until(a_Exp cond, a_Stmt body, int pos);
a_Stmt new_stmt_from_for(a_Stmt init, a_Stmt cond, a_Exp step, a_Stmt body, int pos);
a_Stmt new_stmt_from_loop(a_Exp count, a_Stmt body, int pos);
a_Stmt new_stmt_from_if(a_Exp cond, a_Stmt if_body, a_Stmt else_body, int pos);
a_Stmt new_stmt_from_break(int pos);
a_Stmt new_stmt_from_continue(int pos);
a_Stmt new_stmt_from_return(a_Exp val, int pos);

a_Exp new_exp_from_binary(a_Exp lhs, ae_Operator op, a_Exp rhs, int pos);
a_Exp new_exp_from_unary(ae_Operator op, a_Exp exp, int pos);
a_Exp new_exp_from_unary2(ae_Operator op, a_Type_Decl type, a_Array_Sub array, int pos);
a_Exp new_exp_from_unary3(ae_Operator op, a_Stmt code, int pos);
a_Exp new_exp_from_cast(a_Type_Decl type, a_Exp exp, int pos);
a_Exp new_exp_from_postfix(a_Exp exp, ae_Operator op, int pos);
a_Exp new_exp_from_dur(a_Exp base, a_Exp unit, int pos);
a_Exp new_exp_from_array(a_Exp base, a_Array_Sub indices, int pos);
a_Exp new_exp_from_func_call(a_Exp func, a_Exp args, int pos);
a_Exp new_exp_from_member_dot(a_Exp base, const char* member, int pos);
a_Exp new_exp_from_member_dot(a_Exp base, S_Symbol member, int pos);
a_Exp new_exp_from_if(a_Exp cond, a_Exp if_exp, a_Exp else_exp, int pos);
a_Exp new_exp_decl(a_Type_Decl type, a_Var_Decl_List var_decl_list, int is_static, int pos);
a_Exp new_exp_from_id(const char* xid, int pos);
a_Exp new_exp_from_id(S_Symbol xid, int pos);
a_Exp new_exp_from_int(t_RRINT num, int pos);
a_Exp new_exp_from_float(double num, int pos);
a_Exp new_exp_from_str(char* str, int pos);   // takes the text over
a_Exp new_exp_from_array_lit(a_Array_Sub array, int pos);
a_Exp new_exp_from_print(a_Exp list, int pos);
a_Exp new_exp_from_complex(a_Exp list, int pos);
a_Exp new_exp_from_polar(a_Exp list, int pos);
a_Exp new_exp_from_nil(int pos);
// Sets the first expression's `next` to the rest and returns the first.
a_Exp prepend_exp(a_Exp exp, a_Exp next, int pos);

// --- freeing ------------------------------------------------------------------------
// Frees the syntax records and texts a tree owns; symbols, types, values
// and functions the passes attached are not touched (their owners release
// them). All accept null and walk the tree without recursion, so a very
// deep or long tree cannot exhaust the stack.

void delete_program(a_Program program);
// Frees what a file-level section no longer needs once emitted: its
// statements, or its function's body (left null). The section, the
// function's header and a class stay, for the types and functions that
// point at them.
void delete_emitted_body(a_Section section);
void delete_section(a_Section section);
void delete_stmt_list(a_Stmt_List list);
void delete_stmt(a_Stmt stmt);
void delete_exp(a_Exp exp);              // the whole `next` chain with children
void delete_func_def(a_Func_Def func_def);
void delete_class_def(a_Class_Def class_def);
void delete_class_ext(a_Class_Ext ext);
void delete_class_body(a_Class_Body body);
void delete_type_decl(a_Type_Decl type_decl);
void delete_var_decl(a_Var_Decl var_decl);
void delete_var_decl_list(a_Var_Decl_List list);
void delete_arg_list(a_Arg_List list);
void delete_array_sub(a_Array_Sub array);
void delete_id_list(a_Id_List list);
// Frees an expression record and every record after it in its `next` chain,
// not their children.
void clean_exp(a_Exp exp);

// --- printing -------------------------------------------------------------------------

// The operator's printed form; "[non-existent operator]" for other codes.
const char* op2str(int op);
