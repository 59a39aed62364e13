// Array instructions: literals, allocation with construction, access by
// index, key and several dimensions, appending, and their exception lines.
#include <gtest/gtest.h>

#include "instr_objects_fixture.h"
#include "ruru_instr_array.h"

namespace {

// Pops the object on top and keeps one count of it for the test.
struct Test_Keep : Ruru_Instr {
    // The object popped must not be null. The count added here keeps it alive after the shred that
    // made it has finished.
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        auto* o = static_cast<Ruru_Object*>(rr_pop_ptr(shred->reg->sp));
        o->add_ref();
        kept().push_back(o);
    }
    // Shared by all instances, because the instruction runs inside the machine and the test needs
    // to reach the objects afterwards.
    static std::vector<Ruru_Object*>& kept()
    {
        static std::vector<Ruru_Object*> v;
        return v;
    }
    // Gives back the one count taken per entry, then clears the list so that a second call
    // releases nothing twice.
    static void release_all()
    {
        for (Ruru_Object* o : kept()) o->release();
        kept().clear();
    }
};

// Writes the order of construction into the first word of the new object,
// as a pre-constructor would.
struct Test_Stamp : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        // Reads the object without popping it, since the construction loop still needs its stack
        // entries. The object must have at least one word of data.
        auto* o = static_cast<Ruru_Object*>(rr_load_ptr(shred->reg->sp - sz_WORD));
        // Incremented before the store, so the first object gets 1 and an untouched 0 stands out.
        rr_store_int(o->data, ++counter());
    }
    // Keeps its value from test to test, so a test that checks stamps sets it to 0 first.
    static t_RRINT& counter()
    {
        static t_RRINT n = 0;
        return n;
    }
};

// Counts every allocation of object and array creation; fails those of the
// chosen site.
struct AllocSpy {
    // Counts calls from every site, whether or not they are made to fail, so a test can require
    // that nothing was allocated.
    static int& calls()
    {
        static int n = 0;
        return n;
    }
    static int& fail_site()
    {
        static int s = -1;
        return s;
    }
    // Which allocation of the chosen site fails: 1 for the first, 0 for all.
    static int& fail_nth()
    {
        static int n = 0;
        return n;
    }
    // Advances only when fail_nth is not 0, and only for the chosen site.
    static int& site_calls()
    {
        static int n = 0;
        return n;
    }
    // Returning true makes the allocation fail. With fail_nth 3, the first two calls from the
    // chosen site succeed, the third fails and later ones succeed again.
    static bool hook(rr_alloc_site site)
    {
        calls()++;
        if (static_cast<int>(site) != fail_site()) return false;
        // The left side short-circuits: with fail_nth 0 every call from the site fails and
        // site_calls is left alone.
        return fail_nth() == 0 || ++site_calls() == fail_nth();
    }
    // The state is static, so it is set afresh before the hook is installed. Only one spy can be
    // active at a time, as a second would overwrite the settings of the first.
    AllocSpy(int fail = -1, int nth = 0)
    {
        calls() = site_calls() = 0;
        fail_site() = fail;
        fail_nth() = nth;
        g_alloc_fails = hook;
    }
    // Sets the hook to null instead of restoring an earlier one, so allocations made after the
    // spy's scope are unaffected by it.
    ~AllocSpy() { g_alloc_fails = nullptr; }
};

struct ArrayInstr : InstrTest {
    // Empties the kept list after each test, which is why the tests can expect their own object at
    // kept()[0].
    void TearDown() override { Test_Keep::release_all(); }

    // Runs code on the machine until every shred is done.
    void run_code(std::vector<Ruru_Instr*> instrs)
    {
        m.spork(make_code("alloc", std::move(instrs)));
        m.vm->run(4);
    }
    // Builds an array that does not count its elements as objects. The tests hand the result
    // straight to a Held, which takes a count of it.
    Ruru_Array4* int_array(std::vector<t_RRINT> values)
    {
        auto* a = new Ruru_Array4(false, static_cast<long>(values.size()));
        for (size_t i = 0; i < values.size(); i++) {
            // The integer is written into the word through rr_store_int, the counterpart of the
            // rr_load_int that reads elements back, so negative values survive.
            t_RRWORD word;
            rr_store_int(&word, values[i]);
            a->set(static_cast<long>(i), word);
        }
        initialize_object(a, t.array);
        return a;
    }
};

} // namespace

// Operands are pushed in source order, so the deepest one, 4, must become element 0.
TEST_F(ArrayInstr, LiteralOfThreeIntsInOrderWithItsDumpText)
{
    push_int(4);
    push_int(-5);
    push_int(6);
    Ruru_Instr_Array_Init init(t.int_, 3);
    EXPECT_STREQ(init.params(), "int[3]");
    exec(init);
    Held<Ruru_Array4> a(pop_obj<Ruru_Array4>());
    EXPECT_EQ(depth(), 0u);
    ASSERT_EQ(a->size(), 3);
    EXPECT_EQ(a->type_ref, t.array);
    t_RRINT expected[] = {4, -5, 6};
    for (long i = 0; i < 3; i++) EXPECT_EQ(rr_load_int(a->addr(i)), expected[i]);
    EXPECT_FALSE(a->holds_objects());
}

// The element type selects the array class: floats give Ruru_Array8, complex values Ruru_Array16,
// and strings a Ruru_Array4 that counts its elements as objects.
TEST_F(ArrayInstr, LiteralsOfFloatsPairsAndObjects)
{
    push_float(0.5);
    push_float(1.5);
    exec(Ruru_Instr_Array_Init(t.float_, 2));
    Held<Ruru_Array8> a8(pop_obj<Ruru_Array8>());
    EXPECT_EQ(*a8->addr(1), 1.5);

    push_pair(1, 2);
    exec(Ruru_Instr_Array_Init(t.complex, 1));
    Held<Ruru_Array16> a16(pop_obj<Ruru_Array16>());
    EXPECT_EQ(a16->addr(0)->im, 2.0);

    Held<Ruru_String> s(str("x"));
    push_ptr(s.get());
    // The same string fills both elements, so its count is 1 from the Held plus 2 from the array.
    push_ptr(s.get());
    exec(Ruru_Instr_Array_Init(t.string, 2));
    Held<Ruru_Array4> a4(pop_obj<Ruru_Array4>());
    EXPECT_TRUE(a4->holds_objects());
    EXPECT_EQ(s->ref_count(), 3u) << "each stored reference is counted";
}

// The two instructions cut at different lengths. A name of 50 letters is shortened to 45 by the
// literal but printed whole by the allocation, which shortens one of 64 letters to 60.
TEST_F(ArrayInstr, LongElementNamesAreCutInDumpTexts)
{
    std::string long_name(50, 'n');
    Ruru_Type* type = t.user(long_name.c_str(), t.object);
    EXPECT_EQ(std::string(Ruru_Instr_Array_Init(type, 2).params()), std::string(45, 'n') + "...[2]");
    EXPECT_EQ(std::string(Ruru_Instr_Array_Alloc(1, type, 0, 0).params()), long_name);
    std::string longer(64, 'm');
    Ruru_Type* type2 = t.user(longer.c_str(), t.object);
    EXPECT_EQ(std::string(Ruru_Instr_Array_Alloc(1, type2, 0, 0).params()), std::string(60, 'm') + "...");
}

TEST_F(ArrayInstr, TwoByThreeIntsGivesTwoReferencesToRowsOfThree)
{
    // Sizes are pushed outermost first: 2 rows, then 3 elements in each.
    push_int(2);
    push_int(3);
    exec(Ruru_Instr_Array_Alloc(2, t.int_, 0, 0));
    ASSERT_EQ(depth(), sz_WORD) << "no construction state for ints";
    Held<Ruru_Array4> outer(pop_obj<Ruru_Array4>());
    ASSERT_EQ(outer->size(), 2);
    EXPECT_TRUE(outer->holds_objects());
    for (long i = 0; i < 2; i++) {
        t_RRWORD w = 0;
        outer->get(i, &w);
        // The word holds a Ruru_Object pointer, so the cast goes through that type before going
        // down to the array class.
        auto* row = static_cast<Ruru_Array4*>(static_cast<Ruru_Object*>(rr_word_object(w)));
        EXPECT_EQ(row->size(), 3);
        // A count of 1 means the outer array is the sole owner, with nothing left over from the
        // allocation.
        EXPECT_EQ(row->ref_count(), 1u);
        EXPECT_FALSE(row->holds_objects());
        EXPECT_EQ(row->type_ref, t.array);
    }
}

TEST_F(ArrayInstr, TwoByThreeObjectsAreConstructedInRowOrder)
{
    // The one word of data is where Test_Stamp writes its number.
    Ruru_Type* foo = t.user("Foo", t.object, sz_WORD);
    Test_Stamp::counter() = 0;
    // 0: 2, 1: 3, 2: alloc, 3: top, 4: stamp, 5: bottom, 6: post, 7: keep, 8: end
    run_code({new Test_Push_Int(2), new Test_Push_Int(3), new Ruru_Instr_Array_Alloc(2, foo, 0, 0),
              new Ruru_Instr_Pre_Ctor_Array_Top(6, foo), new Test_Stamp, new Ruru_Instr_Pre_Ctor_Array_Bottom(3),
              new Ruru_Instr_Pre_Ctor_Array_Post, new Test_Keep, new Test_End});
    ASSERT_EQ(Test_Keep::kept().size(), 1u);
    auto* outer = static_cast<Ruru_Array4*>(Test_Keep::kept()[0]);
    EXPECT_EQ(Test_Stamp::counter(), 6);
    for (long i = 0; i < 2; i++) {
        t_RRWORD w = 0;
        outer->get(i, &w);
        auto* row = static_cast<Ruru_Array4*>(static_cast<Ruru_Object*>(rr_word_object(w)));
        for (long j = 0; j < 3; j++) {
            auto* o = static_cast<Ruru_Object*>(rr_word_object(*row->addr(j)));
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->type_ref, foo);
            EXPECT_EQ(o->ref_count(), 1u);
            // Stamps run along a row before moving to the next: element 0,0 gets 1, element 1,0
            // gets 4 and element 1,2 gets 1 * 3 + 2 + 1 = 6.
            EXPECT_EQ(rr_load_int(o->data), i * 3 + j + 1) << "element " << i << "," << j;
        }
    }
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(ArrayInstr, EmptyObjectArrayEndsTheConstructionLoopAtOnce)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    Test_Stamp::counter() = 0;
    // With one size to push, the program is one instruction shorter than for two dimensions: the
    // top is at 2 and leaves for 5, the post step, and the bottom returns to 2.
    run_code({new Test_Push_Int(0), new Ruru_Instr_Array_Alloc(1, foo, 0, 0), new Ruru_Instr_Pre_Ctor_Array_Top(5, foo),
              new Test_Stamp, new Ruru_Instr_Pre_Ctor_Array_Bottom(2), new Ruru_Instr_Pre_Ctor_Array_Post,
              new Test_Keep, new Test_End});
    ASSERT_EQ(Test_Keep::kept().size(), 1u);
    EXPECT_EQ(static_cast<Ruru_Array4*>(Test_Keep::kept()[0])->size(), 0);
    // The loop test comes before the body, so with no elements the stamp is not reached.
    EXPECT_EQ(Test_Stamp::counter(), 0);
}

TEST_F(ArrayInstr, ReferenceArraysMakeNoObjectsAndNoLoopState)
{
    push_int(3);
    // The final operand 1 asks for references. The elements stay null, so there is nothing to
    // construct and the array is all that is pushed.
    exec(Ruru_Instr_Array_Alloc(1, t.user("Foo", t.object), 0, 1));
    ASSERT_EQ(depth(), sz_WORD);
    Held<Ruru_Array4> a(pop_obj<Ruru_Array4>());
    EXPECT_TRUE(a->holds_objects());
    EXPECT_EQ(*a->addr(2), 0u);
}

// Overflow is caught before anything is allocated: 65536 * 65536 is 2^32, and 70000 * 40000 is
// 2800000000, above 2^31 - 1. The 0 that follows in the latter case would bring the full product
// back to 0, so the check has to come after each factor.
TEST_F(ArrayInstr, AllocationFailuresWriteTheirLineAndTheNoteAndEndTheShred)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    const std::string note = "[ruru](VM):     (note: in shred[id=1:probe])\n";
    // fail_site and fail_nth go to AllocSpy, where -1 selects no site. In the case of the second
    // row, allocation 1 of the array site is the outer array, 2 the first row and 3 the second
    // row, so the failure strikes a half-built result.
    struct Case {
        const char* name;
        std::vector<t_RRINT> dims;
        Ruru_Type* type;
        int fail_site;
        std::string first_line;
        int max_allocations; // -1: any
        int fail_nth = 0;
    } cases[] = {
        {"negative", {-1}, t.int_, -1, "[ruru](VM): NegativeArraySize: while allocating arrays...\n", -1},
        {"negative inner", {2, -1}, t.float_, -1, "[ruru](VM): NegativeArraySize: while allocating arrays...\n", -1},
        {"negative objects", {3, -2}, foo, -1, "[ruru](VM): NegativeArraySize: while allocating arrays...\n", -1},
        {"overflow before allocating", {65536, 65536}, foo, -1,
         "[ruru](VM): OverFlow: requested array size too big...\n", 0},
        {"overflow after any factor", {70000, 40000, 0}, foo, -1,
         "[ruru](VM): OverFlow: requested array size too big...\n", 0},
        {"list", {4}, foo, rr_alloc_list, "[ruru](VM): OutOfMemory: while allocating arrays...\n", -1},
        {"array", {2, 2}, t.int_, rr_alloc_array, "[ruru](VM): OutOfMemory: while allocating arrays...\n", -1},
        // The second row fails after the first row's objects were listed.
        {"second row of objects", {2, 3}, foo, rr_alloc_array,
         "[ruru](VM): OutOfMemory: while allocating arrays...\n", -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::text().clear();
        // The previous case has ended this shred, so the flag is cleared by hand; otherwise
        // ended() could pass on stale state.
        shred->is_done = false;
        shred->reg->sp = shred->reg->stack;
        // Lives for one iteration, so each case starts with fresh counts and the hook is removed
        // at the end of it.
        AllocSpy spy(c.fail_site, c.fail_nth);
        for (t_RRINT d : c.dims) push_int(d);
        exec(Ruru_Instr_Array_Alloc(static_cast<t_RRUINT>(c.dims.size()), c.type, 0, 0));
        EXPECT_EQ(LogCapture::text(), c.first_line + note);
        EXPECT_TRUE(ended());
        EXPECT_EQ(depth(), 0u) << "the sizes stay popped";
        if (c.max_allocations >= 0) {
            EXPECT_LE(AllocSpy::calls(), c.max_allocations);
        }
    }
}

TEST_F(ArrayInstr, LiteralOutOfMemoryEndsTheShred)
{
    // With no second argument, every allocation from the array site fails. The expected text here
    // is one line, without the shred note that a failed Array_Alloc adds.
    AllocSpy spy(rr_alloc_array);
    push_int(1);
    exec(Ruru_Instr_Array_Init(t.int_, 1));
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): OutOfMemory: while initializing arrays\n");
    EXPECT_TRUE(ended());
}

// The last operand chooses what is pushed, 0 for the element's value and 1 for its address. The
// kind must fit the array class: word, float and pair go with Ruru_Array4, Ruru_Array8 and
// Ruru_Array16.
TEST_F(ArrayInstr, IndexedAccessByValueAndAddressInEveryKind)
{
    Held<Ruru_Array4> a4(int_array({10, -20, 30}));
    push_ptr(a4.get());
    push_int(1);
    exec(Ruru_Instr_Array_Access(kind_WORD, 0));
    EXPECT_EQ(pop_int(), -20);
    push_ptr(a4.get());
    push_int(2);
    exec(Ruru_Instr_Array_Access(kind_WORD, 1));
    EXPECT_EQ(rr_pop_ptr(sp()), a4->addr(2));

    auto* a8 = new Ruru_Array8(2);
    initialize_object(a8, t.array);
    Held<Ruru_Array8> h8(a8);
    a8->set(1, 2.25);
    push_ptr(a8);
    push_int(1);
    exec(Ruru_Instr_Array_Access(kind_FLOAT, 0));
    EXPECT_EQ(pop_float(), 2.25);

    auto* a16 = new Ruru_Array16(1);
    initialize_object(a16, t.array);
    Held<Ruru_Array16> h16(a16);
    a16->set(0, t_RRCOMPLEX{3, 4});
    push_ptr(a16);
    push_int(0);
    exec(Ruru_Instr_Array_Access(kind_PAIR, 0));
    t_RRCOMPLEX c = pop_pair();
    EXPECT_EQ(c.re, 3.0);
    EXPECT_EQ(c.im, 4.0);
    EXPECT_EQ(depth(), 0u);
    // The form with three arguments sets istr as well, the last number in the text.
    EXPECT_STREQ(Ruru_Instr_Array_Access(4, 1, 0).params(), "size=4, emit_addr=1 istr=0");
}

TEST_F(ArrayInstr, IndexOutOfBoundsAndNullArrayLines)
{
    Held<Ruru_Array4> a(int_array({1, 2, 3}));
    // The indexes -1 and 3 are the nearest ones outside the valid range 0 to 2. An empty what
    // selects the bounds message, which is built from the index.
    struct Case {
        bool null_array;
        t_RRINT index;
        std::string what;
    } cases[] = {
        {false, -1, ""},
        {false, 3, ""},
        {true, 0, "NullPointerException: (array access)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LogCapture::text().clear();
        shred->is_done = false;
        // A value other than 0 shows that the message takes its PC from the shred.
        shred->pc = 7;
        push_ptr(c.null_array ? nullptr : a.get());
        push_int(c.index);
        exec(Ruru_Instr_Array_Access(kind_WORD, 0));
        std::string expected = c.what.empty() ? "[ruru](VM): ArrayOutofBounds: in shred[id=1:probe], PC=[7], index=[" +
                                                    std::to_string(c.index) + "]\n"
                                              : line(c.what);
        EXPECT_EQ(LogCapture::text(), expected);
        EXPECT_TRUE(ended());
        // Array and index are popped even though the access fails, so the next case starts on an
        // empty stack.
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(ArrayInstr, MultiDimensionalAccessReportsTheDimensionOfANull)
{
    push_int(2);
    push_int(3);
    exec(Ruru_Instr_Array_Alloc(2, t.int_, 0, 0));
    Held<Ruru_Array4> grid(pop_obj<Ruru_Array4>());
    t_RRWORD row1 = 0;
    grid->get(1, &row1);
    *static_cast<Ruru_Array4*>(static_cast<Ruru_Object*>(rr_word_object(row1)))->addr(2) = 42;

    push_ptr(grid.get());
    // Indexes are pushed outermost first, so this reads row 1, element 2, where 42 was stored.
    push_int(1);
    push_int(2);
    exec(Ruru_Instr_Array_Access_Multi(2, kind_WORD, 0));
    EXPECT_EQ(pop_int(), 42);
    EXPECT_STREQ(Ruru_Instr_Array_Access_Multi(2, 4, 0).params(), "depth=2, size=4, emit_addr=0");

    grid->set(0, 0); // the first row becomes null
    // The dimension reported is the depth at which the null was met: 0 when the grid itself is
    // null, 1 when grid[0] is. An index of 5 is out of bounds in the outer array, which gives the
    // bounds line and no dimension line.
    struct Case {
        bool null_array;
        t_RRINT first;
        std::string tail;
    } cases[] = {
        {true, 0, "[ruru](VM): (array dimension where exception occurred: 0)\n"},
        {false, 0, "[ruru](VM): (array dimension where exception occurred: 1)\n"},
        {false, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        LogCapture::text().clear();
        // Each case ends the shred, so the flag is cleared before the next.
        shred->is_done = false;
        push_ptr(c.null_array ? nullptr : grid.get());
        push_int(c.first);
        push_int(0);
        exec(Ruru_Instr_Array_Access_Multi(2, kind_WORD, 0));
        std::string expected = c.tail.empty()
                                   ? "[ruru](VM): ArrayOutofBounds: in shred[id=1:probe], PC=[0], index=[5]\n"
                                   : line("NullPointerException: (array access)") + c.tail;
        EXPECT_EQ(LogCapture::text(), expected);
        EXPECT_TRUE(ended());
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(ArrayInstr, KeyedAccessInsertsAZeroEntryOnlyForAnAddress)
{
    Held<Ruru_Array4> a(int_array({}));
    Held<Ruru_String> key(str("k"));
    push_ptr(a.get());
    push_ptr(key.get());
    // Asks for the value, so a missing key gives 0 and leaves the array as it was.
    exec(Ruru_Instr_Array_Map_Access(kind_WORD, 0));
    EXPECT_EQ(pop_int(), 0);
    EXPECT_EQ(a->find("k"), 0) << "a read inserts nothing";

    push_ptr(a.get());
    push_ptr(key.get());
    // Asks for the address, which has to refer to a real entry, so the missing key is inserted
    // first.
    exec(Ruru_Instr_Array_Map_Access(kind_WORD, 1));
    auto* where = static_cast<t_RRBYTE*>(rr_pop_ptr(sp()));
    EXPECT_EQ(a->find("k"), 1);
    EXPECT_EQ(rr_load_int(where), 0) << "the new entry is zero";
    // Writing through the address and reading 9 back by key shows that it pointed into the array
    // and not at a temporary.
    rr_store_int(where, 9);
    push_ptr(a.get());
    push_ptr(key.get());
    exec(Ruru_Instr_Array_Map_Access(kind_WORD, 0));
    EXPECT_EQ(pop_int(), 9);

    auto* a16 = new Ruru_Array16(0);
    initialize_object(a16, t.array);
    Held<Ruru_Array16> h16(a16);
    push_ptr(a16);
    push_ptr(key.get());
    // A missing key in an array of pairs also reads as zero, this time 16 bytes wide.
    exec(Ruru_Instr_Array_Map_Access(kind_PAIR, 0));
    EXPECT_EQ(pop_pair().re, 0.0);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(LogCapture::text(), "");
}

// A null key used to be read as text and crash the process.
TEST_F(ArrayInstr, NullArrayOrNullKeyInKeyedAccessEndsTheShred)
{
    Held<Ruru_Array4> a(int_array({}));
    Held<Ruru_String> key(str("k"));
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which);
        LogCapture::text().clear();
        shred->is_done = false;
        // Pass 0 has a null array with a valid key, pass 1 a valid array with a null key; both
        // must give the same message.
        push_ptr(which == 0 ? nullptr : a.get());
        push_ptr(which == 0 ? key.get() : nullptr);
        exec(Ruru_Instr_Array_Map_Access(kind_WORD, 1));
        EXPECT_EQ(LogCapture::text(), line("NullPointerException: (map access)"));
        EXPECT_TRUE(ended());
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(ArrayInstr, AppendChainsAndCountsObjects)
{
    Held<Ruru_Array4> ints(int_array({1}));
    push_ptr(ints.get());
    push_int(2);
    // Leaves the array on the stack, so the next append needs only its value pushed. The array
    // grows from {1} to {1, 2, 3}.
    exec(Ruru_Instr_Array_Append(kind_WORD));
    push_int(3);
    exec(Ruru_Instr_Array_Append(kind_WORD));
    EXPECT_EQ(pop_obj<Ruru_Array4>(), ints.get());
    ASSERT_EQ(ints->size(), 3);
    EXPECT_EQ(rr_load_int(ints->addr(2)), 3);

    // A reference array of one null element, so the appended string becomes the second.
    push_int(1);
    exec(Ruru_Instr_Array_Alloc(1, t.string, 0, 1));
    Held<Ruru_Array4> strs(pop_obj<Ruru_Array4>());
    Held<Ruru_String> s(str("x"));
    push_ptr(strs.get());
    push_ptr(s.get());
    exec(Ruru_Instr_Array_Append(kind_WORD));
    pop_obj();
    EXPECT_EQ(strs->size(), 2);
    // One count belongs to the Held and one to the array; popping the array from the stack changes
    // neither.
    EXPECT_EQ(s->ref_count(), 2u);

    // A null array under a valid value: both operands must be popped and the shred ended.
    push_ptr(nullptr);
    push_float(1.0);
    exec(Ruru_Instr_Array_Append(kind_FLOAT));
    EXPECT_EQ(LogCapture::text(), line("NullPointerException: (array append)"));
    EXPECT_TRUE(ended());
    EXPECT_EQ(depth(), 0u);
}

// A null type is allowed in the loop's top instruction and prints as "[empty]".
TEST_F(ArrayInstr, ConstructionLoopDumpTexts)
{
    EXPECT_STREQ(Ruru_Instr_Pre_Ctor_Array_Top(9, t.event).params(), "val=9, type=\"Event\"");
    EXPECT_STREQ(Ruru_Instr_Pre_Ctor_Array_Top(9, nullptr).params(), "val=9, type=\"[empty]\"");
    EXPECT_STREQ(Ruru_Instr_Pre_Ctor_Array_Bottom(3).params(), "3");
    EXPECT_STREQ(Ruru_Instr_Array_Append(16).params(), "16");
    EXPECT_STREQ(Ruru_Instr_Array_Map_Access(8, 1).params(), "size=8, emit_addr=1");
}
