// Jumps, repeat loops, compiled and native calls with their frames, returns,
// spork, and the exceptions that end one shred only.
#include <gtest/gtest.h>

#include <limits>

#include "instr_fixture.h"
#include "ruru_call_frame.h"
#include "ruru_instantiate.h"
#include "ruru_vm_decode.h"
#include "instr_programs.h"

namespace {

// Offsets given to the instructions are in bytes, so the tests write them as multiples of W.
constexpr size_t W = sz_WORD;

// Takes its index in words, unlike the instructions, and turns it into bytes through rr_words.
t_RRWORD word_at(const t_RRBYTE* base, size_t word) { return rr_load<t_RRWORD>(base + rr_words(word)); }

// Holds code bodies and functions for the length of a test.
struct Codes {
    // Gives back the one count that add() and func() each took. A function also holds its code by
    // a count of its own, so releasing the functions first does not take a code away from the list
    // released next.
    ~Codes()
    {
        for (Ruru_Func* f : funcs) f->release();
        for (Ruru_VM_Code* c : codes) c->release();
    }
    // stack_depth is the size in bytes of all arguments, with `this` counted as one word when
    // need_this is set. Returns the same pointer, so the call can be nested where the code is
    // needed.
    Ruru_VM_Code* add(Ruru_VM_Code* c, t_RRUINT stack_depth = 0, bool need_this = false)
    {
        c->stack_depth = stack_depth;
        c->need_this = need_this;
        c->add_ref();
        codes.push_back(c);
        return c;
    }
    // `c` may be null. A recursive function needs this: its code contains the function's address,
    // so the function has to exist first and gets its code afterwards.
    Ruru_Func* func(Ruru_VM_Code* c, bool member)
    {
        auto* f = new Ruru_Func;
        f->add_ref();
        rr_assign_ref(f->code, c); // the function holds its own count
        f->is_member = member;
        funcs.push_back(f);
        return f;
    }
    std::vector<Ruru_VM_Code*> codes;
    std::vector<Ruru_Func*> funcs;
};

std::vector<t_RRUINT> record_ids()
{
    // Keeps the shred ids in the order of the records, which is what the tests on interleaving and
    // on surviving shreds compare.
    std::vector<t_RRUINT> ids;
    for (auto& w : wake_log()) ids.push_back(w.first);
    return ids;
}

} // namespace

// --- jumps ---------------------------------------------------------------------------

TEST(Jumps, BranchesPopBothOperandsAndJumpOnTheirRelation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* instr;
        double a, b; // ints for the int branches
        bool jumps;
    };
    // Covers both outcomes of each branch. NaN is unequal to itself, so the float Eq must fall
    // through and Neq must jump; 0.0 and -0.0 are equal in value though not in bits.
    const Case cases[] = {
        {"Branch_Eq_int", 3, 3, true},       {"Branch_Eq_int", 3, -3, false},
        {"Branch_Neq_int", 3, -3, true},     {"Branch_Neq_int", 0, 0, false},
        {"Branch_Eq_double", 0.5, 0.5, true}, {"Branch_Eq_double", 0.0, -0.0, true},
        {"Branch_Eq_double", nan, nan, false}, {"Branch_Neq_double", nan, nan, true},
        {"Branch_Neq_double", 1.0, nan, true}, {"Branch_Neq_double", 2.0, 2.0, false},
    };
    InstrRunner m;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.instr) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        m.reset();
        // A marker under the operands: a final depth of one word shows that the branch popped its
        // two operands and nothing below them.
        m.push_int(-1);
        // The table holds doubles for all cases, so the int branches get their operands converted;
        // pushing a float for them would give the branch the wrong bits.
        if (ends_with(c.instr, "_int")) {
            m.push_int(static_cast<t_RRINT>(c.a));
            m.push_int(static_cast<t_RRINT>(c.b));
        } else {
            m.push_float(c.a);
            m.push_float(c.b);
        }
        std::unique_ptr<Ruru_Instr> branch;
        const std::string name = c.instr;
        if (name == "Branch_Eq_int") branch.reset(new Ruru_Instr_Branch_Eq_int(9));
        if (name == "Branch_Neq_int") branch.reset(new Ruru_Instr_Branch_Neq_int(9));
        if (name == "Branch_Eq_double") branch.reset(new Ruru_Instr_Branch_Eq_double(9));
        if (name == "Branch_Neq_double") branch.reset(new Ruru_Instr_Branch_Neq_double(9));
        m.run(*branch);
        EXPECT_EQ(m.depth(), W);
        // A branch not taken leaves next_pc alone, and the runner starts with it at 1; a taken one
        // writes its target, 9.
        EXPECT_EQ(m.shred->next_pc, c.jumps ? 9u : 1u);
    }
}

TEST(Jumps, GotoRunsItsTargetNextInTheSameCode)
{
    TestMachine tm;
    // 0 records, jumps over 2 to 3, which records and ends.
    tm.spork(make_code("goto", {new Test_Record, new Ruru_Instr_Goto(3), new Test_Record, new Test_Record,
                                new Ruru_Instr_EOC, new Test_Record}));
    tm.vm->run(4);
    // The two records come from 0 and 3. A third would mean that the jump had not skipped 2 or
    // that EOC had not ended the shred before 5.
    EXPECT_EQ(wake_log().size(), 2u);
    EXPECT_EQ(tm.vm->m_num_shreds, 0u) << "EOC ended the shred";
}

// --- repeat loops ----------------------------------------------------------------------

namespace {

// repeat (count) { record; wait one sample } at top level; the counter is
// the frame slot at `counter`.
Ruru_VM_Code* repeat_code(t_RRINT count, t_RRWORD counter = 0)
{
    // The test at 2 to 4 comes before the body, so a count of 0 runs nothing. The decrement comes
    // before the body too: with count 3 the counter reads 2, 1, 0 inside it. The branch pops both
    // words it compares, leaving the operand stack level at each pass.
    return make_code("repeat", {
        /* 0 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(count)),
        /* 1 */ new Ruru_Instr_Init_Loop_Counter(counter),
        /* 2 */ new Ruru_Instr_Reg_Push_Deref(counter, kind_WORD),
        /* 3 */ new Ruru_Instr_Reg_Push_Imm(0),
        /* 4 */ new Ruru_Instr_Branch_Eq_int(9),
        /* 5 */ new Ruru_Instr_Dec_int_Addr(counter),
        /* 6 */ new Test_Record,
        /* 7 */ new Test_Wait(1),
        /* 8 */ new Ruru_Instr_Goto(2),
        /* 9 */ new Ruru_Instr_EOC,
    });
}

} // namespace

TEST(RepeatLoop, RunsTheAbsoluteValueOfItsCount)
{
    // Pairs of count and expected passes; -3 runs as often as 3.
    const std::pair<t_RRINT, size_t> cases[] = {{3, 3}, {-3, 3}, {0, 0}, {1, 1}};
    for (auto [count, runs] : cases) {
        SCOPED_TRACE(count);
        TestMachine tm;
        // The counter is put in the third frame word instead of the first, which shows that init,
        // test and decrement all use the offset they are given.
        tm.spork(repeat_code(count, 2 * W));
        tm.vm->run(10);
        EXPECT_EQ(wake_log().size(), runs);
    }
}

TEST(RepeatLoop, CounterWrapsInsteadOfOverflowing)
{
    InstrRunner m;
    // Both instructions get the same offset: they share the counter through the frame and hold no
    // count themselves.
    Ruru_Instr_Init_Loop_Counter init(W);
    Ruru_Instr_Dec_int_Addr dec(W);
    m.push_int(std::numeric_limits<t_RRINT>::min());
    m.run(init);
    // The minimum has no positive counterpart, and negating it with wrapping gives it back, so the
    // counter starts out negative. The loop still ends because it tests for zero and not for a
    // sign.
    EXPECT_EQ(rr_load<int64_t>(m.shred->mem->sp + W), std::numeric_limits<t_RRINT>::min());
    m.run(dec); // 2^31 steps from INT_MIN down to 0, like |INT_MIN|
    EXPECT_EQ(rr_load<int64_t>(m.shred->mem->sp + W), std::numeric_limits<t_RRINT>::max());
    EXPECT_EQ(m.depth(), 0u);
}

TEST(RepeatLoop, ShredsRunningTheSameLoopCountApart)
{
    TestMachine tm;
    Ruru_VM_Code* code = repeat_code(3);
    tm.spork(code);
    tm.spork(code); // the same code object, interleaving sample by sample
    tm.vm->run(10);
    // Each shred has the counter in its own frame. If it lived in the shared code, the two would
    // use up one count of 3 between them instead of recording three times each.
    const std::vector<t_RRUINT> expected{1, 2, 1, 2, 1, 2};
    EXPECT_EQ(record_ids(), expected);
}

TEST(RepeatLoop, EachRecursiveActivationHasItsOwnCounter)
{
    // fun void f(int d) { repeat (2) { record; if (d != 0) f(d - 1); } }
    // Frame: d at 0, the counter at one word. Calls pass L = 2 words.
    Codes codes;
    // Made without code, because instruction 13 below needs this function's address before the
    // code can be built.
    auto* f = codes.func(nullptr, false);
    const t_RRWORD d = 0, counter = W;
    // The counter at W lies inside the two words passed as L at 15, so the callee's frame starts
    // above it and its own counting cannot disturb it. With d = 0 the branch at 9 skips to 17;
    // otherwise d - 1 is left as the argument. The final W is the callee's one argument word.
    rr_assign_ref(f->code, codes.add(make_code("f", {
        /*  0 */ new Ruru_Instr_Reg_Push_Imm(2),
        /*  1 */ new Ruru_Instr_Init_Loop_Counter(counter),
        /*  2 */ new Ruru_Instr_Reg_Push_Deref(counter, kind_WORD),
        /*  3 */ new Ruru_Instr_Reg_Push_Imm(0),
        /*  4 */ new Ruru_Instr_Branch_Eq_int(18),
        /*  5 */ new Ruru_Instr_Dec_int_Addr(counter),
        /*  6 */ new Test_Record,
        /*  7 */ new Ruru_Instr_Reg_Push_Mem(d, 0),
        /*  8 */ new Ruru_Instr_Reg_Push_Imm(0),
        /*  9 */ new Ruru_Instr_Branch_Eq_int(17),
        /* 10 */ new Ruru_Instr_Reg_Push_Mem(d, 0),
        /* 11 */ new Ruru_Instr_Reg_Push_Imm(1),
        /* 12 */ new Ruru_Instr_Minus_int,
        /* 13 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(f)),
        /* 14 */ new Ruru_Instr_Func_To_Code,
        /* 15 */ new Ruru_Instr_Reg_Push_Imm(2 * W),
        /* 16 */ new Ruru_Instr_Func_Call,
        /* 17 */ new Ruru_Instr_Goto(2),
        /* 18 */ new Ruru_Instr_Func_Return,
    }), W));
    TestMachine tm;
    // Passes d = 2. The top level has no variables, so its L is 0 and the first frame starts right
    // above the call's header.
    tm.spork(make_code("top", {new Ruru_Instr_Reg_Push_Imm(2), new Ruru_Instr_Reg_Push_Imm(rr_imm(f)),
                               new Ruru_Instr_Func_To_Code, new Ruru_Instr_Reg_Push_Imm(0), new Ruru_Instr_Func_Call,
                               new Ruru_Instr_EOC}));
    tm.vm->run(1);
    // R(0) = 2, R(d) = 2 + 2 R(d - 1): R(2) = 14.
    EXPECT_EQ(wake_log().size(), 14u);
}

// --- compiled calls -----------------------------------------------------------------

TEST(CompiledCall, WorkedFrameExample)
{
    InstrRunner m;
    Codes codes;
    Ruru_VM_Code* caller = m.shred->code;
    // A member function of `this` and one int (two words of arguments).
    Ruru_VM_Code* member = codes.add(make_code("member", {}), 2 * W, true);
    // Takes one int and no `this`, so the second call below can show an unmarked header.
    Ruru_VM_Code* inner = codes.add(make_code("inner", {}), W, false);
    Ruru_Object object;
    // This count stays until the end of the test, so the object's count goes from 1 to 2 and back
    // but never to 0.
    object.add_ref(); // the caller's variable
    // The frame base of the caller. The word just below a base gives the frame's argument words,
    // and the next call from that frame works with it.
    t_RRBYTE* B = m.shred->mem->sp;
    ASSERT_EQ(word_at(B, 0) , 0u);
    ASSERT_EQ(rr_load<t_RRWORD>(B - W), 0u) << "a top-level frame has no arguments";

    // Top-level code, L = 3 words: n = 3.
    m.shred->pc = 4;
    // The operands of a compiled call go up in the order arguments, `this`, code, L, where L is
    // the caller's variables in bytes. With pc at 4 the return index has to be 5.
    m.push_int(5);
    m.push_ptr(&object); // pushed after the arguments
    m.push_ptr(member);
    m.push(t_RRWORD{3 * W});
    Ruru_Instr_Func_Call call;
    m.run(call);
    EXPECT_FALSE(m.ended());
    // The call takes all four operands off; the arguments are now in the callee's frame and no
    // longer on the operand stack.
    EXPECT_EQ(m.depth(), 0u);
    // The header starts where the caller's variables end: n, the caller's code, the return index
    // and the argument words, in words 3 to 6. A return needs n to find its way back down.
    EXPECT_EQ(word_at(B, 3), 3u);
    EXPECT_EQ(word_at(B, 4), rr_imm(caller));
    // The mark shares a word with the index, so a return has to separate the two before it uses
    // the index as next_pc.
    EXPECT_EQ(word_at(B, 5), rr_frame_holds_this | 5u) << "return index, marked: the call holds `this`";
    EXPECT_EQ(word_at(B, 6), 2u) << "argument words";
    // Three words of variables and four of header: 7 words above B.
    t_RRBYTE* B1 = B + rr_words(7);
    EXPECT_EQ(m.shred->mem->sp, B1);
    EXPECT_EQ(word_at(B1, 0), rr_imm(&object)) << "`this` comes first";
    EXPECT_EQ(object.ref_count(), 2u) << "the call holds `this`";
    EXPECT_EQ(rr_load_int(B1 + W), 5);
    EXPECT_EQ(m.shred->code, member);
    EXPECT_EQ(m.shred->instr, member->instr.data());
    // The callee begins at its index 0; the machine takes next_pc as the instruction to go on
    // with.
    EXPECT_EQ(m.shred->next_pc, 0u);

    // From that function, L = 2 words: n = 2 + ceil(2 / 4) = 3.
    m.shred->pc = 2;
    // Stands for the member function having run up to its own call at index 2, so that this call
    // must return to 3.
    m.shred->next_pc = 3;
    m.push_int(9);
    m.push_ptr(inner);
    m.push(t_RRWORD{2 * W});
    m.run(call);
    // n has one word more than the two of variables: the calling function has two argument words,
    // and a quarter of them, rounded up, is added.
    EXPECT_EQ(word_at(B1, 3), 3u);
    EXPECT_EQ(word_at(B1, 4), rr_imm(member));
    EXPECT_EQ(word_at(B1, 5), 3u);
    EXPECT_EQ(word_at(B1, 6), 1u);
    t_RRBYTE* B2 = B1 + rr_words(7);
    EXPECT_EQ(m.shred->mem->sp, B2);
    EXPECT_EQ(rr_load_int(B2), 9);
    EXPECT_EQ(object.ref_count(), 2u) << "a call without `this` holds nothing";

    // Returns restore each caller's code, frame base and next instruction.
    Ruru_Instr_Func_Return ret;
    m.run(ret);
    EXPECT_EQ(m.shred->mem->sp, B1);
    EXPECT_EQ(m.shred->code, member);
    EXPECT_EQ(m.shred->instr, member->instr.data());
    // Index 3 was stored unmarked, so this return also leaves the count of `this` alone; the
    // marked one comes next.
    EXPECT_EQ(m.shred->next_pc, 3u);
    EXPECT_EQ(object.ref_count(), 2u);
    m.run(ret);
    EXPECT_EQ(m.shred->mem->sp, B);
    EXPECT_EQ(m.shred->code, caller);
    // The index comes back without its mark.
    EXPECT_EQ(m.shred->next_pc, 5u);
    EXPECT_EQ(m.depth(), 0u);
    EXPECT_EQ(object.ref_count(), 1u) << "the return lets `this` go";
}

// A call whose object's holder stays while it runs (the caller's `this` or
// variable) neither counts the object nor lets it go at the return.
TEST(CompiledCall, ACallOnASteadyHolderCountsNothing)
{
    InstrRunner m;
    Codes codes;
    Ruru_VM_Code* member = codes.add(make_code("member", {}), W, true);
    Ruru_Object object;
    // With the call holding nothing, this one count has to carry the object through; a return that
    // released without the mark would bring it to 0.
    object.add_ref(); // the caller's variable
    t_RRBYTE* B = m.shred->mem->sp;
    m.shred->pc = 4;
    m.push_ptr(&object);
    m.push_ptr(member);
    m.push(t_RRWORD{3 * W});
    // The argument decides at construction whether the call counts `this`. The return is the same
    // instruction in both cases and goes by the mark in the header alone.
    Ruru_Instr_Func_Call call(false);
    m.run(call);
    EXPECT_EQ(word_at(B, 5), 5u) << "return index, unmarked";
    EXPECT_EQ(word_at(m.shred->mem->sp, 0), rr_imm(&object));
    EXPECT_EQ(object.ref_count(), 1u);
    Ruru_Instr_Func_Return ret;
    m.run(ret);
    EXPECT_EQ(m.shred->mem->sp, B);
    EXPECT_EQ(m.shred->next_pc, 5u);
    EXPECT_EQ(object.ref_count(), 1u);
}

TEST(CompiledCall, FunctionToCodeReplacesTheReference)
{
    InstrRunner m;
    Codes codes;
    Ruru_VM_Code* c = codes.add(make_code("c", {}));
    Ruru_Func* f = codes.func(c, false);
    m.push_ptr(f);
    m.run("Func_To_Code");
    // The function's address is exchanged for its code's in the same word, so the depth does not
    // change and the arguments below are not touched.
    EXPECT_EQ(m.depth(), W);
    EXPECT_EQ(m.top<Ruru_VM_Code*>(), c);
}

TEST(CompiledCall, RecursiveFunctionComputesAndReturns)
{
    FibProgram fib;
    TestMachine tm;
    // Starts at -1, which the function cannot return, so a result that was never written shows up.
    int64_t result = -1;
    tm.spork(fib.caller(15, &result));
    tm.vm->run(1);
    EXPECT_EQ(result, 610);
}

TEST(CompiledCall, NestedCallsReturnAfterTheCallWithTheBaseRestored)
{
    // fun int g(int x) { int y; return fib(x); } with a capture right after
    // the inner call, called from top-level code with five words of locals.
    FibProgram fib;
    Codes codes;
    // x is at word 0 and y at word 1, so g passes L = 2 words to its own call and both lie below
    // the inner frame. Its own argument takes one word, the W at the end.
    Ruru_VM_Code* g = codes.add(make_code("g", {
        /* 0 */ new Ruru_Instr_Alloc_Word(W),
        /* 1 */ new Ruru_Instr_Reg_Pop_Word,
        /* 2 */ new Ruru_Instr_Reg_Push_Mem(0, 0),
        /* 3 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(fib.func)),
        /* 4 */ new Ruru_Instr_Func_To_Code,
        /* 5 */ new Ruru_Instr_Reg_Push_Imm(2 * W),
        /* 6 */ new Ruru_Instr_Func_Call,
        /* 7 */ new Test_Capture(1),
        /* 8 */ new Ruru_Instr_Func_Return,
    }), W);
    // The test relies on the index of each snapshot, so captures left by an earlier test must go
    // first.
    snapshots().clear();
    TestMachine tm;
    tm.spork(make_code("top", {
        /* 0 */ new Test_Capture(1),
        /* 1 */ new Ruru_Instr_Reg_Push_Imm(10),
        /* 2 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(g)),
        /* 3 */ new Ruru_Instr_Reg_Push_Imm(5 * W),
        /* 4 */ new Ruru_Instr_Func_Call,
        /* 5 */ new Test_Capture(1),
        /* 6 */ new Ruru_Instr_EOC,
    }));
    tm.vm->run(1);
    ASSERT_EQ(snapshots().size(), 3u);
    // In order of running: the top level before its call, g after fib has returned, and the top
    // level after g has returned.
    const StackSnapshot &top_before = snapshots()[0], &in_g = snapshots()[1], &top_after = snapshots()[2];
    // g's frame: n = 5 + 0, then four header words.
    EXPECT_EQ(in_g.frame_offset, rr_words(5 + 4));
    EXPECT_EQ(in_g.frame[0], 10u) << "g's argument is intact after its own call";
    // fib(10) is 55 and is the only word on the stack: the inner call's arguments, code and L are
    // gone and its result is in their place.
    EXPECT_EQ(in_g.reg, std::vector<t_RRWORD>{55});
    EXPECT_EQ(top_after.frame_offset, top_before.frame_offset);
    EXPECT_EQ(top_after.reg, std::vector<t_RRWORD>{55});
}

// --- native calls -------------------------------------------------------------------

namespace {

// The probes are called through plain function pointers and cannot capture anything, so they leave
// what they saw in g_seen. A test using them resets it first.
struct NativeSeen {
    int calls = 0;
    void* args = nullptr;
    Ruru_Object* self = nullptr;
    Ruru_VM_Shred* shred = nullptr;
    t_RRBYTE* mem_top = nullptr;
    t_RRINT i = 0;
    double f = 0;
    bool result_cleared = false;
    bool had_result = false;
};
NativeSeen g_seen;

// Fills the whole result record with a pattern; the call pushes only its kind.
const t_RRCOMPLEX kResultPattern{-0.75, 1e10};

void see(void* args, Ruru_DL_Return* r, Ruru_VM_Shred* shred)
{
    // Reads the first argument as an int without knowing the function's signature, so the tests
    // that check `i` pass an int first.
    g_seen.calls++;
    g_seen.args = args;
    g_seen.shred = shred;
    g_seen.mem_top = shred->mem->sp;
    g_seen.i = rr_load_int(args);
    g_seen.had_result = r != nullptr;
    if (r) {
        // Compared before the pattern is written, since afterwards the record is no longer zero.
        // memset clears the whole comparison record, padding included, as memcmp looks at all its
        // bytes.
        Ruru_DL_Return zero;
        std::memset(&zero, 0, sizeof zero);
        g_seen.result_cleared = std::memcmp(r, &zero, sizeof zero) == 0;
        r->v_complex = kResultPattern;
    }
}

// Arguments lie one word apart whatever their type, so the float after the int is found at W.
void static_probe(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED)
{
    see(ARGS, RETURN, SHRED);
    g_seen.f = rr_load_float(static_cast<t_RRBYTE*>(ARGS) + W);
}

// `this` comes as a parameter of its own, and ARGS points past it.
void member_probe(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED)
{
    see(ARGS, RETURN, SHRED);
    g_seen.self = SELF;
}

void ctor_probe(Ruru_Object* SELF, void* ARGS, Ruru_VM_Shred* SHRED)
{
    // A constructor is called without a result record; the null tells see() to skip the checks and
    // the write.
    see(ARGS, nullptr, SHRED);
    g_seen.self = SELF;
}

void int_probe(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_int = -5; }

Ruru_VM_Code* native_code(Codes& codes, void* fn, t_RRUINT kind, t_RRUINT stack_depth, bool need_this)
{
    // The body is empty because the call goes to native_func instead of running instructions.
    Ruru_VM_Code* c = codes.add(make_code("native", {}), stack_depth, need_this);
    c->native_func = fn;
    // The function is kept as a void*, so this kind is what tells the call which signature to use;
    // it has to agree with the function given.
    c->native_func_type = kind;
    return c;
}

} // namespace

TEST(NativeCall, StaticFunctionOfEachResultKind)
{
    for (unsigned kind : {kind_VOID, kind_WORD, kind_FLOAT, kind_PAIR}) {
        SCOPED_TRACE(kind);
        InstrRunner m;
        Codes codes;
        g_seen = {};
        Ruru_VM_Code* c = native_code(codes, reinterpret_cast<void*>(&static_probe), rr_native_ordinary, 2 * W, false);
        t_RRBYTE* B = m.shred->mem->sp;
        // Checked again after the call: neither taking the operands nor pushing the result may
        // reach this word.
        m.push_int(-1); // below the call, untouched
        m.push_int(3);
        m.push_float(2.5);
        m.push_ptr(c);
        m.push(t_RRWORD{3 * W}); // L
        // The result kind belongs to the call instruction and not to the code it calls.
        Ruru_Instr_Func_Call_Static call(kind);
        m.run(call);
        EXPECT_EQ(g_seen.calls, 1);
        // L is three words and the arguments start right there: unlike a compiled call, a native
        // one writes no four-word header between the caller's variables and the arguments.
        EXPECT_EQ(g_seen.args, B + rr_words(3)) << "arguments at the lifted top";
        EXPECT_EQ(g_seen.mem_top, B + rr_words(3));
        EXPECT_EQ(g_seen.i, 3);
        EXPECT_EQ(g_seen.f, 2.5);
        EXPECT_EQ(g_seen.shred, m.shred);
        EXPECT_TRUE(g_seen.result_cleared);
        EXPECT_EQ(m.shred->mem->sp, B) << "the top comes back down";
        // The marker plus the result's width: 8 bytes for kind_VOID, 16 for a word or a float and
        // 24 for a pair.
        ASSERT_EQ(m.depth(), W + rr_kind_bytes(kind));
        EXPECT_EQ(rr_load_int(m.shred->reg->stack), -1);
        EXPECT_EQ(std::memcmp(m.shred->reg->stack + W, &kResultPattern, rr_kind_bytes(kind)), 0);
    }
}

TEST(NativeCall, IntResultFillsTheWordSignExtended)
{
    InstrRunner m;
    Codes codes;
    Ruru_VM_Code* c = native_code(codes, reinterpret_cast<void*>(&int_probe), rr_native_ordinary, 0, false);
    m.push_ptr(c);
    m.push(t_RRWORD{0});
    Ruru_Instr_Func_Call_Static call(kind_WORD);
    m.run(call);
    ASSERT_EQ(m.depth(), W);
    // Reads all 8 bytes: if 32 bits of -5 lay above zeros, this would be 4294967291.
    EXPECT_EQ(m.top<int64_t>(), -5);
}

TEST(NativeCall, MemberFunctionOfEachResultKindGetsThisFirst)
{
    for (unsigned kind : {kind_VOID, kind_WORD, kind_FLOAT, kind_PAIR}) {
        SCOPED_TRACE(kind);
        InstrRunner m;
        Codes codes;
        g_seen = {};
        Ruru_Object object;
        // The depth of 2 words covers `this` and the int.
        Ruru_VM_Code* c = native_code(codes, reinterpret_cast<void*>(&member_probe), rr_native_ordinary, 2 * W, true);
        t_RRBYTE* B = m.shred->mem->sp;
        m.push_int(3);
        m.push_ptr(&object);
        m.push_ptr(c);
        m.push(t_RRWORD{W});
        Ruru_Instr_Func_Call_Member call(kind);
        m.run(call);
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.self, &object);
        EXPECT_EQ(rr_load_ptr(B + W), &object) << "`this` copied first";
        // With L at one word, `this` is at B + 1 word and the first argument at B + 2 words.
        EXPECT_EQ(g_seen.args, B + rr_words(2)) << "the arguments follow `this`";
        EXPECT_EQ(g_seen.i, 3);
        EXPECT_TRUE(g_seen.result_cleared);
        EXPECT_EQ(m.shred->mem->sp, B);
        // The arguments, `this`, the code and L are all gone, and only the result, if the kind has
        // one, takes their place.
        ASSERT_EQ(m.depth(), rr_kind_bytes(kind));
        EXPECT_EQ(std::memcmp(m.shred->reg->stack, &kResultPattern, rr_kind_bytes(kind)), 0);
    }
}

TEST(NativeCall, ConstructorTakesNoResultRecord)
{
    InstrRunner m;
    Codes codes;
    g_seen = {};
    Ruru_Object object;
    Ruru_VM_Code* c = native_code(codes, reinterpret_cast<void*>(&ctor_probe), rr_native_ctor, W, true);
    // The pre-constructor's shape: o o c L, the copy consumed as `this`.
    m.push_ptr(&object);
    m.push_ptr(&object);
    m.push_ptr(c);
    m.push(t_RRWORD{0});
    // A ready-made call instruction shared by its users, run directly with no machine behind it.
    g_func_call_member.execute(nullptr, m.shred);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.self, &object);
    // L is 0, so `this` is at the very base of the memory stack and the arguments would begin one
    // word above.
    EXPECT_EQ(g_seen.args, m.shred->mem->stack + W);
    ASSERT_EQ(m.depth(), W);
    EXPECT_EQ(m.top<Ruru_Object*>(), &object);
}

// --- spork --------------------------------------------------------------------------

TEST(Spork, MemberFunctionHandsArgumentsThisAndFunctionToTheChild)
{
    Codes codes;
    auto* heap_object = new Ruru_Object;
    heap_object->add_ref();
    Ruru_Object& object = *heap_object;
    // Needs no code: the child below never calls it, and the test only looks for its address.
    Ruru_Func* f = codes.func(nullptr, true);
    Ruru_VM_Code* child = codes.add(make_code("child", {new Test_Capture, new Ruru_Instr_EOC}));
    snapshots().clear();
    TestMachine tm;
    // The operands of a spork go up as arguments, `this`, function, child code. The size given to
    // Spork covers the int and the float alone, 16 bytes, without `this` and the function. The
    // wait gives the child its turn while the parent is still there.
    tm.spork(make_code("parent", {
        new Ruru_Instr_Reg_Push_Imm(11),
        new Ruru_Instr_Reg_Push_Imm2(2.5),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(&object)),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(f)),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(child)),
        new Ruru_Instr_Spork(rr_kind_bytes(kind_WORD) + rr_kind_bytes(kind_FLOAT)),
        new Test_Capture,
        new Test_Wait(1),
        new Ruru_Instr_EOC,
    }));
    tm.vm->run(3);
    ASSERT_EQ(snapshots().size(), 2u);
    const StackSnapshot &parent = snapshots()[0], &kid = snapshots()[1];
    EXPECT_EQ(parent.shred_id, 1u) << "the child runs only after the parent yields";
    EXPECT_EQ(parent.reg, std::vector<t_RRWORD>{rr_imm(kid.shred)}) << "the parent receives the new shred";
    EXPECT_EQ(kid.shred_id, 2u);
    // Loaded as a word in the next line, because snapshots hold the bits of a float and not its
    // value.
    const double arg = 2.5;
    const std::vector<t_RRWORD> expected{11, rr_load<t_RRWORD>(&arg), rr_imm(&object), rr_imm(f)};
    // The child finds the arguments, `this` and the function in the order they were pushed; the
    // child's code itself is not handed over.
    EXPECT_EQ(kid.reg, expected);
    EXPECT_EQ(heap_object->ref_count(), 1u) << "the ended child let go of `this`";
    heap_object->release();
}

TEST(Spork, TheChildHoldsThisUntilItEnds)
{
    Codes codes;
    auto* object = new Ruru_Object;
    object->add_ref();
    Ruru_Func* f = codes.func(nullptr, true);
    Ruru_VM_Code* child = codes.add(make_code("child", {new Test_Wait(10), new Ruru_Instr_EOC}));
    TestMachine tm;
    // The child waits 10 samples and the parent 20, so that the child ends while the parent still
    // lives.
    tm.spork(make_code("parent", {
        new Ruru_Instr_Reg_Push_Imm(rr_imm(object)),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(f)),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(child)),
        new Ruru_Instr_Spork(0),
        new Test_Wait(20),
        new Ruru_Instr_EOC,
    }));
    tm.vm->run(5);
    // One count is the test's and the other the running child's.
    EXPECT_EQ(object->ref_count(), 2u);
    object->release(); // the parent's variable goes; the child still runs
    // Brings the time to sample 15, past the child's end at 10 and short of the parent's at 20, so
    // it is the child that gives up the last count.
    tm.vm->run(10);
    // Freed with the child (LeakSanitizer and ASan watch the rest).
}

TEST(Spork, ChildCallsTheFunctionInItsOwnFrame)
{
    // The spork code as emitted: Mem_Push_Imm(0), Func_To_Code,
    // Reg_Push_Imm(0), Func_Call, EOC.
    for (bool member : {false, true}) {
        SCOPED_TRACE(member ? "member" : "plain");
        Codes codes;
        Ruru_Object& object = *new Ruru_Object; // the child holds it while it runs
        object.add_ref();
        // The frame holds `this` and the int for a member, two words, or the int alone.
        Ruru_VM_Code* body = codes.add(make_code("body", {new Test_Capture(2), new Ruru_Instr_Func_Return}),
                                       member ? 2 * W : W, member);
        Ruru_Func* f = codes.func(body, member);
        // The spork left the function on top of the child's operand stack, with `this` and the
        // argument below it, so the child only has to turn it into code and add L to complete a
        // call's operands.
        Ruru_VM_Code* spork_code = codes.add(make_code("spork~exp", {
            new Ruru_Instr_Mem_Push_Imm(0), new Ruru_Instr_Func_To_Code, new Ruru_Instr_Reg_Push_Imm(0),
            new Ruru_Instr_Func_Call, new Ruru_Instr_EOC}));
        std::vector<Ruru_Instr*> parent{new Ruru_Instr_Reg_Push_Imm(rr_imm(-4))};
        if (member) parent.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(&object)));
        parent.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(f)));
        parent.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(spork_code)));
        // Just the int's size in both variants; `this` is pushed after it but not counted here.
        parent.push_back(new Ruru_Instr_Spork(rr_kind_bytes(kind_WORD)));
        parent.push_back(new Ruru_Instr_Reg_Pop_Word);
        parent.push_back(new Test_Wait(1));
        parent.push_back(new Ruru_Instr_EOC);
        snapshots().clear();
        TestMachine tm;
        tm.spork(make_code("parent", parent));
        tm.vm->run(3);
        ASSERT_EQ(snapshots().size(), 1u);
        const StackSnapshot& s = snapshots()[0];
        EXPECT_EQ(s.shred_id, 2u);
        // One pushed zero word, then the header of a call with n = 0.
        EXPECT_EQ(s.frame_offset, rr_words(1 + 4));
        if (member) {
            // In the frame `this` comes before the argument, although it was pushed after it.
            EXPECT_EQ(s.frame[0], rr_imm(&object));
            EXPECT_EQ(s.frame[1], rr_imm(-4));
        } else {
            EXPECT_EQ(s.frame[0], rr_imm(-4));
        }
        EXPECT_TRUE(s.reg.empty());
        EXPECT_EQ(tm.vm->m_num_shreds, 0u);
        // The child's hold on the object has ended with it, and the count left is the one released
        // next.
        EXPECT_EQ(object.ref_count(), 1u);
        object.release();
    }
}

TEST(Spork, ChildReadsTheParentsGlobals)
{
    Codes codes;
    Ruru_Func* f = codes.func(nullptr, false);
    // Pops the function the spork handed over, then reads word 1 through the base flag. The child
    // never sets that word, so 42 can come only from the parent's memory stack.
    Ruru_VM_Code* child = codes.add(make_code("child", {new Ruru_Instr_Reg_Pop_Word, new Ruru_Instr_Reg_Push_Mem(W, 1),
                                                         new Test_Capture, new Ruru_Instr_EOC}));
    snapshots().clear();
    TestMachine tm;
    // A top-level frame is the base of its stack, so this variable is what the child calls word 1
    // of the base.
    tm.spork(make_code("parent", {
        new Ruru_Instr_Mem_Set_Imm(W, 42),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(f)),
        new Ruru_Instr_Reg_Push_Imm(rr_imm(child)),
        new Ruru_Instr_Spork(0),
        new Ruru_Instr_Reg_Pop_Word,
        new Test_Wait(2),
        new Ruru_Instr_EOC,
    }));
    tm.vm->run(4);
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].reg, std::vector<t_RRWORD>{42});
}

namespace {

// Makes every shred stack, or only the operand stacks (the second stack a
// shred takes), fail as if memory ran out, while it lives.
struct StacksFail {
    explicit StacksFail(bool operand_only)
    {
        s_operand_only = operand_only;
        // The count has to start at a shred's first stack, since even numbers stand for operand
        // stacks.
        s_taken = 0;
        // The lambda captures nothing, so its state is in the static members. A shred takes its
        // memory stack first and its operand stack second: 1 succeeds, 2 fails, 3 succeeds, and so
        // on. Without operand_only the count is not used and every stack fails.
        g_alloc_fails = [](rr_alloc_site site) {
            return site == rr_alloc_stack && (!s_operand_only || ++s_taken % 2 == 0);
        };
    }
    // Clears the hook and does not restore an earlier one, so two of these must not be nested.
    ~StacksFail() { g_alloc_fails = nullptr; }
    static inline bool s_operand_only = false;
    static inline int s_taken = 0;
};

} // namespace

TEST(Spork, AChildWhoseStacksCannotBeMadeNeverStartsAndItsParentEnds)
{
    // The machine's own spork gives nothing, the message that adds a shred
    // answers 0, and a shred that sporks ends with the exception while the
    // others go on.
    for (bool operand_only : {false, true}) {
        SCOPED_TRACE(operand_only ? "operand stack" : "memory stack");
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        Ruru_VM_Code* child = codes.add(make_code("child", {new Test_Record, new Ruru_Instr_EOC}));
        LogCapture log;
        TestMachine tm;
        // Both shreds are made before the failures begin, so their own stacks are there and just
        // the later attempts fail.
        tm.spork(make_code("parent", {new Ruru_Instr_Reg_Push_Imm(rr_imm(f)), new Ruru_Instr_Reg_Push_Imm(rr_imm(child)),
                                      new Ruru_Instr_Spork(0), new Test_Record, new Ruru_Instr_EOC}));
        tm.spork(wait_then_record("other", 5));
        {
            StacksFail fail(operand_only);
            // First of three attempts. With operand_only each attempt takes two stacks, the second
            // of which fails, so the next attempt begins at an odd count again.
            EXPECT_EQ(tm.vm->spork(child, nullptr), nullptr);
            auto* add = new Ruru_Msg; // the machine deletes it
            add->type = MSG_TYPE_ADD;
            add->code = child;
            EXPECT_EQ(tm.vm->process_msg(add), 0u);
            tm.vm->run(10);
        }
        const std::string line = std::string("[ruru](VM): OutOfMemory: while allocating stack '") +
                                 (operand_only ? "operand" : "memory") + "'\n";
        // One line for each of the three failed attempts, then the exception that ends the parent
        // at index 2, its Spork.
        EXPECT_EQ(LogCapture::text(), line + line + line + "[ruru](VM): OutOfMemory in shred[id=1:parent], PC=[2]\n");
        EXPECT_EQ(record_ids(), (std::vector<t_RRUINT>{2, 2})) << "neither the child nor the rest of the parent ran";
        EXPECT_EQ(tm.vm->m_num_shreds, 0u);
    }
}

// --- exceptions ending one shred ------------------------------------------------------

namespace {

struct OverflowCase {
    const char* what;
    // A plain function taking the function object, because the recursive body contains that
    // object's address and cannot be written down before it exists.
    std::vector<Ruru_Instr*> (*body)(Ruru_Func* self); // the recursive function
    unsigned pc;                                       // index of the call that overflows
};

} // namespace

TEST(StackOverflow, RecursionEndsOnlyItsShred)
{
    // The first body leaves the operand stack level and climbs the memory stack by five words a
    // call, one of L and four of header.
    const OverflowCase cases[] = {
        {"plain recursion",
         [](Ruru_Func* self) -> std::vector<Ruru_Instr*> {
             return {new Ruru_Instr_Reg_Push_Imm(rr_imm(self)), new Ruru_Instr_Func_To_Code,
                     new Ruru_Instr_Reg_Push_Imm(W), new Ruru_Instr_Func_Call, new Ruru_Instr_Func_Return};
         },
         3},
        {"operand stack growing faster than the memory stack",
         [](Ruru_Func* self) -> std::vector<Ruru_Instr*> {
             std::vector<Ruru_Instr*> code;
             // Forty words stay on the operand stack at each level while the memory stack grows by
             // just the four header words, so the operand stack is the first to run out. After
             // these pushes come indexes 40 to 42, which puts the call at 43.
             for (int i = 0; i < 40; i++) code.push_back(new Ruru_Instr_Reg_Push_Imm(1));
             code.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(self)));
             code.push_back(new Ruru_Instr_Func_To_Code);
             code.push_back(new Ruru_Instr_Reg_Push_Imm(0));
             code.push_back(new Ruru_Instr_Func_Call);
             code.push_back(new Ruru_Instr_Func_Return);
             return code;
         },
         43},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.what);
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        // The function is made first and gets its code here, as the body embeds its address.
        rr_assign_ref(f->code, codes.add(make_code("deep", c.body(f))));
        LogCapture log;
        TestMachine tm;
        tm.spork(make_code("recurse", {new Ruru_Instr_Reg_Push_Imm(rr_imm(f)), new Ruru_Instr_Func_To_Code,
                                       new Ruru_Instr_Reg_Push_Imm(0), new Ruru_Instr_Func_Call, new Test_Record,
                                       new Ruru_Instr_EOC}));
        tm.spork(wait_then_record("other", 5));
        tm.vm->run(10);
        // The PC is the index of the call inside the recursive function, where the overflow was
        // noticed, and not that of the first call in "recurse".
        EXPECT_EQ(LogCapture::text(), "[ruru](VM): Exception StackOverflow in shred[id=1:recurse], PC=[" +
                                          std::to_string(c.pc) + "]\n");
        const std::vector<t_RRUINT> others{2, 2};
        EXPECT_EQ(record_ids(), others) << "the other shred keeps running";
        EXPECT_EQ(tm.vm->m_num_shreds, 0u);
    }
}

TEST(StackOverflow, ACodeIsEnteredOnlyWhenWhatItWasSizedForFits)
{
    // A callee (or a shred's own code) whose frame or operand pushes, as
    // the emitter sized them, would pass a stack's limit is never entered:
    // the call (or the start) raises the exception, and other shreds go on.
    // Just below the limits the code runs.
    const size_t mem_limit = rr_scaled_bytes(RR_MEM_STACK_CLASSIC) * 15 / 16 - 4 * W;
    // The part of a stack that code may be sized for: fifteen sixteenths of its scaled size, less
    // four words. The cases named "shred within both" sit exactly at these two limits.
    const size_t reg_limit = rr_scaled_bytes(RR_REG_STACK_CLASSIC) * 15 / 16 - 4 * W;
    struct Case {
        const char* what;
        size_t frame_bytes, operand_bytes;
        bool callee; // sized: the called code, else the shred's own
        bool fits;
    };
    // The fitting callee is sized eight words below the limits and the fitting shred is not,
    // because a callee's frame starts above the four header words of its call.
    const Case cases[] = {
        {"callee's frame", rr_scaled_bytes(RR_MEM_STACK_CLASSIC), 0, true, false},
        {"callee's operand pushes", 0, rr_scaled_bytes(RR_REG_STACK_CLASSIC), true, false},
        {"callee within both", mem_limit - 8 * W, reg_limit - 8 * W, true, true},
        {"shred's frame", rr_scaled_bytes(RR_MEM_STACK_CLASSIC), 0, false, false},
        {"shred's operand pushes", 0, rr_scaled_bytes(RR_REG_STACK_CLASSIC), false, false},
        {"shred within both", mem_limit, reg_limit, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        Ruru_VM_Code* callee = codes.add(make_code("sized", {new Test_Record, new Ruru_Instr_Func_Return}));
        rr_assign_ref(f->code, callee);
        Ruru_VM_Code* caller = make_code("caller", {new Ruru_Instr_Reg_Push_Imm(rr_imm(f)), new Ruru_Instr_Func_To_Code,
                                                    new Ruru_Instr_Reg_Push_Imm(0), new Ruru_Instr_Func_Call,
                                                    new Test_Record, new Ruru_Instr_EOC});
        // Either code can be the sized one; the other keeps the sizes it was made with.
        Ruru_VM_Code* sized = c.callee ? callee : caller;
        sized->frame_bytes = static_cast<t_RRUINT>(c.frame_bytes);
        sized->operand_bytes = static_cast<t_RRUINT>(c.operand_bytes);
        rr_decoded(callee); // entered by the machine's loop itself, as compiled code is
        LogCapture log;
        TestMachine tm;
        tm.spork(caller);
        tm.spork(wait_then_record("other", 5));
        tm.vm->run(10);
        if (c.fits) {
            EXPECT_EQ(LogCapture::text(), "");
            // Shred 1 records once in the callee and once after the return, which shows that the
            // call came back.
            EXPECT_EQ(record_ids(), (std::vector<t_RRUINT>{1, 1, 2, 2}));
        } else {
            // A callee that does not fit is reported at the call, index 3; a shred whose own code
            // does not fit is reported at 0, before its first instruction.
            EXPECT_EQ(LogCapture::text(), std::string("[ruru](VM): Exception StackOverflow in shred[id=1:caller], PC=[") +
                                              (c.callee ? "3" : "0") + "]\n");
            EXPECT_EQ(record_ids(), (std::vector<t_RRUINT>{2, 2})) << "nothing of the code ran";
        }
        EXPECT_EQ(tm.vm->m_num_shreds, 0u);
    }
}

// --- the operand stack's first room ------------------------------------------------------

namespace {

// Records whether the operand stack still starts in its first room, in the
// page where the memory stack starts, or has moved to a block of its own.
struct Test_Operand_Place : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        // Both conditions are needed: a block elsewhere may lie above the memory stack, or below
        // it but further off than a page.
        in_first_room().push_back(shred->reg->stack < shred->mem->stack &&
                                  shred->mem->stack - shred->reg->stack < 4096);
    }
    static std::vector<bool>& in_first_room()
    {
        // One list for all instances, kept between tests, so a test clears it before its run.
        static std::vector<bool> all;
        return all;
    }
};

} // namespace

TEST(OperandStack, LeavesItsFirstRoomWithItsWordsWhenACallOrASporkNeedsMore)
{
    // A shred's operand stack starts in a small room below its memory stack; a
    // callee sized for more pushes than the room holds, or a child sporked
    // with more argument words, moves it to a block of its full size, the
    // words already pushed kept in their order. A callee that fits leaves
    // it where it is.
    const size_t room_words = 64; // what the room holds at least
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "callee sized beyond the room" : "callee within the room");
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        Ruru_VM_Code* callee = codes.add(make_code("callee", {new Test_Operand_Place, new Test_Capture,
                                                              new Ruru_Instr_Func_Return}));
        // Half the stack's full size is more than the first room holds but still under the limit
        // that would raise StackOverflow; four words stay within the room.
        callee->operand_bytes = static_cast<t_RRUINT>(wide ? rr_scaled_bytes(RR_REG_STACK_CLASSIC) / 2 : 4 * W);
        rr_assign_ref(f->code, callee);
        snapshots().clear();
        Test_Operand_Place::in_first_room().clear();
        LogCapture log;
        TestMachine tm;
        // 11, 12 and 13 are not arguments of the call: they lie under its operands, and so must
        // survive a move of the whole stack.
        tm.spork(make_code("caller", {new Ruru_Instr_Reg_Push_Imm(11), new Ruru_Instr_Reg_Push_Imm(12),
                                      new Ruru_Instr_Reg_Push_Imm(13), new Test_Operand_Place,
                                      new Ruru_Instr_Reg_Push_Imm(rr_imm(f)), new Ruru_Instr_Func_To_Code,
                                      new Ruru_Instr_Reg_Push_Imm(0), new Ruru_Instr_Func_Call, new Test_Capture,
                                      new Ruru_Instr_EOC}));
        tm.vm->run(2);
        EXPECT_EQ(LogCapture::text(), "");
        ASSERT_EQ(snapshots().size(), 2u);
        const std::vector<t_RRWORD> kept{11, 12, 13};
        EXPECT_EQ(snapshots()[0].reg, kept) << "in the callee";
        EXPECT_EQ(snapshots()[1].reg, kept) << "back in the caller";
        // The first entry is from the caller before the call, in the room both times; the second
        // is from the callee.
        EXPECT_EQ(Test_Operand_Place::in_first_room(), (std::vector<bool>{true, !wide}));
    }
    {
        SCOPED_TRACE("child sporked with more argument words than the room holds");
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        Ruru_VM_Code* child = codes.add(make_code("child", {new Test_Operand_Place, new Test_Capture,
                                                            new Ruru_Instr_EOC}));
        std::vector<Ruru_Instr*> parent;
        std::vector<t_RRWORD> expected;
        // Twice the room's least size, 128 argument words, so they cannot fit; counting up from
        // 100 makes a lost or swapped word visible.
        for (size_t i = 0; i < 2 * room_words; i++) {
            parent.push_back(new Ruru_Instr_Reg_Push_Imm(100 + i));
            expected.push_back(100 + i);
        }
        // The function follows the arguments in the child's stack; it is not a member, so no
        // `this` lies between them.
        expected.push_back(rr_imm(f));
        parent.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(f)));
        parent.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(child)));
        parent.push_back(new Ruru_Instr_Spork(static_cast<t_RRUINT>(rr_words(2 * room_words))));
        parent.push_back(new Ruru_Instr_Reg_Pop_Word);
        parent.push_back(new Test_Wait(1));
        parent.push_back(new Ruru_Instr_EOC);
        snapshots().clear();
        Test_Operand_Place::in_first_room().clear();
        LogCapture log;
        TestMachine tm;
        tm.spork(make_code("parent", parent));
        tm.vm->run(3);
        EXPECT_EQ(LogCapture::text(), "");
        ASSERT_EQ(snapshots().size(), 1u);
        EXPECT_EQ(snapshots()[0].shred_id, 2u);
        EXPECT_EQ(snapshots()[0].reg, expected);
        // The child's stack has already moved when its first instruction runs, as the arguments
        // are put there by the spork.
        EXPECT_EQ(Test_Operand_Place::in_first_room(), std::vector<bool>{false});
    }
}

namespace {

// Makes the `nth` shred stack taken from now on fail as if memory ran out.
struct NthStackFails {
    explicit NthStackFails(int nth)
    {
        s_nth = nth;
        s_taken = 0;
        // Requests for other kinds of memory are not counted, and stacks before and after the nth
        // are granted, so a test has to know how many are taken before the one it means.
        g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_stack && ++s_taken == s_nth; };
    }
    ~NthStackFails() { g_alloc_fails = nullptr; }
    static inline int s_nth = 0;
    static inline int s_taken = 0;
};

} // namespace

TEST(OperandStack, ABlockThatCannotBeHadForItEndsTheShredAsMemoryRunningOut)
{
    // The stacks were made; when a call needs the operand stack's full
    // size, or a spork needs it for the child's arguments, and memory has
    // run out, the shred that asked ends (a child it sporked never runs)
    // and the others go on.
    struct Case {
        const char* what;
        bool spork;
        int failing; // which stack taken while the shred runs fails
        unsigned pc;
    };
    // The call asks for one new stack, the block to move to. The spork body has 128 pushes at 0 to
    // 127, the function at 128 and the child at 129, which puts the Spork at 130.
    const Case cases[] = {
        {"call", false, 1, 3},
        {"spork", true, 3, 2 * 64 + 2}, // the child's own two stacks are made first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Codes codes;
        Ruru_Func* f = codes.func(nullptr, false);
        Ruru_VM_Code* callee = codes.add(make_code("callee", {new Test_Record, new Ruru_Instr_Func_Return}));
        // Makes the call ask for more than the first room holds, without passing the stack's
        // limit.
        callee->operand_bytes = static_cast<t_RRUINT>(rr_scaled_bytes(RR_REG_STACK_CLASSIC) / 2);
        rr_assign_ref(f->code, callee);
        Ruru_VM_Code* child = codes.add(make_code("child", {new Test_Record, new Ruru_Instr_EOC}));
        std::vector<Ruru_Instr*> body;
        if (c.spork) {
            // Arguments the child's first room cannot hold, so the spork has to ask for a third
            // stack.
            for (t_RRWORD i = 0; i < 2 * 64; i++) body.push_back(new Ruru_Instr_Reg_Push_Imm(i));
            body.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(f)));
            body.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(child)));
            body.push_back(new Ruru_Instr_Spork(static_cast<t_RRUINT>(rr_words(2 * 64))));
        } else {
            body.push_back(new Ruru_Instr_Reg_Push_Imm(rr_imm(f)));
            body.push_back(new Ruru_Instr_Func_To_Code);
            body.push_back(new Ruru_Instr_Reg_Push_Imm(0));
            body.push_back(new Ruru_Instr_Func_Call);
        }
        body.push_back(new Test_Record);
        body.push_back(new Ruru_Instr_EOC);
        LogCapture log;
        TestMachine tm;
        tm.spork(make_code("asker", body));
        tm.spork(wait_then_record("other", 5));
        {
            // Set after both shreds are made, so the count begins with the first stack taken while
            // they run.
            NthStackFails fail(c.failing);
            tm.vm->run(10);
        }
        EXPECT_EQ(LogCapture::text(),
                  "[ruru](VM): OutOfMemory in shred[id=1:asker], PC=[" + std::to_string(c.pc) + "]\n");
        EXPECT_EQ(record_ids(), (std::vector<t_RRUINT>{2, 2})) << "nothing of the callee or the child ran";
        EXPECT_EQ(tm.vm->m_num_shreds, 0u);
    }
}

TEST(StackOverflow, HugeFrameIsRefusedBeforeAnythingIsWritten)
{
    // A caller whose frame offset lies far past the end of the memory stack:
    // every call shape refuses before writing (the sanitizer sees no write).
    Codes codes;
    Ruru_VM_Code* compiled = codes.add(make_code("callee", {new Ruru_Instr_Func_Return}));
    Ruru_VM_Code* stat = native_code(codes, reinterpret_cast<void*>(&static_probe), rr_native_ordinary, 2 * W, false);
    Ruru_VM_Code* memb = native_code(codes, reinterpret_cast<void*>(&member_probe), rr_native_ordinary, W, true);
    struct Case {
        const char* what;
        Ruru_VM_Code* code;
        Ruru_Instr* call;
    };
    // Plain pointers, because each call is used for one round of the loop and deleted there.
    const Case cases[] = {{"compiled", compiled, new Ruru_Instr_Func_Call},
                          {"static", stat, new Ruru_Instr_Func_Call_Static(kind_FLOAT)},
                          {"member", memb, new Ruru_Instr_Func_Call_Member(kind_VOID)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen = {};
        LogCapture log;
        InstrRunner m;
        m.shred->pc = 12;
        m.push_int(1);
        m.push_int(2);
        m.push_ptr(c.code);
        // L is 2^24 bytes, 16 MiB, so the limit must be tested before anything is written at the
        // lifted top.
        m.push(t_RRWORD{1} << 24);
        m.run(*c.call);
        delete c.call;
        EXPECT_TRUE(m.ended());
        // For the native shapes, zero calls shows that the refusal comes before the function is
        // entered.
        EXPECT_EQ(g_seen.calls, 0);
        EXPECT_EQ(LogCapture::text(), "[ruru](VM): Exception StackOverflow in shred[id=7:instr], PC=[12]\n");
        // The frame base has not moved, so the refused call left no half-made frame behind.
        EXPECT_EQ(m.shred->mem->sp, m.shred->mem->stack);
    }
}

TEST(Exceptions, DivisionByZeroEndsOnlyItsShred)
{
    LogCapture log;
    TestMachine tm;
    // 1 / 0: the divisor is pushed last. The record after the division must not run, and the log
    // names index 2, the division itself.
    tm.spork(make_code("div", {new Ruru_Instr_Reg_Push_Imm(1), new Ruru_Instr_Reg_Push_Imm(0),
                               new Ruru_Instr_Divide_int, new Test_Record, new Ruru_Instr_EOC}));
    tm.spork(wait_then_record("other", 5));
    tm.vm->run(10);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): DivideByZero in shred[id=1:div], PC=[2]\n");
    const std::vector<t_RRUINT> others{2, 2};
    EXPECT_EQ(record_ids(), others);
}
