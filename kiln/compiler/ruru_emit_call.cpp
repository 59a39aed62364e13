// Calls and spork, instantiation with pre-constructors, durations, the
// conditional expression and the unary and postfix operators.
#include <cassert>

#include "ruru_emit_constructs.h"
#include "ruru_errmsg.h"
#include "ruru_frame.h"
#include "ruru_instr_array.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_object.h"
#include "ruru_instr_stack.h"
#include "ruru_vm.h"

namespace {

// Where the frame of a call made here starts: past the locals declared so
// far, or in a file's top-level code past all of its variables, an offset
// `set` receives once the code is whole (Ruru_Code::top_level).
template <class Set>
t_RRUINT frame_offset(Ruru_Emitter* emit, Set set)
{
    // The returned offset is provisional in top-level code: a variable declared further on would
    // push the frames of calls beyond it. The stored setter overwrites it later through a raw
    // pointer to the instruction, so that instruction must still exist when the setters run.
    if (emit->code->top_level) emit->code->at_frame_end.push_back(set);
    return emit->code->frame->curr_offset;
}

// A function without a definition counts as not native, so its call takes the virtual-machine path
// and no return kind is checked.
bool is_native(const Ruru_Func* func) { return func->def && func->def->s_type == 1; }

// Emits the arguments first and the function expression last, which leaves the function value on
// top of the operand stack, where the call sequence picks it up. A call without arguments emits
// just the function.
bool emit_call_parts(Ruru_Emitter* emit, a_Exp_Func_Call_* call)
{
    if (call->args && !emit_engine_emit_operands(emit, call->args, call->func)) {
        EM_error2(call->linepos, "(emit): internal error in emitting function call arguments...");
        return false;
    }
    if (!emit_engine_emit_exp(emit, call->func)) {
        EM_error2(call->linepos, "(emit): internal error in evaluating function call...");
        return false;
    }
    return true;
}

} // namespace

bool emit_engine_emit_exp_func_call(Ruru_Emitter* emit, a_Exp_Func_Call_* call, bool spork)
{
    // A sporked call arrives here with its parts already emitted into the parent's buffer by
    // emit_engine_emit_spork. Emitting them again would evaluate the arguments a second time,
    // inside the child.
    if (!spork && !emit_call_parts(emit, call)) return false;
    // A sporked call's object is held by its shred until it ends.
    const bool holds_this = !call->rr_func->is_member || !(spork || rr_steady_object(call->func));
    return emit_engine_emit_exp_func_call(emit, call->rr_func, call->ret_type, call->linepos, holds_this);
}

// Expects the function value on top of the operand stack. It turns that into code, pushes the
// frame offset above it, then appends the call instruction that uses both, so these three must
// stay in this order.
bool emit_engine_emit_exp_func_call(Ruru_Emitter* emit, Ruru_Func* func, Ruru_Type* type, int line, bool holds_this)
{
    emit->append(new Ruru_Instr_Func_To_Code);
    auto* offset = new Ruru_Instr_Reg_Push_Imm;
    // The offset is set at once for ordinary code; in top-level code the same setter runs again
    // with the final value.
    offset->set(frame_offset(emit, [offset](t_RRUINT at) { offset->set(at); }));
    emit->append(offset);
    if (!is_native(func)) {
        emit->append(new Ruru_Instr_Func_Call(holds_this));
        return true;
    }
    // The size of the return type doubles as its kind. A native call is told how its result is to
    // be stored, so a size outside these four is refused, while a virtual-machine call above needs
    // no kind.
    const t_RRUINT kind = type->size;
    if (kind != kind_VOID && kind != kind_WORD && kind != kind_FLOAT && kind != kind_PAIR) {
        EM_error2(line, "(emit): internal error: %i func call not handled", static_cast<int>(kind));
        return false;
    }
    if (func->is_member) emit->append(new Ruru_Instr_Func_Call_Member(kind));
    else emit->append(new Ruru_Instr_Func_Call_Static(kind));
    return true;
}

// Splits the work between two code bodies: the parent evaluates the arguments and the function,
// and a small child body makes the call. The parent then pushes the child's code and the spork
// instruction, which is told how many argument bytes there are.
bool emit_engine_emit_spork(Ruru_Emitter* emit, a_Exp_Func_Call_* call)
{
    if (!emit_call_parts(emit, call)) return false;

    // From here append writes to the child's buffer. The parent's buffer waits on the stack and
    // has to be restored on both the success and the failure path.
    emit->stack.push_back(emit->code);
    emit->code = new Ruru_Code;
    emit->code->name = "spork~exp";
    emit->code->need_this = call->rr_func->is_member;
    emit->append(new Ruru_Instr_Mem_Push_Imm(0));
    const bool ok = emit_engine_emit_exp_func_call(emit, call, true);
    if (ok) emit->append(new Ruru_Instr_EOC);
    // On success the instructions move into a new code body, so deleting the buffer below frees
    // only what remains. On failure they are still in the buffer and go with it.
    Ruru_VM_Code* code = ok ? emit_to_code(emit->code, nullptr, emit->dump) : nullptr;

    assert(emit->stack.size() > 0 && "emit->stack.size() > 0");
    delete emit->code;
    emit->code = emit->stack.back();
    emit->stack.pop_back();
    if (!ok) return false;

    // The code that sporks keeps the spork code alive.
    emit->hold(code);
    // Each object argument is recorded by its byte offset, taken before its own size is added.
    // With three arguments of 8 bytes, the second an object, object_args becomes {8} and bytes
    // ends at 24. No arguments gives 0 and an empty list.
    t_RRUINT bytes = 0;
    std::vector<t_RRUINT> object_args; // the child holds these until it ends
    for (a_Exp arg = call->args; arg; arg = arg->next) {
        Ruru_Type* type = rr_effective_type(arg);
        if (isa(type, t_object)) object_args.push_back(bytes);
        bytes += rr_type_bytes(type);
    }
    // The code's address is embedded in the instruction as a plain number, which by itself keeps
    // nothing alive; the hold above does that.
    emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(code)));
    emit->append(new Ruru_Instr_Spork(bytes, std::move(object_args)));
    return true;
}

// For a plain reference no code is emitted, since there is no object to build. For an array,
// `array` must be present: its dimension expressions run first and leave the sizes for the
// allocation. Elements are constructed just when they are objects and not references.
bool emit_engine_instantiate_object(Ruru_Emitter* emit, Ruru_Type* type, a_Array_Sub array, bool is_ref)
{
    if (type->array_depth == 0) {
        if (!is_ref) {
            emit->append(new Ruru_Instr_Instantiate_Object(type));
            emit_engine_pre_constructor(emit, type);
        }
        return true;
    }
    if (!emit_engine_emit_exp(emit, array->exp_list)) return false;
    Ruru_Type* element = type->array_type;
    emit->append(new Ruru_Instr_Array_Alloc(type->array_depth, element, emit->code->frame->curr_offset, is_ref));
    if (isobj(element) && !is_ref) emit_engine_pre_constructor_array(emit, element);
    return true;
}

// Recurses to the parent before emitting its own step, so base parts are set up first. For C
// extending B extending A the order is A, B, C, and a class without a pre-constructor is passed
// over while its ancestors still run.
bool emit_engine_pre_constructor(Ruru_Emitter* emit, Ruru_Type* type)
{
    if (type->parent) emit_engine_pre_constructor(emit, type->parent);
    if (type->has_constructor) {
        // The class's own code must have been emitted before anything instantiates it.
        assert(type->info->pre_ctor != nullptr && "type->info->pre_ctor != NULL");
        auto* pre_ctor = new Ruru_Instr_Pre_Constructor(type->info->pre_ctor, 0);
        pre_ctor->set_stack_offset(frame_offset(emit, [pre_ctor](t_RRUINT at) { pre_ctor->set_stack_offset(at); }));
        emit->append(pre_ctor);
    }
    return true;
}

// Wraps the element's pre-constructors in a loop. With the top at index 10 and one pre-constructor
// at 11, the bottom sits at 12 and jumps back to 10, and the top's exit is set to 13, the closing
// instruction. The exit is unknown when the top is appended, hence the later set.
bool emit_engine_pre_constructor_array(Ruru_Emitter* emit, Ruru_Type* type)
{
    const t_RRUINT top_index = emit->next_index();
    auto* top = new Ruru_Instr_Pre_Ctor_Array_Top(0, type);
    emit->append(top);
    emit_engine_pre_constructor(emit, type);
    emit->append(new Ruru_Instr_Pre_Ctor_Array_Bottom(top_index));
    top->set(emit->next_index());
    emit->append(new Ruru_Instr_Pre_Ctor_Array_Post);
    return true;
}

bool emit_engine_emit_exp_dur(Ruru_Emitter* emit, a_Exp_Dur_* dur)
{
    if (!emit_engine_emit_exp(emit, dur->base)) return false;
    // The cast has to come before the unit is emitted, while the base value is still on top of the
    // stack. For 2::second the integer 2 becomes 2.0 and is then multiplied by the unit's value.
    if (dur->base->type->xid == te_int) emit->append(new Ruru_Instr_Cast_int2double);
    if (!emit_engine_emit_exp(emit, dur->unit)) return false;
    emit->append(new Ruru_Instr_Times_double);
    return true;
}

// Compares the condition with zero and jumps to the else part when equal. If the branch is at
// index 6 and each part takes one instruction, the first value is at 7, the jump over the else at
// 8, the else value at 9, and both ways meet at 10.
bool emit_engine_emit_exp_if(Ruru_Emitter* emit, a_Exp_If_* exp_if)
{
    emit->push_scope();
    const t_RRUINT pending = emit->code->operand_words;
    Ruru_Type* type = rr_emit_condition(emit, exp_if->cond);
    if (!type) return false;
    Ruru_Instr_Branch_Op* to_else;
    switch (type->xid) {
    case te_int:
        emit->append(new Ruru_Instr_Reg_Push_Imm(0));
        to_else = new Ruru_Instr_Branch_Eq_int(0);
        break;
    // These three types are all compared as doubles, so they share one zero and one branch.
    case te_float:
    case te_time:
    case te_dur:
        emit->append(new Ruru_Instr_Reg_Push_Imm2(0.0));
        to_else = new Ruru_Instr_Branch_Eq_double(0);
        break;
    default:
        EM_error2(exp_if->linepos, "(emit): internal error: unhandled type '%s' in if condition", type->c_name());
        return false;
    }
    emit->append(to_else);
    // Either branch runs where the branch took the condition.
    emit->left(pending);
    if (!emit_engine_emit_exp(emit, exp_if->if_exp)) return false;
    auto* to_end = new Ruru_Instr_Goto(0);
    emit->append(to_end);
    to_else->set(emit->next_index());
    // Only one part runs, so the first part's value must not be counted beneath the second's.
    // Without this reset the pending word count would stay too high for the code that follows.
    emit->left(pending);
    if (!emit_engine_emit_exp(emit, exp_if->else_exp)) return false;
    emit->pop_scope();
    to_end->set(emit->next_index());
    return true;
}

namespace {

// `text` must contain exactly one %s, which receives the type name. The false result lets a caller
// report and fail in one statement.
bool unary_type_error(a_Exp_Unary_* unary, Ruru_Type* t, const char* text)
{
    EM_error2(unary->linepos, text, t->c_name());
    return false;
}

} // namespace

bool emit_engine_emit_exp_unary(Ruru_Emitter* emit, a_Exp_Unary_* unary)
{
    // A spork emits its operand itself, split between parent and child; emitting it here too would
    // also make the call in the parent.
    if (unary->op != ae_op_spork && !emit_engine_emit_exp(emit, unary->exp)) return false;
    Ruru_Type* t = unary->self->type;
    assert(t != nullptr && "t != NULL");
    a_Exp operand = unary->exp;
    switch (unary->op) {
    case ae_op_minus:
        if (operand->type->xid == te_int) emit->append(new Ruru_Instr_Negate_int);
        else if (operand->type->xid == te_float) emit->append(new Ruru_Instr_Negate_double);
        else return unary_type_error(unary, operand->type, "(emit): internal error: unhandled type '%s' for unary '-' operator");
        return true;
    case ae_op_plusplus:
    case ae_op_minusminus: {
        const bool inc = unary->op == ae_op_plusplus;
        // The instruction writes the new value back, so the operand must be a variable and not
        // just a value.
        if (operand->s_meta != ae_meta_var) {
            EM_error2(unary->linepos, inc ? "(emit): target for '++' not mutable..." : "(emit): target for '--' not mutable...");
            return false;
        }
        if (operand->type->xid != te_int)
            return unary_type_error(unary, operand->type,
                                    inc ? "(emit): internal error: unhandled type '%s' for pre '++'' operator"
                                        : "(emit): internal error: unhandled type '%s' for pre '--' operator");
        if (inc) emit->append(new Ruru_Instr_PreInc_int);
        else emit->append(new Ruru_Instr_PreDec_int);
        return true;
    }
    case ae_op_tilda:
        if (operand->type->xid != te_int)
            return unary_type_error(unary, operand->type, "(emit): internal error: unhandled type '%s' for '~' operator");
        emit->append(new Ruru_Instr_Complement_int);
        return true;
    case ae_op_exclamation:
        if (operand->type->xid != te_int)
            return unary_type_error(unary, operand->type, "(emit): internal error: unhandled type '%s' for '!' operator");
        emit->append(new Ruru_Instr_Not_int);
        return true;
    case ae_op_spork:
        if (!operand || operand->s_type != ae_exp_func_call) {
            EM_error2(unary->linepos, "(emit): internal error: sporking non-function call...");
            return false;
        }
        return emit_engine_emit_spork(emit, &operand->func_call);
    case ae_op_new:
        // With no type node on the expression, the object is treated as not a reference and is
        // built. A type that is not an object emits nothing further and still succeeds.
        if (isobj(t)) return emit_engine_instantiate_object(emit, t, unary->array, unary->type && unary->type->ref);
        return true;
    default: break;
    }
    EM_error2(unary->linepos, "(emit): internal error: unhandled unary op '%s", op2str(unary->op));
    return false;
}

// The operand is emitted before the operator and type checks, so a failure leaves its instructions
// in the buffer; a false result means the buffer's code is incomplete.
bool emit_engine_emit_exp_postfix(Ruru_Emitter* emit, a_Exp_Postfix_* postfix)
{
    if (!emit_engine_emit_exp(emit, postfix->exp)) return false;
    const bool inc = postfix->op == ae_op_plusplus;
    if (!inc && postfix->op != ae_op_minusminus) {
        EM_error2(postfix->linepos, "(emit): internal error: unhandled postfix operator '%s'", op2str(postfix->op));
        return false;
    }
    if (postfix->exp->type->xid != te_int) {
        EM_error2(postfix->linepos,
                  inc ? "(emit): internal error: unhandled type '%s' for post '++' operator"
                      : "(emit): internal error: unhandled type '%s' for post '--' operator",
                  postfix->exp->type->c_name());
        return false;
    }
    if (inc) emit->append(new Ruru_Instr_PostInc_int);
    else emit->append(new Ruru_Instr_PostDec_int);
    return true;
}
