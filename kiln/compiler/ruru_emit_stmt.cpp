// Statements: expression statements with their clean-up, loops and `if`
// with their jump patching, `break`, `continue` and `return`.
#include <cassert>
#include <initializer_list>
#include <vector>

#include "ruru_emit_constructs.h"
#include "ruru_errmsg.h"
#include "ruru_frame.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_stack.h"

namespace {

// --- temporaries ---

// Ends the temporaries of the code emitted since `from` (one statement, a
// condition or a loop step), when that code may have made any: what the
// statement kept elsewhere lives on, the rest is freed here rather than
// never.
void release_temps_since(Ruru_Emitter* emit, t_RRUINT from)
{
    if (emit->code->temps_made_until > from) emit->append(new Ruru_Instr_Release_Temps);
}

// --- declarations in a construct's head ---

// An object local that an expression declares.
struct Object_Local {
    Ruru_Value* value;
    bool is_ref;
};

void collect_object_locals(a_Exp list, std::vector<Object_Local>& out);

// Where the scan passes enter a declaration: at statement level and inside
// operators, calls, members and subscripts.
void collect_object_locals_one(a_Exp exp, std::vector<Object_Local>& out)
{
    switch (exp->s_type) {
    case ae_exp_decl:
        for (a_Var_Decl_List list = exp->decl.var_decl_list; list; list = list->next) {
            const a_Var_Decl var = list->var_decl;
            if (var->array) collect_object_locals(var->array->exp_list, out);
            Ruru_Value* value = var->value;
            if (value && !value->is_member && !exp->decl.is_static && isa(value->type, t_object))
                out.push_back({value, exp->decl.type && exp->decl.type->ref});
        }
        return;
    case ae_exp_binary:
        collect_object_locals(exp->binary.lhs, out);
        collect_object_locals(exp->binary.rhs, out);
        return;
    case ae_exp_cast: collect_object_locals(exp->cast.exp, out); return;
    case ae_exp_postfix: collect_object_locals(exp->postfix.exp, out); return;
    case ae_exp_dur:
        collect_object_locals(exp->dur.base, out);
        collect_object_locals(exp->dur.unit, out);
        return;
    case ae_exp_array:
        collect_object_locals(exp->array.base, out);
        collect_object_locals(exp->array.indices->exp_list, out);
        return;
    case ae_exp_func_call:
        collect_object_locals(exp->func_call.func, out);
        collect_object_locals(exp->func_call.args, out);
        return;
    case ae_exp_dot_member: collect_object_locals(exp->dot_member.base, out); return;
    case ae_exp_if:
        collect_object_locals(exp->exp_if.cond, out);
        collect_object_locals(exp->exp_if.if_exp, out);
        collect_object_locals(exp->exp_if.else_exp, out);
        return;
    default: return;
    }
}

void collect_object_locals(a_Exp list, std::vector<Object_Local>& out)
{
    for (a_Exp e = list; e; e = e->next) collect_object_locals_one(e, out);
}

a_Exp exp_of(a_Stmt stmt) { return stmt && stmt->s_type == ae_stmt_exp ? stmt->stmt_exp : nullptr; }

// A loop's or an `if`'s own scope: a head scope, with the slots of its
// object locals set aside, when its head declares any.
void push_construct_scope(Ruru_Emitter* emit, std::initializer_list<a_Exp> heads)
{
    std::vector<Object_Local> locals;
    for (a_Exp head : heads) collect_object_locals(head, locals);
    if (locals.empty()) {
        emit->push_scope();
        return;
    }
    emit->push_head_scope();
    for (const Object_Local& local : locals)
        emit->set_aside(local.value, rr_type_bytes(local.value->type), local.is_ref);
}

// --- stack clean-up ---

bool words_of_type(a_Exp exp, t_RRUINT& words, int what)
{
    switch (exp->type->size) {
    case kind_VOID: return true;
    case kind_WORD:
    case kind_FLOAT:
    case kind_PAIR: words += static_cast<t_RRUINT>(rr_kind_words(exp->type->size)); return true;
    }
    if (what == 0)
        EM_error2(exp->linepos, "(emit): internal error: %i byte stack item unhandled...", static_cast<int>(exp->type->size));
    else
        EM_error2(exp->linepos, "(emit): internal error: non-void type size %i unhandled...",
                  static_cast<int>(exp->type->size));
    return false;
}

// Removes what one expression left, by the instruction its shape calls for.
bool pop_exp(Ruru_Emitter* emit, a_Exp exp)
{
    if (exp->s_type == ae_exp_decl) {
        emit->append(new Ruru_Instr_Reg_Pop_Word3(static_cast<t_RRWORD>(exp->decl.num_var_decls)));
        return true;
    }
    if (exp->s_type == ae_exp_primary && exp->primary.s_type == ae_primary_print) {
        for (a_Exp e = exp->primary.exp; e; e = e->next)
            if (!pop_exp(emit, e)) return false;
        return true;
    }
    switch (exp->type->size) {
    case kind_VOID: return true;
    case kind_WORD: emit->append(new Ruru_Instr_Reg_Pop_Word); return true;
    case kind_FLOAT: emit->append(new Ruru_Instr_Reg_Pop_Word2); return true;
    case kind_PAIR: emit->append(new Ruru_Instr_Reg_Pop_Word3(rr_kind_words(kind_PAIR))); return true;
    }
    EM_error2(exp->linepos, "(emit): internal error: %i byte stack item unhandled...", static_cast<int>(exp->type->size));
    return false;
}

bool emit_exp_stmt(Ruru_Emitter* emit, a_Exp exp, bool pop)
{
    const t_RRUINT from = emit->next_index();
    if (!emit_engine_emit_exp(emit, exp)) return false;
    if (!pop || !exp) return true;
    assert(exp->cast_to == nullptr && "stmt->stmt_exp->cast_to == NULL");
    for (a_Exp e = exp; e; e = e->next)
        if (!pop_exp(emit, e)) return false;
    release_temps_since(emit, from);
    return true;
}

// --- conditions and branches ---

// A loop's or an if's condition: its temporaries end before the test reads
// the number, on every pass of a loop. No other temporary of the frame is
// live there (a statement starts with none).
Ruru_Type* emit_statement_condition(Ruru_Emitter* emit, a_Exp cond)
{
    const t_RRUINT from = emit->next_index();
    Ruru_Type* type = rr_emit_condition(emit, cond);
    if (type) release_temps_since(emit, from);
    return type;
}

enum class Test { on_zero, on_nonzero };

// zero, then the branch of the family the condition's type calls for;
// null after reporting `where` (the construct's name in the message).
Ruru_Instr_Branch_Op* branch_on(Ruru_Emitter* emit, Ruru_Type* type, Test test, const char* where, int line)
{
    Ruru_Instr_Branch_Op* branch = nullptr;
    switch (type->xid) {
    case te_int:
        emit->append(new Ruru_Instr_Reg_Push_Imm(0));
        if (test == Test::on_zero) branch = new Ruru_Instr_Branch_Eq_int(0);
        else branch = new Ruru_Instr_Branch_Neq_int(0);
        break;
    case te_float:
    case te_time:
    case te_dur:
        emit->append(new Ruru_Instr_Reg_Push_Imm2(0.0));
        if (test == Test::on_zero) branch = new Ruru_Instr_Branch_Eq_double(0);
        else branch = new Ruru_Instr_Branch_Neq_double(0);
        break;
    default:
        EM_error2(line, "(emit): internal error: unhandled type '%s' in %s", type->c_name(), where);
        return nullptr;
    }
    emit->append(branch);
    // The branch takes the condition's value.
    const t_RRUINT words = static_cast<t_RRUINT>(rr_kind_words(type->size));
    const t_RRUINT pending = emit->code->operand_words;
    emit->left(pending > words ? pending - words : 0);
    return branch;
}

// --- loops ---

// A loop's body or a branch of an `if`, as a block of its own: its object
// locals are released where it ends, at the end of each pass of a loop
// (its names are not seen by the rest of the construct).
bool emit_as_block(Ruru_Emitter* emit, a_Stmt body)
{
    emit->open_block();
    if (!emit_engine_emit_stmt(emit, body, true)) return false;
    emit->close_block();
    return true;
}

// Opens a loop: markers on the pending continue and break jumps, and the
// scope depth its body's block will have.
void open_loop(Ruru_Code* code)
{
    code->stack_cont.push_back(nullptr);
    code->stack_break.push_back(nullptr);
    code->loop_depths.push_back(code->owned.size());
}

// break and continue: a jump out of the loop's body, which releases the
// object locals of every block it leaves (their ends are skipped).
bool emit_loop_jump(Ruru_Emitter* emit, std::vector<Ruru_Instr_Goto*>& pending)
{
    Ruru_Code* code = emit->code;
    if (!code->loop_depths.empty()) emit->release_scopes_from(code->loop_depths.back());
    auto* jump = new Ruru_Instr_Goto(0);
    emit->append(jump);
    pending.push_back(jump);
    return true;
}

void patch(std::vector<Ruru_Instr_Goto*>& pending, t_RRUINT target)
{
    while (!pending.empty() && pending.back()) {
        pending.back()->set(target);
        pending.pop_back();
    }
}

// Patches the loop's jumps, closes its scope and removes its markers.
void close_loop(Ruru_Emitter* emit, t_RRUINT continue_target)
{
    Ruru_Code* code = emit->code;
    patch(code->stack_cont, continue_target);
    patch(code->stack_break, emit->next_index());
    emit->pop_scope();
    assert(!code->stack_cont.empty() && !code->stack_break.empty() && !code->loop_depths.empty());
    code->stack_cont.pop_back();
    code->stack_break.pop_back();
    code->loop_depths.pop_back();
}

// while and until: the condition first; `exit_when` says which outcome leaves.
bool emit_pre_test_loop(Ruru_Emitter* emit, a_Exp cond, a_Stmt body, Test exit_when, const char* where, int line)
{
    push_construct_scope(emit, {cond});
    const t_RRUINT start = emit->next_index();
    open_loop(emit->code);
    Ruru_Type* type = emit_statement_condition(emit, cond);
    if (!type) return false;
    Ruru_Instr_Branch_Op* exit = branch_on(emit, type, exit_when, where, line);
    if (!exit) return false;
    if (!emit_as_block(emit, body)) return false;
    emit->append(new Ruru_Instr_Goto(start));
    exit->set(emit->next_index());
    close_loop(emit, start);
    return true;
}

// do-while and do-until: the body first; a `continue` goes to the condition,
// so that the loop still tests it (a jump to the body's start would skip
// the test and never leave the loop).
bool emit_post_test_loop(Ruru_Emitter* emit, a_Exp cond, a_Stmt body, Test repeat_when, const char* where, int line)
{
    push_construct_scope(emit, {cond});
    const t_RRUINT start = emit->next_index();
    open_loop(emit->code);
    if (!emit_as_block(emit, body)) return false;
    const t_RRUINT test = emit->next_index();
    Ruru_Type* type = emit_statement_condition(emit, cond);
    if (!type) return false;
    Ruru_Instr_Branch_Op* again = branch_on(emit, type, repeat_when, where, line);
    if (!again) return false;
    again->set(start);
    close_loop(emit, test);
    return true;
}

} // namespace

bool rr_declares_objects(a_Exp list)
{
    std::vector<Object_Local> locals;
    collect_object_locals(list, locals);
    return !locals.empty();
}

bool rr_words_left(a_Exp exp, t_RRUINT& words, int what)
{
    if (exp->s_type == ae_exp_decl) {
        words += static_cast<t_RRUINT>(exp->decl.num_var_decls);
        return true;
    }
    if (exp->s_type == ae_exp_primary && exp->primary.s_type == ae_primary_print) {
        for (a_Exp e = exp->primary.exp; e; e = e->next)
            if (!rr_words_left(e, words, what)) return false;
        return true;
    }
    return words_of_type(exp, words, what);
}

Ruru_Type* rr_emit_condition(Ruru_Emitter* emit, a_Exp cond)
{
    // Every value of a comma list but the last is removed at once, so the
    // test reads the last one and the operand stack stays balanced.
    const t_RRUINT pending = emit->code->operand_words;
    for (a_Exp e = cond; e; e = e->next) {
        a_Exp next = e->next;
        e->next = nullptr;
        bool ok = emit_engine_emit_exp(emit, e);
        e->next = next;
        if (!ok) return nullptr;
        if (!next) return rr_effective_type(e);
        if (!pop_exp(emit, e)) return nullptr;
        emit->left(pending);
    }
    return nullptr;
}

namespace {

bool emit_stmt(Ruru_Emitter* emit, a_Stmt stmt, bool pop)
{
    switch (stmt->s_type) {
    case ae_stmt_exp: return emit_exp_stmt(emit, stmt->stmt_exp, pop);
    case ae_stmt_while:
        return stmt->stmt_while.is_do ? emit_engine_emit_do_while(emit, &stmt->stmt_while)
                                      : emit_engine_emit_while(emit, &stmt->stmt_while);
    case ae_stmt_until:
        return stmt->stmt_until.is_do ? emit_engine_emit_do_until(emit, &stmt->stmt_until)
                                      : emit_engine_emit_until(emit, &stmt->stmt_until);
    case ae_stmt_for: return emit_engine_emit_for(emit, &stmt->stmt_for);
    case ae_stmt_loop: return emit_engine_emit_loop(emit, &stmt->stmt_loop);
    case ae_stmt_if: return emit_engine_emit_if(emit, &stmt->stmt_if);
    case ae_stmt_code:
        emit->open_block();
        for (a_Stmt_List list = stmt->stmt_code.stmt_list; list; list = list->next)
            if (!emit_engine_emit_stmt(emit, list->stmt, true)) return false;
        emit->close_block();
        return true;
    case ae_stmt_break: return emit_loop_jump(emit, emit->code->stack_break);
    case ae_stmt_continue: return emit_loop_jump(emit, emit->code->stack_cont);
    case ae_stmt_return: return emit_engine_emit_return(emit, &stmt->stmt_return);
    }
    if (stmt->s_type == 7 || stmt->s_type == 11 || stmt->s_type == 12) return false;
    EM_error2(stmt->linepos, "(emit): internal error: unhandled statement type '%i'...", static_cast<int>(stmt->s_type));
    return true;
}

} // namespace

bool emit_engine_emit_stmt(Ruru_Emitter* emit, a_Stmt stmt, bool pop)
{
    if (!stmt) return true;
    // A statement leaves the operand stack as it found it (a `return`
    // jumps away with its value).
    Ruru_Code* code = emit->code;
    const t_RRUINT pending = code->operand_words;
    const bool ok = emit_stmt(emit, stmt, pop);
    code->operand_words = pending;
    return ok;
}

bool emit_engine_emit_while(Ruru_Emitter* emit, a_Stmt_While_* stmt)
{
    return emit_pre_test_loop(emit, stmt->cond, stmt->body, Test::on_zero, "while conditional", stmt->linepos);
}

bool emit_engine_emit_until(Ruru_Emitter* emit, a_Stmt_Until_* stmt)
{
    return emit_pre_test_loop(emit, stmt->cond, stmt->body, Test::on_nonzero, "until conditional", stmt->linepos);
}

bool emit_engine_emit_do_while(Ruru_Emitter* emit, a_Stmt_While_* stmt)
{
    return emit_post_test_loop(emit, stmt->cond, stmt->body, Test::on_nonzero, "do/while conditional",
                               stmt->linepos);
}

bool emit_engine_emit_do_until(Ruru_Emitter* emit, a_Stmt_Until_* stmt)
{
    return emit_post_test_loop(emit, stmt->cond, stmt->body, Test::on_zero, "do/until conditional", stmt->linepos);
}

bool emit_engine_emit_for(Ruru_Emitter* emit, a_Stmt_For_* stmt)
{
    push_construct_scope(emit, {exp_of(stmt->init), exp_of(stmt->cond), stmt->step});
    if (!emit_engine_emit_stmt(emit, stmt->init, true)) return false;
    const t_RRUINT start = emit->next_index();
    open_loop(emit->code);

    Ruru_Instr_Branch_Op* exit = nullptr;
    if (stmt->cond && stmt->cond->s_type == ae_stmt_exp && stmt->cond->stmt_exp) {
        Ruru_Type* type = emit_statement_condition(emit, stmt->cond->stmt_exp);
        if (!type) return false;
        exit = branch_on(emit, type, Test::on_zero, "for conditional", stmt->linepos);
        if (!exit) return false;
    } else if (!emit_engine_emit_stmt(emit, stmt->cond, false)) {
        return false;
    }
    if (!emit_as_block(emit, stmt->body)) return false;

    const t_RRUINT step = emit->next_index();
    if (stmt->step) {
        if (!emit_engine_emit_exp(emit, stmt->step)) return false;
        t_RRUINT words = 0;
        for (a_Exp e = stmt->step; e; e = e->next)
            if (!rr_words_left(e, words, 1)) return false;
        if (words) emit->append(new Ruru_Instr_Reg_Pop_Word3(words));
        release_temps_since(emit, step);
    }
    emit->append(new Ruru_Instr_Goto(start));
    if (exit) exit->set(emit->next_index());
    close_loop(emit, step);
    return true;
}

bool emit_engine_emit_loop(Ruru_Emitter* emit, a_Stmt_Loop_* stmt)
{
    push_construct_scope(emit, {stmt->count});
    // The counter is a slot of the running frame, so every activation of the
    // loop (in each shred, in each recursive call) counts on its own.
    const t_RRUINT cell = emit->alloc_local(static_cast<t_RRUINT>(sz_WORD), "@repeat", 0)->offset;
    const t_RRUINT pending = emit->code->operand_words;
    const t_RRUINT from = emit->next_index();
    if (!emit_engine_emit_exp(emit, stmt->count)) return false;
    emit->append(new Ruru_Instr_Init_Loop_Counter(cell));
    emit->left(pending); // the counter took the count
    release_temps_since(emit, from);
    const t_RRUINT start = emit->next_index();
    open_loop(emit->code);

    emit->append(new Ruru_Instr_Reg_Push_Deref(cell, kind_WORD));
    Ruru_Type* type = rr_effective_type(stmt->count);
    if (type->xid != te_int) {
        EM_error2(stmt->linepos, "(emit): internal error: unhandled type '%s' in while conditional", type->c_name());
        return false;
    }
    emit->append(new Ruru_Instr_Reg_Push_Imm(0));
    auto* exit = new Ruru_Instr_Branch_Eq_int(0);
    emit->append(exit);
    emit->append(new Ruru_Instr_Dec_int_Addr(cell));
    if (!emit_as_block(emit, stmt->body)) return false;
    emit->append(new Ruru_Instr_Goto(start));
    exit->set(emit->next_index());
    close_loop(emit, start);
    return true;
}

bool emit_engine_emit_if(Ruru_Emitter* emit, a_Stmt_If_* stmt)
{
    push_construct_scope(emit, {stmt->cond});
    Ruru_Type* type = emit_statement_condition(emit, stmt->cond);
    if (!type) return false;
    Ruru_Instr_Branch_Op* to_else = branch_on(emit, type, Test::on_zero, "if condition", stmt->linepos);
    if (!to_else) return false;
    if (!emit_as_block(emit, stmt->if_body)) return false;
    auto* to_end = new Ruru_Instr_Goto(0);
    emit->append(to_end);
    to_else->set(emit->next_index());
    if (!emit_as_block(emit, stmt->else_body)) return false;
    // Both branches meet where the condition's declarations end.
    to_end->set(emit->next_index());
    emit->pop_scope();
    return true;
}

bool emit_engine_emit_return(Ruru_Emitter* emit, a_Stmt_Return_* stmt)
{
    if (!emit_engine_emit_exp(emit, stmt->val)) return false;
    // The jump skips the ends of the open blocks: their object locals are
    // released here, after the returned object became a temporary.
    Ruru_Type* type = stmt->val ? rr_effective_type(stmt->val) : nullptr;
    if (type && isa(type, t_object)) emit->append(new Ruru_Instr_Keep_Temp);
    emit->release_scopes_from(0);
    auto* jump = new Ruru_Instr_Goto(0);
    emit->append(jump);
    emit->code->stack_return.push_back(jump);
    return true;
}
