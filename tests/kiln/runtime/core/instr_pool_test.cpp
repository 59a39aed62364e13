// Instructions made while a unit's pool is bound come from the pool and
// live as long as the last code body holding it; those made without one
// come from the heap. Either kind is destroyed exactly once by its owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "ruru_instr.h"
#include "ruru_instr_pool.h"
#include "ruru_vm.h"

namespace {

// Counts the destructors that ran; the operand shows the memory still holds it.
int g_destroyed = 0;

struct Counted_Instr : Ruru_Instr_Unary_Op {
    explicit Counted_Instr(t_RRWORD operand) : Ruru_Instr_Unary_Op(operand) {}
    ~Counted_Instr() override { g_destroyed++; }
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};

// A larger instruction, to mix sizes in one pool.
struct Wide_Instr : Counted_Instr {
    explicit Wide_Instr(t_RRWORD operand) : Counted_Instr(operand), extra{operand, operand, operand} {}
    t_RRWORD extra[3];
};

TEST(InstrPool, InstructionsComeFromTheBoundPoolAndItsBodiesKeepIt)
{
    g_destroyed = 0;
    Ruru_Instr_Pool* pool = Ruru_Instr_Pool::make();
    auto* code = new Ruru_VM_Code;
    code->add_ref();
    Ruru_Instr* from_heap = nullptr;
    {
        Ruru_Instr_Pool::Binding bound(pool);
        EXPECT_EQ(Ruru_Instr_Pool::current(), pool);
        // Enough instructions of two sizes to fill several chunks.
        for (t_RRWORD i = 0; i < 20000; i++) {
            Ruru_Instr* instr = i % 3 ? static_cast<Ruru_Instr*>(new Counted_Instr(i)) : new Wide_Instr(i);
            code->instr.push_back(instr);
        }
        {
            Ruru_Instr_Pool::Binding none(nullptr);
            from_heap = new Counted_Instr(-1);
        }
        EXPECT_EQ(Ruru_Instr_Pool::current(), pool);
    }
    EXPECT_EQ(Ruru_Instr_Pool::current(), nullptr);
    EXPECT_FALSE(pool->owns(from_heap));
    code->instr.push_back(from_heap);
    code->num_instr = static_cast<t_RRUINT>(code->instr.size());
    code->instr_pool = pool; // the emitter's count moves to the body

    // Distinct, aligned blocks, each still holding its own instruction.
    std::set<uintptr_t> seen;
    for (t_RRWORD i = 0; i < 20000; i++) {
        Ruru_Instr* instr = code->instr[static_cast<size_t>(i)];
        EXPECT_TRUE(pool->owns(instr));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(instr) % alignof(Wide_Instr), 0u);
        EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(instr)).second);
        EXPECT_EQ(static_cast<Counted_Instr*>(instr)->get(), i);
    }
    EXPECT_EQ(g_destroyed, 0);
    code->release();
    EXPECT_EQ(g_destroyed, 20001);
}

TEST(InstrPool, SharedPoolGoesWithItsLastBody)
{
    g_destroyed = 0;
    Ruru_Instr_Pool* pool = Ruru_Instr_Pool::make();
    std::vector<Ruru_VM_Code*> bodies;
    {
        Ruru_Instr_Pool::Binding bound(pool);
        for (int b = 0; b < 3; b++) {
            auto* code = new Ruru_VM_Code;
            code->add_ref();
            for (t_RRWORD i = 0; i < 100; i++) code->instr.push_back(new Counted_Instr(b * 100 + i));
            code->num_instr = 100;
            pool->add_ref();
            code->instr_pool = pool;
            bodies.push_back(code);
        }
    }
    pool->release(); // the emitter's own count
    bodies[0]->release();
    bodies[2]->release();
    EXPECT_EQ(g_destroyed, 200);
    // The middle body's instructions are intact after the others went.
    for (t_RRWORD i = 0; i < 100; i++)
        EXPECT_EQ(static_cast<Counted_Instr*>(bodies[1]->instr[static_cast<size_t>(i)])->get(), 100 + i);
    bodies[1]->release();
    EXPECT_EQ(g_destroyed, 300);
}

TEST(InstrPool, DropTakesEachKindBackWhereItCameFrom)
{
    g_destroyed = 0;
    Ruru_Instr_Pool* pool = Ruru_Instr_Pool::make();
    Ruru_Instr* pooled = nullptr;
    {
        Ruru_Instr_Pool::Binding bound(pool);
        pooled = new Wide_Instr(7);
    }
    Ruru_Instr* heap = new Counted_Instr(8);
    // A block larger than any chunk still comes whole from the pool.
    void* large = pool->allocate(Ruru_Instr_Pool::largest_chunk_bytes * 2);
    EXPECT_TRUE(pool->owns(large));
    EXPECT_TRUE(pool->owns(static_cast<char*>(large) + Ruru_Instr_Pool::largest_chunk_bytes * 2 - 1));
    rr_drop_instr(pooled, pool);
    rr_drop_instr(heap, pool);
    rr_drop_instr(nullptr, pool);
    EXPECT_EQ(g_destroyed, 2);
    pool->release();
}

} // namespace
