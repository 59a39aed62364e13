/* The language's grammar (LALR(1)).
 *
 * Each reduction builds one syntax-tree record stamped with EM_lineNum,
 * the line the scanner has reached when the rule completes. There is no
 * error recovery: the first syntax error ends the parse. Every record
 * still on the parser's stacks when it gives up is freed through the
 * %destructor declarations below, so a failed parse leaks nothing.
 *
 * Known shift/reduce conflicts, all resolved by shifting:
 *  - a run of statements stays one section (or one class member) rather
 *    than a section per statement (one conflict per token that can begin
 *    a statement: 32);
 *  - "int x, y" declares both names rather than declaring x and then
 *    listing the expression y;
 *  - "else" belongs to the nearest open "if";
 *  - "[" after a subscript list continues that list.
 */

%define api.pure full
%lex-param   { yyscan_t scanner }
%parse-param { yyscan_t scanner }
%parse-param { a_Program* result }

%code requires {
#include "ruru_absyn.h"
#include "ruru_scan_state.h"
}

%code {
#include <cstdlib>
#include "ruru_errmsg.h"

#define yylex ruru_next_token
// A list (of array elements, arguments, printed values) is right-recursive
// and takes two parser stack entries per element; the stack grows as needed
// up to room for lists of about 300,000 elements.
#define YYMAXDEPTH (4 * RR_MAX_EXP_DEPTH)

static void yyerror(yyscan_t, a_Program*, const char* msg)
{
    // "syntax error" or "memory exhausted", at the offending token.
    EM_error(EM_tokPos, "%s", msg);
}

// Line of the record a reduction builds.
#define LINE EM_lineNum
}

%union {
    int ival;
    double fval;
    char* sval;
    S_Symbol sym;      /* identifiers come interned from the scanner */
    ae_Operator op;
    ae_Keyword key;
    a_Program program;
    a_Section section;
    a_Stmt_List stmt_list;
    a_Stmt stmt;
    a_Exp exp;
    a_Func_Def func_def;
    a_Class_Def class_def;
    a_Class_Ext class_ext;
    a_Class_Body class_body;
    a_Id_List id_list;
    a_Type_Decl type_decl;
    a_Var_Decl var_decl;
    a_Var_Decl_List var_decl_list;
    a_Arg_List arg_list;
    a_Array_Sub array_sub;
}

%token <sym> ID "identifier"
%token <sval> STRING_LIT "string"
%token <ival> NUM "integer"
%token <fval> FLOAT "float"

%token PLUSPLUS "++" MINUSMINUS "--" SHARPPAREN "#(" PERCENTPAREN "%("
%token COMMA "," COLON ":" DOT "." PLUS "+" MINUS "-" TIMES "*" DIVIDE "/"
%token PERCENT "%" POUND "#" DOLLAR "$" COLONCOLON "::" EQ "==" NEQ "!="
%token LT "<" GT ">" LE "<=" GE ">=" AND "&&" OR "||" S_AND "&" S_OR "|"
%token S_XOR "^" SHIFT_RIGHT ">>" SHIFT_LEFT "<<" ASSIGN "="
%token LPAREN "(" RPAREN ")" LBRACK "[" RBRACK "]" LBRACE "{" RBRACE "}"
%token SEMICOLON ";" QUESTION "?" EXCLAMATION "!" TILDA "~"
%token L_HACK "<<<" R_HACK ">>>" RURU "=>" UNRURU "=<" UPRURU "=^"
%token AT_RURU "@=>" PLUS_RURU "+=>" MINUS_RURU "-=>" TIMES_RURU "*=>"
%token DIVIDE_RURU "/=>" S_AND_RURU "&=>" S_OR_RURU "|=>" S_XOR_RURU "^=>"
%token SHIFT_RIGHT_RURU ">>=>" SHIFT_LEFT_RURU "<<=>" PERCENT_RURU "%=>"
%token AT_SYM "@" ATAT_SYM "@@" ARROW_RIGHT "->" ARROW_LEFT "<-"

%token FOR "for" WHILE "while" UNTIL "until" REPEAT "repeat"
%token CONTINUE "continue" BREAK "break" IF "if" ELSE "else" DO "do"
%token RETURN "return" FUNCTION "fun" NEW "new" CLASS "class"
%token INTERFACE "interface" EXTENDS "extends" IMPLEMENTS "implements"
%token PUBLIC "public" PROTECTED "protected" PRIVATE "private"
%token STATIC "static" ABSTRACT "pure" CONST "const" SPORK "spork"
%token TYPEOF "typeof"

%type <program> Program
%type <section> Section ClassMember
%type <class_def> ClassDef
%type <class_ext> ClassHeritage InterfaceHeritage
%type <class_body> ClassBody ClassMembers
%type <id_list> NameList DottedName
%type <func_def> FuncDef
%type <key> ClassAccess FuncKind StorageKind
%type <type_decl> SimpleType QualifiedType TypeRef ReturnType
%type <arg_list> Params
%type <stmt_list> Stmts
%type <stmt> Stmt JumpStmt IfStmt LoopStmt Block ExprStmt
%type <exp> ExprList RuruChain ArrowChain DeclOrCond Conditional BinaryExpr
%type <exp> DurExpr PostfixExpr Primary
%type <var_decl_list> Declarators
%type <var_decl> Declarator
%type <array_sub> Subscripts EmptyDims
%type <op> RuruOp ArrowOp UnaryOp

%destructor { std::free($$); } <sval>
%destructor { delete_program($$); } <program>
%destructor { delete_section($$); } <section>
%destructor { delete_class_def($$); } <class_def>
%destructor { delete_class_ext($$); } <class_ext>
%destructor { delete_class_body($$); } <class_body>
%destructor { delete_id_list($$); } <id_list>
%destructor { delete_func_def($$); } <func_def>
%destructor { delete_type_decl($$); } <type_decl>
%destructor { delete_arg_list($$); } <arg_list>
%destructor { delete_stmt_list($$); } <stmt_list>
%destructor { delete_stmt($$); } <stmt>
%destructor { delete_exp($$); } <exp>
%destructor { delete_var_decl_list($$); } <var_decl_list>
%destructor { delete_var_decl($$); } <var_decl>
%destructor { delete_array_sub($$); } <array_sub>

/* Binary operators, loosest first; all group to the left. A cast ("$")
   binds tighter than any of them, and a prefix operator tighter still. */
%left OR
%left AND
%left S_OR
%left S_XOR
%left S_AND
%left EQ NEQ
%left LT GT LE GE
%left SHIFT_LEFT SHIFT_RIGHT
%left PLUS MINUS
%left TIMES DIVIDE PERCENT
%left TILDA
%precedence DOLLAR
%precedence UNARY

%expect 35

%start Start

%%

/* Hands the finished tree over; the start symbol itself carries no value,
   so a successful parse frees nothing. */
Start
    : Program                    { *result = $1; }
    ;

Program
    : Section                    { $$ = new_program($1, LINE); }
    | Section Program            { $$ = prepend_program($1, $2, LINE); }
    ;

Section
    : Stmts                      { $$ = new_section_stmt($1, LINE); }
    | FuncDef                    { $$ = new_section_func_def($1, LINE); }
    | ClassDef                   { $$ = new_section_class_def($1, LINE); }
    ;

ClassDef
    : ClassAccess CLASS NameList LBRACE ClassBody RBRACE
        { $$ = new_class_def($1, $3, nullptr, $5, LINE); }
    | ClassAccess CLASS NameList ClassHeritage LBRACE ClassBody RBRACE
        { $$ = new_class_def($1, $3, $4, $6, LINE); }
    | ClassAccess INTERFACE NameList LBRACE ClassBody RBRACE
        { $$ = new_iface_def($1, $3, nullptr, $5, LINE); }
    | ClassAccess INTERFACE NameList InterfaceHeritage LBRACE ClassBody RBRACE
        { $$ = new_iface_def($1, $3, $4, $6, LINE); }
    ;

ClassHeritage
    : IMPLEMENTS NameList        { $$ = new_class_ext(nullptr, $2, LINE); }
    | IMPLEMENTS NameList EXTENDS DottedName
                                 { $$ = new_class_ext($4, $2, LINE); }
    | EXTENDS DottedName         { $$ = new_class_ext($2, nullptr, LINE); }
    | EXTENDS DottedName IMPLEMENTS NameList
                                 { $$ = new_class_ext($2, $4, LINE); }
    ;

InterfaceHeritage
    : EXTENDS NameList           { $$ = new_class_ext(nullptr, $2, LINE); }
    ;

ClassBody
    : ClassMembers               { $$ = $1; }
    | %empty                     { $$ = nullptr; }
    ;

ClassMembers
    : ClassMember                { $$ = new_class_body($1, nullptr, LINE); }
    | ClassMember ClassMembers   { $$ = new_class_body($1, $2, LINE); }
    ;

ClassMember
    : Stmts                      { $$ = new_section_stmt($1, LINE); }
    | FuncDef                    { $$ = new_section_func_def($1, LINE); }
    | ClassDef                   { $$ = new_section_class_def($1, LINE); }
    ;

NameList
    : ID                         { $$ = new_id_list($1, nullptr, LINE); }
    | ID COMMA NameList          { $$ = new_id_list($1, $3, LINE); }
    ;

DottedName
    : ID                         { $$ = new_id_list($1, nullptr, LINE); }
    | ID DOT DottedName          { $$ = new_id_list($1, $3, LINE); }
    ;

FuncDef
    : FuncKind StorageKind ReturnType ID LPAREN Params RPAREN Block
        { $$ = new_func_def($1, $2, $3, $4, $6, $8, LINE); }
    | FuncKind StorageKind ReturnType ID LPAREN RPAREN Block
        { $$ = new_func_def($1, $2, $3, $4, nullptr, $7, LINE); }
    | FuncKind StorageKind ReturnType ID LPAREN Params RPAREN SEMICOLON
        { $$ = new_func_def($1, $2, $3, $4, $6, nullptr, LINE); }
    | FuncKind StorageKind ReturnType ID LPAREN RPAREN SEMICOLON
        { $$ = new_func_def($1, $2, $3, $4, nullptr, nullptr, LINE); }
    ;

ClassAccess
    : PUBLIC                     { $$ = ae_key_public; }
    | PRIVATE                    { $$ = ae_key_private; }
    | %empty                     { $$ = ae_key_private; }
    ;

FuncKind
    : FUNCTION                   { $$ = ae_key_func; }
    | PUBLIC                     { $$ = ae_key_public; }
    | PROTECTED                  { $$ = ae_key_protected; }
    | PRIVATE                    { $$ = ae_key_private; }
    ;

StorageKind
    : STATIC                     { $$ = ae_key_static; }
    | ABSTRACT                   { $$ = ae_key_abstract; }
    | %empty                     { $$ = ae_key_instance; }
    ;

SimpleType
    : ID                         { $$ = new_type_decl(new_id_list($1, nullptr, LINE), 0, LINE); }
    | ID AT_SYM                  { $$ = new_type_decl(new_id_list($1, nullptr, LINE), 1, LINE); }
    ;

QualifiedType
    : LT DottedName GT           { $$ = new_type_decl($2, 0, LINE); }
    | LT DottedName GT AT_SYM    { $$ = new_type_decl($2, 1, LINE); }
    ;

TypeRef
    : SimpleType                 { $$ = $1; }
    | QualifiedType              { $$ = $1; }
    ;

ReturnType
    : TypeRef                    { $$ = $1; }
    | TypeRef EmptyDims          { $$ = add_type_decl_array($1, $2, LINE); }
    ;

Params
    : TypeRef Declarator         { $$ = new_arg_list($1, $2, nullptr, LINE); }
    | TypeRef Declarator COMMA Params
                                 { $$ = new_arg_list($1, $2, $4, LINE); }
    ;

Stmts
    : Stmt                       { $$ = new_stmt_list($1, nullptr, LINE); }
    | Stmt Stmts                 { $$ = new_stmt_list($1, $2, LINE); }
    ;

Stmt
    : ExprStmt                   { $$ = $1; }
    | LoopStmt                   { $$ = $1; }
    | IfStmt                     { $$ = $1; }
    | JumpStmt                   { $$ = $1; }
    | Block                      { $$ = $1; }
    ;

JumpStmt
    : RETURN SEMICOLON           { $$ = new_stmt_from_return(nullptr, LINE); }
    | RETURN ExprList SEMICOLON  { $$ = new_stmt_from_return($2, LINE); }
    | BREAK SEMICOLON            { $$ = new_stmt_from_break(LINE); }
    | CONTINUE SEMICOLON         { $$ = new_stmt_from_continue(LINE); }
    ;

IfStmt
    : IF LPAREN ExprList RPAREN Stmt
        { $$ = new_stmt_from_if($3, $5, nullptr, LINE); }
    | IF LPAREN ExprList RPAREN Stmt ELSE Stmt
        { $$ = new_stmt_from_if($3, $5, $7, LINE); }
    ;

LoopStmt
    : WHILE LPAREN ExprList RPAREN Stmt
        { $$ = new_stmt_from_while($3, $5, LINE); }
    | DO Stmt WHILE LPAREN ExprList RPAREN SEMICOLON
        { $$ = new_stmt_from_do_while($5, $2, LINE); }
    | FOR LPAREN ExprStmt ExprStmt RPAREN Stmt
        { $$ = new_stmt_from_for($3, $4, nullptr, $6, LINE); }
    | FOR LPAREN ExprStmt ExprStmt ExprList RPAREN Stmt
        { $$ = new_stmt_from_for($3, $4, $5, $7, LINE); }
    | UNTIL LPAREN ExprList RPAREN Stmt
        { $$ = new_stmt_from_until($3, $5, LINE); }
    | DO Stmt UNTIL LPAREN ExprList RPAREN SEMICOLON
        { $$ = new_stmt_from_do_until($5, $2, LINE); }
    | REPEAT LPAREN ExprList RPAREN Stmt
        { $$ = new_stmt_from_loop($3, $5, LINE); }
    ;

Block
    : LBRACE RBRACE              { $$ = new_stmt_from_code(nullptr, LINE); }
    | LBRACE Stmts RBRACE        { $$ = new_stmt_from_code($2, LINE); }
    ;

ExprStmt
    : SEMICOLON                  { $$ = nullptr; }
    | ExprList SEMICOLON         { $$ = new_stmt_from_expression($1, LINE); }
    ;

ExprList
    : RuruChain                  { $$ = $1; }
    | RuruChain COMMA ExprList   { $$ = prepend_exp($1, $3, LINE); }
    ;

RuruChain
    : ArrowChain                 { $$ = $1; }
    | RuruChain RuruOp ArrowChain
                                 { $$ = new_exp_from_binary($1, $2, $3, LINE); }
    ;

ArrowChain
    : DeclOrCond                 { $$ = $1; }
    | ArrowChain ArrowOp DeclOrCond
                                 { $$ = new_exp_from_binary($1, $2, $3, LINE); }
    ;

DeclOrCond
    : Conditional                { $$ = $1; }
    | TypeRef Declarators        { $$ = new_exp_decl($1, $2, 0, LINE); }
    | STATIC TypeRef Declarators { $$ = new_exp_decl($2, $3, 1, LINE); }
    ;

Declarators
    : Declarator                 { $$ = new_var_decl_list($1, nullptr, LINE); }
    | Declarator COMMA Declarators
                                 { $$ = new_var_decl_list($1, $3, LINE); }
    ;

Declarator
    : ID                         { $$ = new_var_decl($1, nullptr, LINE); }
    | ID Subscripts              { $$ = new_var_decl($1, $2, LINE); }
    | ID EmptyDims               { $$ = new_var_decl($1, $2, LINE); }
    ;

Subscripts
    : LBRACK ExprList RBRACK     { $$ = new_array_sub($2, LINE); }
    | LBRACK ExprList RBRACK Subscripts
                                 { $$ = prepend_array_sub($4, $2, LINE); }
    ;

EmptyDims
    : LBRACK RBRACK              { $$ = new_array_sub(nullptr, LINE); }
    | EmptyDims LBRACK RBRACK    { $$ = prepend_array_sub($1, nullptr, LINE); }
    ;

RuruOp
    : RURU                       { $$ = ae_op_ruru; }
    | AT_RURU                    { $$ = ae_op_at_ruru; }
    | PLUS_RURU                  { $$ = ae_op_plus_ruru; }
    | MINUS_RURU                 { $$ = ae_op_minus_ruru; }
    | TIMES_RURU                 { $$ = ae_op_times_ruru; }
    | DIVIDE_RURU                { $$ = ae_op_divide_ruru; }
    | SHIFT_RIGHT_RURU           { $$ = ae_op_shift_right_ruru; }
    | SHIFT_LEFT_RURU            { $$ = ae_op_shift_left_ruru; }
    | PERCENT_RURU               { $$ = ae_op_percent_ruru; }
    | UNRURU                     { $$ = ae_op_unruru; }
    | UPRURU                     { $$ = ae_op_upruru; }
    | S_AND_RURU                 { $$ = ae_op_s_and_ruru; }
    | S_OR_RURU                  { $$ = ae_op_s_or_ruru; }
    | S_XOR_RURU                 { $$ = ae_op_s_xor_ruru; }
    ;

ArrowOp
    : ARROW_LEFT                 { $$ = ae_op_arrow_left; }
    | ARROW_RIGHT                { $$ = ae_op_arrow_right; }
    ;

Conditional
    : BinaryExpr                 { $$ = $1; }
    | BinaryExpr QUESTION ExprList COLON Conditional
                                 { $$ = new_exp_from_if($1, $3, $5, LINE); }
    ;

/* Every prefix and binary operator in one rule set, ranked by the
   precedence declarations above: one reduction per operand instead of one
   per level. */
BinaryExpr
    : DurExpr                    { $$ = $1; }
    | PLUSPLUS BinaryExpr %prec UNARY
                                 { $$ = new_exp_from_unary(ae_op_plusplus, $2, LINE); }
    | MINUSMINUS BinaryExpr %prec UNARY
                                 { $$ = new_exp_from_unary(ae_op_minusminus, $2, LINE); }
    | UnaryOp BinaryExpr %prec UNARY
                                 { $$ = new_exp_from_unary($1, $2, LINE); }
    | TYPEOF BinaryExpr %prec UNARY
                                 { $$ = new_exp_from_unary(ae_op_typeof, $2, LINE); }
    | NEW TypeRef                { $$ = new_exp_from_unary2(ae_op_new, $2, nullptr, LINE); }
    | NEW TypeRef Subscripts     { $$ = new_exp_from_unary2(ae_op_new, $2, $3, LINE); }
    | SPORK TILDA Block          { $$ = new_exp_from_unary3(ae_op_spork, $3, LINE); }
    | BinaryExpr OR BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_or, $3, LINE); }
    | BinaryExpr AND BinaryExpr  { $$ = new_exp_from_binary($1, ae_op_and, $3, LINE); }
    | BinaryExpr S_OR BinaryExpr { $$ = new_exp_from_binary($1, ae_op_s_or, $3, LINE); }
    | BinaryExpr S_XOR BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_s_xor, $3, LINE); }
    | BinaryExpr S_AND BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_s_and, $3, LINE); }
    | BinaryExpr EQ BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_eq, $3, LINE); }
    | BinaryExpr NEQ BinaryExpr  { $$ = new_exp_from_binary($1, ae_op_neq, $3, LINE); }
    | BinaryExpr LT BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_lt, $3, LINE); }
    | BinaryExpr GT BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_gt, $3, LINE); }
    | BinaryExpr LE BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_le, $3, LINE); }
    | BinaryExpr GE BinaryExpr   { $$ = new_exp_from_binary($1, ae_op_ge, $3, LINE); }
    | BinaryExpr SHIFT_LEFT BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_shift_left, $3, LINE); }
    | BinaryExpr SHIFT_RIGHT BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_shift_right, $3, LINE); }
    | BinaryExpr PLUS BinaryExpr { $$ = new_exp_from_binary($1, ae_op_plus, $3, LINE); }
    | BinaryExpr MINUS BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_minus, $3, LINE); }
    | BinaryExpr TIMES BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_times, $3, LINE); }
    | BinaryExpr DIVIDE BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_divide, $3, LINE); }
    | BinaryExpr PERCENT BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_percent, $3, LINE); }
    | BinaryExpr TILDA BinaryExpr
                                 { $$ = new_exp_from_binary($1, ae_op_tilda, $3, LINE); }
    | BinaryExpr DOLLAR TypeRef  { $$ = new_exp_from_cast($3, $1, LINE); }
    ;

UnaryOp
    : PLUS                       { $$ = ae_op_plus; }
    | MINUS                      { $$ = ae_op_minus; }
    | TILDA                      { $$ = ae_op_tilda; }
    | EXCLAMATION                { $$ = ae_op_exclamation; }
    | TIMES                      { $$ = ae_op_times; }
    | SPORK TILDA                { $$ = ae_op_spork; }
    ;

DurExpr
    : PostfixExpr                { $$ = $1; }
    | DurExpr COLONCOLON PostfixExpr
                                 { $$ = new_exp_from_dur($1, $3, LINE); }
    ;

PostfixExpr
    : Primary                    { $$ = $1; }
    | PostfixExpr Subscripts     { $$ = new_exp_from_array($1, $2, LINE); }
    | PostfixExpr LPAREN RPAREN  { $$ = new_exp_from_func_call($1, nullptr, LINE); }
    | PostfixExpr LPAREN ExprList RPAREN
                                 { $$ = new_exp_from_func_call($1, $3, LINE); }
    | PostfixExpr DOT ID         { $$ = new_exp_from_member_dot($1, $3, LINE); }
    | PostfixExpr PLUSPLUS       { $$ = new_exp_from_postfix($1, ae_op_plusplus, LINE); }
    | PostfixExpr MINUSMINUS     { $$ = new_exp_from_postfix($1, ae_op_minusminus, LINE); }
    ;

Primary
    : ID                         { $$ = new_exp_from_id($1, LINE); }
    | NUM                        { $$ = new_exp_from_int($1, LINE); }
    | FLOAT                      { $$ = new_exp_from_float($1, LINE); }
    | STRING_LIT                 { $$ = new_exp_from_str($1, LINE); }
    | Subscripts                 { $$ = new_exp_from_array_lit($1, LINE); }
    | SHARPPAREN ExprList RPAREN { $$ = new_exp_from_complex($2, LINE); }
    | PERCENTPAREN ExprList RPAREN
                                 { $$ = new_exp_from_polar($2, LINE); }
    | L_HACK ExprList R_HACK     { $$ = new_exp_from_print($2, LINE); }
    | LPAREN ExprList RPAREN     { $$ = $2; }
    | LPAREN RPAREN              { $$ = new_exp_from_nil(LINE); }
    ;

%%
