// Source snippets against their tree printouts.
#include "parse_fixture.h"

namespace {

// One row of a table below. Both fields are plain C strings, so a snippet ends at its first NUL
// and cannot contain one. The printout is compared as whole text, so spaces count, and so does the
// newline that separates two sections.
struct TreeCase {
    const char* source;
    const char* tree;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TreeCase. Without it a failing row would be shown as raw bytes, here just two pointers. For
// example "x => y;" is labelled "x____y_".
void PrintTo(const TreeCase& c, std::ostream* os) { *os << case_label(c.source); }

// ParseTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Grammar : public ParseTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(Grammar, BuildsTree)
{
    const TreeCase& c = GetParam();
    // outcome() returns "ERROR " and the first message when the parse fails, so a rejected snippet
    // shows its syntax error in the mismatch instead of crashing on a missing tree.
    EXPECT_EQ(outcome(c.source), c.tree) << "source: " << c.source;
    // The tree alone is not enough, because illegal characters are reported and skipped while the
    // parse still succeeds. The messages were cleared when this parse began, so any text here
    // comes from this snippet.
    EXPECT_EQ(messages(), "");
}

// Printouts put the operator first, so the nesting shows the grouping. In 1 + 2 * 3 - 4 / 5 % 6
// the product 2 * 3 goes under "+", 4 / 5 goes under "%" because the two share a level and group
// left, and "-" ends up outermost. The conditional groups to the right instead. The spellings "=<"
// and "!=>" both print as "=<".
const TreeCase kOperators[] = {
    {"x => y;", "(stmts (=> x y))"},
    // ruru operators group to the left
    {"a => b => c;", "(stmts (=> (=> a b) c))"},
    {"a @=> b =< c =^ d +=> e;", "(stmts (+=> (=^ (=< (@=> a b) c) d) e))"},
    {"a -=> b *=> c /=> d &=> e |=> f ^=> g >>=> h <<=> i %=> j !=> k;",
     "(stmts (=< (%=> (<<=> (>>=> (^=> (|=> (&=> (/=> (*=> (-=> a b) c) d) e) f) g) h) i) j) k))"},
    // arrows bind tighter than ruru operators, looser than the conditional
    {"a <- b -> c => d;", "(stmts (=> (-> (<- a b) c) d))"},
    {"a ? b : c -> d;", "(stmts (-> (? a b c) d))"},
    // the whole ladder, loosest first
    {"a || b && c | d ^ e & f == g < h << i + j * k ~ l $ int;",
     "(stmts (|| a (&& b (| c (^ d (& e (== f (< g (<< h (+ i (* j (~ k ($ l int)))))))))))))"},
    {"1 + 2 * 3 - 4 / 5 % 6;", "(stmts (- (+ 1 (* 2 3)) (% (/ 4 5) 6)))"},
    {"a != b >= c > d <= e >> f;", "(stmts (!= a (<= (> (>= b c) d) (>> e f))))"},
    {"a ? b : c ? d : e;", "(stmts (? a b (? c d e)))"},
    {"a ? b, c : d;", "(stmts (? a (list b c) d))"},
    {"x $ float $ int;", "(stmts ($ ($ x float) int))"},
    // prefix operators sit between cast and duration
    {"-x::second;", "(stmts (pre- (:: x second)))"},
    {"- - x;", "(stmts (pre- (pre- x)))"},
    {"++x++; --x--;", "(stmts (pre++ (post++ x)) (pre-- (post-- x)))"},
    {"+a; ~b; !c; *d; typeof e;", "(stmts (pre+ a) (pre~ b) (pre! c) (pre* d) (typeof e))"},
    {"1::samp::2;", "(stmts (:: (:: 1 samp) 2))"},
    {"!a.b[1](2);", "(stmts (pre! (call (idx (. a b) [1: 1]) 2)))"},
    {"f()(); f(1, 2);", "(stmts (call (call f)) (call f 1 2))"},
    {"a[1][2] => b[3];", "(stmts (=> (idx a [2: 1 2]) (idx b [1: 3])))"},
    {"1::second => now;", "(stmts (=> (:: 1 second) now))"},
    {"(a, b) => c;", "(stmts (=> (list a b) c))"},
    {"x, y;", "(stmts (list x y))"},
    // a parenthesised list inside a list keeps its first expression only
    {"f((a, b), c);", "(stmts (call f a c))"},
    {"#(1, (2, 3), 4);", "(stmts #(1 2 4))"},
    // "<--" opens a comment, so "x<--1" is just x
    {"x<--1\ny;", "(stmts (decl x y))"},
    {"x < --y;", "(stmts (< x (pre-- y)))"},
    {"x<-y;", "(stmts (<- x y))"},
};
// Rows are named by position, as in Operators/Grammar.BuildsTree/0, so a row inserted in the
// middle renumbers those after it. The first argument must differ between the instantiations of
// Grammar.
INSTANTIATE_TEST_SUITE_P(Operators, Grammar, ::testing::ValuesIn(kOperators));

// The number before the colon is the bracket depth: "a[]" prints as a[1:], and each nested literal
// carries its own 1. Strings print with their escapes as typed and a raw newline kept. Names that
// merely begin with a keyword, such as functional or iffy, stay whole names.
const TreeCase kPrimaries[] = {
    {"<<< a, b >>>;", "(stmts (<<< a b))"},
    {"#(1, 2) => complex c;", "(stmts (=> #(1 2) (decl complex c)))"},
    {"%(1, 2.5);", "(stmts %(1 2.5f))"},
    {"#(1);", "(stmts #(1))"},
    {"();", "(stmts ())"},
    {"[1, 2, 3] @=> int a[];", "(stmts (@=> [1: 1 2 3] (decl int a[1:])))"},
    {"[[1], [2]];", "(stmts [1: [1: 1] [1: 2]])"},
    {"\"a\\\"b\\n\";", "(stmts \"a\\\"b\\n\")"},
    {"\"two\nlines\";", "(stmts \"two\nlines\")"},
    {"\"\";", "(stmts \"\")"},
    {"functional; iffy; fun_ny;", "(stmts functional iffy fun_ny)"},
    {"_x1;", "(stmts _x1)"},
};
INSTANTIATE_TEST_SUITE_P(Primaries, Grammar, ::testing::ValuesIn(kPrimaries));

// Octal needs the prefix 0c: 0c17 is 1 * 8 + 7 = 15, while 017 is decimal 17. 0c40000000001 is
// 2^32 + 1, whose low 32 bits are 1, and 0x1FFFFFFFE leaves FFFFFFFE, which is -2 as a signed int.
// A minus sign is a prefix operator around the number and not part of it. Floats print with a
// trailing f.
const TreeCase kNumbers[] = {
    {"0c17;", "(stmts 15)"},
    {"0C7;", "(stmts 7)"},
    {"0x1fL;", "(stmts 31)"},
    {"0x1f;", "(stmts 31)"},
    {"0X1F;", "(stmts 31)"},
    {"017;", "(stmts 17)"},
    {"12UL;", "(stmts 12)"},
    {"7uLlU;", "(stmts 7)"},
    {"2147483647;", "(stmts 2147483647)"},
    // decimal text clamps at the largest int instead of wrapping
    {"2147483648;", "(stmts 2147483647)"},
    {"99999999999999999999999;", "(stmts 2147483647)"},
    // hexadecimal and octal keep the low 32 bits
    {"0xFFFFFFFF;", "(stmts -1)"},
    {"0x80000000;", "(stmts -2147483648)"},
    {"0x1FFFFFFFE;", "(stmts -2)"},
    {"0c37777777777;", "(stmts -1)"},
    {"0c40000000001;", "(stmts 1)"},
    {"1.;", "(stmts 1f)"},
    {".5;", "(stmts 0.5f)"},
    {"1.5;", "(stmts 1.5f)"},
    {"007.250;", "(stmts 7.25f)"},
    {"-1;", "(stmts (pre- 1))"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, Grammar, ::testing::ValuesIn(kNumbers));

// Array brackets belong to the single variable, so in "int x, y[2], z[][]" x stays a scalar. An
// "@" prints attached to the type name. A comma inside one pair of brackets still parses without a
// message, but the printout then has a mark starting with "!" in place of the sizes.
const TreeCase kDeclarations[] = {
    {"int x;", "(stmts (decl int x))"},
    {"int x, y[2], z[][];", "(stmts (decl int x y[1: 2] z[2:]))"},
    {"int x[2][3];", "(stmts (decl int x[2: 2 3]))"},
    {"int x[1, 2][3];", "(stmts (decl int x[!1@1]))"},
    {"static float f;", "(stmts (static-decl float f))"},
    {"Foo @ x;", "(stmts (decl Foo@ x))"},
    {"<Foo.Bar> @ x;", "(stmts (decl Foo.Bar@ x))"},
    {"<Foo> y;", "(stmts (decl Foo y))"},
    {"new Foo;", "(stmts (new Foo))"},
    {"new int[3][n];", "(stmts (new int[2: 3 n]))"},
    {"new <A.B> @;", "(stmts (new A.B@))"},
    {"x $ <A.B>;", "(stmts ($ x A.B))"},
    {"spork ~ foo(); spork~foo();", "(stmts (spork ~ (call foo)) (spork ~ (call foo)))"},
    {"spork ~ { x; };", "(stmts (spork ~ {x}))"},
    {"int x => y;", "(stmts (=> (decl int x) y))"},
};
INSTANTIATE_TEST_SUITE_P(Declarations, Grammar, ::testing::ValuesIn(kDeclarations));

// Loops print their condition before the body, also for "do", where the source has it last. In a
// "for" header the first two parts are statements, so an empty one prints as ";", while a missing
// third part prints as "_".
const TreeCase kStatements[] = {
    {";", "(stmts ;)"},
    {"; ;", "(stmts ; ;)"},
    {"{ }", "(stmts {})"},
    {"{ x; { } }", "(stmts {x {}})"},
    // "else" belongs to the nearest open "if"
    {"if (a) if (b) x; else y;", "(stmts (if a (if b x y)))"},
    {"if (a) { if (b) x; } else y;", "(stmts (if a {(if b x)} y))"},
    {"while (x) { break; continue; }", "(stmts (while x {break continue}))"},
    {"do x; while (y);", "(stmts (do-while y x))"},
    {"until (x) y;", "(stmts (until x y))"},
    {"do { } until (y);", "(stmts (do-until y {}))"},
    {"for (;;) ;", "(stmts (for ; ; _ ;))"},
    {"for (int i; i < 3; i++) <<< i >>>;", "(stmts (for (decl int i) (< i 3) (post++ i) (<<< i)))"},
    {"for (0 => int i; i < 3;) { }", "(stmts (for (=> 0 (decl int i)) (< i 3) _ {}))"},
    {"repeat (4) x++;", "(stmts (repeat 4 (post++ x)))"},
    {"return; return x, y;", "(stmts return (return (list x y)))"},
};
INSTANTIATE_TEST_SUITE_P(Statements, Grammar, ::testing::ValuesIn(kStatements));

// Omitted words show as defaults: a function without an access word prints "fun" and without a
// storage word "instance", and a class without one prints "private". A header without a body ends
// in ";", an empty body prints "{}". "extends" prints before "implements" whichever came first in
// the source.
const TreeCase kDefinitions[] = {
    {"fun int f(int a) ;", "(fun fun instance int f (int a) ;)"},
    {"fun void g() { }", "(fun fun instance void g () {})"},
    {"function void g();", "(fun fun instance void g () ;)"},
    {"public static int[] f(float x[], Foo @ y) { return x; }",
     "(fun public static int[1:] f (float x[1:], Foo@ y) {(return x)})"},
    {"private pure <A.B> @ h() { }", "(fun private pure A.B@ h () {})"},
    {"protected float[][] k();", "(fun protected instance float[2:] k () ;)"},
    {"class A { }", "(class private A)"},
    {"public class A extends B.C implements D, E { }",
     "(class public A (extends B.C) (implements D,E))"},
    {"class A implements D extends B { fun void f(); int x; y; }",
     "(class private A (extends B) (implements D) (fun fun instance void f () ;) (stmts (decl int x) y))"},
    {"class A implements D { }", "(class private A (implements D))"},
    {"class A extends B { }", "(class private A (extends B))"},
    {"interface I extends J, K { }", "(interface private I (implements J,K))"},
    {"public interface I { }", "(interface public I)"},
    {"private class P { class Q { } }", "(class private P (class private Q))"},
    // runs of statements stay one section; definitions start new ones
    {"x; y; fun void f() {} z;", "(stmts x y)\n(fun fun instance void f () {})\n(stmts z)"},
    {"class A { } ;", "(class private A)\n(stmts ;)"},
};
INSTANTIATE_TEST_SUITE_P(Definitions, Grammar, ::testing::ValuesIn(kDefinitions));

} // namespace
