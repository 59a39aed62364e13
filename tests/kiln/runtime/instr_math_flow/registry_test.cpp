// Every instruction class of the arithmetic, stack, memory, cast and flow
// families: its name, its base class and its operand text.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "instr_registry.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_stack.h"

namespace {

// Requires the expected base and also the absence of the other three, so a class that inherits
// from two of them fails whichever base its row names.
bool has_base(const Ruru_Instr* i, InstrBase base)
{
    const bool binary = dynamic_cast<const Ruru_Instr_Binary_Op*>(i) != nullptr;
    const bool unary = dynamic_cast<const Ruru_Instr_Unary_Op*>(i) != nullptr;
    const bool unary2 = dynamic_cast<const Ruru_Instr_Unary_Op2*>(i) != nullptr;
    const bool branch = dynamic_cast<const Ruru_Instr_Branch_Op*>(i) != nullptr;
    // There is no default case, which lets compilers warn when InstrBase gains a value that is not
    // handled here.
    switch (base) {
    case InstrBase::Binary: return binary && !unary && !unary2 && !branch;
    case InstrBase::Unary: return unary && !binary && !unary2 && !branch;
    case InstrBase::Unary2: return unary2 && !binary && !unary && !branch;
    case InstrBase::Branch: return branch && !binary && !unary && !unary2;
    case InstrBase::Plain: return !binary && !unary && !unary2 && !branch;
    }
    return false;
}

} // namespace

TEST(InstrRegistry, EveryClassHasItsNameBaseAndOperandText)
{
    std::set<std::string> names;
    for (const InstrEntry& e : math_flow_registry()) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<Ruru_Instr> instr(e.make());
        EXPECT_EQ(std::string(instr->name()), "Ruru_Instr_" + e.name);
        EXPECT_EQ(std::string(instr->params()), e.params);
        EXPECT_TRUE(has_base(instr.get(), e.base));
        // insert() reports false in second for a name already in the set, which exposes a row
        // entered twice.
        EXPECT_TRUE(names.insert(e.name).second) << "listed twice";
    }
    // 68 arithmetic/comparison/logic/bitwise, 35 stack/memory/cast, 14 flow.
    EXPECT_EQ(names.size(), 68u + 35u + 14u);
}

TEST(InstrRegistry, BaseCounts)
{
    std::map<InstrBase, int> count;
    // operator[] starts a missing count at 0. The three checked totals cover 66 of the 117 rows;
    // the other 51 are Plain or Unary.
    for (const InstrEntry& e : math_flow_registry()) count[e.base]++;
    EXPECT_EQ(count[InstrBase::Binary], 60);  // every two-operand operator and comparison
    EXPECT_EQ(count[InstrBase::Unary2], 1);   // Reg_Push_Imm2
    EXPECT_EQ(count[InstrBase::Branch], 5);   // Goto and the four branches
}

TEST(InstrRegistry, OperandTextsPrintSignedWordsAndSixDecimals)
{
    // The operand is passed as a t_RRWORD but must print as signed: read as an unsigned 64-bit
    // number, the same bits would print 18446744071562067968.
    EXPECT_STREQ(Ruru_Instr_Reg_Push_Imm(static_cast<t_RRWORD>(int64_t{-2147483648})).params(), "-2147483648");
    EXPECT_STREQ(Ruru_Instr_Reg_Push_Imm2(-1.0 / 3.0).params(), "-0.333333");
    EXPECT_STREQ(Ruru_Instr_Goto(0).params(), "0");
    EXPECT_STREQ(Ruru_Instr_EOC().params(), "");
}

// These are shared global instances, not ones from the registry, so the member call prints its own
// operand 0 instead of the sample 16.
TEST(InstrRegistry, StaticCallInstructions)
{
    EXPECT_STREQ(g_func_call.name(), "Ruru_Instr_Func_Call");
    EXPECT_STREQ(g_func_call_member.name(), "Ruru_Instr_Func_Call_Member");
    EXPECT_STREQ(g_func_call_member.params(), "0");
}
