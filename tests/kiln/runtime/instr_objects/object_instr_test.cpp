// Instantiation (record choice, function tables, data, unit-generator
// channels, running out of memory) and member access.
#include <gtest/gtest.h>

#include <functional>

#include "instr_objects_fixture.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_object.h"
#include "ruru_instr_stack.h"

namespace {

// A function's position in the vector is its slot number, the same number
// Ruru_Instr_Dot_Member_Func takes. The table belongs to the type, so it has to be set before an
// object is made, because the object gets a copy.
struct ObjectInstr : InstrTest {
    // Sets up a class's function table with the given functions by slot.
    void table(Ruru_Type* type, std::vector<Ruru_Func*> funcs) { type->info->obj_v_table.funcs = std::move(funcs); }
};

// Fails every allocation of one site while alive.
struct FailSite {
    // The hook below is a lambda without captures, so the site it compares with lives in a static
    // and not in the FailSite. Two of them alive at once would share the later site.
    static rr_alloc_site& site()
    {
        static rr_alloc_site s = rr_alloc_record;
        return s;
    }
    explicit FailSite(rr_alloc_site s)
    {
        site() = s;
        g_alloc_fails = [](rr_alloc_site at) { return at == site(); };
    }
    // Clears the hook outright and does not put back an earlier one, so a FailSite must not be
    // nested inside another hook.
    ~FailSite() { g_alloc_fails = nullptr; }
};

// Whether `u` is on the list of the unit generators `s` made.
bool listed(const Ruru_VM_Shred* s, const Ruru_UGen* u)
{
    // Compares addresses along the chain of m_shred_next links; an empty list gives false.
    for (const Ruru_UGen* at = s->m_ugens; at; at = at->m_shred_next)
        if (at == u) return true;
    return false;
}

} // namespace

// Pairs built-in types with classes derived from them, since a derived class must get the record
// of its built-in ancestor. Where a more general record would be the wrong answer or a more
// special one could slip through, the check compares typeid, because dynamic_cast would also
// accept a derived record.
TEST_F(ObjectInstr, InstantiationChoosesTheRecordByType)
{
    Ruru_Type* my_event = t.user("MyEvent", t.event);
    Ruru_Type* my_string = t.user("MyString", t.string);
    Ruru_Type* my_shred = t.user("MyShred", t.shred);
    Ruru_Type* foo = t.user("Foo", t.object);
    Ruru_Type* osc = t.user("Osc", t.ugen, 0, new Ruru_UGen_Info);
    auto* fft_info = new Ruru_UGen_Info;
    // The analysis function is copied into the new info so that the FFT case can check that it
    // reaches the instance as `tock`.
    fft_info->tock = t.uana->ugen_info->tock;
    Ruru_Type* fft = t.user("FFT", t.uana, 0, fft_info);
    struct Case {
        Ruru_Type* type;
        std::function<bool(Ruru_Object*)> is;
    } cases[] = {
        {t.event, [](Ruru_Object* o) { return dynamic_cast<Ruru_Event*>(o) != nullptr; }},
        {my_event, [](Ruru_Object* o) { return dynamic_cast<Ruru_Event*>(o) != nullptr; }},
        {t.string, [](Ruru_Object* o) { auto* s = dynamic_cast<Ruru_String*>(o); return s && s->str.empty(); }},
        {my_string, [](Ruru_Object* o) { return dynamic_cast<Ruru_String*>(o) != nullptr; }},
        {t.shred, [](Ruru_Object* o) { return dynamic_cast<Ruru_VM_Shred*>(o) != nullptr; }},
        {my_shred, [](Ruru_Object* o) { return dynamic_cast<Ruru_VM_Shred*>(o) != nullptr; }},
        {t.object, [](Ruru_Object* o) { return typeid(*o) == typeid(Ruru_Object); }},
        {foo, [](Ruru_Object* o) { return typeid(*o) == typeid(Ruru_Object); }},
        {t.ugen, [](Ruru_Object* o) { return typeid(*o) == typeid(Ruru_UGen); }},
        {osc, [](Ruru_Object* o) { return typeid(*o) == typeid(Ruru_UGen); }},
        {t.uana, [](Ruru_Object* o) { return typeid(*o) == typeid(Ruru_UAna); }},
        {fft, [](Ruru_Object* o) { auto* a = dynamic_cast<Ruru_UAna*>(o); return a && a->tock; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name);
        push_ptr(nullptr); // something below, to see the push
        exec(Ruru_Instr_Instantiate_Object(c.type));
        // One word is the null pushed first and the other the new object, so the instruction
        // pushed exactly one word and took nothing.
        ASSERT_EQ(depth(), 2 * sz_WORD);
        Held<Ruru_Object> o(pop_obj());
        pop_obj();
        ASSERT_NE(o.get(), nullptr);
        EXPECT_TRUE(c.is(o.get()));
        EXPECT_EQ(o->type_ref, c.type);
        EXPECT_EQ(o->ref_count(), 2u) << "ours and the one its statement holds until it ends";
        // Has to come after Held took its count. The statement's count would otherwise be the last
        // one, and the object would be gone before the check.
        end_statement();
        EXPECT_EQ(o->ref_count(), 1u) << "ours only once the statement ended";
    }
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(ObjectInstr, ANewObjectHasItsTableCopyTypeCountAndZeroedData)
{
    Ruru_Func f;
    Ruru_Type* foo = t.user("Foo", t.object, 3 * sz_WORD);
    table(foo, {&f});
    Ruru_Type* bare = t.user("Bare", t.object);
    // Read before any instance exists, so the checks below measure just what the instance adds and
    // gives back.
    t_RRUINT type_count = foo->ref_count();
    {
        Held<Ruru_Object> o(instantiate_and_initialize_object(foo, shred));
        ASSERT_NE(o->vtable, nullptr);
        // The object has a table of its own, at another address than the type's but with the same
        // functions in the same slots.
        EXPECT_NE(o->vtable, &foo->info->obj_v_table);
        EXPECT_EQ(o->vtable->funcs, foo->info->obj_v_table.funcs);
        EXPECT_EQ(foo->ref_count(), type_count + 1);
        EXPECT_EQ(o->size, 3 * sz_WORD);
        // The size is in bytes, so this checks every byte of the three words.
        for (t_RRUINT i = 0; i < o->size; i++) ASSERT_EQ(o->data[i], 0);
        Held<Ruru_Object> b(instantiate_and_initialize_object(bare, nullptr));
        EXPECT_EQ(b->data, nullptr) << "no members, no data block";
    }
    // The object outlives the Held above, because the statement still has its count. It is deleted
    // here, and only then can the type's count be back at its starting value.
    end_statement();
    EXPECT_EQ(foo->ref_count(), type_count) << "the object gave its type count back";
    EXPECT_STREQ(Ruru_Instr_Instantiate_Object(foo).params(), "Foo");
}

TEST_F(ObjectInstr, ATwoOutputUnitGeneratorGetsTwoOwnedChannels)
{
    auto* info = new Ruru_UGen_Info;
    info->num_ins = 2;
    info->num_outs = 2;
    Ruru_Type* pan = t.user("Pan2", t.ugen, 0, info);
    Held<Ruru_UGen> u(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(pan, shred)));
    // Drops the statement's counts first, so that the count of 1 on a channel below can come from
    // its owner alone.
    end_statement();
    ASSERT_EQ(u->m_multi_chan_size, 2u);
    for (t_RRUINT i = 0; i < 2; i++) {
        Ruru_UGen* ch = u->m_multi_chan[i];
        ASSERT_NE(ch, nullptr);
        EXPECT_NE(ch, u.get());
        // Channels are plain unit generators: they get the base type and not the type of their
        // owner.
        EXPECT_EQ(ch->type_ref, t.ugen);
        EXPECT_EQ(ch->owner, u.get());
        EXPECT_EQ(ch->ref_count(), 1u) << "held by its owner";
        EXPECT_EQ(ch->shred, shred);
        // The channels are on the shred's list in their own right, next to their owner. Code that
        // walks the list meets three unit generators for this one object.
        EXPECT_TRUE(listed(shred, ch));
    }
    EXPECT_NE(u->m_multi_chan[0], u->m_multi_chan[1]);
    EXPECT_EQ(u->shred, shred);
    EXPECT_TRUE(listed(shred, u.get()));
    EXPECT_EQ(u->m_block_size, m.sh()->m_max_block_size);
}

// The unit generators a shred made must not keep pointing at it after it
// is gone.
TEST_F(ObjectInstr, AShredsUnitGeneratorsForgetItWhenItEnds)
{
    Ruru_UGen* kept = nullptr;
    // A unit generator the probe shred made, held by someone else too.
    Held<Ruru_UGen> u(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(t.ugen, shred)));
    // The raw pointer stays valid after the shred is gone because `u` keeps a count until the end
    // of the test.
    kept = u.get();
    m.sh()->m_dac->add(kept, false);
    EXPECT_EQ(kept->shred, shred);
    // Ending and destroying are two steps: free ends the shred, and release_dump destroys it. The
    // pointer back to the shred is checked after both.
    m.vm->free(shred, true, true);
    m.vm->release_dump(); // the probe shred is destroyed
    // The fixture's pointer would dangle from here on, so it is reset.
    shred = nullptr;
    EXPECT_EQ(kept->shred, nullptr);
    EXPECT_FALSE(m.sh()->m_dac->is_connected_from(kept)) << "disconnected when its shred ended";
    m.vm->run(2); // the graph still computes without it
}

TEST_F(ObjectInstr, AnOverrideIsReachedThroughTheParentsSlot)
{
    Ruru_Func base_f, base_g, child_g;
    child_g.up = &base_g;
    Ruru_Type* base = t.user("Base", t.object);
    Ruru_Type* child = t.user("Child", base);
    table(base, {&base_f, &base_g});
    // The child's table repeats the inherited function in slot 0 and replaces the one in slot 1.
    // Slot numbers must agree between parent and child, because the instruction carries nothing
    // but the number.
    table(child, {&base_f, &child_g});
    Held<Ruru_Object> b(instantiate_and_initialize_object(base, shred));
    Held<Ruru_Object> c(instantiate_and_initialize_object(child, shred));
    // The object on the stack decides which function comes back: slot 1 gives child_g for `c` and
    // base_g for `b`, while slot 0 of `c` gives the inherited base_f.
    push_ptr(c.get());
    exec(Ruru_Instr_Dot_Member_Func(1));
    EXPECT_EQ(rr_pop_ptr(sp()), &child_g);
    push_ptr(b.get());
    exec(Ruru_Instr_Dot_Member_Func(1));
    EXPECT_EQ(rr_pop_ptr(sp()), &base_g);
    push_ptr(c.get());
    exec(Ruru_Instr_Dot_Member_Func(0));
    EXPECT_EQ(rr_pop_ptr(sp()), &base_f);
    EXPECT_STREQ(Ruru_Instr_Dot_Member_Func(1).params(), "offset=1");
}

TEST_F(ObjectInstr, MemberDataByValueAndAddressInEveryKind)
{
    Ruru_Type* foo = t.user("Foo", t.object, 4 * sz_WORD);
    Held<Ruru_Object> o(instantiate_and_initialize_object(foo, shred));
    end_statement();
    // Lays the members out by hand: an integer in word 0, a float in word 1 and a pair from word 2
    // on, which is why the class has four words.
    rr_store_int(o->data, -7);
    rr_store_float(o->data + sz_WORD, 0.75);
    rr_store(o->data + 2 * sz_WORD, t_RRCOMPLEX{1, 2});

    push_ptr(o.get());
    exec(Ruru_Instr_Dot_Member_Data(0, kind_WORD, 0));
    EXPECT_EQ(pop_int(), -7);
    push_ptr(o.get());
    exec(Ruru_Instr_Dot_Member_Data(sz_WORD, kind_FLOAT, 0));
    EXPECT_EQ(pop_float(), 0.75);
    push_ptr(o.get());
    exec(Ruru_Instr_Dot_Member_Data(2 * sz_WORD, kind_PAIR, 0));
    EXPECT_EQ(pop_pair().im, 2.0);
    push_ptr(o.get());
    // With the last argument 1 the instruction pushes the member's address in place of its value;
    // the result must point into the object's own data block.
    exec(Ruru_Instr_Dot_Member_Data(sz_WORD, kind_FLOAT, 1));
    EXPECT_EQ(rr_pop_ptr(sp()), o->data + sz_WORD);
    // Each access replaced the object pointer by its result, so nothing is left once the results
    // are popped.
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(o->ref_count(), 1u) << "access changes no count";
    EXPECT_STREQ(Ruru_Instr_Dot_Member_Data(8, 8, 1).params(), "offset=8, size=8, emit_addr=1");
}

TEST_F(ObjectInstr, NullObjectInMemberAccessEndsOnlyThatShred)
{
    // The instruction runs outside the machine's loop, so the pc that the message reports is set
    // by hand.
    shred->pc = 4;
    push_ptr(nullptr);
    exec(Ruru_Instr_Dot_Member_Data(16, kind_WORD, 0));
    // The number in parentheses is the member offset given to the instruction. The function access
    // further down writes the same line without it.
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): NullPointerException: shred[id=1:probe:(16)], PC=[4]\n");
    EXPECT_TRUE(ended());
    EXPECT_EQ(depth(), 0u);

    LogCapture::text().clear();
    // Undoes the end of the shred, so that the second ended() check depends on the second failure.
    shred->is_done = false;
    push_ptr(nullptr);
    exec(Ruru_Instr_Dot_Member_Func(0));
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): NullPointerException: shred[id=1:probe], PC=[4]\n");
    EXPECT_TRUE(ended());
}

TEST_F(ObjectInstr, StaticDataImportedStaticsAndStaticFunctions)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    // Three words leave room for a float in word 1 as well as for a pair starting there.
    t_RRBYTE statics[3 * sz_WORD] = {};
    foo->info->class_data = statics;
    foo->info->class_data_size = sizeof statics;
    rr_store_float(statics + sz_WORD, 4.5);
    // Static access takes the type from the stack where member access takes an object, and the
    // offset counts from the start of the type's class data.
    push_ptr(foo);
    exec(Ruru_Instr_Dot_Static_Data(sz_WORD, kind_FLOAT, 0));
    EXPECT_EQ(pop_float(), 4.5);
    push_ptr(foo);
    exec(Ruru_Instr_Dot_Static_Data(sz_WORD, kind_PAIR, 1));
    EXPECT_EQ(rr_pop_ptr(sp()), statics + sz_WORD);
    // The buffer is a local of this test while the type belongs to the fixture and outlives it, so
    // the type must stop pointing at it.
    foo->info->class_data = nullptr;
    foo->info->class_data_size = 0;

    static t_RRWORD native_static = 32;
    // An imported static is found by the address built into the instruction, so nothing is pushed
    // beforehand.
    exec(Ruru_Instr_Dot_Static_Import_Data(&native_static, kind_WORD, 0));
    EXPECT_EQ(pop_int(), 32);
    exec(Ruru_Instr_Dot_Static_Import_Data(&native_static, kind_WORD, 1));
    EXPECT_EQ(rr_pop_ptr(sp()), &native_static);

    Ruru_Func f;
    // The function itself is fixed in the instruction, yet it still takes a type off the stack;
    // the empty stack at the end shows that the type was consumed.
    push_ptr(foo);
    exec(Ruru_Instr_Dot_Static_Func(&f));
    EXPECT_EQ(rr_pop_ptr(sp()), &f);
    EXPECT_EQ(depth(), 0u);
}

TEST_F(ObjectInstr, PartsOfComplexAndPolarValues)
{
    t_RRPOLAR p{2.0, 0.5};
    push_ptr(&p);
    exec(Ruru_Instr_Dot_Cmp_Second(1, 1));
    auto* phase = static_cast<double*>(rr_pop_ptr(sp()));
    *phase = 1.25; // an assignment through the address changes only the phase
    EXPECT_EQ(p.modulus, 2.0);
    EXPECT_EQ(p.phase, 1.25);

    struct Case {
        bool second;
        t_RRUINT from_address;
        double expected;
    } cases[] = {{false, 1, 2.0}, {true, 1, 1.25}, {false, 0, 2.0}, {true, 0, 1.25}};
    // Runs the four combinations of part and source. The phase is 1.25 by now, so both ways of
    // reading the second part expect that and not the initial 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second * 2 + c.from_address);
        push_int(99); // below the value: must stay
        // The value can arrive as an address or as the pair itself. In the second case the pair is
        // replaced by one part: 99, 2.0, 1.25 becomes 99, 1.25 when the second part is asked for.
        if (c.from_address) push_ptr(&p);
        else rr_push_polar(sp(), p);
        if (c.second) exec(Ruru_Instr_Dot_Cmp_Second(c.from_address, 0));
        else exec(Ruru_Instr_Dot_Cmp_First(c.from_address, 0));
        // Holds for both sources: the 99 and one float remain, however much the operand took up.
        EXPECT_EQ(depth(), 2 * sz_WORD);
        EXPECT_EQ(pop_float(), c.expected);
        EXPECT_EQ(pop_int(), 99);
    }
    push_ptr(&p);
    exec(Ruru_Instr_Dot_Cmp_First(1, 1));
    // The modulus is the first member, so its address is that of the whole value.
    EXPECT_EQ(rr_pop_ptr(sp()), &p);
    EXPECT_STREQ(Ruru_Instr_Dot_Cmp_First(1, 0).params(), "is_mem=1, emit_addr=0");
}

// Lets each allocation an instantiation makes fail in turn. Whichever step fails, the outcome must
// be the same: one line naming the type, an ended shred and nothing pushed.
TEST_F(ObjectInstr, OutOfMemoryWritesTheLineAndEndsOnlyTheShred)
{
    // Has one word of members because a class without any gets no data block, and the data case
    // would then have nothing to fail.
    Ruru_Type* foo = t.user("Foo", t.object, sz_WORD);
    // Depth 2 gives the name "int[][]" in the message: the element's name with one pair of
    // brackets per dimension.
    Ruru_Type* grid = t.array_of(t.int_, 2);
    struct Case {
        Ruru_Type* type;
        rr_alloc_site site;
        const char* name;
    } cases[] = {
        {foo, rr_alloc_record, "Foo"},
        {foo, rr_alloc_vtable, "Foo"},
        {foo, rr_alloc_data, "Foo"},
        {grid, rr_alloc_record, "int[][]"},
        {t.string, rr_alloc_record, "string"},
        {t.ugen, rr_alloc_record, "UGen"},
        {t.ugen, rr_alloc_vtable, "UGen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.site));
        LogCapture::text().clear();
        shred->is_done = false;
        {
            // Confined to this block so that allocations work again before the results are
            // checked.
            FailSite fail(c.site);
            exec(Ruru_Instr_Instantiate_Object(c.type));
        }
        EXPECT_EQ(LogCapture::text(), std::string("[ruru](VM): OutOfMemory: while instantiating object '") +
                                          c.name + "'\n");
        EXPECT_TRUE(ended());
        EXPECT_EQ(depth(), 0u);
    }
    EXPECT_EQ(shred->m_ugens, nullptr) << "a unit generator that failed is forgotten";
}

TEST_F(ObjectInstr, AFailingChannelFailsItsUnitGenerator)
{
    auto* info = new Ruru_UGen_Info;
    info->num_outs = 2;
    Ruru_Type* stereo = t.user("Stereo", t.ugen, 0, info);
    // The owner's record is made; the first channel's record is not.
    static int records = 0;
    // The counter is static because the hook captures nothing, so it is set to zero here in case
    // the test runs more than once in a process.
    records = 0;
    // Only record allocations are counted, since the second half is skipped for other sites. The
    // owner's record makes the counter 1 and succeeds; the first channel's makes it 2 and fails.
    g_alloc_fails = [](rr_alloc_site at) { return at == rr_alloc_record && ++records == 2; };
    exec(Ruru_Instr_Instantiate_Object(stereo));
    g_alloc_fails = nullptr;
    // The line names the channel's type, not Stereo, and appears once: the owner fails along with
    // its channel without adding a line of its own.
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): OutOfMemory: while instantiating object 'UGen'\n");
    EXPECT_TRUE(ended());
    // The owner had its record already, but it must be off the list as well.
    EXPECT_EQ(shred->m_ugens, nullptr);
}

TEST_F(ObjectInstr, OtherShredsRunOnAfterAnInstantiationFails)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    // The record instruction right after the instantiation is the probe: had the shred gone on,
    // the wake log would hold an entry for it.
    m.spork(make_code("failing", {new Ruru_Instr_Instantiate_Object(foo), new Test_Record, new Test_End}));
    m.spork(wait_then_record("other", 5));
    FailSite fail(rr_alloc_record);
    m.vm->run(10);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): OutOfMemory: while instantiating object 'Foo'\n");
    using Wakes = std::vector<std::pair<t_RRUINT, double>>;
    // The probe shred has id 1 and the failing one id 2, so both entries belong to "other", which
    // recorded at 0 and again at 5.
    EXPECT_EQ(wake_log(), (Wakes{{3, 0}, {3, 5}})) << "the failing shred recorded nothing";
}

// A sporked member function's `this` used to be copied without a count, so
// the object could be freed under the running child.
TEST_F(ObjectInstr, AShredHoldsTheObjectOfItsMemberFunctionUntilItEnds)
{
    int deleted = 0;
    auto* obj = new Counted(&deleted);
    obj->add_ref(); // the parent's variable
    Ruru_VM_Shred* child = m.spork(make_code("child", {new Test_Wait(5), new Test_Record, new Test_End}));
    m.spork(make_code("keep", {new Test_Wait(100), new Test_End})); // the machine runs on
    // Of the three calls only this one adds a count. Null is ignored, and a shred holding itself
    // could never reach zero, so the count below is 2: the parent's and the child's.
    child->hold(obj);
    child->hold(nullptr);
    child->hold(child); // a shred never holds itself
    EXPECT_EQ(obj->ref_count(), 2u);
    obj->release(); // the parent lets go while the child still runs
    // The child waits for 5, so after 3 it is still alive and its count alone keeps the object.
    // The next run goes past 5, and the child records, ends and lets go.
    m.vm->run(3);
    EXPECT_EQ(deleted, 0);
    m.vm->run(5);
    EXPECT_EQ(wake_log().size(), 1u);
    EXPECT_EQ(deleted, 1) << "released when the child was freed";
}

namespace {

// Appends a mark to the object on top (without popping it) and logs the order.
struct Test_Mark : Ruru_Instr {
    explicit Test_Mark(t_RRINT mark) : m_mark(mark) {}
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        // The stack pointer stands just past the top value, so the object is one word below it.
        // Loading without moving the pointer leaves the stack as it was.
        marks().emplace_back(static_cast<Ruru_Object*>(rr_load_ptr(shred->reg->sp - sz_WORD)), m_mark);
    }
    // Shared by every Test_Mark and by the native pre-constructor, which is what puts their marks
    // in one order. The list survives from test to test and has to be cleared before use.
    static std::vector<std::pair<Ruru_Object*, t_RRINT>>& marks()
    {
        static std::vector<std::pair<Ruru_Object*, t_RRINT>> v;
        return v;
    }
    t_RRINT m_mark;
};

// Keeps the object on top for the test (one count) and pops it.
struct Test_Take_Object : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        taken = static_cast<Ruru_Object*>(rr_pop_ptr(shred->reg->sp));
        // The statement's count goes away when the shred moves on or ends, so the object needs one
        // more to reach the test.
        taken->add_ref();
        // Taken after the pop, so 0 means that nothing but the object was on the stack.
        depth_after = static_cast<size_t>(shred->reg->sp - shred->reg->stack);
    }
    static inline Ruru_Object* taken = nullptr;
    static inline size_t depth_after = 0;
};

Ruru_VM_Shred* g_ctor_shred = nullptr;

void native_pre_ctor(Ruru_Object* self, void*, Ruru_VM_Shred* shred)
{
    g_ctor_shred = shred;
    Test_Mark::marks().emplace_back(self, 1);
}

} // namespace

TEST_F(ObjectInstr, PreConstructorsRunOnTheObjectMostBasicFirstAndLeaveIt)
{
    Ruru_Type* base = t.user("Base", t.object);
    Ruru_Type* child = t.user("Child", base);
    // The marks outlive a single test, so older ones are dropped first.
    Test_Mark::marks().clear();
    // Base's pre-constructor is native, Child's compiled: `this` is its frame's first word.
    auto* native = make_code("Base", {});
    // The function is stored as an untyped pointer, and the kind set on the next line tells how it
    // is to be called. The two must match the signature of native_pre_ctor.
    native->native_func = reinterpret_cast<void*>(&native_pre_ctor);
    native->native_func_type = rr_native_ctor;
    native->stack_depth = sz_WORD;
    native->need_this = true;
    // Pushes `this` from the frame, marks it, pops it again and returns, so it leaves the operand
    // stack as it found it.
    auto* compiled = make_code("Child", {new Ruru_Instr_Reg_Push_This, new Test_Mark(2), new Ruru_Instr_Reg_Pop_Word,
                                         new Ruru_Instr_Func_Return});
    compiled->stack_depth = sz_WORD;
    compiled->need_this = true;
    // The test keeps its own count on both codes, so they stay valid until the matching releases
    // at the end, whatever the shred and its instructions let go.
    native->add_ref();
    compiled->add_ref();
    Ruru_VM_Shred* s = m.spork(make_code("new", {new Ruru_Instr_Instantiate_Object(child),
                                                 new Ruru_Instr_Pre_Constructor(native, 2 * sz_WORD),
                                                 new Ruru_Instr_Pre_Constructor(compiled, 2 * sz_WORD),
                                                 new Test_Mark(3), new Test_Take_Object, new Test_End}));
    m.vm->run(1);
    ASSERT_NE(Test_Take_Object::taken, nullptr);
    Held<Ruru_Object> o(Test_Take_Object::taken);
    // Returns the count that Test_Take_Object added, leaving the one in `o`.
    o->release(); // Held took its own
    Test_Take_Object::taken = nullptr;
    using Marks = std::vector<std::pair<Ruru_Object*, t_RRINT>>;
    // All three marks carry the same object: 1 from the native code of Base, 2 from the compiled
    // code of Child, and 3 from the shred itself, which shows that the object was still on top
    // after both calls.
    EXPECT_EQ(Test_Mark::marks(), (Marks{{o.get(), 1}, {o.get(), 2}, {o.get(), 3}}));
    EXPECT_EQ(g_ctor_shred, s);
    EXPECT_EQ(Test_Take_Object::depth_after, 0u) << "the object alone stayed on the stack";
    EXPECT_EQ(LogCapture::text(), "");
    native->release();
    compiled->release();
}

TEST_F(ObjectInstr, APreConstructorPastTheStackLimitEndsTheShred)
{
    Ruru_Type* foo = t.user("Foo", t.object);
    auto* compiled = make_code("Foo", {new Ruru_Instr_Func_Return});
    compiled->stack_depth = sz_WORD;
    compiled->need_this = true;
    compiled->add_ref();
    Held<Ruru_Object> o(instantiate_and_initialize_object(foo, shred));
    // With the pointer at the limit, even the one-word frame of this pre-constructor does not fit.
    shred->mem->sp = shred->mem->sp_max; // as deep as the memory stack goes
    shred->pc = 6;
    push_ptr(o.get());
    exec(Ruru_Instr_Pre_Constructor(compiled, 0));
    // The expected line is built from the shred's own id and pc, so it contains the 6 set above.
    EXPECT_EQ(LogCapture::text(), line("Exception StackOverflow"));
    EXPECT_TRUE(ended());
    // Puts the memory stack back to empty before the fixture takes the shred down.
    shred->mem->sp = shred->mem->stack;
    compiled->release();
}
