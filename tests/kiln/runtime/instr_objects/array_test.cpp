// The array records: sizes, bounds, keyed entries and the counts an object
// array holds.
#include <gtest/gtest.h>

#include "instr_objects_fixture.h"

namespace {

// Turns the object pointer into the word an array element stores. It takes no count of its own:
// the keyed store below adds one by hand before using it, and the total rises by just one.
t_RRWORD w(const Ruru_VM_Object* o) { return rr_object_word(o); }

} // namespace

// The indexes straddle both ends of a three-element array: 0 and 2 are the outermost valid ones,
// -1 and 3 the nearest invalid ones. The `ok` column is the exact return value of get and set, and
// for addr it says whether a pointer or null comes back.
TEST(Array, BoundsOfIndexedAccessInEveryKind)
{
    Ruru_Array4 a4(false, 3);
    Ruru_Array8 a8(3);
    Ruru_Array16 a16(3);
    t_RRWORD v4 = 7;
    double v8 = 7;
    t_RRCOMPLEX v16{7, 7};
    struct Case {
        long index;
        t_RRINT ok;
    } cases[] = {{-1, 0}, {0, 1}, {2, 1}, {3, 0}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(a4.get(c.index, &v4), c.ok);
        EXPECT_EQ(a8.get(c.index, &v8), c.ok);
        EXPECT_EQ(a16.get(c.index, &v16), c.ok);
        EXPECT_EQ(a4.set(c.index, 1), c.ok);
        EXPECT_EQ(a8.set(c.index, 1.0), c.ok);
        EXPECT_EQ(a16.set(c.index, t_RRCOMPLEX{1, 1}), c.ok);
        EXPECT_EQ(a4.addr(c.index) != nullptr, c.ok == 1);
    }
    EXPECT_EQ(a4.data_type_size(), 4u);
    EXPECT_EQ(a8.data_type_size(), 8u);
    EXPECT_EQ(a16.data_type_size(), 16u);
}

TEST(Array, SizeChangesZeroNewElementsAndClearKeepsSizeAndMap)
{
    Ruru_Array8 a(3);
    EXPECT_EQ(a.size(), 3);
    a.set(2, 2.5);
    EXPECT_EQ(a.set_size(5), 5);
    // Starts at -1 so that the 0.0 read next must have been written by get.
    double v = -1;
    a.get(4, &v);
    EXPECT_EQ(v, 0.0);
    // Element 2 still holds 2.5 here. Going down to one element and back up to three must give
    // zero there, so growing may not simply expose what the storage held before.
    EXPECT_EQ(a.set_size(1), 1);
    EXPECT_EQ(a.set_size(3), 3);
    a.get(2, &v);
    EXPECT_EQ(v, 0.0) << "a shrunk element comes back as zero";

    *a.addr("k") = 4.0;
    a.set(0, 1.0);
    a.clear();
    EXPECT_EQ(a.size(), 3);
    a.get(0, &v);
    EXPECT_EQ(v, 0.0);
    a.get("k", &v);
    EXPECT_EQ(v, 4.0) << "clear leaves the map alone";
}

// pop_back reports 1 when it removed an element and 0 when there was none. On an empty array the
// size has to stay at 0 and not go below it.
TEST(Array, PopBackOnEmptyChangesNothing)
{
    Ruru_Array16 a(0);
    EXPECT_EQ(a.pop_back(), 0);
    EXPECT_EQ(a.size(), 0);
    a.push_back(t_RRCOMPLEX{1, 2});
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a.pop_back(), 1);
    EXPECT_EQ(a.size(), 0);
}

TEST(Array, KeyedAccessInsertsZeroOnlyThroughTheAddress)
{
    Ruru_Array4 a(false, 0);
    t_RRWORD v = 99;
    // A missing key still counts as a successful read: get returns 1 and overwrites the 99 with
    // zero. The caller therefore can't tell a missing key from a stored zero by get; find tells
    // them apart.
    EXPECT_EQ(a.get("k", &v), 1);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(a.find("k"), 0) << "a keyed read does not insert";
    t_RRWORD* p = a.addr("k");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0u);
    EXPECT_EQ(a.find("k"), 1);
    EXPECT_EQ(a.addr("k"), p) << "the same key is the same entry";
    // The result is the number of entries removed, so a second erase of the same key gives 0.
    EXPECT_EQ(a.erase("k"), 1);
    EXPECT_EQ(a.find("k"), 0);
    EXPECT_EQ(a.erase("k"), 0);
    EXPECT_EQ(a.size(), 0) << "keys are not elements";
}

// Counts an object array holds through every path that stores or drops.
TEST(Array, ObjectArrayCountsThroughSetPushPopClearEraseAndDeletion)
{
    int deleted = 0;
    auto* o = new Counted(&deleted);
    // This count is the 1 contained in each expected number below. It is declared outside the
    // inner block, so the object outlives the array and its count can still be read at the end.
    Held<Counted> keep(o);
    {
        // The steps build on one another, since they run in order on this one array. For example,
        // "set 1 again" stays at 3 because the element takes a new count and gives the old one
        // back, and "clear" falls from 3 to 1 because elements 0 and 2 both hold the object.
        auto* a = new Ruru_Array4(true, 3);
        Held<Ruru_Array4> arr(a);
        struct Step {
            const char* what;
            void (*run)(Ruru_Array4*, Counted*);
            t_RRUINT count; // o's count after the step (one is ours)
        } steps[] = {
            {"set 0", [](Ruru_Array4* a, Counted* o) { a->set(0, w(o)); }, 2},
            {"set 1", [](Ruru_Array4* a, Counted* o) { a->set(1, w(o)); }, 3},
            {"set 1 again", [](Ruru_Array4* a, Counted* o) { a->set(1, w(o)); }, 3},
            {"set 1 to null", [](Ruru_Array4* a, Counted*) { a->set(1, 0); }, 2},
            {"push_back", [](Ruru_Array4* a, Counted* o) { a->push_back(w(o)); }, 3},
            {"pop_back", [](Ruru_Array4* a, Counted*) { a->pop_back(); }, 2},
            {"keyed store", [](Ruru_Array4* a, Counted* o) {
                 // Keyed stores go through the address, as the assignment instruction does.
                 o->add_ref();
                 *a->addr("k") = w(o);
             }, 3},
            {"erase key", [](Ruru_Array4* a, Counted*) { a->erase("k"); }, 2},
            {"null key erased", [](Ruru_Array4* a, Counted*) { a->addr("n"); a->erase("n"); }, 2},
            {"set 2", [](Ruru_Array4* a, Counted* o) { a->set(2, w(o)); }, 3},
            {"clear", [](Ruru_Array4* a, Counted*) { a->clear(); }, 1},
            {"set 0 and shrink", [](Ruru_Array4* a, Counted* o) { a->set(0, w(o)); a->set_size(0); }, 1},
            {"grow, set, keyed", [](Ruru_Array4* a, Counted* o) {
                 // Leaves the object in one element and one map entry, so the count is 3 when the
                 // block ends. Deleting the array must release both to bring it back to 1.
                 a->set_size(2);
                 a->set(1, w(o));
                 // A store through the address bypasses the counting that set does, so the count
                 // is added first. The array gives it back later as if it had taken it itself.
                 o->add_ref();
                 *a->addr("m") = w(o);
             }, 3},
        };
        for (const Step& s : steps) {
            s.run(a, o);
            EXPECT_EQ(o->ref_count(), s.count) << s.what;
        }
    }
    EXPECT_EQ(o->ref_count(), 1u) << "deleting the array releases its elements and map values";
    EXPECT_EQ(deleted, 0);
}

TEST(Array, LastReleaseByTheArrayDeletesTheObject)
{
    int deleted = 0;
    auto* a = new Ruru_Array4(true, 1);
    a->add_ref();
    a->set(0, w(new Counted(&deleted)));
    // Both objects add to the same counter, so it reads 1 after the replacement and 2 once the
    // array is gone. Neither has a holder besides the array, which makes the array's release the
    // last one.
    a->set(0, w(new Counted(&deleted)));
    EXPECT_EQ(deleted, 1) << "replacing an element releases the old one";
    // Drops the count taken above, the array's only one, so the array is deleted here along with
    // its remaining element.
    a->release();
    EXPECT_EQ(deleted, 2);
}

TEST(Array, IntegerArrayHoldsSignExtendedWords)
{
    Ruru_Array4 a(false, 1);
    t_RRWORD word = 0;
    // The negative number travels through the array as a plain word and must load as -5 again,
    // with its sign intact.
    rr_store_int(&word, -5);
    a.set(0, word);
    t_RRWORD out = 0;
    a.get(0, &out);
    EXPECT_EQ(rr_load_int(&out), -5);
    a.set(0, 0);
    a.clear(); // a plain integer array releases nothing
}
