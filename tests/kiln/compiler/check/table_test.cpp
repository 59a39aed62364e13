// Short programs with their first error line (or "ok"), and for two-line
// messages the second line too.
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace {

// Feeds small programs to the checker one at a time and compares the captured messages, letter for
// letter, with text stored beside each program. The tables share one parameterised test: gtest
// hands it a row, it checks the row's code once, and it reads a further message from that same
// result only when the row carries one. Tables are grouped by language area and are constant data,
// so a new rule normally needs only a new row. Rewording a message in the checker breaks the rows
// that quote it.
struct Case {
    // May span several source lines: a newline in the text moves the number expected in the
    // message. With "int i;\n\n7 => ++i;" the store sits on the third line, so the row expects
    // "line(3)". A program kept on one line expects "line(1)" whichever statement fails.
    const char* code;
    // Matched whole, including the "line(n): " prefix, the trailing dots where a message has them,
    // and its exact spelling. Only the first message is compared here, so a program meant to show
    // one error should not hold an earlier one.
    const char* first;
    // Rows with two strings take this default. It must point to a string and not be null, because
    // the test reads its first character before comparing anything.
    const char* second = "";
};

// gtest prints a row through this operator when it lists or reports a parameter; without it a
// plain struct is shown as raw bytes. The generated test names carry only an index, so the program
// text is what identifies a failing row. It has to stay in the namespace of Case for gtest to find
// it by argument lookup.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.code; }

// Joins the checker fixture with gtest's parameter access. gtest builds a new fixture object for
// each row, and the tables below are separate instantiations of this one class, so a change to it
// or to its test body affects all of them.
class TableTest : public CheckTest, public ::testing::WithParamInterface<Case> {};

// Both comparisons use EXPECT, so a wrong first line does not hide the result for the second. The
// program is checked once per row, and the second comparison depends on what that check left
// behind.
TEST_P(TableTest, FirstErrorLine)
{
    // The reference is to gtest's own copy of the row, which outlives the test body. Copying a row
    // copies just its pointers, which is enough because they point to string literals that last
    // for the whole run.
    const Case& c = GetParam();
    // The log is streamed only on failure, after the check has run, so the report shows everything
    // the checker printed and not just the line that differed.
    EXPECT_EQ(check(c.code), c.first) << LogCapture::text();
    // Looks at the first character, not at the pointer. A row without a second text therefore
    // passes even if the checker printed more lines: the table cannot state that a message has
    // only one line.
    if (*c.second) {
        // Index 1 is the line after the one compared above. It comes from the messages of the
        // preceding check, so no other program may be checked in between.
        EXPECT_EQ(error_line(1), c.second) << LogCapture::text();
    }
}

// Several rows come in pairs that fix a boundary. "[1.5, 2]" passes because an int fits among
// floats, while "[1, 2.5]" fails because the float comes after an int; two classes with a shared
// parent still form an array of that parent. A name declared later in the program gets "used
// before declaration", a name declared nowhere gets "undefined variable". Printing one value still
// yields it, so "<<< 3 >>> + 1" passes, while a print of two values is refused as an operand, a
// condition or a source.
const Case k_expressions[] = {
    // chains and special names
    {"1, 2.5;", "ok"},
    {"now => time t;", "ok"},
    {"++now;", "line(1): no suitable resolution for prefix unary operator '++' on type 'time..."},
    {"now++;", "line(1): no suitable resolutation for postfix operator '++' on type 'time'..."},
    {"5 => me;", "line(1): cannot resolve operator '=>' on types 'int' and 'Shred'..."},
    {"this;", "line(1): keyword 'this' can be used only inside class definition..."},
    {"class A { fun static void f() { this; } }",
     "line(1): keyword 'this' cannot be used inside static functions..."},
    {"int now; 1::second => now;", "line(1): illegal re-declaration of reserved value 'now'."},
    {"null @=> Object o;", "ok"},
    {"x; int x;", "line(1): variable/member 'x' is used before declaration..."},
    {"y;", "line(1): undefined variable 'y'..."},
    {"class A { x; int x; }", "line(1): variable/member 'x' is used before declaration..."},
    {"class A { int x; fun static void f() { x++; } }",
     "line(1): non-static member 'x' used from static function..."},
    {"class A { q; }", "line(1): undefined variable/member 'q' in class/namespace 'A'..."},
    // literals
    {"[1.5, 2] @=> float a[];", "ok"},
    {"[1, 2.5];", "line(1): array init [...] contains incompatible types..."},
    {"[[1, 2], [3, 4]] @=> int a[][];", "ok"},
    {"class P {} class C extends P {} class D extends P {} [new C, new D] @=> P a[];", "ok"},
    {"#(1, 2) => complex c;", "ok"},
    {"#(1);", "line(1): missing imaginary component in complex value..."},
    {"#(1, 2, 3);", "line(1): extraneous arguments in complex value..."},
    {"%(1, \"a\");", "line(1): invalid type 'string' in phase component of polar value..."},
    {"<<< int x >>>;", "line(1): cannot use <<< >>> on variable declarations..."},
    {"<<< 1, \"a\" >>>;", "ok"},
    // declarations the scan passes never enter fail instead of stopping the process
    {"<<< 1, int x >>>;", "line(1): cannot use <<< >>> on variable declarations..."},
    {"Event e; <<< \"a\", e id >>>;", "line(1): cannot use <<< >>> on variable declarations..."},
    {"[int x] @=> int y[];", "line(1): cannot declare variable 'x' inside this expression..."},
    {"spork ~ (int x);", "line(1): cannot declare variable 'x' inside this expression..."},
    // a print of several values leaves them all: only a statement that pops them may hold it
    {"<<< 1, 2.5 >>>; for (0 => int i; i < 2; <<< i, i >>>) { i++; }", "ok"},
    {"<<< \"b\", 3 >>> => string s;", "line(1): cannot use <<< >>> of several values as a value..."},
    {"<<< \"a\" >>> < <<< \"b\", 3 >>>;", "line(1): cannot use <<< >>> of several values as a value..."},
    {"if (<<< 1, 2 >>>) {}", "line(1): cannot use <<< >>> of several values as a value..."},
    {"for (; <<< 1, 2 >>>; ) {}", "line(1): cannot use <<< >>> of several values as a value..."},
    {"<<< 3 >>> + 1 => int x;", "ok"},
    // new and spork
    {"new int;", "line(1): cannot instantiate/(new) primitive type 'int'...",
     "line(1): ...(primitive types: 'int', 'float', 'time', 'dur')"},
    {"new int[4] @=> int a[];", "ok"},
    {"new Object @ ;", "line(1): cannot instantiate/(new) single object references (@)..."},
    {"new int[2.5];", "line(1): incompatible array subscript type 'float'..."},
    {"new Nothing;", "line(1): undefined type 'Nothing'...", "line(1): ... in 'new' expression ..."},
    {"fun void f() {} spork ~ f();", "ok"},
    {"int x; spork ~ x;", "line(1): only function calls can be sporked..."},
    {"spork ~ y;", "line(1): undefined variable 'y'..."},
    // postfix, durations, casts, conditionals
    {"5++;", "line(1): postfix operator '++' cannot be used on non-mutable data-type..."},
    {"\"a\" => string s; s++;", "line(1): no suitable resolutation for postfix operator '++' on type 'string'..."},
    {"2::5;", "line(1): invalid type 'int' in postfix of dur expression..."},
    {"\"a\"::second;", "line(1): invalid type 'string' in prefix of dur expression..."},
    {"1::second $ float;", "line(1): invalid cast to 'float' from 'dur'..."},
    {"#(1,2) $ polar;", "ok"},
    {"2.5 $ int;", "ok"},
    {"1 ? 2 : 3.0;", "line(1): incompatible types 'int' and 'float' in if expression..."},
    // A condition that is not an int fails without a message of its own.
    {"1.0 ? 2 : 3;", ""},
    {"\"a\" ? 2 : 3;", ""},
};
// Each row becomes its own test, named by this prefix and the row's index from 0, such as
// Expressions/TableTest.FirstErrorLine/0. The prefix must be unique among the instantiations of
// TableTest. Inserting a row shifts the index of the ones after it, which matters to anyone
// filtering by name.
INSTANTIATE_TEST_SUITE_P(Expressions, TableTest, ::testing::ValuesIn(k_expressions));

// Operand order and type both matter. A number times a dur and a dur divided by a number pass, but
// "2 / 1::second" fails; time minus time gives a dur, while time plus time fails. An int may go
// into a float with "+=>" or "@=>", but not a float into an int. Some programs run legal
// statements first, and the types in the message show which one failed: in "a << b; a << 1;" it
// names 'int[][]' and 'int', so appending the int[] was accepted and the plain int was not.
const Case k_operators[] = {
    {"1 + 2.5 => float f;", "ok"},
    {"3 + %(1, 0) => polar p;", "ok"},
    {"#(1,2) + %(1,0);", "line(1): cannot resolve operator '+' on types 'complex' and 'polar'"},
    {"2 * 1::second => dur d;", "ok"},
    {"1::second / 2 => dur d;", "ok"},
    {"2 / 1::second;", "line(1): cannot resolve operator '/' on types 'int' and 'dur'"},
    {"now - now => dur d;", "ok"},
    {"now + now;", "line(1): cannot resolve operator '+' on types 'time' and 'time'"},
    {"1::second % 1::ms => dur d;", "ok"},
    {"\"abc\" + 1 => string s;", "ok"},
    {"1.5 + \"abc\" => string s;", "ok"},
    {"Object a; Object b; a + b;", "line(1): cannot perform '+' on object references..."},
    {"class A {} class B {} A a; B b; a == b => int x; a < b;", "ok"},
    {"5 +=> 3;", "line(1): cannot assign '+=>' on types 'int' +=> 'int'...",
     "line(1): ...(reason: --- right-side operand is not mutable)"},
    {"float f; 2 +=> f;", "ok"},
    {"int i; 2.5 +=> i;", "line(1): cannot resolve operator '+=>' on types 'float' and 'int'"},
    {"[1,2] << 3;", "ok"},
    {"float a[0]; a << 1;", "ok"},
    {"int a[0][0]; int b[0]; a << b; a << 1;", "line(1): cannot resolve operator '<<' on types 'int[][]' and 'int'"},
    {"null << 1;", "line(1): cannot resolve operator '<<' on types '@null' and 'int'"},
    {"int a[0]; a && 1;", "line(1): cannot resolve operator '&&' on types 'int[]' and 'int'"},
    {"Fft f; SinOsc s; f =^ s;", "line(1): no suitable resolution for binary operator '=^'...",
     "line(1): ...on types 'Fft' and 'SinOsc'"},
    {"Fft f; SinOsc s; f =< s;", "ok"},
    {"Fft f; Fft g; f =^ g;", "ok"},
    {"1 @=> float f;", "ok"},
    {"int i; 1.5 @=> i;", "line(1): cannot assign '@=>' on types 'float' @=> 'int'...",
     "line(1): ...(reason: --- incompatible types for assignment)"},
    {"Object o; o @=> null;", "line(1): cannot assign '@=>' on types 'Object' @=> '@null'...",
     "line(1): ...(reason: --- right-side operand is not mutable)"},
    {"int a, b => int c;", "line(1): cannot '=>' from/to a multi-variable declaration"},
    {"int x; int y; (1, 2) + x;", "line(1): multi-value (+) operation not supported/implemented..."},
    {"class P {} class C extends P {} P p; p $ C @=> C c;", "ok"},
    {"Object a; a - 1;", "line(1): cannot perform '-' on object references..."},
    {"5 % 2.5 => float f; 5 % 2 => int i;", "ok"},
    {"FileIO f; int x; f <- 1 <- \"a\"; f -> x;", "ok"},
    {"FileIO f; f -> 5;", "line(1): cannot perform I/O assignment via '->' to non-mutable value"},
    {"FileIO f; f <- now;", "line(1): cannot resolve operator '<-' on types 'FileIO' and 'time'"},
    {"1 && 2.0;", "line(1): cannot resolve operator '&&' on types 'int' and 'float'"},
    {"class A {} class B {} A a; a $ B;", "line(1): invalid cast to 'B' from 'A'..."},
};
// ValuesIn takes the length from the array itself, so adding or removing a row needs no change
// here.
INSTANTIATE_TEST_SUITE_P(Operators, TableTest, ::testing::ValuesIn(k_operators));

// The meaning of "=>" follows from what stands on each side: a call when the target is a function,
// a connection between ugens, a wait on now, or a plain store. "(1, 2) => f" fills two parameters,
// yet "(1, 2) => x" with an int x fails. "1::second => now" passes, but the same dur into an
// ordinary time variable fails, so the exception belongs to now and not to its type. In "1 => f =>
// int y" the result of the call moves on to y.
const Case k_ruru[] = {
    {"fun void f(float x) {} 1 => f;", "ok"},
    {"fun void f(int a, int b) {} (1, 2) => f;", "ok"},
    {"int x; (1, 2) => x;", "line(1): multi-value (=>) operation not supported/implemented..."},
    {"SinOsc s => dac;", "ok"},
    {"SinOsc s => SinOsc t => dac;", "ok"},
    {"Mute m => dac;", "line(1): ugen's of type 'Mute' have no output - cannot => to another ugen..."},
    {"SinOsc s => Source t;", "line(1): ugen's of type 'Source' have no input - cannot => from another ugen..."},
    {"adc => dac;", "ok"},
    {"class Osc extends SinOsc {} Osc o => dac;", "ok"},
    {"1::second => now;", "ok"},
    {"Event e; e => now;", "ok"},
    {"time t; 1::second => t;", "line(1): cannot resolve operator '=>' on types 'dur' and 'time'..."},
    {"5 => float f;", "ok"},
    {"5 => complex c;", "ok"},
    {"2.5 => int i;", "line(1): cannot resolve operator '=>' on types 'float' and 'int'..."},
    {"Object a; Object b; a => b;", "line(1): cannot resolve operator '=>' on types 'Object' and 'Object'...",
     "line(1): ...(note: use '@=>' for object reference assignment)"},
    {"\"abc\" => string s;", "ok"},
    {"5 => 6;", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"fun int f(int x) { return x; } 1 => f => int y;", "ok"},
};
// The not-mutable reason in this table has no "---", whereas the one for "+=>" and "@=>" has it.
// The texts are compared exactly, so the two forms cannot be swapped when rows are copied between
// tables.
INSTANTIATE_TEST_SUITE_P(Ruru, TableTest, ::testing::ValuesIn(k_ruru));

// A prefix or postfix expression is a value with no address: storing into
// it, or stepping it again, is refused on its line. Its value still reads.
const Case k_step_results[] = {
    {"305419896 => int i;\n7 => i++;", "line(2): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(2): ...(reason: right-side operand is not mutable)"},
    {"int i;\n\n7 => ++i;", "line(3): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(3): ...(reason: right-side operand is not mutable)"},
    {"int i; 7 => -i;", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"int i; 7 => i--;", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"int i; 7 => ~i;", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"int i; 7 +=> i++;", "line(1): cannot assign '+=>' on types 'int' +=> 'int'...",
     "line(1): ...(reason: --- right-side operand is not mutable)"},
    {"float f; 2.0 *=> -f;", "line(1): cannot assign '*=>' on types 'float' *=> 'float'...",
     "line(1): ...(reason: --- right-side operand is not mutable)"},
    {"int i; 7 @=> ++i;", "line(1): cannot assign '@=>' on types 'int' @=> 'int'...",
     "line(1): ...(reason: --- right-side operand is not mutable)"},
    {"int i; 1 => int c; 7 => (c ? i++ : i);", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"int i;\ni++++;", "line(2): postfix operator '++' cannot be used on non-mutable data-type..."},
    {"int i; ++++i;", "line(1): prefix unary operator '++' cannot be used on non-mutable data-types..."},
    {"int i; ++i--;", "line(1): prefix unary operator '++' cannot be used on non-mutable data-types..."},
    {"int i; (-i)++;", "line(1): postfix operator '++' cannot be used on non-mutable data-type..."},
    {"int a[2]; 7 => a[0]++;", "line(1): cannot ruru/assign '=>' on types 'int' => 'int'...",
     "line(1): ...(reason: right-side operand is not mutable)"},
    {"int i; i++ => int j; ++i + i-- => int k; -i => float f; <<< i++, --i, -i, ~i >>>;", "ok"},
    {"int a[2]; a[1]++; --a[0]; int i; 1 => int c; 7 => (c ? i : a[0]);", "ok"},
};
// The conditional rows show that both branches need an address: "7 => (c ? i++ : i)" fails because
// of one branch, while "7 => (c ? i : a[0])" passes. Stepping twice fails in either notation, but
// the message follows the operator applied last: "i++++" reports the postfix form, and "++i--" the
// prefix form, since the postfix step binds first and leaves a value.
INSTANTIATE_TEST_SUITE_P(StepResults, TableTest, ::testing::ValuesIn(k_step_results));

// For "int a[2][3]", one subscript yields an int[], two yield an int, and a third is refused as
// (3) against (2). The message for a bad index counts from 1, so "a[1.5]" reports index 1. A child
// class may not redeclare a parent's member, but a local inside its method may reuse the name.
// Defining f(string) in C does not hide the inherited f(int), so f(1) still resolves. Argument
// mismatches read "argument type(s)" for a plain function and "arguments type(s)" for a method.
const Case k_declarations_and_calls[] = {
    {"class P { int x; } class C extends P { int x; }", "line(1): 'x' has already been defined in super class 'P'..."},
    {"class P { int x; } class C extends P { fun void f() { int x; } }", "ok"},
    {"static int n;", "line(1): static variables must be declared at class scope..."},
    {"fun void f() { static int n; }", "line(1): static variables must be declared at class scope..."},
    {"class Foo {} class A { static Foo f; }", "line(1): cannot declare static non-primitive objects (yet)...",
     "line(1): ...(hint: declare as ref (@) & initialize outside for now)"},
    {"class Foo {} class A { static Foo @ f; }", "ok"},
    {"int x[2.5];", "line(1): incompatible array subscript type 'float'..."},
    {"int x[];", "ok"},
    {"complex c; c.re => float r;", "ok"},
    {"complex c; c.foo;", "line(1): type 'complex' has no member named 'foo'..."},
    {"polar p; p.phase => float r;", "ok"},
    {"class Foo { int bar; } Foo.bar;", "line(1): cannot access member 'Foo.bar' without object instance..."},
    {"class Foo { fun static int s() { return 1; } } Foo.s() => int x;", "ok"},
    {"(5).foo;", "line(1): type 'int' does not have members - invalid use in dot expression"},
    {"class Foo {} Foo.this;", "line(1): keyword 'this' must be associated with object instance..."},
    {"class Foo { Foo @ f; f.this @=> Foo @ g; }", "ok"},
    {"class Foo {} Foo f; f.nope;", "line(1): class 'Foo' has no member 'nope'"},
    {"int a[2][3]; a[0] @=> int b[];", "ok"},
    {"int a[2][3]; a[0][1] => int b;", "ok"},
    {"int a[2][3]; a[0][1][2];", "line(1): array subscripts (3) exceeds defined dimension (2)"},
    {"int a[2][3]; a[1.5];", "line(1): array index 1 must be of type 'int' or 'string', not 'float'"},
    {"int a[2][3]; a[\"key\"];", "ok"},
    {"fun int f(float x) { return 1; } fun int f(int x) { return 2; } f(1);", "ok"},
    {"fun void f(string s) {} f(1);", "line(1): argument type(s) do not match:",
     "line(1): ... for function 'f(...)' ..."},
    {"fun void f() {} f();", "ok"},
    {"class Foo { fun void m(string s) {} } Foo obj; obj.m(1);", "line(1): arguments type(s) do not match:",
     "line(1): ... for function 'Foo.m(...)' ..."},
    {"class P { fun void f(int x) {} } class C extends P { fun void f(string s) {} fun void g() { f(1); } }", "ok"},
    {"5(1);", "line(1): function call using a non-function value"},
    {"fun void f() {} fun void g() {} (1 ? f : g)();", "line(1): cannot use a function as a value (only calls are supported)..."},
    // A function is only ever called: as a value it would leave a member
    // function's object on the stack, or pass for an object it is not.
    {"class Foo { fun int m() { return 1; } } Foo f;\n<<< f.m >>>;", "line(2): cannot use a function as a value (only calls are supported)..."},
    {"class Foo { fun int m() { return 1; } } Foo f;\nf.m;", "line(2): cannot use a function as a value (only calls are supported)..."},
    {"class Foo { fun int m() { return 1; } } Foo f;\nf.m @=> Object @ o;", "line(2): cannot use a function as a value (only calls are supported)..."},
    {"class Foo { fun int m() { return 1; } } Foo f; f.m $ Object == f;", "line(1): cannot use a function as a value (only calls are supported)..."},
    {"fun int f(int n) { return n; }\nf $ Object @=> Object @ o;", "line(2): cannot use a function as a value (only calls are supported)..."},
    {"fun int f(int n) { return n; } fun void g(Object o) {}\ng(f);", "line(2): cannot use a function as a value (only calls are supported)..."},
    {"class Foo { fun int m(int x) { return x; } } Foo f; 1 => f.m; spork ~ f.m(2); f.m(3) => int r;", "ok"},
    {"fun int f(int n) { return n; } 1 => f => f;", "ok"},
};
// The last row, "1 => f => f", fits the ban on functions as values: the middle f is called with 1,
// and its int result, not the function, is passed to the last f.
INSTANTIATE_TEST_SUITE_P(DeclarationsAndCalls, TableTest, ::testing::ValuesIn(k_declarations_and_calls));

const Case k_statements[] = {
    {"fun void f() { break; }", "line(1): 'break' found outside of for/while/until/switch..."},
    {"continue;", "line(1): 'continue' found outside of for/while/until..."},
    {"while (1) { if (1) { { break; } } else continue; }", "ok"},
    {"for (0 => int i; i < 3; i++) { if (i) break; }", "ok"},
    {"repeat (2.5) { }", "ok"},
    {"repeat (1::second) { }", "line(1): loop * conditional must be of type 'int'..."},
    {"fun int f() { return; }", "line(1): function 'f' was defined with return type 'int' -- but returning type 'void'"},
    {"class Foo {} fun Foo f() { return null; }", "ok"},
    {"return 1;", "line(1): 'return' statement found outside function definition"},
    {"fun void f(int a, int a) {}", "line(1): in function 'f':", "line(1): argument 2 'a' is already defined in this scope"},
    {"class A extends int {}", "line(1): cannot extend primitive type 'int'",
     "line(1): ...(note: primitives types are 'int', 'float', 'time', and 'dur')"},
    {"class A extends B {} class B {}", "line(1): cannot extend incomplete type 'B'",
     "line(1): ...(note: the parent's declaration must preceed child's)"},
    {"class A extends Nowhere {}", "line(1): undefined type 'Nowhere'...",
     "line(1): undefined super class 'Nowhere' in definition of class 'A'"},
    {"class P { fun static void f() {} } class C extends P { fun void f() {} }",
     "line(1): function 'C.f' resembles 'P.f' but cannot override...",
     "line(1): ...(reason: 'P.f' is declared as 'static')"},
    {"class P { fun void f() {} } class C extends P { fun static void f() {} }",
     "line(1): function 'C.f' resembles 'P.f' but cannot override...",
     "line(1): ...(reason: 'C.f' is declared as 'static')"},
    {"class P { fun void f() {} } class C extends P { fun pure void f(); }",
     "line(1): function 'C.f' resembles 'P.f' but cannot override...",
     "line(1): ...(reason: 'C.f' is declared as 'pure')"},
    {"class P { fun void f() {} } class C extends P { fun int f() { return 1; } }",
     "line(1): function signatures differ in return type...",
     "line(1): function 'C.f' matches 'P.f' but cannot override..."},
    {"class P { int f; } class C extends P { fun void f() {} }",
     "line(1): function name 'f' conflicts with previously defined value...", "line(1): from super class 'P'..."},
    {"fun pure void f();", "line(1): non-class function cannot be declared as 'pure'...", "line(1): ...at function 'f'"},
    {"class A { fun void f(); }", "line(1): function declaration must contain code...",
     "line(1): (unless in interface, or is declared 'pure')"},
    {"class A { fun pure void f() {} }", "line(1): 'pure' function signatures cannot contain code..."},
    {"interface I { fun void f() {} }", "line(1): interface function signatures cannot contain code..."},
};
// These rows cover jumps, loops, returns, inheritance and the rule on bodies: an ordinary method
// must have one, while a pure or interface function must not.
INSTANTIATE_TEST_SUITE_P(Statements, TableTest, ::testing::ValuesIn(k_statements));

// Kept as the rules are written: the checker accepts these four forms and
// the emitter refuses them with its internal error (no instruction exists
// for them): comparing complex (or polar) values, ordering two objects,
// "*=>" with a dur on the left, and a condition that is not a number.
const Case k_accepted_here_refused_by_emitter[] = {
    {"#(1,2) == #(3,4) => int x;", "ok"},
    {"Object a; Object b; a < b => int x;", "ok"},
    {"float f; 1::second *=> f;", "ok"},
    {"if (\"abc\") {} while (null) {}", "ok"},
};
// An "ok" here is the checker's verdict alone and does not show that code can be emitted. If the
// checker starts to refuse one of these forms, its row has to change to the new message.
INSTANTIATE_TEST_SUITE_P(AcceptedHereRefusedByEmitter, TableTest, ::testing::ValuesIn(k_accepted_here_refused_by_emitter));

} // namespace
