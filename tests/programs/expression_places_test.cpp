// Expression shapes with a conditional or a declaration standing in each
// place: every program runs through the ruru command with leak checks on
// and prints what it computed. A conditional may drop what the rest of the
// statement holds (an array it reads next), and a declaration's object
// lives as long as its scope, however often a loop declares it again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "program_output.h"
#include "subprocess.h"
#include "test_dir.h"

namespace {

// Defined before each place: `arr` is what the dropping filler replaces.
const char* const k_prelude = R"(class P { "p" => string name; fun int take(int k) { return k; } }
class Dn { int v; }
fun int ok() { return 1; }
fun int idf(Dn d) { return d.v + 1; }
fun int[] make() { return [4, 5, 6]; }
fun P mk() { return new P; }
fun void show(P a, int k) { <<< "shown", a.name, k >>>; }
fun int len(int a[]) { return a.size(); }
"abc" => string s;
int arr[];
[1, 2, 3] @=> arr;
fun int drop() { [7, 8, 9] @=> arr; return 1; }
)";

// A program fragment with a gap, and the line it must print once a filler worth 1 stands in the
// gap. The text in prints leaves out the space that the print statement puts after its last value;
// the test adds it.
struct Place {
    const char* name;
    const char* code; // `$` is the place
    const char* prints;
    bool takes_declaration; // false where the scan passes refuse a declaration
};

// Each filler is worth 1.
struct Filler {
    const char* name;
    const char* code;
    bool is_declaration;
};

// The expected values follow from a filler of 1: make()[1] is 5, and -1 + 4 gives 3. They also fix
// the order of evaluation. In variable_subscript the dropping filler replaces arr while the
// subscript is computed, yet the answer stays 2, from the old [1, 2, 3], where the new array would
// give 8. In local_dropped_after the variable p is set to null after it was passed, and its name
// must still print; the comparison adds 1, hence 2.
const Place k_places[] = {
    {"new_object_argument", "show(new P, $);", "shown p 1", true},
    {"result_argument", "show(mk(), $);", "shown p 1", true},
    {"variable_argument", "P p; show(p, $);", "shown p 1", true},
    {"conditional_argument", "show($ ? mk() : new P, make()[0] - 3);", "shown p 1", false},
    {"result_subscript", "make()[$] => int got; <<< \"at\", got >>>;", "at 5", true},
    {"variable_subscript", "arr[$] => int got; <<< \"at\", got >>>;", "at 2", true},
    {"string_sum", "s + \"def\" + $ => string got; <<< \"sum\", got >>>;", "sum abcdef1", true},
    {"left_operand", "$ + make()[0] => int got; <<< \"sum\", got >>>;", "sum 5", true},
    {"array_literal", "[mk().take(7), $] @=> int lit[]; <<< \"lit\", lit[1] >>>;", "lit 1", false},
    {"stored_into_subscript", "[0, 0] @=> int dst[]; $ => dst[make()[0] - 3]; <<< \"stored\", dst[1] >>>;",
     "stored 1", true},
    {"append", "int app[0]; app << $; <<< \"appended\", app[0] >>>;", "appended 1", true},
    {"method_on_new", "(new P).take($) => int got; <<< \"took\", got >>>;", "took 1", true},
    {"method_on_result", "mk().take($) => int got; <<< \"took\", got >>>;", "took 1", true},
    {"logical_and", "(s + \"y\" == \"abcy\") && $ => int got; <<< \"and\", got >>>;", "and 1", true},
    {"logical_or", "(s + \"y\" != \"abcy\") || $ => int got; <<< \"or\", got >>>;", "or 1", true},
    {"if_condition", "if ($) <<< \"if\", mk().name >>>;", "if p", true},
    {"while_condition", "0 => int n; while (n < 3 && $) n++; <<< \"while\", n >>>;", "while 3", true},
    {"for_condition", "int m; for (0 => m; m < $ + 2; m++) {} <<< \"for\", m >>>;", "for 3", true},
    {"for_step", "int m; for (0 => m; m < 3; m + $ => m) {} <<< \"for\", m >>>;", "for 3", true},
    {"do_condition", "0 => int w; do { w++; } while (w < 2 && $); <<< \"do\", w >>>;", "do 2", true},
    {"until_condition", "0 => int u; until (u >= 2 * $) u++; <<< \"until\", u >>>;", "until 2", true},
    {"repeat_count", "0 => int r; repeat ($ + 1) r++; <<< \"repeat\", r >>>;", "repeat 2", true},
    {"array_size", "int sized[$ + 1]; <<< \"size\", sized.size() >>>;", "size 2", true},
    {"return_value", "fun int give() { return mk().take($); } <<< \"give\", give() >>>;", "give 1", true},
    {"nested_conditional", "ok() ? (ok() ? $ : 0) : 0 => int got; <<< \"nested\", got >>>;", "nested 1", false},
    {"conditional_condition", "$ ? mk().name : \"none\" => string got; <<< \"cond\", got >>>;", "cond p", false},
    {"spork_argument",
     "fun void later(P a, int k) { <<< \"later\", a.name, k >>>; } spork ~ later(new P, $); me.yield();",
     "later p 1", false},
    {"duration", "$::samp => now; <<< \"waited\", 1 >>>;", "waited 1", true},
    {"print_after_objects", "<<< mk().name, s + \"!\", $ >>>;", "p abc! 1", false},
    {"local_dropped_after", "fun void f() { P p; show(p, $ + ((null @=> p) == null)); } f();", "shown p 2", true},
    {"local_dropped_in_array_size",
     "fun void f() { P p; show(p, len(int t[$ + ((null @=> p) == null)])); } f();", "shown p 2", true},
    {"unary_minus", "-$ + make()[0] => int got; <<< \"neg\", got >>>;", "neg 3", false},
};

// The outer parentheses keep a conditional one operand wherever it is pasted. The first yields
// ok(), which is 1, the second replaces arr on its way to 1, and the third declares an object
// whose v is 0, so idf returns 0 + 1.
const Filler k_fillers[] = {
    {"conditional", "((s + \"x\" == \"abcx\") ? ok() : 0)", false},
    {"dropping_conditional", "((drop() > 0) ? 1 : 0)", false},
    {"declaration", "idf(Dn d)", true},
};

// Points into the two tables above, which live as long as the test program, so copies of a case
// stay valid.
struct Case {
    const Place* place;
    const Filler* filler;
};

// Pairs each place with each filler, leaving out the declaration where the place does not take
// one: such a place gives two cases, the others three.
std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    // Both loops go by reference because the addresses are stored; the address of a loop copy
    // would be dead after its round.
    for (const Place& place : k_places)
        for (const Filler& filler : k_fillers)
            if (!filler.is_declaration || place.takes_declaration) cases.push_back({&place, &filler});
    return cases;
}

// Builds the whole source text: the prelude, the place with its gap filled, and a last print that
// shows the program got past the statement under test.
std::string program(const Case& c)
{
    std::string code = c.place->code;
    // Searches from the start after each replacement and stops when no `$` is left, which relies
    // on no filler containing one. For example, make()[$] becomes make()[idf(Dn d)].
    for (size_t at; (at = code.find('$')) != std::string::npos;) code.replace(at, 1, c.filler->code);
    return std::string(k_prelude) + code + "\n<<< \"end\", 1 >>>;\n";
}

} // namespace

class ExpressionPlace : public testing::TestWithParam<Case> {};

// Compares the filtered error output, where print statements write, with the place's line and the
// end line. Standard output must stay empty.
TEST_P(ExpressionPlace, RunsToItsEndWithItsValuesAndNothingLeft)
{
    const Case& c = GetParam();
    const std::string dir = fresh_test_dir();
    const std::string file = dir + "/place.rr";
    std::ofstream(file) << program(c);
    Run_Options options;
    options.cwd = dir;
    // With AddressSanitizer built in, an object left over at exit makes the status nonzero, so the
    // status check below is the leak check too.
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    const Run_Result r = run_ruru({"--silent", file}, options);
    // The program text goes into the failure message, since the source is put together here and
    // cannot be looked up in a file of the tests.
    EXPECT_EQ(program_output(r.err), std::string(c.place->prints) + " \nend 1 \n") << program(c);
    EXPECT_EQ(r.status, 0) << program(c);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Places, ExpressionPlace, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants each one unique. The place and filler names keep to
                             // that, giving for example duration_declaration.
                             return std::string(info.param.place->name) + "_" + info.param.filler->name;
                         });
