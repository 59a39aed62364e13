// The machine's decoded loop against the instructions' own execute: each
// program runs once through the machine and once one execute at a time,
// and both must leave the same stacks. Also the loop's stops: from another
// thread inside code that never leaves the loop's own operations, and after
// an instruction that aborts its shred.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "instr_fixture.h"
#include "instr_programs.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_stack.h"
#include "ruru_vm_decode.h"

namespace {

using Program = std::function<std::vector<Ruru_Instr*>()>;

// The ends of the int range are used as operands because the next step past them must wrap: kMax +
// 1 gives kMin.
constexpr t_RRINT kMax = std::numeric_limits<t_RRINT>::max();
constexpr t_RRINT kMin = std::numeric_limits<t_RRINT>::min();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Makes a new instruction at each call, as does fimm, so a program built twice shares no
// instruction object between its two runs.
Ruru_Instr* imm(t_RRINT v) { return new Ruru_Instr_Reg_Push_Imm(rr_imm(v)); }
Ruru_Instr* fimm(double v) { return new Ruru_Instr_Reg_Push_Imm2(v); }
// Stores the int or float on top into the word at frame offset `at`.
std::vector<Ruru_Instr*> store(Ruru_Instr* value, t_RRWORD at)
{
    // Four instructions with no net effect on the operand stack: the assignment leaves the stored
    // value on top and the last instruction drops it. The length matters to callers that join
    // further parts behind it, because their jump targets count these four.
    return {value, new Ruru_Instr_Reg_Push_Mem_Addr(at, 0), new Ruru_Instr_Assign_Primitive,
            new Ruru_Instr_Reg_Pop_Word};
}

std::vector<Ruru_Instr*> join(std::initializer_list<std::vector<Ruru_Instr*>> parts)
{
    // Jump targets are indexes into the joined program, not into a part, so adding an instruction
    // to an early part shifts the targets in all later ones.
    std::vector<Ruru_Instr*> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <class I>
std::vector<Ruru_Instr*> binary(Ruru_Instr* a, Ruru_Instr* b)
{
    // `a` is pushed first and so is the left operand: imm(7), imm(1) with Lt_int asks 7 < 1 and
    // leaves 0.
    return {a, b, new I};
}

// The instructions run one execute at a time, as the machine did before it
// decoded them.
StackSnapshot run_one_by_one(const std::vector<Ruru_Instr*>& instrs)
{
    // The snapshot list is shared by all runs, so it is emptied first; otherwise the size check
    // below would count captures of an earlier run.
    snapshots().clear();
    Ruru_VM_Code* code = make_code("plain", instrs);
    // Holds the code through the whole run; the matching release comes after the shred has been
    // pointed away from it.
    code->add_ref();
    InstrRunner m;
    m.shred->code = code;
    m.shred->instr = code->instr.data();
    // Ends when an instruction clears is_running, so a program run here has to finish with one
    // that does, as the EOC added by finished() does.
    while (m.shred->is_running) {
        m.shred->instr[m.shred->pc]->execute(nullptr, m.shred);
        // A jump works by overwriting next_pc during execute, so pc must take it before it is
        // advanced. Goto(26) at 24 leaves next_pc at 26; pc becomes 26 and next_pc 27.
        m.shred->pc = m.shred->next_pc;
        m.shred->next_pc++;
    }
    // Back to the shred's own code before the run's is freed: the shred's
    // end reads the code it stands in.
    m.shred->code = m.shred->code_orig;
    m.shred->instr = m.shred->code->instr.data();
    code->release();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. The
    // empty snapshot returned below keeps a run without a capture from reading back() of an empty
    // list.
    EXPECT_EQ(snapshots().size(), 1u);
    return snapshots().empty() ? StackSnapshot{} : snapshots().back();
}

StackSnapshot run_on_machine(const std::vector<Ruru_Instr*>& instrs)
{
    snapshots().clear();
    TestMachine tm;
    // The same program as in run_one_by_one, but started as a shred, so that compute() carries it
    // out through the decoded loop.
    tm.spork(make_code("decoded", instrs));
    tm.vm->compute();
    EXPECT_EQ(snapshots().size(), 1u);
    return snapshots().empty() ? StackSnapshot{} : snapshots().back();
}

// The body is a factory and not a list of instructions: it is called once for the plain run and
// once for the decoded run, and each gets objects of its own.
struct Case {
    const char* what;
    Program body;
};

// Each body ends with a capture of the operand stack and the first frame words.
std::vector<Ruru_Instr*> finished(const Program& body)
{
    auto instrs = body();
    // Six frame words are captured, so a case has to keep the variables it wants compared within
    // byte offsets 0 to 47. The capture must come before EOC, which ends the shred.
    instrs.push_back(new Test_Capture(6));
    instrs.push_back(new Ruru_Instr_EOC);
    return instrs;
}

} // namespace

TEST(DecodedLoop, EachOperationLeavesTheStacksAsItsInstructionDoes)
{
    // The expected values are not written down: whatever the plain run leaves is the measure. With
    // two's complement wrapping, the first three cases come to kMin, kMax and kMax - 2.
    const Case cases[] = {
        {"int add wraps", [] { return binary<Ruru_Instr_Add_int>(imm(kMax), imm(1)); }},
        {"int sub wraps", [] { return binary<Ruru_Instr_Minus_int>(imm(kMin), imm(1)); }},
        {"int mul wraps", [] { return binary<Ruru_Instr_Times_int>(imm(kMax), imm(3)); }},
        {"int compares", [] {
             // All eight results stay on the stack and are compared together. kMin >= kMax catches
             // a comparison made by subtracting, because kMin - kMax wraps to 1. The operands 2
             // and -1 tell a logical and, which gives 1, from a bitwise one, which gives 2.
             return join({binary<Ruru_Instr_Lt_int>(imm(-1), imm(0)), binary<Ruru_Instr_Gt_int>(imm(-1), imm(0)),
                          binary<Ruru_Instr_Le_int>(imm(4), imm(4)), binary<Ruru_Instr_Ge_int>(imm(kMin), imm(kMax)),
                          binary<Ruru_Instr_Eq_int>(imm(7), imm(7)), binary<Ruru_Instr_Neq_int>(imm(7), imm(7)),
                          binary<Ruru_Instr_And>(imm(2), imm(-1)), binary<Ruru_Instr_Or>(imm(0), imm(0))});
         }},
        {"int operate-and-assign", [] {
             // The operand is pushed before the address. Starting from kMax, adding 1 has to wrap.
             // Nothing is popped afterwards, so what the instructions leave on the stack is
             // compared as well as the variable.
             return join({store(imm(kMax), 0), {imm(1), new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_Add_int_Assign},
                          {imm(5), new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_Minus_int_Assign}});
         }},
        {"int steps", [] {
             // Both variables start at the end of the range where their first step wraps. Word 0
             // goes kMax, kMin, kMin + 1 and word 1 goes kMin, kMax, kMax - 1. The post forms
             // leave the old value and the pre forms the new one.
             return join({store(imm(kMax), 0), store(imm(kMin), 8),
                          {new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_PostInc_int},
                          {new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_PreInc_int},
                          {new Ruru_Instr_Reg_Push_Mem_Addr(8, 0), new Ruru_Instr_PostDec_int},
                          {new Ruru_Instr_Reg_Push_Mem_Addr(8, 0), new Ruru_Instr_PreDec_int}});
         }},
        {"float arithmetic", [] {
             // Snapshots hold raw words, so results are compared bit by bit: -0.0 - 0.0 must stay
             // -0.0, and the NaN from 0.0 / 0.0 can equal itself. The third and fourth results are
             // infinity, by overflow and by division by zero.
             return join({binary<Ruru_Instr_Add_double>(fimm(0.1), fimm(0.2)),
                          binary<Ruru_Instr_Minus_double>(fimm(-0.0), fimm(0.0)),
                          binary<Ruru_Instr_Times_double>(fimm(1e300), fimm(1e10)),
                          binary<Ruru_Instr_Divide_double>(fimm(1.0), fimm(0.0)),
                          binary<Ruru_Instr_Divide_double>(fimm(0.0), fimm(0.0))});
         }},
        {"float compares with NaN", [] {
             // A comparison with NaN is false except for "not equal", so writing >= as "not less"
             // would wrongly give 1 for the fourth one. -0.0 and 0.0 compare equal although their
             // bits differ.
             return join({binary<Ruru_Instr_Lt_double>(fimm(kNan), fimm(1)), binary<Ruru_Instr_Gt_double>(fimm(2), fimm(1)),
                          binary<Ruru_Instr_Le_double>(fimm(1), fimm(1)), binary<Ruru_Instr_Ge_double>(fimm(kNan), fimm(kNan)),
                          binary<Ruru_Instr_Eq_double>(fimm(-0.0), fimm(0.0)), binary<Ruru_Instr_Neq_double>(fimm(kNan), fimm(kNan))});
         }},
        {"float operate-and-assign", [] {
             // The variable goes 1.5, 1.75, 0.75, -2.25, all of them exact in binary, so rounding
             // plays no part here.
             return join({store(fimm(1.5), 0),
                          {fimm(0.25), new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_Add_double_Assign},
                          {fimm(1.0), new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_Minus_double_Assign},
                          {fimm(-3.0), new Ruru_Instr_Reg_Push_Mem_Addr(0, 0), new Ruru_Instr_Times_double_Assign}});
         }},
        {"casts", [] {
             // C++ leaves the conversion of NaN and of 1e20 to an int undefined, so both ways of
             // running need the same explicit rule for these values instead of a bare cast.
             return std::vector<Ruru_Instr*>{imm(-7), new Ruru_Instr_Cast_int2double, fimm(-3.7), new Ruru_Instr_Cast_double2int,
                                             fimm(kNan), new Ruru_Instr_Cast_double2int, fimm(1e20), new Ruru_Instr_Cast_double2int};
         }},
        {"variables, local and base stack", [] {
             // The second argument picks the frame (0) or the base stack (1). In top-level code
             // the frame starts at the base of the memory stack, so both forms name the same word,
             // and a value stored through one must be read through the other.
             return join({store(imm(-9), 0), store(fimm(2.5), 8),
                          {new Ruru_Instr_Reg_Push_Mem(0, 0), new Ruru_Instr_Reg_Push_Mem(0, 1),
                           new Ruru_Instr_Reg_Push_Mem2(8, 0), new Ruru_Instr_Reg_Push_Mem2(8, 1),
                           new Ruru_Instr_Reg_Push_Mem4(0, 0), new Ruru_Instr_Reg_Push_Mem4(0, 1),
                           new Ruru_Instr_Reg_Push_Deref(8, kind_FLOAT), new Ruru_Instr_Reg_Push_Mem_Addr(8, 1),
                           new Ruru_Instr_Reg_Pop_Word, new Ruru_Instr_Reg_Dup_Last, new Ruru_Instr_Reg_Pop_Word3(2),
                           new Ruru_Instr_Reg_Pop_Word2}});
         }},
        {"declarations and pairs", [] {
             // Addresses differ between the two runs: none stays on the stack.
             return std::vector<Ruru_Instr*>{new Ruru_Instr_Mem_Set_Imm(16, 77), new Ruru_Instr_Mem_Set_Imm(24, 5),
                                             new Ruru_Instr_Alloc_Word(0), new Ruru_Instr_Reg_Pop_Word,
                                             new Ruru_Instr_Alloc_Word2(8), new Ruru_Instr_Reg_Pop_Word,
                                             new Ruru_Instr_Reg_Push_Mem4(16, 0), new Ruru_Instr_Alloc_Word4(32),
                                             new Ruru_Instr_Assign_Primitive4, new Ruru_Instr_Reg_Push_Mem4(32, 0),
                                             new Ruru_Instr_Alloc_Word4(16), new Ruru_Instr_Reg_Pop_Word};
         }},
        {"branches taken and not", [] {
             // Each immediate from 100 to 106 is reached only if the jump before it is not taken.
             // The branches at 6 and 14 fall through and the rest jump, so the stack ends as 101,
             // 103, 107.
             return std::vector<Ruru_Instr*>{
                 /* 0 */ imm(3), imm(3), new Ruru_Instr_Branch_Eq_int(4), imm(100),
                 /* 4 */ imm(3), imm(4), new Ruru_Instr_Branch_Eq_int(8), imm(101),
                 /* 8 */ fimm(kNan), fimm(kNan), new Ruru_Instr_Branch_Neq_double(12), imm(102),
                 /* 12 */ fimm(1), fimm(1), new Ruru_Instr_Branch_Neq_double(16), imm(103),
                 /* 16 */ imm(1), imm(2), new Ruru_Instr_Branch_Neq_int(20), imm(104),
                 /* 20 */ fimm(0.0), fimm(-0.0), new Ruru_Instr_Branch_Eq_double(24), imm(105),
                 /* 24 */ new Ruru_Instr_Goto(26), imm(106),
                 /* 26 */ imm(107)};
         }},
        {"repeat counter", [] {
             // kMin + 1 has the absolute value kMax, which one decrement brings to kMax - 1. The
             // second counter starts at 5 and is counted down to 0; the exit at 8 then jumps to
             // 11, the capture that finished() appends.
             return std::vector<Ruru_Instr*>{
                 /* 0 */ imm(kMin + 1), new Ruru_Instr_Init_Loop_Counter(8), new Ruru_Instr_Dec_int_Addr(8),
                 /* 3 */ new Ruru_Instr_Reg_Push_Deref(8, kind_WORD), imm(-5), new Ruru_Instr_Init_Loop_Counter(0),
                 /* 6 */ new Ruru_Instr_Reg_Push_Deref(0, kind_WORD), imm(0), new Ruru_Instr_Branch_Eq_int(11),
                 /* 9 */ new Ruru_Instr_Dec_int_Addr(0), new Ruru_Instr_Goto(6)};
         }},
        {"runs taken as one operation, entered at their start and in their middle", [] {
             // Where several instructions are run as one operation, a jump may still land on an
             // inner one, so the inner indexes must remain usable on their own. Pushing 0 and
             // branching on equality after a compare means "jump if the compare was false": the
             // loop at 27 leaves through 31 to 38, past 111 and 222.
             return std::vector<Ruru_Instr*>{
                 /* 0 */ imm(kMax), imm(1), new Ruru_Instr_Add_int, imm(kMin), imm(1), new Ruru_Instr_Minus_int,
                 /* 6 */ imm(5), imm(-7), new Ruru_Instr_Lt_int, fimm(0.1), fimm(0.2), new Ruru_Instr_Add_double,
                 /* 12 */ fimm(1.0), fimm(kNan), new Ruru_Instr_Minus_double, fimm(3.0), fimm(0.999999),
                 /* 17 */ new Ruru_Instr_Times_double,
                 /* 18 */ new Ruru_Instr_Reg_Push_Mem_Addr(8, 1), new Ruru_Instr_Assign_Primitive, new Ruru_Instr_Reg_Pop_Word,
                 /* 21 */ new Ruru_Instr_Reg_Push_Mem_Addr(16, 0), new Ruru_Instr_PostInc_int, new Ruru_Instr_Reg_Pop_Word,
                 /* 24 */ new Ruru_Instr_Reg_Push_Mem_Addr(0, 1), new Ruru_Instr_PreDec_int, new Ruru_Instr_Reg_Pop_Word,
                 // i < 3 at frame word 2, counting up: taken three times, then out.
                 /* 27 */ new Ruru_Instr_Reg_Push_Mem(16, 0), imm(3), new Ruru_Instr_Lt_int, imm(0),
                 /* 31 */ new Ruru_Instr_Branch_Eq_int(38),
                 /* 32 */ new Ruru_Instr_Reg_Push_Mem_Addr(16, 0), new Ruru_Instr_PreInc_int, new Ruru_Instr_Reg_Pop_Word,
                 /* 35 */ new Ruru_Instr_Goto(27),
                 /* 36 */ imm(111), imm(222),
                 // into the middle of the run at 41: 7 < 1 is 0, so it jumps to 46.
                 /* 38 */ imm(7), imm(1), new Ruru_Instr_Goto(42),
                 /* 41 */ imm(1), new Ruru_Instr_Lt_int, imm(0), new Ruru_Instr_Branch_Eq_int(46),
                 /* 45 */ imm(333),
                 /* 46 */ imm(444)};
         }},
        {"a variable and an immediate, in the frame and on the base stack", [] {
             using Mem = Ruru_Instr_Reg_Push_Mem;
             using Mem2 = Ruru_Instr_Reg_Push_Mem2;
             // The two stores take indexes 0 to 7 and the thirty instructions after them 8 to 37,
             // which is why the next store is at 38 and the loop at 42. In the second test 5 < 9
             // leaves 1, the branch at 57 is not taken, 666 is pushed and Goto(61) reaches the
             // capture.
             return join({store(imm(kMax), 0), store(fimm(0.1), 8),
                          {new Mem(0, 0), imm(1), new Ruru_Instr_Add_int, new Mem(0, 1), imm(-1), new Ruru_Instr_Add_int,
                           new Mem(0, 0), imm(-1), new Ruru_Instr_Minus_int, new Mem(0, 1), imm(kMax), new Ruru_Instr_Minus_int,
                           new Mem2(8, 0), fimm(0.2), new Ruru_Instr_Add_double, new Mem2(8, 1), fimm(kNan), new Ruru_Instr_Add_double,
                           new Mem2(8, 0), fimm(1e308), new Ruru_Instr_Minus_double, new Mem2(8, 1), fimm(-0.0), new Ruru_Instr_Minus_double,
                           new Mem2(8, 0), fimm(0.999999), new Ruru_Instr_Times_double, new Mem2(8, 1), fimm(1e308), new Ruru_Instr_Times_double},
                          // 38: for (x = 0; x < 3; x++) on the base stack's word 2, then the same
                          // test entered at its immediate (54) with 5 < 9 true.
                          store(imm(0), 16),
                          {/* 42 */ new Mem(16, 1), imm(3), new Ruru_Instr_Lt_int, imm(0), new Ruru_Instr_Branch_Eq_int(51),
                           /* 47 */ new Ruru_Instr_Reg_Push_Mem_Addr(16, 1), new Ruru_Instr_PostInc_int, new Ruru_Instr_Reg_Pop_Word,
                           /* 50 */ new Ruru_Instr_Goto(42),
                           /* 51 */ imm(5), new Ruru_Instr_Goto(54),
                           /* 53 */ new Mem(16, 0), imm(9), new Ruru_Instr_Lt_int, imm(0), new Ruru_Instr_Branch_Eq_int(60),
                           /* 58 */ imm(666), new Ruru_Instr_Goto(61),
                           /* 60 */ imm(777)}});
         }},
        {"an operation with an immediate, its result stored into a variable", [] {
             using Mem = Ruru_Instr_Reg_Push_Mem;
             // v; push_imm k; op; then v op k stored into word `to` of the frame or the base stack.
             auto op_into = [](Ruru_Instr* v, Ruru_Instr* k, Ruru_Instr* op, t_RRWORD to, t_RRWORD base) {
                 // The stored copy is popped again, so these six instructions show their result in
                 // the variable alone and leave the stack as it was.
                 return std::vector<Ruru_Instr*>{v, k, op, new Ruru_Instr_Reg_Push_Mem_Addr(to, base),
                                                 new Ruru_Instr_Assign_Primitive, new Ruru_Instr_Reg_Pop_Word};
             };
             // Word 0 has to keep kMax until both int additions have read it; the NaN sum is
             // stored over it only later. The differences and products at 1e308 and 1e200 overflow
             // to infinity. The last entry has no pop, so 9 is both stored and left on the stack.
             return join({store(imm(kMax), 0),
                          op_into(new Mem(0, 0), imm(1), new Ruru_Instr_Add_int, 8, 0),
                          op_into(new Mem(0, 1), imm(-2), new Ruru_Instr_Add_int, 16, 1),
                          op_into(imm(kMin), imm(1), new Ruru_Instr_Minus_int, 24, 0),
                          op_into(imm(3), imm(kMax), new Ruru_Instr_Minus_int, 32, 1),
                          op_into(fimm(0.1), fimm(0.2), new Ruru_Instr_Add_double, 40, 0),
                          op_into(fimm(1.0), fimm(kNan), new Ruru_Instr_Add_double, 0, 1),
                          op_into(fimm(1e308), fimm(-1e308), new Ruru_Instr_Minus_double, 8, 0),
                          op_into(fimm(-0.0), fimm(0.0), new Ruru_Instr_Minus_double, 16, 1),
                          op_into(fimm(3.0), fimm(0.999999), new Ruru_Instr_Times_double, 24, 0),
                          op_into(fimm(1e200), fimm(1e200), new Ruru_Instr_Times_double, 32, 1),
                          // not stored: a compare, and an assignment left on the stack
                          op_into(imm(1), imm(2), new Ruru_Instr_Lt_int, 40, 0),
                          {imm(4), imm(5), new Ruru_Instr_Add_int, new Ruru_Instr_Reg_Push_Mem_Addr(40, 1),
                           new Ruru_Instr_Assign_Primitive}});
         }},
        {"a variable times an immediate, plus or minus an immediate stored into a variable", [] {
             using Mem2 = Ruru_Instr_Reg_Push_Mem2;
             // x * k (x the word at `from`), then + or - c stored into the word at `to`, as the
             // emitter writes `x * k + c => y`.
             auto madd = [](t_RRWORD from, t_RRWORD from_base, double k, Ruru_Instr* then, double c, t_RRWORD to,
                            t_RRWORD to_base) {
                 // The product is formed and rounded before c is pushed, so `then` works on x * k
                 // as its left operand and c as its right one: with Minus_double the result is x *
                 // k - c.
                 return std::vector<Ruru_Instr*>{new Mem2(from, from_base), fimm(k), new Ruru_Instr_Times_double,
                                                 fimm(c), then, new Ruru_Instr_Reg_Push_Mem_Addr(to, to_base),
                                                 new Ruru_Instr_Assign_Primitive2, new Ruru_Instr_Reg_Pop_Word2};
             };
             // The order matters: the second entry writes 3.0 * 0.999999 + 1.0 back into word 1,
             // and the third reads that new value, whose product with 1e308 overflows to infinity
             // before -1e308 is added. In the fifth, 0.1 * -0.0 is -0.0, and adding 0.0 makes it
             // 0.0.
             return join({store(fimm(0.1), 0), store(fimm(3.0), 8),
                          // 0.1 * 10 - 1 is 0 rounded twice, 5.55e-17 through a fused multiply-add
                          madd(0, 0, 10.0, new Ruru_Instr_Minus_double, 1.0, 16, 0),
                          madd(8, 1, 0.999999, new Ruru_Instr_Add_double, 1.0, 8, 1),
                          madd(8, 0, 1e308, new Ruru_Instr_Add_double, -1e308, 24, 1),
                          madd(0, 1, kNan, new Ruru_Instr_Minus_double, 1.0, 32, 0),
                          madd(0, 0, -0.0, new Ruru_Instr_Add_double, 0.0, 40, 1),
                          // a product left on the stack, then a sum stored: not one run
                          {new Mem2(8, 0), fimm(2.0), new Ruru_Instr_Times_double, fimm(0.5), fimm(0.25),
                           new Ruru_Instr_Add_double, new Ruru_Instr_Reg_Push_Mem_Addr(0, 0),
                           new Ruru_Instr_Assign_Primitive2, new Ruru_Instr_Reg_Pop_Word2}});
         }},
    };
    // The body is built twice, once for each run. Comparing frame_offset and not the frame's
    // address lets two shreds with different stacks agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StackSnapshot plain = run_one_by_one(finished(c.body));
        const StackSnapshot decoded = run_on_machine(finished(c.body));
        EXPECT_EQ(decoded.reg, plain.reg);
        EXPECT_EQ(decoded.frame, plain.frame);
        EXPECT_EQ(decoded.frame_offset, plain.frame_offset);
    }
}

TEST(DecodedLoop, CommonInstructionsHaveOperationsOfTheirOwn)
{
    // The test owns these instructions and must keep them while it looks at their decoded forms,
    // which point back to them.
    std::vector<std::unique_ptr<Ruru_Instr>> fast;
    for (const char* name : {"Reg_Push_Imm", "Reg_Push_Imm2", "Reg_Push_Mem", "Reg_Push_Mem2", "Reg_Push_Mem_Addr",
                             "Reg_Pop_Word", "Assign_Primitive", "Add_int", "Lt_int", "Times_double", "Goto",
                             "Branch_Eq_int", "Func_To_Code", "Func_Call", "Func_Return", "PostInc_int"})
        fast.push_back(make_instr(name));
    for (auto& instr : fast) {
        const Ruru_Decoded_Instr d = rr_decode(instr.get());
        // rr_op_slow is what decoding gives an instruction without an operation of its own, as the
        // checks on the subclass and on EOC below expect.
        EXPECT_NE(d.op, rr_op_slow) << instr->name();
        EXPECT_EQ(d.instr, instr.get());
    }
    // Exact classes only: a subclass may do something else.
    struct Counting_Goto : Ruru_Instr_Goto {
        using Ruru_Instr_Goto::Ruru_Instr_Goto;
        // Behaves just like its base, so the type alone decides here: matching by dynamic_cast
        // would accept this class and bypass its execute.
        void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override { Ruru_Instr_Goto::execute(vm, shred); }
    } derived(0);
    EXPECT_EQ(rr_decode(&derived).op, rr_op_slow);
    Ruru_Instr_EOC eoc;
    EXPECT_EQ(rr_decode(&eoc).op, rr_op_slow);
}

TEST(DecodedLoop, HandMadeCodeIsDecodedAtItsFirstRun)
{
    FibProgram fib;
    TestMachine tm;
    int64_t result = 0;
    Ruru_VM_Code* caller = fib.caller(10, &result);
    // Keeps the caller's code alive past the end of its shred, so that its decoded form can still
    // be looked at below.
    caller->add_ref();
    // Nothing has been decoded when the code is built by hand; the check after the run shows that
    // running it did this.
    EXPECT_EQ(fib.body->decoded.load(), nullptr);
    tm.spork(caller);
    tm.vm->compute();
    EXPECT_EQ(result, 55); // the first call decodes the body through the call instruction itself
    EXPECT_NE(fib.body->decoded.load(), nullptr);
    EXPECT_NE(caller->decoded.load(), nullptr);
    caller->release();
}

namespace {

struct Test_Abort : Ruru_Instr {
    // Sets the flag and touches neither pc nor the stacks, so the loop has to look at is_abort
    // itself after an instruction it does not carry out on its own.
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { shred->is_abort = true; }
};

} // namespace

TEST(DecodedLoop, AbortByAnInstructionStopsBeforeTheNextOne)
{
    TestMachine tm;
    tm.spork(make_code("abort", {new Test_Record, new Test_Abort, new Test_Record, new Ruru_Instr_EOC}));
    tm.vm->compute();
    // One entry is the record before the abort; a second would mean that the loop went on to the
    // next instruction.
    EXPECT_EQ(wake_log().size(), 1u);
    EXPECT_EQ(tm.vm->m_num_shreds, 0u) << "the aborted shred is freed";
}

TEST(DecodedLoop, StopFromAnotherThreadEndsAnEndlessLoopAtItsJump)
{
    // for (;;) x++; with x the frame's first word: nothing but the loop's own
    // operations, so only the check at the jump can see the stop.
    TestMachine tm;
    // The increment's result is popped before the jump, so the stack is level at each pass and the
    // loop can run for any length of time.
    Ruru_VM_Shred* shred = tm.spork(make_code("endless", {
        /* 0 */ new Ruru_Instr_Reg_Push_Mem_Addr(0, 0),
        /* 1 */ new Ruru_Instr_PostInc_int,
        /* 2 */ new Ruru_Instr_Reg_Pop_Word,
        /* 3 */ new Ruru_Instr_Goto(0),
    }));
    std::thread stopper([&] {
        // Leaves compute() time to get into the loop before the flag is cleared.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        tm.vm->m_is_running = false;
    });
    // Returns on this thread only once the loop has seen the flag; if the jump did not check it,
    // the test would hang here.
    EXPECT_FALSE(tm.vm->compute());
    // The thread refers to tm, so it must be joined before tm goes out of scope.
    stopper.join();
    // Left between two instructions, at the jump's target, and listed to go on.
    EXPECT_EQ(shred->pc, 0u);
    // pc and next_pc stand as they would after the Goto and a fetch, so going on later would start
    // cleanly with the push at 0.
    EXPECT_EQ(shred->next_pc, 1u);
    // An empty stack shows that the stop did not fall between the increment and its pop.
    EXPECT_EQ(shred->reg->sp, shred->reg->stack);
    EXPECT_GT(rr_load_int(shred->mem->stack), 0);
    EXPECT_FALSE(shred->is_running);
    EXPECT_EQ(tm.vm->m_num_shreds, 1u);
    // The stop ends the run and not the shred: it is still counted and still waits in the
    // schedule.
    EXPECT_EQ(tm.sh()->scheduled().size(), 1u);
}
