// Moves between the stacks and variables, declarations, assignments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "instr_fixture.h"
#include "ruru_instr_stack.h"

namespace {

// An object whose deletion is observable.
struct Probe : Ruru_Object {
    // The flag lives outside the object so it can be read after the deletion, and it must outlive
    // the probe.
    explicit Probe(bool* deleted) : m_deleted(deleted) {}
    ~Probe() override { *m_deleted = true; }
    bool* m_deleted;
};

// Places a frame base a few words above the start of the memory stack, so
// that frame-relative and global addressing differ.
constexpr size_t kFrame = 6 * sz_WORD;

} // namespace

// Five instructions run in a row without a reset, so each result is expected one word above the
// previous one, in the order of execution.
TEST(StackMoves, ImmediatesAndShredValues)
{
    InstrRunner m;
    m.shred->now = 1234.5;
    Ruru_Instr_Reg_Push_Imm(static_cast<t_RRWORD>(int64_t{-5})).execute(nullptr, m.shred);
    Ruru_Instr_Reg_Push_Imm2(0.25).execute(nullptr, m.shred);
    Ruru_Instr_Reg_Dup_Last().execute(nullptr, m.shred);
    Ruru_Instr_Reg_Push_Now().execute(nullptr, m.shred);
    Ruru_Instr_Reg_Push_Me().execute(nullptr, m.shred);
    ASSERT_EQ(m.depth(), rr_words(5));
    t_RRBYTE* s = m.shred->reg->stack;
    EXPECT_EQ(rr_load<int64_t>(s), -5);
    EXPECT_EQ(rr_load_float(s + rr_words(1)), 0.25);
    EXPECT_EQ(rr_load_float(s + rr_words(2)), 0.25);
    EXPECT_EQ(rr_load_float(s + rr_words(3)), 1234.5);
    EXPECT_EQ(rr_load_ptr(s + rr_words(4)), m.shred);
}

TEST(StackMoves, PushThisReadsTheFirstFrameWord)
{
    InstrRunner m;
    int object = 0;
    // With the frame moved up, an instruction that read from the start of the memory stack would
    // not find the stored pointer.
    m.shred->mem->sp += kFrame;
    rr_store_ptr(m.shred->mem->sp, &object);
    Ruru_Instr_Reg_Push_This().execute(nullptr, m.shred);
    EXPECT_EQ(m.top<void*>(), &object);
}

// Base 0 must select the current frame at mem->sp and base 1 the area at base_ref. Each of the
// three widths is run with both.
TEST(StackMoves, VariablesAreAddressedFromTheFrameOrTheBaseStack)
{
    struct Case {
        const char* instr;
        size_t bytes; // pushed
    };
    const Case cases[] = {{"Reg_Push_Mem", 8}, {"Reg_Push_Mem2", 8}, {"Reg_Push_Mem4", 16}};
    InstrRunner m;
    for (const Case& c : cases) {
        for (t_RRWORD base : {0, 1}) {
            SCOPED_TRACE(std::string(c.instr) + (base ? " global" : " local"));
            m.reset();
            // reset() sets base_ref to the start of the memory stack and the frame lies 48 bytes
            // above it. The filled ranges, bytes 8 to 31 and 56 to 79 from the start, therefore do
            // not overlap.
            t_RRBYTE* globals = m.shred->base_ref;
            m.shred->mem->sp += kFrame;
            t_RRBYTE* frame = m.shred->mem->sp;
            // The two patterns, 0x10 to 0x27 and 0x80 to 0x97, share no byte value, so reading
            // from the wrong area cannot pass by chance.
            for (size_t i = 0; i < 24; i++) {
                globals[sz_WORD + i] = static_cast<t_RRBYTE>(0x10 + i);
                frame[sz_WORD + i] = static_cast<t_RRBYTE>(0x80 + i);
            }
            std::unique_ptr<Ruru_Instr> push;
            if (c.bytes == 16) push.reset(new Ruru_Instr_Reg_Push_Mem4(sz_WORD, base));
            else if (std::string(c.instr) == "Reg_Push_Mem2") push.reset(new Ruru_Instr_Reg_Push_Mem2(sz_WORD, base));
            else push.reset(new Ruru_Instr_Reg_Push_Mem(sz_WORD, base));
            m.run(*push);
            ASSERT_EQ(m.depth(), c.bytes);
            EXPECT_EQ(std::memcmp(m.shred->reg->stack, (base ? globals : frame) + sz_WORD, c.bytes), 0);

            // Runs without a reset, so the address lands above the value pushed before it and is
            // read from the top.
            Ruru_Instr_Reg_Push_Mem_Addr addr(sz_WORD, base);
            m.run(addr);
            EXPECT_EQ(m.top<t_RRBYTE*>(), (base ? globals : frame) + sz_WORD);
        }
    }
}

TEST(StackMoves, PopsDropWholeValues)
{
    InstrRunner m;
    // Values 0 to 7 make the survivors recognizable: one word goes, then another, then three,
    // which leaves 0, 1 and 2 with 2 on top.
    for (int i = 0; i < 8; i++) m.push_int(i);
    m.run("Reg_Pop_Word");
    EXPECT_EQ(m.depth(), rr_words(7));
    m.run("Reg_Pop_Word2"); // a float: one word on this build
    EXPECT_EQ(m.depth(), rr_words(6));
    // The operand is a count of words: 2 for the pair plus 1 for the address of the variable.
    Ruru_Instr_Reg_Pop_Word3 pop(rr_kind_words(kind_PAIR) + 1); // a complex and a declared variable
    m.run(pop);
    EXPECT_EQ(m.depth(), rr_words(3));
    EXPECT_EQ(m.top<int64_t>(), 2);
}

TEST(StackMoves, MemorySetAndPushImmediate)
{
    InstrRunner m;
    m.shred->mem->sp += kFrame;
    Ruru_Instr_Mem_Set_Imm set(sz_WORD, 0xfeed);
    m.run(set);
    EXPECT_EQ(rr_load<t_RRWORD>(m.shred->mem->sp + sz_WORD), 0xfeedu);
    EXPECT_EQ(m.depth(), 0u);

    Ruru_Instr_Mem_Push_Imm push(0);
    // Saved first, because the instruction moves mem->sp up by one word.
    t_RRBYTE* before = m.shred->mem->sp;
    // A nonzero value beforehand proves that the 0 found later was written by the instruction.
    rr_store<t_RRWORD>(before, 77);
    m.run(push);
    EXPECT_EQ(m.shred->mem->sp, before + sz_WORD);
    EXPECT_EQ(rr_load<t_RRWORD>(before), 0u);
    EXPECT_EQ(m.depth(), 0u);
}

TEST(StackMoves, DerefReadsTheFrameSlotOfItsOffset)
{
    InstrRunner m;
    m.shred->mem->sp += kFrame;
    rr_store_int(m.shred->mem->sp + 2 * sz_WORD, -9);
    rr_store_float(m.shred->mem->sp + 3 * sz_WORD, 2.5);
    // The first operand is a byte offset from the frame, 16 and 24 here, and the second the kind
    // of value to load.
    Ruru_Instr_Reg_Push_Deref word(2 * sz_WORD, kind_WORD), dbl(3 * sz_WORD, kind_FLOAT);
    m.run(word);
    m.run(dbl);
    ASSERT_EQ(m.depth(), rr_words(2));
    EXPECT_EQ(rr_load<int64_t>(m.shred->reg->stack), -9);
    EXPECT_EQ(m.top<double>(), 2.5);
}

TEST(StackMoves, MaybeFollowsTheCLibraryGenerator)
{
    InstrRunner m;
    Ruru_Instr_Reg_Push_Maybe maybe;
    std::srand(12345);
    std::vector<int> expected;
    // The conversion to float rounds, so this has to use the same arithmetic as the instruction.
    // The factor is 2^-31: a rand() of 1073741824 gives exactly 0.5 and so counts as 0, and
    // 1073741825 rounds to the same float and does too.
    for (int i = 0; i < 200; i++) expected.push_back(static_cast<float>(std::rand()) * (1.0f / 2147483648.0f) > 0.5f);
    // Seeding again replays the same sequence. Any other call to rand() between here and the end
    // of the loop would shift it against the expected values.
    std::srand(12345);
    int ones = 0;
    for (int i = 0; i < 200; i++) {
        m.reset();
        m.run(maybe);
        ASSERT_EQ(m.depth(), sz_WORD);
        EXPECT_EQ(m.top<int64_t>(), expected[i]);
        ones += expected[i];
    }
    // Both outcomes must occur, or an instruction that pushes a constant could pass.
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 200);
}

TEST(Declarations, ZeroTheSlotAndPushItsAddress)
{
    struct Case {
        const char* instr;
        size_t bytes;
        bool member;
    };
    const Case cases[] = {
        {"Alloc_Word", 8, false},         {"Alloc_Word2", 8, false},         {"Alloc_Word4", 16, false},
        {"Alloc_Member_Word", 8, true},   {"Alloc_Member_Word2", 8, true},   {"Alloc_Member_Word4", 16, true},
    };
    InstrRunner m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instr);
        m.reset();
        Ruru_Object object;
        object.data = new t_RRBYTE[64];
        t_RRBYTE* data = object.data;
        // Filled with a nonzero byte, so that zeros found later come from the instruction and
        // writes past the slot show up.
        std::memset(data, 0xee, 64);
        m.shred->mem->sp += kFrame;
        t_RRBYTE* frame = m.shred->mem->sp;
        std::memset(frame, 0xee, 64);
        // Must follow the memset, which would overwrite it. The member forms find their object
        // through this first word of the frame.
        rr_store_ptr(frame, &object); // `this`
        std::unique_ptr<Ruru_Instr> alloc;
        // 16 bytes in, clear of the object pointer in bytes 0 to 7. The widest slot ends at byte
        // 32, so the bytes checked before and after it stay inside the 64 that were filled.
        const t_RRWORD offset = 2 * sz_WORD;
        const std::string name = c.instr;
        if (name == "Alloc_Word") alloc.reset(new Ruru_Instr_Alloc_Word(offset));
        if (name == "Alloc_Word2") alloc.reset(new Ruru_Instr_Alloc_Word2(offset));
        if (name == "Alloc_Word4") alloc.reset(new Ruru_Instr_Alloc_Word4(offset));
        if (name == "Alloc_Member_Word") alloc.reset(new Ruru_Instr_Alloc_Member_Word(offset));
        if (name == "Alloc_Member_Word2") alloc.reset(new Ruru_Instr_Alloc_Member_Word2(offset));
        if (name == "Alloc_Member_Word4") alloc.reset(new Ruru_Instr_Alloc_Member_Word4(offset));
        m.run(*alloc);
        // Member declarations address the object's data, the others the frame, with the same
        // offset in both.
        t_RRBYTE* slot = (c.member ? data : frame) + offset;
        ASSERT_EQ(m.depth(), sz_WORD);
        EXPECT_EQ(m.top<t_RRBYTE*>(), slot);
        for (size_t i = 0; i < c.bytes; i++) EXPECT_EQ(slot[i], 0) << i;
        EXPECT_EQ(slot[c.bytes], 0xee) << "only the variable is zeroed";
        EXPECT_EQ(slot[-1], 0xee);
    }
}

TEST(Assignment, PrimitivesStoreTheValueAndLeaveIt)
{
    struct Case {
        const char* instr;
        size_t bytes;
    };
    const Case cases[] = {{"Assign_Primitive", 8}, {"Assign_Primitive2", 8}, {"Assign_Primitive4", 16}};
    InstrRunner m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instr);
        m.reset();
        // The variable is larger than the widest value, so the byte just after the stored ones,
        // index 8 or 16, can reveal a store that is too wide.
        t_RRBYTE value[16], variable[24];
        for (size_t i = 0; i < sizeof value; i++) value[i] = static_cast<t_RRBYTE>(i + 1);
        std::memset(variable, 0xee, sizeof variable);
        // Copied as raw bytes, since the pattern stands for a value of either width, and sp is
        // then advanced by hand as a push would do.
        std::memcpy(m.sp(), value, c.bytes);
        m.sp() += c.bytes;
        m.push_ptr(variable);
        m.run(c.instr);
        ASSERT_EQ(m.depth(), c.bytes);
        EXPECT_EQ(std::memcmp(variable, value, c.bytes), 0);
        EXPECT_EQ(variable[c.bytes], 0xee);
        EXPECT_EQ(std::memcmp(m.shred->reg->stack, value, c.bytes), 0);
    }
}

TEST(Assignment, ObjectAddsBeforeReleasing)
{
    InstrRunner m;
    bool a_deleted = false, b_deleted = false;
    auto* a = new Probe(&a_deleted);
    auto* b = new Probe(&b_deleted);
    // Starts null, so the first store also covers an assignment with no old object to release.
    Ruru_Object* variable = nullptr;
    Ruru_Instr_Assign_Object assign;
    // Pushes the new value below the variable's address. The assigned pointer must be left on the
    // stack, as an assignment is itself an expression.
    auto store = [&](Ruru_Object* o) {
        m.reset();
        m.push_ptr(o);
        m.push_ptr(&variable);
        m.run(assign);
        EXPECT_EQ(m.depth(), sz_WORD);
        EXPECT_EQ(m.top<Ruru_Object*>(), variable);
    };

    store(a);
    EXPECT_EQ(variable, a);
    EXPECT_EQ(a->ref_count(), 1u);

    // With a count of 1, releasing the old value first would drop it to 0 and delete the very
    // object being stored. Adding first goes 1, 2, 1.
    store(a); // to the variable that already holds it
    EXPECT_FALSE(a_deleted);
    EXPECT_EQ(a->ref_count(), 1u);

    // The variable held the only count of a, so replacing it deletes a; storing null below does
    // the same to b. The test itself must therefore delete neither.
    store(b);
    EXPECT_TRUE(a_deleted);
    EXPECT_EQ(variable, b);
    EXPECT_EQ(b->ref_count(), 1u);

    store(nullptr);
    EXPECT_TRUE(b_deleted);
    EXPECT_EQ(variable, nullptr);
}
