// String instructions: concatenation with numbers, appending in place,
// comparison, assignment, conversion, null operands and literals.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "instr_objects_fixture.h"
#include "ruru_instr_string.h"

namespace {

// A string variable: one word holding a counted reference.
struct Var {
    // Zero is the null reference, so a fresh variable holds no object and owns no count.
    t_RRWORD slot = 0;
    Ruru_String* get() const { return static_cast<Ruru_String*>(rr_load_ptr(&slot)); }
    void set(Ruru_String* s)
    {
        // The new object is counted before the old one is released. Setting a variable to the
        // object it already holds, at count 1, goes 1, 2, 1; the other order would pass through 0
        // and free it.
        if (s) s->add_ref();
        Ruru_String* old = get();
        rr_store_ptr(&slot, s);
        if (old) old->release();
    }
    ~Var() { set(nullptr); }
};

// Fixture for running one string instruction at a time on the probe shred. Operands are pushed
// left to right; for the assigning forms the address of the variable's slot goes on top.
struct StringInstr : InstrTest {
    // Runs the instruction and takes the new string it pushed.
    std::string result_of(Ruru_Instr&& instr)
    {
        // The stack must hold nothing but the operands here, since the next check expects the
        // result to be the only word left.
        exec(instr);
        EXPECT_EQ(depth(), sz_WORD);
        auto* s = pop_obj<Ruru_String>();
        // A readable marker makes the caller's comparison fail with a message instead of reading
        // through null.
        if (!s) return "<null>";
        EXPECT_EQ(s->ref_count(), 0u) << "a new string is handed over uncounted";
        EXPECT_EQ(s->type_ref, t.string);
        // The text is copied out first, because the object is deleted on the next line. Nobody
        // holds a count on it, so a direct delete is the right way to drop it.
        std::string text = s->str;
        delete s;
        return text;
    }
    // Clears the three things that carry over from one case to the next: the log, the ended flag
    // and whatever is left on the stack.
    void reset()
    {
        LogCapture::text().clear();
        shred->is_done = false;
        shred->reg->sp = shred->reg->stack;
    }
};

} // namespace

TEST_F(StringInstr, ConcatenationWithStringsAndNumbers)
{
    Held<Ruru_String> ab(str("ab"));
    Held<Ruru_String> x(str("x"));
    push_ptr(ab.get());
    push_ptr(x.get());
    EXPECT_EQ(result_of(Ruru_Instr_Add_string()), "abx");
    push_ptr(ab.get());
    push_int(12);
    EXPECT_EQ(result_of(Ruru_Instr_Add_string_int()), "ab12");
    push_ptr(ab.get());
    push_float(-0.125);
    // Floats are joined with four decimals, so -0.125 becomes -0.1250; the debug print uses six.
    EXPECT_EQ(result_of(Ruru_Instr_Add_string_float()), "ab-0.1250");
    push_float(2.5);
    push_ptr(x.get());
    EXPECT_EQ(result_of(Ruru_Instr_Add_float_string()), "2.5000x");
    push_int(-3);
    push_ptr(x.get());
    EXPECT_EQ(result_of(Ruru_Instr_Add_int_string()), "-3x");
    EXPECT_EQ(ab->str, "ab") << "operands are not changed";
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(StringInstr, NullOperandsWriteTheirLinesAndEndOnlyTheShred)
{
    Held<Ruru_String> s(str("s"));
    Var null_var;
    Var var;
    // The string arrives uncounted, and the variable takes the only count on it.
    var.set(str("v"));
    struct Case {
        const char* name;
        std::function<void()> push;
        std::function<Ruru_Instr*()> make;
        std::string what;
    };
    // Every row has at least one null operand. In the append rows the top word is the address of a
    // variable, so null can be either the text to append or the content of that variable. The
    // factories let one loop build instructions of different classes, and the loop's unique_ptr
    // deletes each of them.
    std::vector<Case> cases = {
        {"string + null", [&] { push_ptr(s.get()); push_ptr(nullptr); }, [] { return new Ruru_Instr_Add_string; },
         "NullPointerException: (string + string)"},
        {"null + string", [&] { push_ptr(nullptr); push_ptr(s.get()); }, [] { return new Ruru_Instr_Add_string; },
         "NullPointerException: (string + string)"},
        {"null + int", [&] { push_ptr(nullptr); push_int(1); }, [] { return new Ruru_Instr_Add_string_int; },
         "NullPointerException: (string + int)"},
        {"null + float", [&] { push_ptr(nullptr); push_float(1); }, [] { return new Ruru_Instr_Add_string_float; },
         "NullPointerException: (string + float)"},
        {"int + null", [&] { push_int(1); push_ptr(nullptr); }, [] { return new Ruru_Instr_Add_int_string; },
         "NullPointerException: (int + string)"},
        {"float + null", [&] { push_float(1); push_ptr(nullptr); }, [] { return new Ruru_Instr_Add_float_string; },
         "NullPointerException: (int + string)"},
        {"append to null", [&] { push_ptr(s.get()); push_ptr(&null_var.slot); },
         [] { return new Ruru_Instr_Add_string_Assign; }, "NullPointerException: (string + string)"},
        {"append null", [&] { push_ptr(nullptr); push_ptr(&var.slot); },
         [] { return new Ruru_Instr_Add_string_Assign; }, "NullPointerException: (string + string)"},
        {"append int to null", [&] { push_int(1); push_ptr(&null_var.slot); },
         [] { return new Ruru_Instr_Add_int_string_Assign; }, "NullPointerException: ()"},
        {"append float to null", [&] { push_float(1); push_ptr(&null_var.slot); },
         [] { return new Ruru_Instr_Add_float_string_Assign; }, "NullPointerException: (string + string)"},
        {"compare null", [&] { push_ptr(s.get()); push_ptr(nullptr); }, [] { return new Ruru_Instr_Op_string(4); },
         "NullPointerException: (during string op)"},
        {"cast null", [&] { push_ptr(nullptr); }, [] { return new Ruru_Instr_Cast_object2string; },
         "NullPointerException: (null object to string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed before each push, because the previous case ended the shred and left its line in
        // the log.
        reset();
        c.push();
        std::unique_ptr<Ruru_Instr> instr(c.make());
        exec(*instr);
        EXPECT_EQ(LogCapture::text(), line(c.what));
        EXPECT_TRUE(ended());
        EXPECT_EQ(depth(), 0u) << "the operands stay popped";
    }
    // The refused append of null left the variable's text as it was.
    EXPECT_EQ(var.get()->str, "v");
}

TEST_F(StringInstr, AppendingChangesTheSharedObjectInPlace)
{
    Var a, b;
    a.set(str("ab"));
    b.set(a.get()); // two variables, one object
    Held<Ruru_String> c(str("c"));
    push_ptr(c.get());
    push_ptr(&a.slot);
    exec(Ruru_Instr_Add_string_Assign());
    // The append pushes the variable's own object, not a copy, so the pointers must match.
    EXPECT_EQ(pop_obj<Ruru_String>(), a.get());
    push_int(7);
    push_ptr(&a.slot);
    exec(Ruru_Instr_Add_int_string_Assign());
    // Each append leaves its result on the stack; it is dropped here so that only the next
    // operands are there.
    pop_obj();
    push_float(0.5);
    push_ptr(&a.slot);
    exec(Ruru_Instr_Add_float_string_Assign());
    pop_obj();
    // Read through b although every append went through a: ab, then abc, then abc7, then
    // abc70.5000, the float again with four decimals.
    EXPECT_EQ(b.get()->str, "abc70.5000");
    EXPECT_EQ(a.get(), b.get());

    // Source and target are the same object here, so the append must not lose its source text
    // while the target grows.
    push_ptr(a.get());
    push_ptr(&a.slot);
    exec(Ruru_Instr_Add_string_Assign());
    pop_obj();
    EXPECT_EQ(a.get()->str, "abc70.5000abc70.5000") << "a string appended to itself";
    EXPECT_EQ(depth(), 0u);
}

// Literals used to be rewritten by the in-place forms, so the program text
// changed for every later evaluation.
TEST_F(StringInstr, InPlaceFormsNeverRewriteALiteral)
{
    // The fixture and the variable are passed in because the variable is created anew for each
    // case inside the loop.
    struct Case {
        const char* name;
        std::function<void(StringInstr&, Var&)> run;
        std::string result;
    };
    std::vector<Case> cases = {
        {"append string", [](StringInstr& f, Var& v) {
             Held<Ruru_String> s(f.str("!"));
             f.push_ptr(s.get());
             f.push_ptr(&v.slot);
             f.exec(Ruru_Instr_Add_string_Assign());
         }, "lit!"},
        {"append itself", [](StringInstr& f, Var& v) {
             f.push_ptr(v.get());
             f.push_ptr(&v.slot);
             f.exec(Ruru_Instr_Add_string_Assign());
         }, "litlit"},
        {"append int", [](StringInstr& f, Var& v) {
             f.push_int(5);
             f.push_ptr(&v.slot);
             f.exec(Ruru_Instr_Add_int_string_Assign());
         }, "lit5"},
        {"append float", [](StringInstr& f, Var& v) {
             f.push_float(1);
             f.push_ptr(&v.slot);
             f.exec(Ruru_Instr_Add_float_string_Assign());
         }, "lit1.0000"},
        {"assign", [](StringInstr& f, Var& v) {
             // This string is released when the lambda returns, before the checks run, so the
             // variable needs an object of its own with the copied text.
             Held<Ruru_String> s(f.str("other"));
             f.push_ptr(s.get());
             f.push_ptr(&v.slot);
             f.exec(Ruru_Instr_Assign_String());
         }, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* literal = str("lit");
        literal->is_literal = true;
        // One count stands for the program code and the variable adds a second. When the
        // instruction gives the variable a new object, the literal drops from 2 back to 1.
        Held<Ruru_String> code_holds(literal); // the code's constant
        {
            // The inner scope ends the variable before code_holds, and with it the replacement
            // object, whose single count the variable owns.
            Var v;
            v.set(literal); // the variable shares the literal, as @=> makes it
            c.run(*this, v);
            Ruru_String* pushed = pop_obj<Ruru_String>();
            EXPECT_EQ(literal->str, "lit");
            EXPECT_NE(v.get(), literal);
            EXPECT_EQ(pushed, v.get());
            EXPECT_EQ(v.get()->str, c.result);
            EXPECT_FALSE(v.get()->is_literal);
            EXPECT_EQ(v.get()->ref_count(), 1u);
            EXPECT_EQ(literal->ref_count(), 1u) << "the variable let go of the literal";
        }
        EXPECT_EQ(depth(), 0u);
    }
}

// The rows show 4 as equal, 5 as not equal, 6 as less and 8 as greater; 7 and 9 both accept equal
// strings. A prefix is less than the longer string, and the first differing byte outweighs length,
// so b is greater than abc.
TEST_F(StringInstr, ComparisonsByOperatorCode)
{
    struct Case {
        const char *a, *b;
        t_RRWORD op;
        t_RRINT expected;
    } cases[] = {
        {"abc", "abd", 6, 1}, {"ab", "abc", 6, 1},  {"abc", "ab", 6, 0},  {"abc", "abc", 9, 1}, {"abc", "abc", 7, 1},
        {"abc", "abc", 8, 0}, {"abc", "abc", 4, 1}, {"abc", "abd", 4, 0}, {"abc", "abd", 5, 1}, {"b", "abc", 8, 1},
        {"", "", 4, 1},       {"\x80", "a", 8, 1}, // bytes compare as unsigned values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + std::to_string(c.op) + " " + c.b);
        Held<Ruru_String> a(str(c.a)), b(str(c.b));
        // The left operand goes first: with code 6 this asks whether a is less than b.
        push_ptr(a.get());
        push_ptr(b.get());
        exec(Ruru_Instr_Op_string(c.op));
        EXPECT_EQ(pop_int(), c.expected);
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(StringInstr, AnUnknownOperatorCodeIsAnException)
{
    Held<Ruru_String> a(str("a"));
    // Both operands are valid strings, so the exception can only come from the operator code.
    push_ptr(a.get());
    push_ptr(a.get());
    // The program counter is set by hand so that the logged line has a known value to show,
    // PC=[3].
    shred->pc = 3;
    // 10 lies just past 9, the highest code in the comparison table above.
    Ruru_Instr_Op_string op(10);
    EXPECT_STREQ(op.params(), "10");
    exec(op);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): InvalidStringOpException: '10' in shred[id=1:probe], PC=[3]\n");
    EXPECT_TRUE(ended());
}

TEST_F(StringInstr, AssignmentCopiesTextIntoTheVariablesOwnObject)
{
    Held<Ruru_String> s(str("hello"));
    Var x;
    push_ptr(s.get());
    push_ptr(&x.slot);
    exec(Ruru_Instr_Assign_String());
    Ruru_String* made = pop_obj<Ruru_String>();
    EXPECT_EQ(made, x.get());
    EXPECT_NE(made, s.get()) << "a variable holding null gets a separate object";
    EXPECT_EQ(made->str, "hello");
    // The one count belongs to the variable; the reference pushed as the result is not counted.
    EXPECT_EQ(made->ref_count(), 1u);

    Var y;
    y.set(made); // y shares x's object
    Held<Ruru_String> t2(str("bye"));
    push_ptr(t2.get());
    push_ptr(&x.slot);
    exec(Ruru_Instr_Assign_String());
    // Unlike a literal, an ordinary shared string is overwritten in place, so y sees the new text
    // too.
    EXPECT_EQ(pop_obj<Ruru_String>(), made) << "the object stays; its text changes";
    EXPECT_EQ(y.get()->str, "bye");

    // Leaves x as the only holder, so that assigning null below takes the count from 1 to 0. After
    // that, made must not be used.
    y.set(nullptr);
    EXPECT_EQ(made->ref_count(), 1u);
    push_ptr(nullptr);
    push_ptr(&x.slot);
    exec(Ruru_Instr_Assign_String()); // releases the last count: the string is freed
    EXPECT_EQ(pop_obj(), nullptr);
    EXPECT_EQ(x.get(), nullptr);

    // Null into a variable that is already null is allowed: it pushes null and writes no exception
    // line.
    push_ptr(nullptr);
    push_ptr(&x.slot);
    exec(Ruru_Instr_Assign_String());
    EXPECT_EQ(pop_obj(), nullptr);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(StringInstr, ObjectToStringNamesTheTypeAndAddress)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    Held<Ruru_Object> o(instantiate_and_initialize_object(foo, shred));
    char hex[32];
    // The address follows the type name as lower-case hex without a 0x prefix, unlike in the debug
    // print.
    std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o.get())));
    push_ptr(o.get());
    EXPECT_EQ(result_of(Ruru_Instr_Cast_object2string()), std::string("Foo:") + hex);

    // Once the built-in classes register, their toString is the one called,
    // with no shred.
    static Ruru_Object* seen = nullptr;
    // Starts as a value that is not null, so finding null at the end proves the hook ran and was
    // given no shred. Both variables are static so that the lambda can reach them without a
    // capture.
    static Ruru_VM_Shred* seen_shred = reinterpret_cast<Ruru_VM_Shred*>(1);
    g_object_toString = [](Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* sh) {
        seen = self;
        seen_shred = sh;
        ret->v_object = rr_new_string("via toString", nullptr);
    };
    push_ptr(o.get());
    std::string text = result_of(Ruru_Instr_Cast_object2string());
    // The hook is global and is cleared before the checks, so that later conversions do not call
    // this lambda.
    g_object_toString = nullptr;
    EXPECT_EQ(text, "via toString");
    EXPECT_EQ(seen, o.get());
    EXPECT_EQ(seen_shred, nullptr);
}
