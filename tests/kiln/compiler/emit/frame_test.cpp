// The slot allocator and the move of a finished buffer into VM code.
#include <gtest/gtest.h>

#include "ruru_emit.h"
#include "ruru_frame.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_stack.h"
#include "ruru_vm.h"

// Offsets are running sums: "this" takes 0 to 8, c 8 to 24 and f 24 to 32. Closing the scope hands
// back f and c and returns the offset to 8, where g then starts.
TEST(Frame, SlotsLieBackToBackAndAClosingScopeGivesItsBytesBack)
{
    Ruru_Frame frame;
    std::vector<Ruru_Local*> out;
    EXPECT_EQ(frame.alloc_local(8, "this", 1)->offset, 0u);
    frame.push_scope();
    EXPECT_EQ(frame.alloc_local(16, "c", 0)->offset, 8u);
    EXPECT_EQ(frame.alloc_local(8, "f", 0)->offset, 24u);
    EXPECT_EQ(frame.curr_offset, 32u);
    frame.pop_scope(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->name, "f") << "innermost first";
    EXPECT_EQ(out[1]->name, "c");
    EXPECT_EQ(frame.curr_offset, 8u);
    EXPECT_EQ(frame.alloc_local(8, "g", 0)->offset, 8u) << "a sibling scope reuses the bytes";
}

// b and c both get offset 8, one after the other, inside the scope that a opened.
TEST(Frame, AClosedScopeLeavesItsMarkerSoTheEnclosingPopStopsThere)
{
    Ruru_Frame frame;
    std::vector<Ruru_Local*> out;
    frame.push_scope();
    frame.alloc_local(8, "a", 0);
    frame.push_scope();
    frame.alloc_local(8, "b", 0);
    frame.pop_scope(out);
    frame.alloc_local(8, "c", 0);
    // Emptied so that the size below counts only what the second pop adds; b is in it from the
    // first.
    out.clear();
    frame.pop_scope(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name, "c");
    EXPECT_EQ(frame.curr_offset, 8u) << "a keeps its bytes until the block ends";
}

// A code object that others already point to must keep its address when its body is filled in, so
// the result has to be the same object that was passed.
TEST(EmitToCode, MovesTheInstructionsAndFillsAGivenCodeInPlace)
{
    Ruru_Code buffer;
    buffer.name = "class X";
    buffer.stack_depth = 8;
    buffer.need_this = 1;
    buffer.code.push_back(new Ruru_Instr_Reg_Push_Imm(1));
    buffer.code.push_back(new Ruru_Instr_Func_Return);
    auto* existing = new Ruru_VM_Code;
    // The test's own reference keeps the code alive for the checks; the release at the end drops
    // it, and the moved instructions go with the code.
    existing->add_ref();
    Ruru_VM_Code* code = emit_to_code(&buffer, existing, 0);
    EXPECT_EQ(code, existing);
    EXPECT_EQ(code->num_instr, 2u);
    EXPECT_EQ(code->name, "class X");
    EXPECT_EQ(code->stack_depth, 8u);
    EXPECT_TRUE(code->need_this);
    EXPECT_TRUE(buffer.code.empty()) << "the code owns the instructions now";
    existing->release();
}
