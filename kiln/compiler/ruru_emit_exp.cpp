// Expressions: the dispatcher with its conversions, primaries, variable
// access, declarations, member access, subscripts and array literals.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "ruru_emit_constructs.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_frame.h"
#include "ruru_instr_array.h"
#include "ruru_instr_cast.h"
#include "ruru_instr_object.h"
#include "ruru_instr_stack.h"
#include "ruru_instr_time.h"
#include "ruru_special_names.h"
#include "ruru_string.h"
#include "ruru_type_check_util.h"

namespace {

// Turns expression trees into instructions appended to the emitter's code, operands ahead of the
// instruction that uses them. emit_engine_emit_exp walks a chain through `next`: for each
// expression it calls the dispatcher below, adds the conversion to `cast_to`, then tells the
// emitter how many words now lie on the operand stack. The functions for each kind call back into
// it for their operands. A node's `emit_var` asks for an address instead of a value, so it must be
// set before the node is emitted. A false result goes straight up, leaving already appended
// instructions in place.
bool emit_one(Ruru_Emitter* emit, a_Exp exp)
{
    switch (exp->s_type) {
    case ae_exp_binary: return emit_engine_emit_exp_binary(emit, &exp->binary);
    case ae_exp_unary: return emit_engine_emit_exp_unary(emit, &exp->unary);
    case ae_exp_cast:
        if (!emit_engine_emit_exp(emit, exp->cast.exp) || !emit_engine_emit_cast(emit, exp->type, exp->cast.exp->type))
            return false;
        // Down the class tree the object's own class decides, when it runs.
        if (exp->cast.is_downcast) emit->append(new Ruru_Instr_Cast_Check(exp->type));
        return true;
    case ae_exp_postfix: return emit_engine_emit_exp_postfix(emit, &exp->postfix);
    case ae_exp_dur: return emit_engine_emit_exp_dur(emit, &exp->dur);
    case ae_exp_primary: return emit_engine_emit_exp_primary(emit, &exp->primary);
    case ae_exp_array: return emit_engine_emit_exp_array(emit, &exp->array);
    case ae_exp_func_call: return emit_engine_emit_exp_func_call(emit, &exp->func_call, false);
    case ae_exp_dot_member: return emit_engine_emit_exp_dot_member(emit, &exp->dot_member);
    case ae_exp_if: return emit_engine_emit_exp_if(emit, &exp->exp_if);
    case ae_exp_decl: return emit_engine_emit_exp_decl(emit, &exp->decl);
    }
    EM_error2(exp->linepos, "(emit): internal error: unhandled expression type '%i'...", static_cast<int>(exp->s_type));
    return false;
}

// --- identifiers ---

// The instruction for a special name, or null for an ordinary one.
Ruru_Instr* special_name(S_Symbol s)
{
    // Symbols are compared by identity, not by spelling. The caller asks here first, so a special
    // name wins over whatever value the primary carries.
    const Ruru_Special_Names& n = rr_special_names();
    if (s == n.now) return new Ruru_Instr_Reg_Push_Now;
    if (s == n.this_) return new Ruru_Instr_Reg_Push_This;
    if (s == n.me) return new Ruru_Instr_Reg_Push_Me;
    if (s == n.true_) return new Ruru_Instr_Reg_Push_Imm(1);
    if (s == n.false_) return new Ruru_Instr_Reg_Push_Imm(0);
    if (s == n.maybe) return new Ruru_Instr_Reg_Push_Maybe;
    if (s == n.null || s == n.NULL_) return new Ruru_Instr_Reg_Push_Imm(0);
    if (s == n.pi) return new Ruru_Instr_Reg_Push_Imm2(3.141592653589793);
    if (s == n.dac) return new Ruru_Instr_DAC;
    if (s == n.adc) return new Ruru_Instr_ADC;
    if (s == n.bunghole || s == n.blackhole) return new Ruru_Instr_Bunghole;
    return nullptr;
}

// A built-in duration of the global namespace named by the primary; a
// variable of the program with the same name is not one.
bool builtin_dur(Ruru_Emitter* emit, a_Exp_Primary_* primary, double* value)
{
    // A primary without a value, or whose value is the global one, may name a built-in. If a
    // program declares its own variable with the name of a duration, primary->value differs from
    // `global`, the answer is false, and the caller goes on to emit an ordinary variable.
    Ruru_Value* global = emit->env->global()->lookup_value(primary->var, 0);
    if (primary->value && primary->value != global) return false;
    return emit->find_dur(S_name(primary->var), value);
}

bool emit_string_literal(Ruru_Emitter* emit, const char* text)
{
    // The string is made once, while emitting, and its address becomes part of the instruction. A
    // literal in a loop that runs three times therefore pushes the same object three times, which
    // is why the emitter has to hold it for as long as the code may run.
    Ruru_String* str = rr_new_string(text, nullptr);
    if (!str) {
        EM_printf("[ruru](emitter): OutOfMemory: while allocating string literal '%s'\n", text);
        return false;
    }
    str->is_literal = true;
    emit->hold(str);
    emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(str)));
    return true;
}

// Gives null for a size that has no push instruction; the caller must test for that before
// appending and report it. `global` is 1 for a context global and 0 for a slot of the frame.
Ruru_Instr* push_of_size(t_RRUINT kind, t_RRUINT offset, t_RRWORD global)
{
    switch (kind) {
    case kind_WORD: return new Ruru_Instr_Reg_Push_Mem(offset, global);
    case kind_FLOAT: return new Ruru_Instr_Reg_Push_Mem2(offset, global);
    case kind_PAIR: return new Ruru_Instr_Reg_Push_Mem4(offset, global);
    }
    return nullptr;
}

// A record zero-filled, as the parser makes them.
template <class T>
void zero(T& record)
{
    // Clearing matters beyond tidiness: a null `next` ends the chain walk after this node, a null
    // `cast_to` adds no conversion, and a zero `emit_var` makes `this` a pushed value and not an
    // address.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// `name` as `this.name`: a member or static variable or function of a class,
// named bare inside it.
bool emit_as_this_member(Ruru_Emitter* emit, Ruru_Value* v, bool emit_addr, int line)
{
    // A static is reached through its class, whichever class names it; a
    // member needs an instance of its own class (the type check refuses
    // the rest).
    if (!v->is_static && !isa(emit->env->class_def, v->owner_class)) {
        EM_error2(line, "(emit): internal error: member '%s' named outside its class...", v->name.c_str());
        return false;
    }
    // Builds the tree that `this.name` would have given, so that bare and dotted access share one
    // path. Both nodes live on this function's stack and are gone when it returns, so nothing
    // emitted may keep a pointer to them.
    a_Exp_ self_exp;
    a_Exp_ dot;
    zero(self_exp);
    zero(dot);
    self_exp.s_type = ae_exp_primary;
    self_exp.s_meta = ae_meta_value;
    self_exp.type = v->owner_class;
    self_exp.primary.s_type = ae_primary_var;
    self_exp.primary.var = rr_special_names().this_;
    self_exp.primary.self = &self_exp;
    self_exp.linepos = self_exp.primary.linepos = line;

    dot.s_type = ae_exp_dot_member;
    dot.s_meta = ae_meta_var;
    dot.type = v->type;
    // The request for an address moves from the bare name to the dot node, because the member
    // access reads it from there. Without it, an assignment to a bare member would receive the
    // member's value.
    dot.emit_var = emit_addr;
    dot.dot_member.base = &self_exp;
    dot.dot_member.t_base = v->owner_class;
    // Only the name is carried over; the member access looks the value up again in the owner class
    // set as `t_base`.
    dot.dot_member.xid = insert_symbol(v->name.c_str());
    dot.dot_member.self = &dot;
    dot.linepos = dot.dot_member.linepos = line;
    if (emit_engine_emit_exp_dot_member(emit, &dot.dot_member)) return true;
    EM_error2(line, "(emit): internal error: symbol transformation failed...");
    return false;
}

// --- declarations ---

Ruru_Instr* alloc_of_size(t_RRUINT kind, t_RRUINT offset, bool member)
{
    switch (kind) {
    // The cast gives both arms of the conditional one pointer type, since two different derived
    // instruction types have no common type by themselves.
    case kind_WORD: return member ? static_cast<Ruru_Instr*>(new Ruru_Instr_Alloc_Member_Word(offset))
                                  : new Ruru_Instr_Alloc_Word(offset);
    case kind_FLOAT: return member ? static_cast<Ruru_Instr*>(new Ruru_Instr_Alloc_Member_Word2(offset))
                                   : new Ruru_Instr_Alloc_Word2(offset);
    case kind_PAIR: return member ? static_cast<Ruru_Instr*>(new Ruru_Instr_Alloc_Member_Word4(offset))
                                  : new Ruru_Instr_Alloc_Word4(offset);
    }
    return nullptr;
}

bool emit_decl_storage(Ruru_Emitter* emit, a_Exp_Decl_* decl, a_Var_Decl var, bool is_ref)
{
    Ruru_Value* value = var->value;
    Ruru_Type* type = value->type;
    const t_RRUINT kind = type->size;
    // The size is refused before anything is appended or a local declared, so past this point
    // alloc_of_size cannot return null.
    if (kind != kind_WORD && kind != kind_FLOAT && kind != kind_PAIR) {
        EM_error2(decl->linepos, "(emit): unhandle decl size of '%i'...", static_cast<int>(kind));
        return false;
    }
    // A member already has its offset inside the object, so it is read here and not assigned. Only
    // the local path below writes value->offset.
    if (value->is_member) {
        emit->append(alloc_of_size(kind, value->offset, true));
        return true;
    }
    // A static needs a class to live in: the one that declared it, else the one being emitted. The
    // final 1 asks for the address, in the place where member access passes `emit_var`. A
    // declaration marked static outside a class falls through and becomes a local.
    if (decl->is_static && emit->env->class_def) {
        Ruru_Type* owner = value->owner_class ? value->owner_class : emit->env->class_def;
        emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(owner)));
        emit->append(new Ruru_Instr_Dot_Static_Data(value->offset, kind, 1));
        return true;
    }
    Ruru_Local* local = emit->declare_local(value, rr_type_bytes(type), is_ref);
    if (!local) {
        EM_error2(decl->linepos, "(emit): internal error: cannot allocate local '%s'...", value->name.c_str());
        return false;
    }
    // Later uses of the variable push from value->offset, so the slot has to be recorded here
    // before any of them is emitted.
    value->offset = local->offset;
    // In a loop's head the declaration runs again on every pass.
    if (isa(type, t_object) && emit->redeclares()) emit->append(new Ruru_Instr_Release_Object_Local(local->offset));
    // This must come after the release above: allocation starts the slot at null, and doing it
    // first would lose the reference kept from the previous pass without releasing it.
    emit->append(alloc_of_size(kind, local->offset, false));
    // The slot starts null and every store into it (Assign_Object, the
    // string assignments) counts, so it owns what it holds.
    if (isa(type, t_object)) emit->own(local);
    return true;
}

// --- member access ---

// The class a static member lives in: the class that declared it.
Ruru_Type* declaring_class(Ruru_Value* value, Ruru_Type* cls)
{
    return value->owner_class ? value->owner_class : cls;
}

// Callers come here without having emitted the base, so no object lies on the operand stack to be
// dropped. Functions and ordinary static data push the declaring class first, for the instruction
// that follows.
bool emit_static_member(Ruru_Emitter* emit, Ruru_Type* cls, Ruru_Value* value, a_Exp_Dot_Member_* member)
{
    a_Exp self = member->self;
    if (isfunc(value->type)) {
        Ruru_Func* func = value->func_ref;
        assert(func != nullptr && "func != NULL");
        emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(declaring_class(value, cls))));
        emit->append(new Ruru_Instr_Dot_Static_Func(func));
        return true;
    }
    // Data with an address of its own is reached directly, so no class is pushed for it.
    if (value->addr) {
        emit->append(new Ruru_Instr_Dot_Static_Import_Data(value->addr, self->type->size, self->emit_var));
        return true;
    }
    emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(declaring_class(value, cls))));
    emit->append(new Ruru_Instr_Dot_Static_Data(value->offset, self->type->size, self->emit_var));
    return true;
}

bool emit_complex_part(Ruru_Emitter* emit, a_Exp_Dot_Member_* member, bool is_complex)
{
    a_Exp base = member->base;
    a_Exp self = member->self;
    const S_Symbol name = member->xid;
    // `re` and `mag` are the first half of the pair, `im` and `phase` the second. The comparison
    // relies on insert_symbol giving the same symbol for the same spelling.
    const bool is_first = name == insert_symbol(is_complex ? "re" : "mag");
    assert((is_first || name == insert_symbol(is_complex ? "im" : "phase")) && "FALSE");

    // A variable base is emitted as an address, and the part is then read or addressed through it.
    // For `z.im` with a variable z, that is z's address followed by Dot_Cmp_Second(true, ...). A
    // base that is only a value has no storage to write to, so asking for its part's address is an
    // error. The marking must precede the emission of the base, which reads it.
    const bool base_is_var = base->s_meta == ae_meta_var;
    if (base_is_var) {
        rr_mark_emit_var(base);
    } else if (self->emit_var) {
        EM_error2(base->linepos, is_complex ? "(emit): cannot assign value to literal 'complex' value..."
                                            : "(emit): cannot assign value to literal 'polar' value...");
        return false;
    }
    if (!emit_engine_emit_exp(emit, base)) return false;
    if (is_first) emit->append(new Ruru_Instr_Dot_Cmp_First(base_is_var, self->emit_var));
    else emit->append(new Ruru_Instr_Dot_Cmp_Second(base_is_var, self->emit_var));
    return true;
}

// Words of a value of the type on the operand stack (two for a size it
// cannot hold, which the emission reports).
t_RRUINT value_words(const Ruru_Type* type)
{
    // A null type counts as void and so as no words.
    switch (type ? type->size : kind_VOID) {
    case kind_VOID: return 0;
    case kind_WORD:
    case kind_FLOAT:
    case kind_PAIR: return static_cast<t_RRUINT>(rr_kind_words(type->size));
    default: return 2;
    }
}

// Words one expression leaves on the operand stack: an address where it is
// emitted as a variable, one per variable of a declaration, every printed
// value of a print, else its value (converted where it is).
t_RRUINT words_left(a_Exp exp)
{
    // Declarations are tested before `emit_var`, because one that is written through still leaves
    // a word for each variable: `int a, b` counts 2, not 1.
    if (exp->s_type == ae_exp_decl) return static_cast<t_RRUINT>(exp->decl.num_var_decls);
    if (exp->s_type == ae_exp_primary && exp->primary.s_type == ae_primary_print) {
        t_RRUINT words = 0;
        for (a_Exp e = exp->primary.exp; e; e = e->next) words += words_left(e);
        return words;
    }
    if (exp->emit_var) return 1;
    // The larger of the two sizes is taken. A value of 1 word converted to one of 2 counts as 2,
    // and so does the reverse, so the count covers the value both before and after its conversion.
    const t_RRUINT own = value_words(exp->type);
    const t_RRUINT converted = exp->cast_to ? value_words(exp->cast_to) : 0;
    return own > converted ? own : converted;
}

} // namespace

bool rr_names_this(a_Exp exp)
{
    return exp->s_type == ae_exp_primary && exp->primary.s_type == ae_primary_var &&
           exp->primary.var == rr_special_names().this_;
}

bool rr_names_frame_variable(a_Exp exp)
{
    if (exp->s_type != ae_exp_primary || exp->primary.s_type != ae_primary_var) return false;
    const Ruru_Value* v = exp->primary.value;
    // Each test excludes something that code outside the frame could reach or that is no slot of
    // the frame: context globals, members, statics, imported data and functions. rr_needs_hold
    // depends on this: for a name that passes, it looks only for stores made by the expression
    // itself and ignores calls.
    return v && !v->is_context_global && !v->is_member && !v->is_static && !v->addr && !v->func_ref;
}

bool rr_steady_object(a_Exp func)
{
    // A member function named bare inside its class runs on `this`.
    if (func->s_type == ae_exp_primary && func->primary.s_type == ae_primary_var && func->primary.value)
        return func->primary.value->is_member;
    // Only a base named directly counts. `this.f` and `a.f` with a local `a` are steady; `a.b.f`
    // and `a[0].f` are not, because other code may replace the object in that member or element
    // while the call runs.
    if (func->s_type != ae_exp_dot_member) return false;
    a_Exp base = func->dot_member.base;
    return rr_names_this(base) || rr_names_frame_variable(base);
}

bool emit_engine_emit_exp(Ruru_Emitter* emit, a_Exp exp)
{
    // Each value of a chain stays while the next ones are emitted.
    for (; exp; exp = exp->next) {
        // Read afresh for each expression, before it is emitted, so that words used only in
        // passing do not count. With 5 words below and a value of 2 words, the emitter is told 7
        // afterwards. An empty list emits nothing and succeeds.
        const t_RRUINT below = emit->code->operand_words;
        if (!emit_one(emit, exp)) return false;
        if (exp->cast_to && !emit_engine_emit_cast(emit, exp->cast_to, exp->type)) return false;
        emit->left(below + words_left(exp));
    }
    return true;
}

bool emit_engine_emit_exp_primary(Ruru_Emitter* emit, a_Exp_Primary_* primary)
{
    switch (primary->s_type) {
    case ae_primary_var: {
        // The order decides what a name means: special names first, then built-in durations, then
        // variables and functions.
        if (Ruru_Instr* instr = special_name(primary->var)) {
            emit->append(instr);
            return true;
        }
        double dur = 0;
        if (builtin_dur(emit, primary, &dur)) {
            emit->append(new Ruru_Instr_Reg_Push_Imm2(dur));
            return true;
        }
        return emit_engine_emit_symbol(emit, primary->var, primary->value, primary->self->emit_var != 0,
                                       primary->linepos);
    }
    case ae_primary_num: emit->append(new Ruru_Instr_Reg_Push_Imm(static_cast<t_RRWORD>(primary->num))); return true;
    case ae_primary_float: emit->append(new Ruru_Instr_Reg_Push_Imm2(primary->fnum)); return true;
    case ae_primary_str: return emit_string_literal(emit, primary->str);
    case ae_primary_array: return emit_engine_emit_array_lit(emit, primary->array);
    case ae_primary_print: return emit_engine_emit_print(emit, primary->exp);
    // Only the first part is named here, but the chain walk follows `next`, so a second part
    // linked behind it is emitted right after it and the pair lies in order on the stack.
    case ae_primary_complex: return emit_engine_emit_exp(emit, primary->complex->re);
    case ae_primary_polar: return emit_engine_emit_exp(emit, primary->polar->mod);
    default: return true;
    }
}

bool emit_engine_emit_symbol(Ruru_Emitter* emit, S_Symbol symbol, Ruru_Value* v, bool emit_addr, int line)
{
    if (!v) {
        EM_error2(line, "(emit): internal error: undefined symbol '%s'...", S_name(symbol));
        return false;
    }
    // This has to come before any use of v->offset below, which is taken as a place in the frame
    // or among the globals; a class member's offset counts from its object or class.
    if (v->owner_class && (v->is_member || v->is_static)) return emit_as_this_member(emit, v, emit_addr, line);

    const t_RRWORD global = v->is_context_global ? 1 : 0;
    if (emit_addr) {
        emit->append(new Ruru_Instr_Reg_Push_Mem_Addr(v->offset, global));
        return true;
    }
    // A function has no slot to load from, so its address goes into the code as an immediate.
    if (v->func_ref) {
        emit->append(new Ruru_Instr_Reg_Push_Imm(rr_imm(v->func_ref)));
        return true;
    }
    Ruru_Instr* push = push_of_size(v->type->size, v->offset, global);
    if (!push) {
        EM_error2(line, "(emit): internal error: symbol '%s' has size '%i'...", S_name(symbol),
                  static_cast<int>(v->type->size));
        return false;
    }
    emit->append(push);
    return true;
}

bool emit_engine_emit_exp_decl(Ruru_Emitter* emit, a_Exp_Decl_* decl)
{
    const bool is_ref = decl->type && decl->type->ref;
    // Each variable leaves a word while the next ones are made.
    t_RRUINT pending = emit->code->operand_words;
    // What is made depends on the declaration. For a class Foo, `Foo a` makes an object and `Foo
    // b[3]` an array, while `Foo @ r` and `Foo c[]` make nothing and leave their slot null. `Foo @
    // d[4]` still makes the array, with `is_ref` passed on to the instantiation.
    for (a_Var_Decl_List list = decl->var_decl_list; list; list = list->next) {
        a_Var_Decl var = list->var_decl;
        Ruru_Type* type = var->value->type;
        bool made = false;
        if (isobj(type)) {
            if (!var->array) {
                if (!is_ref) {
                    if (!emit_engine_instantiate_object(emit, type, nullptr, false)) return false;
                    made = true;
                }
            } else if (var->array->exp_list) {
                if (!emit_engine_instantiate_object(emit, type, var->array, is_ref)) return false;
                made = true;
            }
        }
        // The made object is already on the stack when the storage pushes the variable's address
        // above it, the order in which the assignment below finds its operands.
        if (!emit_decl_storage(emit, decl, var, is_ref)) return false;
        // A made object stored in its variable leaves the object, or the
        // variable's address where an operator writes through the
        // declaration ("a" +=> string s).
        if (made && decl->self->emit_var) emit->append(new Ruru_Instr_Assign_Object_Addr);
        else if (made) emit->append(new Ruru_Instr_Assign_Object);
        // Each variable counts one word, whatever its making used in between. With 4 words below,
        // three variables give 5, 6 and 7.
        emit->left(++pending);
    }
    return true;
}

bool emit_engine_emit_exp_dot_member(Ruru_Emitter* emit, a_Exp_Dot_Member_* member)
{
    Ruru_Type* base_type = member->t_base;
    a_Exp self = member->self;
    if (base_type->xid == te_complex) return emit_complex_part(emit, member, true);
    if (base_type->xid == te_polar) return emit_complex_part(emit, member, false);

    // For such a base, `array_type` carries the class that is named. No instance exists, so the
    // base is not emitted.
    if (isa(base_type, t_class)) {
        // The base names a class: static members only.
        Ruru_Type* cls = base_type->array_type;
        assert(cls && cls->info != nullptr && "t_base->info != NULL");
        Ruru_Value* value = type_engine_find_value(cls, member->xid);
        assert(value != nullptr && "value != NULL");
        return emit_static_member(emit, cls, value, member);
    }

    assert(base_type->info != nullptr && "t_base->info != NULL");
    Ruru_Value* value = type_engine_find_value(base_type, member->xid);
    assert(value != nullptr && "value != NULL");
    if (isfunc(value->type)) {
        Ruru_Func* func = value->func_ref;
        assert(func != nullptr && "func != NULL");
        if (!func->is_member) return emit_static_member(emit, base_type, value, member);
        if (!emit_engine_emit_exp(emit, member->base)) return false;
        // The object is needed twice: once to find the function by its index at run time, and once
        // more as the object the call runs on.
        emit->append(new Ruru_Instr_Reg_Dup_Last);
        emit->append(new Ruru_Instr_Dot_Member_Func(func->vt_index));
        return true;
    }
    if (value->is_static) return emit_static_member(emit, base_type, value, member);
    if (!emit_engine_emit_exp(emit, member->base)) return false;
    // Depending on `emit_var`, the instruction leaves the member's address or its value; the size
    // matters for the latter.
    emit->append(new Ruru_Instr_Dot_Member_Data(value->offset, self->type->size, self->emit_var));
    return true;
}

bool emit_engine_emit_exp_array(Ruru_Emitter* emit, a_Exp_Array_* array)
{
    a_Exp self = array->self;
    Ruru_Type* base_type = array->base->type;
    // The number of dimensions this access removes. With `int m[][]`, `m[1][2]` goes from depth 2
    // to 0 and gives 2, while `m[1]` goes from 2 to 1 and gives 1, its result being an array.
    const t_RRUINT depth = base_type->array_depth - self->type->array_depth;
    const t_RRUINT kind = self->type->size;
    if (depth == 0) {
        EM_error2(array->linepos, "(emit): internal error: array with 0 depth...");
        return false;
    }
    if (!array->indices) {
        EM_error2(array->linepos, "(emit): internal error: NULL array sub...");
        return false;
    }
    if (!array->indices->exp_list) {
        EM_error2(array->linepos, "(emit): internal error: NULL array exp...");
        return false;
    }
    // The base goes first and the indices above it. They are passed as `then`, so the array is
    // held if they may drop it: in `a[f()]` a global `a` is held, because f may assign it, whereas
    // a local `a` is not, since the call cannot store into this frame.
    if (!emit_engine_emit_operands(emit, array->base, array->indices->exp_list) ||
        !emit_engine_emit_exp(emit, array->indices->exp_list))
        return false;
    if (kind != kind_WORD && kind != kind_FLOAT && kind != kind_PAIR) {
        EM_error2(array->linepos, "(emit): internal error: array with datasize of %i...", static_cast<int>(kind));
        return false;
    }
    if (depth == 1) {
        // A string index selects by key and any other by position. Only the single-dimension form
        // makes this choice.
        if (isa(array->indices->exp_list->type, t_string))
            emit->append(new Ruru_Instr_Array_Map_Access(kind, self->emit_var));
        else
            emit->append(new Ruru_Instr_Array_Access(kind, self->emit_var, 0));
    } else {
        emit->append(new Ruru_Instr_Array_Access_Multi(depth, kind, self->emit_var));
    }
    return true;
}

bool emit_engine_emit_array_lit(Ruru_Emitter* emit, a_Array_Sub array)
{
    a_Exp values = array->exp_list;
    // Nothing runs after the list but the instruction itself, so each value is held only on
    // account of the values behind it.
    if (!emit_engine_emit_operands(emit, values, nullptr)) return false;
    t_RRUINT count = 0;
    for (a_Exp e = values; e; e = e->next) count++;
    // The first value's type, after conversion, speaks for the whole array, so the others must
    // already have been brought to it. `[x, y, z]` leaves three values on the stack and passes 3.
    // The list must have at least one value, since the type is read from its head.
    emit->append(new Ruru_Instr_Array_Init(rr_effective_type(values), count));
    return true;
}
