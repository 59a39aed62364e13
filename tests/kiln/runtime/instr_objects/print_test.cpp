// The debug print: golden lines for every type, the several-values line,
// null strings, and the I/O instructions that do nothing.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>

#include "instr_objects_fixture.h"
#include "ruru_instr_print.h"

namespace {

// Runs the debug-print instructions on values pushed onto the register stack and compares what
// lands in the captured log with exact text. Each value is pushed, printed and read back from one
// shared log buffer, so a test must clear that buffer before the print it wants to judge. Printing
// leaves its operands on the stack, which is why printed() and the tests rewind the stack pointer
// themselves. A single value is printed with its type, a longer list without types.
struct Print : InstrTest {
    // Prints one value through Hack (and through a one-type Gack, which
    // must give the same line) and returns the text; the value stays.
    std::string printed(Ruru_Type* type, const std::function<void()>& push)
    {
        push();
        size_t before = depth();
        LogCapture::text().clear();
        exec(Ruru_Instr_Hack(type));
        std::string hack = LogCapture::text();
        EXPECT_EQ(depth(), before) << "printing pops nothing";
        LogCapture::text().clear();
        // The value pushed once serves both instructions, because the first print left it in
        // place.
        exec(Ruru_Instr_Gack({type}));
        EXPECT_EQ(LogCapture::text(), hack) << "one value in a list prints as alone";
        // Rewinding to the base drops the value whatever its width: nothing for void, one word for
        // an int, two floats for a pair.
        shred->reg->sp = shred->reg->stack;
        return hack;
    }
    // A single object prints its address as signed decimal; a list of several prints it in the hex
    // form below.
    static std::string dec(const void* p)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRIdPTR, reinterpret_cast<intptr_t>(p));
        return buf;
    }
    static std::string hex(const void* p)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
        return buf;
    }
};

} // namespace

TEST_F(Print, GoldenLinesForEveryType)
{
    Held<Ruru_String> hi(str("hi"));
    Ruru_Type* ints = t.array_of(t.int_, 1);
    Ruru_Type* foo = t.user("Foo", t.object);
    Held<Ruru_Object> obj(instantiate_and_initialize_object(foo, shred));
    // A pair-sized type that is neither complex nor polar, to reach the internal-error line.
    Ruru_Type* pair = t.prim("pair", kind_PAIR);
    struct Case {
        Ruru_Type* type;
        std::function<void()> push;
        std::string expected;
    };
    // Plain floats show six decimals, complex and polar parts four. A polar angle is printed as a
    // multiple of pi, so M_PI / 2 becomes 0.5000*pi. The void row pushes nothing, and a null array
    // prints as 0.
    std::vector<Case> cases = {
        {t.int_, [&] { push_int(3); }, "3 :(int)\n"},
        {t.int_, [&] { push_int(-2147483647 - 1); }, "-2147483648 :(int)\n"},
        {t.float_, [&] { push_float(0.5); }, "0.500000 :(float)\n"},
        {t.time, [&] { push_float(44100); }, "44100.000000 :(time)\n"},
        {t.dur, [&] { push_float(-1.25); }, "-1.250000 :(dur)\n"},
        {t.complex, [&] { push_pair(1, 2); }, "#(1.0000,2.0000) :(complex)\n"},
        {t.polar, [&] { push_pair(2, M_PI / 2); }, "%(2.0000,0.5000*pi) :(polar)\n"},
        {pair, [&] { push_pair(2, 3); }, "[ruru]: internal error printing 16-byte primitive...\n"},
        {t.string, [&] { push_ptr(hi.get()); }, "\"hi\" : (string)\n"},
        {t.void_, [] {}, "... :(void)\n"},
        {foo, [&] { push_ptr(obj.get()); }, dec(obj.get()) + " :(Foo)\n"},
        {ints, [&] { push_ptr(nullptr); }, "0 :(int[])\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(printed(c.type, c.push), c.expected);
    }
    // Even the internal-error line for the pair is only text and does not end the shred.
    EXPECT_FALSE(ended());
}

TEST_F(Print, SeveralValuesOnOneLineWithTheTrailingBlank)
{
    Held<Ruru_String> x(str("x"));
    Ruru_Type* foo = t.user("Foo", t.object);
    Held<Ruru_Object> obj(instantiate_and_initialize_object(foo, shred));
    push_int(99); // below the printed values: not part of the line
    push_int(1);
    push_float(2.5);
    push_ptr(x.get());
    // The types are listed in push order, so the last one describes the top of the stack.
    exec(Ruru_Instr_Gack({t.int_, t.float_, t.string}));
    EXPECT_EQ(LogCapture::text(), "1 2.500000 x \n");
    EXPECT_EQ(depth(), 4 * sz_WORD);

    shred->reg->sp = shred->reg->stack;
    LogCapture::text().clear();
    push_pair(1, 2);
    push_pair(2, M_PI);
    push_ptr(obj.get());
    push_int(-4);
    Ruru_Type* pair = t.prim("pair", kind_PAIR);
    push_pair(5, 5);
    Ruru_Instr_Gack gack({t.complex, t.polar, t.void_, foo, t.int_, pair});
    EXPECT_STREQ(gack.params(), "( many types )");
    exec(gack);
    // Void takes no stack space and still prints its dots. The pair adds nothing to the line, not
    // even a blank, yet its width must be skipped for -4 and the values below it to be found.
    EXPECT_EQ(LogCapture::text(), "#(1.0000,2.0000) %(2.0000,1.0000*pi) ... " + hex(obj.get()) + " -4 \n");
}

// Printing a null string used to read text through the null reference;
// then it ended the shred. Printing never ends a program: it says null.
TEST_F(Print, ANullStringPrintsAsNullAndTheShredGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string text;
    };
    std::vector<Case> cases = {
        {"alone", [&] { push_ptr(nullptr); exec(Ruru_Instr_Hack(t.string)); }, "null : (string)\n"},
        {"in a list", [&] {
             push_int(1);
             push_ptr(nullptr);
             exec(Ruru_Instr_Gack({t.int_, t.string}));
         }, "1 null \n"},
    };
    // The stack is not rewound between cases; the null left by the first lies below the values the
    // second prints.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::text().clear();
        shred->is_done = false;
        c.run();
        EXPECT_EQ(LogCapture::text(), c.text);
        EXPECT_FALSE(ended());
    }
}

TEST_F(Print, DumpTextAndIOInstructionsThatDoNothing)
{
    EXPECT_STREQ(Ruru_Instr_Hack(t.array_of(t.float_, 2)).params(), "(float[][])");
    // Two markers: popping 6 and then 5 afterwards shows that none of the six instructions moved
    // or changed the stack.
    push_int(5);
    push_int(6);
    Ruru_Instr_IO_in_int a;
    Ruru_Instr_IO_in_float b;
    Ruru_Instr_IO_in_string c;
    Ruru_Instr_IO_out_int d;
    Ruru_Instr_IO_out_float e;
    Ruru_Instr_IO_out_string f;
    // The list type is spelled out because the elements are pointers to different classes, from
    // which no common type would be deduced.
    for (Ruru_Instr* i : std::initializer_list<Ruru_Instr*>{&a, &b, &c, &d, &e, &f}) {
        exec(*i);
        EXPECT_STREQ(i->params(), "");
    }
    EXPECT_EQ(pop_int(), 6);
    EXPECT_EQ(pop_int(), 5);
    EXPECT_EQ(LogCapture::text(), "");
    EXPECT_STREQ(a.name(), "Ruru_Instr_IO_in_int");
}
