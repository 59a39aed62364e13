// Expression shapes: operators, conversions, names, declarations,
// members, subscripts, calls, spork and instantiation.
#include "emit_fixture.h"

#include <algorithm>

#include "ruru_string.h"

using Listing = std::vector<std::string>;

using ExpShapes = CompilerTest;

// Each row pins where a conversion goes as well as which operator is chosen. In a mixed numeric
// pair the int operand is converted right after it is pushed, while it is still on top of the
// stack: in 1 + 2.5 the cast follows the 1, before 2.5 is pushed. Converting later would hit the
// wrong operand. Strings get operators of their own, and two object references are compared with
// Eq_int.
TEST_F(ExpShapes, OperatorsAndTheirConversions)
{
    // The pop that ends a statement follows the width of its value: Reg_Pop_Word for an int or a
    // reference, Reg_Pop_Word2 for a float or a duration, Reg_Pop_Word3(2) for a complex. Branch
    // operands are indexes into the listing. In 1 && 2, Branch_Eq_int(6) compares the left 1 with
    // 0. If they were equal it would jump to index 6 with the deciding 0 still on the stack as the
    // result; here index 4 drops that 0 and index 5 pushes the 2.
    const Shape_Row rows[] = {
        {"1 + 2;", {"Reg_Push_Imm(1)", "Reg_Push_Imm(2)", "Add_int", "Reg_Pop_Word", "EOC"}},
        {"1 + 2.5;", {"Reg_Push_Imm(1)", "Cast_int2double", "Reg_Push_Imm2(2.500000)", "Add_double", "Reg_Pop_Word2", "EOC"}},
        {"\"a\" + 1;", {"Reg_Push_Imm(@)", "Reg_Push_Imm(1)", "Add_string_int", "Reg_Pop_Word", "Release_Temps",
                        "EOC"}},
        {"\"a\" <= \"b\";", {"Reg_Push_Imm(@)", "Reg_Push_Imm(@)", "Op_string(7)", "Reg_Pop_Word", "EOC"}},
        {"Object a, b; a == b;",
         {"Instantiate_Object(Object)", "Pre_Constructor", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
          "Instantiate_Object(Object)", "Pre_Constructor", "Alloc_Word(8)", "Own_Top_Local(8)", "Assign_Object",
          "Reg_Pop_Word3(2)", "Release_Temps", "Reg_Push_Mem(src=0, base=1)", "Reg_Push_Mem(src=8, base=1)",
          "Eq_int", "Reg_Pop_Word", "Release_Object_Local(8)", "Release_Object_Local(0)", "EOC"}},
        {"now - now;", {"Reg_Push_Now", "Reg_Push_Now", "Minus_double", "Reg_Pop_Word2", "EOC"}},
        {"#(1, 2) * 3;",
         {"Reg_Push_Imm(1)", "Cast_int2double", "Reg_Push_Imm(2)", "Cast_int2double", "Reg_Push_Imm(3)",
          "Cast_int2complex", "Times_complex", "Reg_Pop_Word3(2)", "EOC"}},
        {"2.7 $ int;", {"Reg_Push_Imm2(2.700000)", "Cast_double2int", "Reg_Pop_Word", "EOC"}},
        {"-3; !0; ~1;",
         {"Reg_Push_Imm(3)", "Negate_int", "Reg_Pop_Word", "Reg_Push_Imm(0)", "Not_int", "Reg_Pop_Word",
          "Reg_Push_Imm(1)", "Complement_int", "Reg_Pop_Word", "EOC"}},
        // && and || push the deciding constant first and keep the right value otherwise
        {"1 && 2;", {"Reg_Push_Imm(0)", "Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(6)", "Reg_Pop_Word",
                     "Reg_Push_Imm(2)", "Reg_Pop_Word", "EOC"}},
        {"0 || 3;", {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Reg_Push_Imm(0)", "Branch_Neq_int(6)", "Reg_Pop_Word",
                     "Reg_Push_Imm(3)", "Reg_Pop_Word", "EOC"}},
    };
    expect_shapes(rows);
}

// Durations are multiplied out in samples at a rate of 16000 per second, so 2::second is 2.0 *
// 16000 and 500::ms is 500.0 * 16 = 8000 samples. What => now emits depends on its left side: a
// duration is added to the current time before Time_Advance, a time is used as it stands, and an
// event leads to Event_Wait. In the last two cases the pushed now is not needed and is popped
// first.
TEST_F(ExpShapes, TimeDurationsAndTheRuruForms)
{
    // The left side of => is emitted before the right, so in 5 => float f the cast comes before f
    // even has a slot. A plain store needs the address of its target (Reg_Push_Mem_Addr), while a
    // read pushes the value (Reg_Push_Mem). Slots advance by 8 bytes for an int, a float or a
    // reference alike, but Array_Append takes the element's own size: 4 for int, 8 for float.
    // Offsets start at 0 again in each row, and locals that own an object are released last
    // declared first.
    const Shape_Row rows[] = {
        {"2::second => now;",
         {"Reg_Push_Imm(2)", "Cast_int2double", "Reg_Push_Imm2(16000.000000)", "Times_double", "Reg_Push_Now",
          "Add_double", "Time_Advance", "Reg_Pop_Word2", "EOC"}},
        {"500::ms;", {"Reg_Push_Imm(500)", "Cast_int2double", "Reg_Push_Imm2(16.000000)", "Times_double", "Reg_Pop_Word2", "EOC"}},
        {"now => now;", {"Reg_Push_Now", "Reg_Push_Now", "Reg_Pop_Word2", "Time_Advance", "Reg_Pop_Word2", "EOC"}},
        {"1::second +=> now;",
         {"Reg_Push_Imm(1)", "Cast_int2double", "Reg_Push_Imm2(16000.000000)", "Times_double", "Reg_Push_Now",
          "Add_double", "Time_Advance", "Reg_Pop_Word2", "EOC"}},
        {"Event e; e => now;",
         {"Instantiate_Object(Event)", "Pre_Constructor", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
          "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Mem(src=0, base=1)", "Reg_Push_Now", "Reg_Pop_Word2",
          "Event_Wait", "Reg_Pop_Word2", "Release_Object_Local(0)", "EOC"}},
        {"int x; 5 => x; 3 +=> x;",
         {"Alloc_Word(0)", "Reg_Pop_Word3(1)", "Reg_Push_Imm(5)", "Reg_Push_Mem_Addr(src=0, base=1)",
          "Assign_Primitive", "Reg_Pop_Word", "Reg_Push_Imm(3)", "Reg_Push_Mem_Addr(src=0, base=1)",
          "Add_int_Assign", "Reg_Pop_Word", "EOC"}},
        {"5 => float f;", {"Reg_Push_Imm(5)", "Cast_int2double", "Alloc_Word2(0)", "Assign_Primitive2", "Reg_Pop_Word2", "EOC"}},
        {"\"abc\" => string s;", {"Reg_Push_Imm(@)", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_String",
                                  "Reg_Pop_Word", "Release_Temps", "Release_Object_Local(0)", "EOC"}},
        // a chain of unit generators links each into the next
        {"Step s => Gain g => dac;",
         {"Instantiate_Object(Step)", "Pre_Constructor", "Pre_Constructor", "Alloc_Word(0)", "Own_Top_Local(0)",
          "Assign_Object", "Instantiate_Object(Gain)", "Pre_Constructor", "Alloc_Word(8)", "Own_Top_Local(8)",
          "Assign_Object", "UGen_Link", "DAC", "UGen_Link", "Reg_Pop_Word", "Release_Temps",
          "Release_Object_Local(8)", "Release_Object_Local(0)", "EOC"}},
        {"int a[0]; a << 1; float b[0]; b << 2;",
         {"Reg_Push_Imm(0)", "Array_Alloc(int)", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
          "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Mem(src=0, base=1)", "Reg_Push_Imm(1)", "Array_Append(4)",
          "Reg_Pop_Word", "Reg_Push_Imm(0)", "Array_Alloc(float)", "Alloc_Word(8)", "Own_Top_Local(8)",
          "Assign_Object", "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Mem(src=8, base=1)", "Reg_Push_Imm(2)",
          "Cast_int2double", "Array_Append(8)", "Reg_Pop_Word", "Release_Object_Local(8)", "Release_Object_Local(0)",
          "EOC"}},
    };
    expect_shapes(rows);
}

// None of these names is read from a variable slot: each one pushes its value with a single
// instruction. The pops show the widths, one word for objects, ints and null, and Reg_Pop_Word2
// for pi. Unlike true, maybe has an instruction of its own in place of a constant.
TEST_F(ExpShapes, SpecialNamesAndBuiltInDurationsAreImmediate)
{
    EXPECT_EQ(top_shape("dac; adc; blackhole; me; true; pi; null; maybe;"),
              (Listing{"DAC", "Reg_Pop_Word", "ADC", "Reg_Pop_Word", "Bunghole", "Reg_Pop_Word", "Reg_Push_Me",
                       "Reg_Pop_Word", "Reg_Push_Imm(1)", "Reg_Pop_Word", "Reg_Push_Imm2(3.141593)", "Reg_Pop_Word2",
                       "Reg_Push_Imm(0)", "Reg_Pop_Word", "Reg_Push_Maybe(0)", "Reg_Pop_Word", "EOC"}));
    // Built-in durations are folded to a sample count at compile time, so no multiplication is
    // left: hour is 3600 * 16000 = 57600000 samples, and samp is 1.
    EXPECT_EQ(top_shape("samp; hour;"), (Listing{"Reg_Push_Imm2(1.000000)", "Reg_Pop_Word2",
                                                 "Reg_Push_Imm2(57600000.000000)", "Reg_Pop_Word2", "EOC"}));
}

// What a declaration emits depends on whether it makes an object. F f instantiates and stores,
// while F @ r only reserves an owned slot. The same holds for arrays: F fs[4] allocates the array
// and constructs its elements, F @ rs[4] allocates it without constructing any, and int es[] with
// empty brackets gets just a slot. The slot is owned in all of these, so it is released at the end
// even when nothing was stored in it.
TEST_F(ExpShapes, DeclarationsInstantiateAndAllocate)
{
    // F has to be compiled first and be public, because the rows below are units of their own that
    // refer to it by name.
    compile("public class F { int k; }");
    // For F fs[4] the loop can be followed by index: Pre_Ctor_Array_Top is at 2 and leaves to 6,
    // where Pre_Ctor_Array_Post stands, and Pre_Ctor_Array_Bottom at 5 goes back to 2, so both
    // pre-constructors at 3 and 4 run for an element. In the complex row c takes 16 bytes, which
    // puts f at offset 16. The part of a variable is read through its address (is_mem=1), the part
    // of a literal straight from the stack (is_mem=0).
    const Shape_Row rows[] = {
        // an object: instance, the pre-constructors root first, slot, store
        {"F f;", {"Instantiate_Object(F)", "Pre_Constructor", "Pre_Constructor", "Alloc_Word(0)", "Own_Top_Local(0)",
                  "Assign_Object", "Reg_Pop_Word3(1)", "Release_Temps", "Release_Object_Local(0)", "EOC"}},
        {"F @ r;", {"Alloc_Word(0)", "Own_Top_Local(0)", "Reg_Pop_Word3(1)", "Release_Object_Local(0)", "EOC"}},
        {"F fs[4];",
         {"Reg_Push_Imm(4)", "Array_Alloc(F)", "Pre_Ctor_Array_Top(val=6, type=\"F\")", "Pre_Constructor",
          "Pre_Constructor", "Pre_Ctor_Array_Bottom(2)", "Pre_Ctor_Array_Post", "Alloc_Word(0)", "Own_Top_Local(0)",
          "Assign_Object", "Reg_Pop_Word3(1)", "Release_Temps", "Release_Object_Local(0)", "EOC"}},
        {"F @ rs[4];", {"Reg_Push_Imm(4)", "Array_Alloc(F)", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
                        "Reg_Pop_Word3(1)", "Release_Temps", "Release_Object_Local(0)", "EOC"}},
        {"int is[4]; int es[];",
         {"Reg_Push_Imm(4)", "Array_Alloc(int)", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
          "Reg_Pop_Word3(1)", "Release_Temps", "Alloc_Word(8)", "Own_Top_Local(8)", "Reg_Pop_Word3(1)",
          "Release_Object_Local(8)", "Release_Object_Local(0)", "EOC"}},
        {"new F;", {"Instantiate_Object(F)", "Pre_Constructor", "Pre_Constructor", "Reg_Pop_Word",
                    "Release_Temps", "EOC"}},
        {"complex c; float f; c.re => f;",
         {"Alloc_Word4(0)", "Reg_Pop_Word3(1)", "Alloc_Word2(16)", "Reg_Pop_Word3(1)", "Reg_Push_Mem_Addr(src=0, base=1)",
          "Dot_Cmp_First(is_mem=1, emit_addr=0)", "Reg_Push_Mem_Addr(src=16, base=1)", "Assign_Primitive2",
          "Reg_Pop_Word2", "EOC"}},
        {"#(1.0, 2.0).im;", {"Reg_Push_Imm2(1.000000)", "Reg_Push_Imm2(2.000000)",
                            "Dot_Cmp_Second(is_mem=0, emit_addr=0)", "Reg_Pop_Word2", "EOC"}},
    };
    expect_shapes(rows);
}

// Member declarations become the class's pre-constructor, which lays out the instance, while
// member functions get code of their own. The offsets fixed in the first must agree with those
// used in the second: k is allocated at 16 and m reads it at 16.
TEST_F(ExpShapes, ClassBodiesPlaceMembersAndStatics)
{
    Ruru_VM_Code* code = compile("public class P { float f; static int n; int k; fun int m() { return k; } }");
    ASSERT_NE(code, nullptr) << log();
    Ruru_Type* p = compiler.env->global()->lookup_type("P", 1);
    ASSERT_NE(p, nullptr);
    // The instance offsets are 8 for f and 16 for k, since f takes 8 bytes. The static n stands
    // between them in the source but takes no room in the instance: it has offset 0 in the class's
    // own data.
    EXPECT_EQ(shape(p->info->pre_ctor),
              (Listing{"Alloc_Member_Word2(8)", "Reg_Pop_Word3(1)", "Reg_Push_Imm(@)",
                       "Dot_Static_Data(offset=0, size=4, emit_addr=1)", "Reg_Pop_Word3(1)", "Alloc_Member_Word(16)",
                       "Reg_Pop_Word3(1)", "Func_Return"}));
    EXPECT_EQ(p->info->pre_ctor->name, "class P");
    EXPECT_TRUE(p->info->pre_ctor->need_this);
    // One word of stack is the room for `this`, the only thing a pre-constructor is passed.
    EXPECT_EQ(p->info->pre_ctor->stack_depth, sz_WORD);
    ASSERT_NE(p->info->class_data, nullptr) << "static data allocated with the class";
    // A bare member inside a member function is this.member.
    EXPECT_EQ(shape(class_func(compiler, "P", "m@0@P")->code),
              (Listing{"Reg_Push_This", "Dot_Member_Data(offset=16, size=4, emit_addr=0)", "Goto(3)", "Func_Return"}));
}

// A full subscript of a two-dimensional array is one Array_Access_Multi with both indexes pushed,
// not two accesses in a row, while a[1] alone uses the plain Array_Access. The key's type chooses
// the instruction too: a string key gives Array_Map_Access.
TEST_F(ExpShapes, SubscriptsAndArrayLiterals)
{
    // As the target of a store, the element is asked for by address (emit_addr=1), so that
    // Assign_Primitive2 can write through it; the value 2.5 is already on the stack below. In
    // [1.5, 2] the literal is a float array, so the 2 is cast right after its push and each
    // element has the width that Array_Init(float[2]) expects.
    const Shape_Row rows[] = {
        {"int a[2][3]; a[1][2]; a[1];",
         {"Reg_Push_Imm(2)", "Reg_Push_Imm(3)", "Array_Alloc(int)", "Alloc_Word(0)", "Own_Top_Local(0)",
          "Assign_Object", "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Mem(src=0, base=1)", "Reg_Push_Imm(1)",
          "Reg_Push_Imm(2)", "Array_Access_Multi(depth=2, size=4, emit_addr=0)", "Reg_Pop_Word",
          "Reg_Push_Mem(src=0, base=1)", "Reg_Push_Imm(1)", "Array_Access(size=4, emit_addr=0 istr=0)",
          "Reg_Pop_Word", "Release_Object_Local(0)", "EOC"}},
        {"float m[1]; 2.5 => m[\"k\"];",
         {"Reg_Push_Imm(1)", "Array_Alloc(float)", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
          "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Imm2(2.500000)", "Reg_Push_Mem(src=0, base=1)",
          "Reg_Push_Imm(@)", "Array_Map_Access(size=8, emit_addr=1)", "Assign_Primitive2", "Reg_Pop_Word2",
          "Release_Object_Local(0)", "EOC"}},
        {"[1.5, 2];", {"Reg_Push_Imm2(1.500000)", "Reg_Push_Imm(2)", "Cast_int2double", "Array_Init(float[2])",
                       "Reg_Pop_Word", "Release_Temps", "EOC"}},
    };
    expect_shapes(rows);
}

// Every call here ends the same way: arguments, then the function, Func_To_Code, the offset of the
// callee's frame, and the call itself. The kinds differ in how the function gets there. A file's
// function is an immediate, a static goes through Dot_Static_Func, and a member is looked up from
// the object. That lookup uses up one reference, so Reg_Dup_Last makes a second one to serve as
// `this`.
TEST_F(ExpShapes, CallShapesOfFunctionsMembersStaticsAndNatives)
{
    Ruru_VM_Code* code = compile(R"(
        public class K { fun int m(int a) { return a; } fun static int s(int a) { return a; } }
        fun void f(int a, float b) {}
        K k;
        f(1, 2.0);
        k.m(3);
        K.s(4);
        (5, 6.0) => f;
        "ab".length();
        Step st; st.next(0.5);
    )");
    ASSERT_NE(code, nullptr) << log();
    const Listing all = shape(code);
    // The frame offset 24 is three slots of 8 bytes: f at 0, k at 8 and st at 16. A smaller offset
    // would let a callee overwrite the caller's variables. Calls of the void f leave nothing to
    // pop, while those returning an int are followed by Reg_Pop_Word.
    const Listing expected = {
        "Mem_Set_Imm(offset=0, value=@)", // f's slot, before k's
        "Instantiate_Object(K)", "Pre_Constructor", "Alloc_Word(8)", "Own_Top_Local(8)", "Assign_Object",
        "Reg_Pop_Word3(1)",
        "Release_Temps", // each statement that may make objects ends their temporaries
        // f(1, 2.0): the callee frame starts past all of the file's slots
        // (f, k and st), also those declared later
        "Reg_Push_Imm(1)", "Reg_Push_Imm2(2.000000)", "Reg_Push_Imm(@)", "Func_To_Code", "Reg_Push_Imm(24)", "Func_Call",
        "Release_Temps",
        // k.m(3)
        "Reg_Push_Imm(3)", "Reg_Push_Mem(src=8, base=1)", "Reg_Dup_Last", "Dot_Member_Func(offset=1)", "Func_To_Code",
        "Reg_Push_Imm(24)", "Func_Call", "Reg_Pop_Word", "Release_Temps",
        // K.s(4)
        "Reg_Push_Imm(4)", "Reg_Push_Imm(@)", "Dot_Static_Func(func=@)", "Func_To_Code", "Reg_Push_Imm(24)",
        "Func_Call", "Reg_Pop_Word", "Release_Temps",
        // (5, 6.0) => f
        "Reg_Push_Imm(5)", "Reg_Push_Imm2(6.000000)", "Reg_Push_Imm(@)", "Func_To_Code", "Reg_Push_Imm(24)", "Func_Call",
        "Release_Temps",
        // a native member function returning an int, then one returning a float
        "Reg_Push_Imm(@)", "Reg_Dup_Last", "Dot_Member_Func(offset=1)", "Func_To_Code", "Reg_Push_Imm(24)",
        "Func_Call_Member(4)", "Reg_Pop_Word", "Release_Temps",
    };
    // The list stops before the Step statements, so only the front of the listing is compared. The
    // size is asserted first because the slice must not run past the end.
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(slice(all, 0, expected.size()), expected);
    // The operand of Func_Call_Member is the size of the native's result: 4 for the int from
    // length, 8 for the float from next.
    EXPECT_NE(std::find(all.begin(), all.end(), "Func_Call_Member(8)"), all.end());

    // A member function: `this` first, then the arguments by physical width.
    Ruru_Func* m = class_func(compiler, "K", "m@0@K");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code->name, "K.m@0@K( ... )");
    EXPECT_TRUE(m->code->need_this);
    // One word for `this` and one for the int a, which fills a whole word on the stack. That is
    // why the body reads a at offset 8. Here base=0 means the function's own frame, while base=1
    // in the listing above means the file's slots.
    EXPECT_EQ(m->code->stack_depth, 2 * sz_WORD);
    EXPECT_EQ(shape(m->code), (Listing{"Reg_Push_Mem(src=8, base=0)", "Goto(2)", "Func_Return"}));
    Ruru_Func* f = file_func(code);
    // Also two words, but for another reason: a and b are one word each and there is no `this`.
    EXPECT_EQ(f->code->stack_depth, 2 * sz_WORD);
    EXPECT_FALSE(f->code->need_this);
}

// A spork splits the call in two. The sporking code pushes the arguments, the function and a
// separate code block; that block holds the call itself and is what the new shred runs. Spork(16)
// gives the size of the arguments in bytes, 8 for the int's word and 8 for the float.
TEST_F(ExpShapes, SporkRunsTheCallInACodeBlockOfItsOwn)
{
    Ruru_VM_Code* code = compile("fun void g(int x, float y) {} spork ~ g(1, 2.0);");
    ASSERT_NE(code, nullptr) << log();
    EXPECT_EQ(shape(code), (Listing{"Mem_Set_Imm(offset=0, value=@)", "Reg_Push_Imm(1)", "Reg_Push_Imm2(2.000000)",
                                    "Reg_Push_Imm(@)", "Reg_Push_Imm(@)", "Spork(16)", "Reg_Pop_Word", "EOC"}));
    // The spork code is the operand pushed right before the Spork.
    auto* push = dynamic_cast<Ruru_Instr_Reg_Push_Imm*>(code->instr[4]);
    ASSERT_NE(push, nullptr);
    auto* spork_code = reinterpret_cast<Ruru_VM_Code*>(static_cast<uintptr_t>(push->get()));
    EXPECT_EQ(spork_code->name, "spork~exp");
    // The callee's frame starts at offset 0, as the block has no variables of its own. It also has
    // its own EOC, which ends the shred once the call has returned.
    EXPECT_EQ(listing(spork_code), (Listing{"Mem_Push_Imm(0)", "Func_To_Code", "Reg_Push_Imm(0)", "Func_Call", "EOC"}));
    // The Spork operand is a bare address that counts no reference, so the block has to be in the
    // list of objects the sporking code holds, or it could be freed while an instruction still
    // points to it.
    EXPECT_NE(std::find(code->held.begin(), code->held.end(), spork_code), code->held.end())
        << "the sporking code keeps the spork code";
}

// A downward cast can fail on the real object, so a $ B emits Cast_Check(B), and it does so before
// b gets its slot or the store happens. The upward cast b $ A always holds and emits nothing: b is
// just pushed and popped.
TEST_F(ExpShapes, ACastDownTheClassTreeIsCheckedWhenItRuns)
{
    EXPECT_EQ(top_shape("class A {} class B extends A {} A a; a $ B @=> B @ b; b $ A;"),
              (Listing{"Instantiate_Object(A)", "Pre_Constructor", "Alloc_Word(0)", "Own_Top_Local(0)", "Assign_Object",
                       "Reg_Pop_Word3(1)", "Release_Temps", "Reg_Push_Mem(src=0, base=1)", "Cast_Check(B)",
                       "Alloc_Word(8)", "Own_Top_Local(8)", "Assign_Object", "Reg_Pop_Word",
                       "Reg_Push_Mem(src=8, base=1)", "Reg_Pop_Word", "Release_Object_Local(8)",
                       "Release_Object_Local(0)", "EOC"}));
}

// A caller pops a result of the declared type, so each path has to leave one. When the end of the
// body can be reached, a zero is pushed in front of Func_Return, and return statements jump past
// it.
TEST_F(ExpShapes, AFunctionThatCanEndWithoutReturnLeavesAZeroOfItsType)
{
    Ruru_VM_Code* code = compile(R"(
        fun float h(int z) { if (z) return 1.5; }
        fun int k() { return 1; }
        fun void v() {}
    )");
    ASSERT_NE(code, nullptr) << log();
    // In h, a z of 0 takes the branch to index 6, which pushes 0.0 and runs on into Func_Return.
    // Any other z pushes 1.5 and goes to 7, past that zero; landing on 6 would leave two values on
    // the stack.
    EXPECT_EQ(listing(file_func(code, 0)->code),
              (Listing{"Reg_Push_Mem(src=0, base=0)", "Reg_Push_Imm(0)", "Branch_Eq_int(6)", "Reg_Push_Imm2(1.500000)",
                       "Goto(7)", "Goto(6)", "Reg_Push_Imm2(0.000000)", "Func_Return"}));
    // The body of k cannot reach its end without a return and v has no result, so neither gets a
    // zero.
    EXPECT_EQ(listing(file_func(code, 1)->code), (Listing{"Reg_Push_Imm(1)", "Goto(2)", "Func_Return"}));
    EXPECT_EQ(listing(file_func(code, 2)->code), (Listing{"Func_Return"}));
}

// The loop body would never run, so both strings must have been made while compiling. Holding them
// in the code lets each pass of a loop push the same object instead of making a new one.
TEST_F(ExpShapes, StringLiteralsAreMadeOnceAndKeptByTheirCode)
{
    Ruru_VM_Code* code = compile("while (false) { \"lit\" => string s; \" more\" +=> s; }");
    ASSERT_NE(code, nullptr) << log();
    // Exactly the two literals are held; the variable s adds nothing.
    ASSERT_EQ(code->held.size(), 2u);
    for (Ruru_Object* held : code->held) {
        auto* str = dynamic_cast<Ruru_String*>(held);
        ASSERT_NE(str, nullptr);
        EXPECT_TRUE(str->is_literal);
        EXPECT_EQ(str->ref_count(), 1u) << "held by its code only";
    }
}

namespace {

// Counts whole lines that are equal, not prefixes: "Func_Call" matches neither "Func_Call(this not
// held)" nor "Func_Call_Member(4)". The tests below rely on this to tell the two kinds of call
// apart.
long count_of(const Listing& listing, const std::string& line)
{
    return std::count(listing.begin(), listing.end(), line);
}

} // namespace

// A reference an expression has taken stays counted while the operands after
// it may drop its last holder (they call, wait, store or construct): it is
// held for the statement right after it is pushed, and nowhere else. A
// variable of the running frame is dropped only by a store.
TEST_F(ExpShapes, AReferenceIsHeldWhereTheOperandsAfterItMayDropIt)
{
    // f is the file's function 0, so a function that a row declares itself is number 1. The shared
    // variables live at file level, where a function that is called could replace them.
    const std::string prelude = "fun int f() { return 0; } int a[0]; string s; Object o; ";
    const struct {
        const char* src;
        long holds; // in the code of the second file function when there is one, else at top level
    } rows[] = {
        {"a[f()];", 1},
        {"a[1];", 0},
        {"a << f();", 1},
        {"s + f();", 1},
        {"\"x\" + f();", 0}, // a literal its code holds
        {"s + s;", 0},
        {"<<< s, f() >>>;", 1},
        {"<<< f(), s >>>;", 0},
        {"o == (null @=> o);", 1},
        {"[o, o];", 0},
        {"[o, new Object];", 1},
        {"new Object == o;", 0}, // made for the statement
        {"1::ms => now; o @=> Object @ p;", 0},
        {"fun void g(int b[]) { b[f()]; }", 0}, // a call cannot reach the caller's variable
        {"fun void g(int b[]) { b[(null @=> b).size()]; }", 1}, // a store can
        {"fun int h(Object x, int k) { return k; } h(o, f());", 1},
        {"fun int h(Object x, int k) { return k; } h(o, 1);", 0},
    };
    for (const auto& row : rows) {
        Ruru_VM_Code* code = compile(prelude + row.src);
        ASSERT_NE(code, nullptr) << row.src << "\n" << log();
        Ruru_Func* g = file_func(code, 1);
        // The two-argument rfind tests whether the row starts with "fun void g". Those rows are
        // about the body of g. The rows that declare h also have a function 1, but there the
        // caller matters, so they are counted at top level like the rest.
        const Listing in = g && std::string(row.src).rfind("fun void g", 0) == 0 ? shape(g->code) : shape(code);
        EXPECT_EQ(count_of(in, "Keep_Temp"), row.holds) << row.src;
    }
}

// A call of a method holds its object until it returns, unless the object's
// holder stays while the caller waits for it: `this`, or a variable of the
// caller's frame. A sporked call's object is held by its shred.
TEST_F(ExpShapes, AMethodCallHoldsItsObjectOnlyWhereItsHolderMayChange)
{
    Ruru_VM_Code* code = compile(R"(
        public class K {
            fun void m(int x) {}
            fun void n() { m(1); this.m(2); }
        }
        K k;
        fun void local() { K j; j.m(3); }
        fun void arg(K j) { j.m(4); }
        fun void member() { k.m(5); }
        fun void plain() { local(); }
        k.m(6);
        spork ~ k.m(7);
    )");
    ASSERT_NE(code, nullptr) << log();
    // The two spellings are the whole difference in the listing: the longer one marks a call that
    // leaves its object uncounted.
    const std::string held = "Func_Call", not_held = "Func_Call(this not held)";
    Ruru_Func* n = class_func(compiler, "K", "n@0@K");
    ASSERT_NE(n, nullptr);
    // Both m(1), with its implied `this`, and this.m(2) use the object that n is already running
    // on, and n's own caller answers for that one.
    EXPECT_EQ(count_of(shape(n->code), not_held), 2);
    EXPECT_EQ(count_of(shape(file_func(code, 0)->code), not_held), 1) << "a local";
    EXPECT_EQ(count_of(shape(file_func(code, 1)->code), not_held), 1) << "an argument";
    EXPECT_EQ(count_of(shape(file_func(code, 2)->code), held), 1) << "a file's variable";
    // A plain function has no object, yet its call is spelled the same as a holding one. The
    // marked form appears only where a `this` exists and is left unheld.
    EXPECT_EQ(count_of(shape(file_func(code, 3)->code), held), 1) << "a plain function";
    // Only k.m(6) is counted. The call of k.m(7) is in the spork code, which is checked below.
    EXPECT_EQ(count_of(shape(code), held), 1) << "a file's variable at top level";
    // The spork code is the operand pushed right before the Spork.
    const Listing top = listing(code);
    // Searched by prefix because the operand of Spork changes with the argument size. The position
    // found is also the index into the instructions, so the entry before it is the pushed code.
    const auto spork = std::find_if(top.begin(), top.end(), [](const std::string& i) { return i.rfind("Spork", 0) == 0; });
    ASSERT_NE(spork, top.end());
    auto* push = dynamic_cast<Ruru_Instr_Reg_Push_Imm*>(code->instr[spork - top.begin() - 1]);
    ASSERT_NE(push, nullptr);
    auto* spork_code = reinterpret_cast<Ruru_VM_Code*>(static_cast<uintptr_t>(push->get()));
    EXPECT_EQ(count_of(listing(spork_code), not_held), 1);
}

// A conditional expression's condition ends no temporary: what the
// statement made before it (a new object, a function's result, a partial
// string) and the operands it holds stay until the statement's end, the one
// place where its temporaries end.
TEST_F(ExpShapes, AConditionalEndsNoTemporaryOfTheStatementItStandsIn)
{
    // Every row puts a conditional after something that must outlive its condition: a new object,
    // a returned array, a partly built string or a held variable. A release inside the condition
    // would free these before the rest of the statement uses them.
    const std::string prelude = "class P { string name; } fun void show(P a, int k) {} fun int ok() { return 1; } "
                                "fun int[] make() { return [1]; } int arr[]; string s; ";
    const char* rows[] = {
        "show(new P, ok() ? 2 : 0);",
        "show(new P, (s + \"x\" == \"abcx\") ? 1 : 0);",
        "make()[ok() ? 1 : 0];",
        "s + \"def\" + (ok() ? \"!\" : \"?\");",
        "arr[ok() > 0 ? 1 : 0];",
        "<<< make()[0], ok() ? s + \"a\" : s >>>;",
        "show(ok() ? new P : new P, make()[0]);",
    };
    for (const char* row : rows) {
        Ruru_VM_Code* code = compile(prelude + "fun void t() { " + row + " }");
        ASSERT_NE(code, nullptr) << row << "\n" << log();
        // The prelude declares show, ok and make as functions 0 to 2, so t is number 3.
        const Listing body = shape(file_func(code, 3)->code);
        EXPECT_EQ(count_of(body, "Release_Temps"), 1) << row << "\n" << testing::PrintToString(body);
        // Guards the subtraction below, which would wrap around on an unsigned size less than 2.
        ASSERT_GE(body.size(), 2u);
        // As t returns nothing and has no variables, its last instruction is Func_Return, and the
        // one before it must be the release. Together with the count of 1 this rules out a release
        // at any earlier point.
        EXPECT_EQ(body[body.size() - 2], "Release_Temps") << row;
    }
}
