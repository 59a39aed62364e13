/*
 * Checks when reference-counted objects die and what goes with them. An object starts at count 0,
 * and the release that brings the count back to 0 destroys it, runs the native destructors of its
 * classes and gives back its count on its type. The probes add to a counter owned by the test,
 * which can still be read after the object is gone. Locking is a process-wide setting, so a test
 * that switches it off must switch it on again.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "ruru_instantiate.h"
#include "ruru_type.h"

// Counts its own destructions (global scope: log lines show its plain name).
struct ObjModelProbe : Ruru_Object {
    explicit ObjModelProbe(int* deaths) : m_deaths(deaths) {}
    ~ObjModelProbe() override { ++*m_deaths; }
    // Points outside the object, so the count of deaths outlives it.
    int* m_deaths;
};

namespace {

// Shows when the last count on a type is dropped, whether by an object or by the test.
struct CountedType : Ruru_Type {
    explicit CountedType(int* deaths) : m_deaths(deaths) {}
    ~CountedType() override { ++*m_deaths; }
    int* m_deaths;
};

} // namespace

TEST(ObjectModel, CountsDecideWhenAnObjectDies)
{
    struct Row {
        int adds;
        int releases;
        int deaths;
        t_RRUINT left;
    };
    // While the object lives, left is adds minus releases: 2 adds and 1 release leave 1 and no
    // death.
    const Row rows[] = {
        {0, 0, 0, 0}, // never referenced: never freed by the model
        {1, 1, 1, 0},
        {2, 1, 0, 1},
        {3, 3, 1, 0},
    };
    for (const Row& r : rows) {
        int deaths = 0;
        auto* p = new ObjModelProbe(&deaths);
        EXPECT_EQ(p->ref_count(), 0u);
        for (int i = 0; i < r.adds; i++) p->add_ref();
        for (int i = 0; i < r.releases; i++) p->release();
        EXPECT_EQ(deaths, r.deaths) << r.adds << " adds, " << r.releases << " releases";
        if (deaths == 0) {
            EXPECT_EQ(p->ref_count(), r.left);
            for (t_RRUINT i = r.left; i > 0; i--) p->release();
            // Only the never referenced row comes here with nothing left, and it has no count to
            // release. In the other surviving row the loop above has already freed the object, so
            // deleting it again would be a double free.
            if (r.left == 0) delete p;
        }
    }
}

TEST(ObjectModel, LogsFirstReferenceAndFreeingAtTheirLevels)
{
    LogCapture log;
    LogLevel level(10);
    int deaths = 0;
    auto* p = new ObjModelProbe(&deaths);
    p->add_ref();
    p->add_ref(); // only the first reference is logged
    p->release();
    p->release();
    const std::string& text = LogCapture::text();
    char addr[64];
    // Builds the address the way the log prints it, so that lines about other objects cannot
    // match.
    std::snprintf(addr, sizeof addr, "(0x%lx)...", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    // Made (as the base under construction), first reference, freed.
    EXPECT_NE(text.find(std::string("adding 'Ruru_Object' ") + addr), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("adding '") + "ObjModelProbe' " + addr), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("freeing '") + "ObjModelProbe' " + addr), std::string::npos) << text;
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectModel, QuietBelowTheirLevels)
{
    LogCapture log;
    // The same steps are logged at level 10 in the test above; at 8 they must leave no text at
    // all.
    LogLevel level(8);
    int deaths = 0;
    auto* p = new ObjModelProbe(&deaths);
    p->add_ref();
    p->release();
    EXPECT_EQ(LogCapture::text(), "");
}

TEST(ObjectModel, DeletingAnObjectReleasesItsTypeOnce)
{
    int type_deaths = 0;
    auto* type = new CountedType(&type_deaths);
    type->add_ref(); // the test's own hold
    for (int i = 0; i < 2; i++) {
        auto* obj = new Ruru_Object;
        // Setting type_ref adds no count by itself, so each object is given one here, which its
        // destruction hands back. After two rounds only the test's own hold is left.
        type->add_ref();
        obj->type_ref = type;
        obj->add_ref();
        obj->release();
    }
    EXPECT_EQ(type->ref_count(), 1u);
    EXPECT_EQ(type_deaths, 0);

    // A type whose only holder is its last object goes with it.
    auto* obj = new Ruru_Object;
    obj->type_ref = type; // takes over the test's count
    obj->add_ref();
    obj->release();
    EXPECT_EQ(type_deaths, 1);
}

TEST(ObjectModel, ObjectWithoutDataHasNoBlock)
{
    auto* obj = new Ruru_Object;
    // An object that never went through initialize_object has no data, and freeing it must cope
    // with that.
    EXPECT_EQ(obj->data, nullptr);
    EXPECT_EQ(obj->size, 0u);
    obj->add_ref();
    obj->release();
}

TEST(ObjectModel, LockedObjectIsFreedOnlyAfterUnlockAll)
{
    int deaths = 0;
    auto* p = new ObjModelProbe(&deaths);
    p->add_ref();
    p->lock();
    // Lifts the protection for every locked object at once; the lock set on this one is not taken
    // back.
    Ruru_VM_Object::unlock_all();
    p->release();
    EXPECT_EQ(deaths, 1);
    // The setting is static and would otherwise carry over into later tests.
    Ruru_VM_Object::lock_all();
}

TEST(ObjectModelDeathTest, ReleasingALockedObjectToZeroIsAnInternalError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so neither the lock nor the abort reaches this one. The
    // "threadsafe" style starts the child afresh instead of only forking.
    EXPECT_DEATH(
        {
            Ruru_VM_Object::lock_all();
            auto* obj = new Ruru_Object;
            obj->add_ref();
            obj->lock();
            obj->release();
        },
        "internal error: releasing locked VM object!");
}

TEST(ObjectModel, AssignRefAddsBeforeReleasing)
{
    int deaths = 0;
    auto* p = new ObjModelProbe(&deaths);
    ObjModelProbe* slot = nullptr;
    rr_assign_ref(slot, p);
    // The count is 1 here. Releasing first would take it to 0 and destroy the object that is about
    // to be stored.
    rr_assign_ref(slot, p); // self-assignment keeps the object alive
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->ref_count(), 1u);
    // nullptr gives the template nothing to deduce the type from, so it is named.
    rr_assign_ref<ObjModelProbe>(slot, nullptr);
    EXPECT_EQ(deaths, 1);
}

namespace {

// The native destructors are plain functions with no room for a pointer to the test, so they
// report to one shared list, which the test clears before use.
std::vector<std::string>& dtor_calls()
{
    static std::vector<std::string> calls;
    return calls;
}
void parent_dtor(Ruru_Object*, Ruru_VM_Shred*) { dtor_calls().push_back("parent"); }
void child_dtor(Ruru_Object*, Ruru_VM_Shred*) { dtor_calls().push_back("child"); }

// Wraps a C++ function as a code body; the type tag marks the untyped pointer as a destructor. The
// caller takes the first count.
Ruru_VM_Code* native_dtor_code(f_dtor f)
{
    auto* code = new Ruru_VM_Code;
    code->native_func = reinterpret_cast<void*>(f);
    code->native_func_type = rr_native_dtor;
    return code;
}

} // namespace

TEST(ObjectModel, FreeingAnObjectRunsEachClassNativeDestructorOnce)
{
    auto* parent = new Ruru_Type(te_user, "NativeParent", nullptr, kind_WORD);
    parent->add_ref();
    parent->info = new Ruru_Namespace;
    parent->info->add_ref();
    // Takes a count on the code, so the namespace keeps its destructor alive.
    rr_assign_ref(parent->info->dtor, native_dtor_code(parent_dtor));
    auto* child = new Ruru_Type(te_user, "NativeChild", parent, kind_WORD);
    child->add_ref();
    child->info = new Ruru_Namespace;
    child->info->add_ref();
    rr_assign_ref(child->info->dtor, native_dtor_code(child_dtor));
    // A class sharing its parent's namespace (as array types do) adds no call.
    auto* sharing = new Ruru_Type(te_array, "SharesChild", child, kind_WORD);
    sharing->add_ref();
    sharing->info = child->info;
    sharing->info->add_ref();

    dtor_calls().clear();
    auto* obj = new Ruru_Object;
    ASSERT_TRUE(initialize_object(obj, sharing));
    obj->add_ref();
    obj->release();
    // The classes are walked from the most derived up: SharesChild and NativeChild have one
    // namespace between them and so give a single "child", then comes "parent".
    EXPECT_EQ(dtor_calls(), (std::vector<std::string>{"child", "parent"}));

    // Derived types go before the parents they refer to. The child's namespace has two counts, one
    // from each type that uses it, and each turn gives back one.
    for (Ruru_Type* t : {sharing, child, parent}) {
        t->info->release();
        t->info = nullptr;
        t->release();
    }
}
