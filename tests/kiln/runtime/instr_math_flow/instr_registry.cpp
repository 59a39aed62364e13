/*
 * Keeps one table that pairs an instruction's short name with a factory using fixed sample
 * operands, the base class expected of it and the operand text it should print.
 * math_flow_registry() hands out that table, so a test can walk the rows and check each one, while
 * make_instr() searches it by name and builds a new object for the caller. The rows are data only:
 * nothing is constructed until a row's factory runs. Lookups share the one table but not the
 * instructions, so a test may run or discard its instance without affecting another.
 */
#include "instr_registry.h"

#include <gtest/gtest.h>

#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_stack.h"

// NAME is used twice, as the key text and pasted into the class name, so the two cannot disagree.
// ARGS carries its own parentheses, which keep its commas from splitting the macro call:
// E(Mem_Set_Imm, Plain, (8, 99), ...) creates Ruru_Instr_Mem_Set_Imm(8, 99). The lambda must stay
// free of captures, or it would no longer convert to the plain function pointer in InstrEntry.
#define E(NAME, BASE, ARGS, PARAMS) \
    {#NAME, InstrBase::BASE, []() -> Ruru_Instr* { return new Ruru_Instr_##NAME ARGS; }, PARAMS}

// The returned reference is to the same vector on each call, so callers may keep references to its
// entries between calls.
const std::vector<InstrEntry>& math_flow_registry()
{
    // Built on the first call. The totals in registry_test.cpp depend on these rows: 117 distinct
    // names, of which 60 are Binary, 1 Unary2 and 5 Branch, so a new row needs the matching total
    // raised as well. A params text must agree with the sample operands beside it.
    static const std::vector<InstrEntry> entries = {
        // arithmetic, comparison, logic and bitwise: no operands
        E(Add_int, Binary, (), ""),
        E(Minus_int, Binary, (), ""),
        E(Times_int, Binary, (), ""),
        E(Divide_int, Binary, (), ""),
        E(Mod_int, Binary, (), ""),
        E(Add_int_Assign, Binary, (), ""),
        E(Minus_int_Assign, Binary, (), ""),
        E(Times_int_Assign, Binary, (), ""),
        E(Divide_int_Assign, Binary, (), ""),
        E(Mod_int_Assign, Binary, (), ""),
        E(Add_double, Binary, (), ""),
        E(Minus_double, Binary, (), ""),
        E(Times_double, Binary, (), ""),
        E(Divide_double, Binary, (), ""),
        E(Mod_double, Binary, (), ""),
        E(Add_double_Assign, Binary, (), ""),
        E(Minus_double_Assign, Binary, (), ""),
        E(Times_double_Assign, Binary, (), ""),
        E(Divide_double_Assign, Binary, (), ""),
        E(Mod_double_Assign, Binary, (), ""),
        E(Add_complex, Binary, (), ""),
        E(Minus_complex, Binary, (), ""),
        E(Times_complex, Binary, (), ""),
        E(Divide_complex, Binary, (), ""),
        E(Add_complex_Assign, Binary, (), ""),
        E(Minus_complex_Assign, Binary, (), ""),
        E(Times_complex_Assign, Binary, (), ""),
        E(Divide_complex_Assign, Binary, (), ""),
        E(Add_polar, Binary, (), ""),
        E(Minus_polar, Binary, (), ""),
        E(Times_polar, Binary, (), ""),
        E(Divide_polar, Binary, (), ""),
        E(Add_polar_Assign, Binary, (), ""),
        E(Minus_polar_Assign, Binary, (), ""),
        E(Times_polar_Assign, Binary, (), ""),
        E(Divide_polar_Assign, Binary, (), ""),
        E(Binary_And, Binary, (), ""),
        E(Binary_Or, Binary, (), ""),
        E(Binary_Xor, Binary, (), ""),
        E(Binary_Shift_Right, Binary, (), ""),
        E(Binary_Shift_Left, Binary, (), ""),
        E(Binary_And_Assign, Binary, (), ""),
        E(Binary_Or_Assign, Binary, (), ""),
        E(Binary_Xor_Assign, Binary, (), ""),
        E(Binary_Shift_Right_Assign, Binary, (), ""),
        E(Binary_Shift_Left_Assign, Binary, (), ""),
        E(Lt_int, Binary, (), ""),
        E(Gt_int, Binary, (), ""),
        E(Le_int, Binary, (), ""),
        E(Ge_int, Binary, (), ""),
        E(Eq_int, Binary, (), ""),
        E(Neq_int, Binary, (), ""),
        E(Lt_double, Binary, (), ""),
        E(Gt_double, Binary, (), ""),
        E(Le_double, Binary, (), ""),
        E(Ge_double, Binary, (), ""),
        E(Eq_double, Binary, (), ""),
        E(Neq_double, Binary, (), ""),
        E(And, Binary, (), ""),
        E(Or, Binary, (), ""),
        E(Negate_int, Plain, (), ""),
        E(Complement_int, Plain, (), ""),
        E(Not_int, Plain, (), ""),
        E(PreInc_int, Plain, (), ""),
        E(PostInc_int, Plain, (), ""),
        E(PreDec_int, Plain, (), ""),
        E(PostDec_int, Plain, (), ""),
        E(Negate_double, Plain, (), ""),
        // stack, memory, allocation, assignment and casts
        E(Reg_Push_Imm, Unary, (-5), "-5"),
        E(Reg_Push_Imm2, Unary2, (0.5), "0.500000"),
        E(Reg_Dup_Last, Plain, (), ""),
        E(Reg_Push_Now, Plain, (), ""),
        E(Reg_Push_Me, Plain, (), ""),
        E(Reg_Push_This, Plain, (), ""),
        E(Reg_Push_Maybe, Unary, (3), "3"),
        E(Reg_Push_Deref, Unary, (16, 4), "16"),
        E(Reg_Push_Mem, Unary, (24, 1), "src=24, base=1"),
        E(Reg_Push_Mem2, Unary, (8, 0), "src=8, base=0"),
        E(Reg_Push_Mem4, Unary, (32, 0), "src=32, base=0"),
        E(Reg_Push_Mem_Addr, Unary, (40, 1), "src=40, base=1"),
        E(Reg_Pop_Word, Plain, (), ""),
        E(Reg_Pop_Word2, Plain, (), ""),
        E(Reg_Pop_Word3, Unary, (2), "2"),
        E(Mem_Set_Imm, Plain, (8, 99), "offset=8, value=99"),
        E(Mem_Push_Imm, Unary, (0), "0"),
        E(Alloc_Word, Unary, (8), "8"),
        E(Alloc_Word2, Unary, (16), "16"),
        E(Alloc_Word4, Unary, (24), "24"),
        E(Alloc_Member_Word, Unary, (0), "0"),
        E(Alloc_Member_Word2, Unary, (8), "8"),
        E(Alloc_Member_Word4, Unary, (16), "16"),
        E(Assign_Primitive, Plain, (), ""),
        E(Assign_Primitive2, Plain, (), ""),
        E(Assign_Primitive4, Plain, (), ""),
        E(Assign_Object, Plain, (), ""),
        E(Cast_double2int, Plain, (), ""),
        E(Cast_int2double, Plain, (), ""),
        E(Cast_int2complex, Plain, (), ""),
        E(Cast_int2polar, Plain, (), ""),
        E(Cast_double2complex, Plain, (), ""),
        E(Cast_double2polar, Plain, (), ""),
        E(Cast_complex2polar, Plain, (), ""),
        E(Cast_polar2complex, Plain, (), ""),
        // control flow, calls and spork
        E(Goto, Branch, (12), "12"),
        E(Branch_Eq_int, Branch, (3), "3"),
        E(Branch_Neq_int, Branch, (4), "4"),
        E(Branch_Eq_double, Branch, (5), "5"),
        E(Branch_Neq_double, Branch, (6), "6"),
        E(EOC, Plain, (), ""),
        E(Init_Loop_Counter, Unary, (16), "16"),
        E(Dec_int_Addr, Unary, (16), "16"),
        E(Func_To_Code, Plain, (), ""),
        E(Func_Call, Plain, (), ""),
        E(Func_Call_Static, Unary, (8), "8"),
        E(Func_Call_Member, Unary, (16), "16"),
        E(Func_Return, Plain, (), ""),
        E(Spork, Unary, (24), "24"),
    };
    return entries;
}

#undef E

// The caller owns the result. The operands are the samples from the table, so a test that needs
// other operands constructs the class directly instead.
std::unique_ptr<Ruru_Instr> make_instr(const std::string& name)
{
    // The match is exact and takes the first hit: "Goto" is found, "Ruru_Instr_Goto" is not.
    for (const InstrEntry& e : math_flow_registry())
        if (e.name == name) return std::unique_ptr<Ruru_Instr>(e.make());
    // ADD_FAILURE records the failure without leaving the function, so control goes on to the null
    // return. FAIL() would not compile here, since it returns no value. Callers have to test for
    // null, as InstrRunner::run(name) does.
    ADD_FAILURE() << "no instruction class named " << name;
    return nullptr;
}
