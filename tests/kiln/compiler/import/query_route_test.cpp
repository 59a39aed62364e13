// The query-record route: a library records classes of static functions and
// constants, the wrapper runs its query once, and the loader turns the
// record into classes of the language.
#include <gtest/gtest.h>

#include "digiio_rtaudio.h"
#include "import_fixture.h"

namespace {

// Follows a library from its query function to usable classes. A query function fills a record
// through the record's own callbacks, a Ruru_DLL runs that function and keeps the record, and
// type_engine_add_dll builds classes from it. mathlike_query records more than the loader carries
// over, so one test checks the full record and another checks what reaches the class. The static
// implementations are then run through the fixture's call_static to prove that arguments and
// results arrive. g_query_calls is shared by the tests and reset in SetUp.
int64_t g_answer = 42; // an int static lives in a whole word
double g_half = 0.5;
double g_list = 0.0;
int g_query_calls = 0;

// Serves both "sq" and "cube", which is why the test expects cube(2.0) to be 4.0.
void sq_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    double x = GET_NEXT_FLOAT(ARGS);
    RETURN->v_float = x * x;
}

void add_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // The first read has a statement of its own because each read moves ARGS on; two reads in one
    // sum would have no fixed order.
    t_RRINT a = GET_NEXT_INT(ARGS);
    RETURN->v_int = a + GET_NEXT_INT(ARGS);
}

// Leaves the result unset. It backs "sum" and "total", of which the tests examine only the
// declared argument types.
void sum_impl(void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}
void get_impl(Ruru_Object*, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_int = 7; }
void ctor_impl(Ruru_Object*, void*, Ruru_VM_Shred*) {}
bool tick_impl(Ruru_Object*, SAMPLE, SAMPLE*, Ruru_VM_Shred*) { return true; }

// Order carries meaning here: add_arg attaches to the function recorded just before it, and a
// class belongs to whichever class is open when it begins.
t_RRUINT mathlike_query(Ruru_DL_Query* Q)
{
    g_query_calls++;
    Q->setname(Q, "MathLike");
    Q->begin_class(Q, "MathLike", "Object");
    Q->add_sfun(Q, sq_impl, "float", "sq");
    Q->add_arg(Q, "float", "x");
    Q->add_sfun(Q, add_impl, "int", "add");
    Q->add_arg(Q, "int", "a");
    Q->add_arg(Q, "int", "b");
    Q->add_sfun(Q, sum_impl, "float", "sum");
    Q->add_arg(Q, "float[]", "values");
    Q->add_sfun(Q, sum_impl, "float", "total");
    Q->add_arg(Q, "float", "values[]");
    Q->add_svar(Q, "int", "ANSWER", 1, &g_answer);
    Q->add_svar(Q, "float", "HALF", 1, &g_half);
    Q->add_svar(Q, "float[]", "LIST", 0, &g_list);
    // Recorded, not carried into the class.
    Q->add_ctor(Q, ctor_impl);
    Q->add_mvar(Q, "int", "m", 0);
    Q->add_ugen_func(Q, tick_impl, nullptr);
    // Begun while MathLike is open, so it is stored inside that class. Its end_class makes
    // MathLike current again, and "get" below therefore lands in MathLike.
    Q->begin_class(Q, "Nested", "Object");
    Q->end_class(Q);
    Q->add_mfun(Q, get_impl, "int", "get");
    Q->end_class(Q);

    // Names a parent from the same record, so MathLike has to be recorded, and thus imported,
    // before it.
    Q->begin_class(Q, "MoreMath", "MathLike");
    Q->add_sfun(Q, sq_impl, "float", "cube");
    Q->add_arg(Q, "float", "x");
    Q->end_class(Q);
    return 1;
}

// Returns 1 so that loading succeeds and the failure appears only during import. The valid class
// comes first to show what remains after the second is refused.
t_RRUINT bad_parent_query(Ruru_DL_Query* Q)
{
    Q->setname(Q, "half");
    Q->begin_class(Q, "Fine", "");
    Q->end_class(Q);
    Q->begin_class(Q, "Orphan", "Nope");
    Q->end_class(Q);
    return 1;
}

class QueryRoute : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // The counter is a global that outlives a single test, while the tests compare it with
        // exact values.
        g_query_calls = 0;
    }
};

TEST_F(QueryRoute, TheRecordCopiesTheAudioSettings)
{
    const t_RRUINT before = Digitalio::m_buffer_size;
    Digitalio::m_buffer_size = 256;
    Ruru_DL_Query q;
    // Restored before the checks, so a failing one cannot leave the setting changed for other
    // tests. It also proves the record holds a copy: the record still says 256 afterwards.
    Digitalio::m_buffer_size = before;
    EXPECT_EQ(q.srate, 16000u);
    EXPECT_EQ(q.bufsize, 256u);
    EXPECT_EQ(q.name, "[noname]");
}

TEST_F(QueryRoute, ALibraryIsQueriedOnceAndItsRecordKept)
{
    Ruru_DLL dll("MathLike");
    ASSERT_TRUE(dll.load(mathlike_query, true));
    EXPECT_EQ(g_query_calls, 0) << "a lazy load does not query";
    const Ruru_DL_Query* q = dll.query();
    ASSERT_NE(q, nullptr);
    // The same pointer and an unchanged count show that the second call returns the stored record
    // instead of running the query again.
    EXPECT_EQ(dll.query(), q);
    EXPECT_EQ(g_query_calls, 1);
    EXPECT_STREQ(dll.name(), "MathLike");
    EXPECT_EQ(q->name, "MathLike");
    // Counts top-level classes only; "Nested" is found inside the first one.
    ASSERT_EQ(q->classes.size(), 2u);
    const Ruru_DL_Class& c = *q->classes[0];
    EXPECT_EQ(c.sfuns.size(), 4u);
    EXPECT_EQ(c.sfuns[1]->args.size(), 2u);
    EXPECT_EQ(c.svars.size(), 3u);
    EXPECT_EQ(c.ctors.size(), 1u);
    EXPECT_EQ(c.mvars.size(), 1u);
    EXPECT_EQ(c.mfuns.size(), 1u);
    EXPECT_EQ(c.ugen_tick, tick_impl);
    ASSERT_EQ(c.classes.size(), 1u) << "a class begun inside another nests in it";
    EXPECT_EQ(c.classes[0]->name, "Nested");
    EXPECT_EQ(q->classes[1]->parent, "MathLike");
    // Every begin_class was matched by an end_class, so no class is current and the stack of open
    // classes is empty.
    EXPECT_EQ(q->curr_class, nullptr);
    EXPECT_TRUE(q->stack.empty());

    // Without the lazy flag the query runs during load(), which takes the count from 1 to 2.
    Ruru_DLL eager("eager");
    EXPECT_TRUE(eager.load(mathlike_query));
    EXPECT_EQ(g_query_calls, 2);
}

TEST_F(QueryRoute, RecordedClassesBecomeClassesOfStaticFunctionsAndConstants)
{
    Ruru_DLL dll("MathLike");
    ASSERT_TRUE(dll.load(mathlike_query));
    ASSERT_TRUE(type_engine_add_dll(env, &dll, "")) << log();

    Ruru_Type* math = find_type("MathLike");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->parent, t_object);
    EXPECT_TRUE(math->is_complete);
    EXPECT_EQ(find_type("MoreMath")->parent, math);
    EXPECT_EQ(env->global()->lookup_type("Nested", 0), nullptr) << "nested records are not imported";

    for (const char* name : {"sq", "add", "sum", "total"}) {
        Ruru_Func* f = func(math, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f->is_member) << name;
        EXPECT_FALSE(f->code->need_this) << name;
    }
    // "sum" puts the brackets on the type and "total" puts them on the name; both must give a
    // one-dimensional array of float.
    for (const char* name : {"sum", "total"}) {
        Ruru_Type* arg = func(math, name)->def->arg_list->type;
        EXPECT_EQ(arg->array_depth, 1u) << name << ": brackets on the type or on the name";
        EXPECT_EQ(arg->array_type, t_float) << name;
    }
    call_static(func(math, "sq"), kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_float(sp, -3.0); });
    EXPECT_EQ(result<double>(), 9.0);
    call_static(func(math, "add"), kind_WORD, [](t_RRBYTE*& sp) {
        rr_push_int(sp, 40);
        rr_push_int(sp, 2);
    });
    EXPECT_EQ(result<int64_t>(), 42);
    call_static(func(find_type("MoreMath"), "cube"), kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_float(sp, 2.0); });
    EXPECT_EQ(result<double>(), 4.0);

    // Constants are declared in the reverse of their recording order.
    struct Row {
        const char* name;
        void* addr;
        Ruru_Type* type;
        // Each constant takes 8 bytes. LIST was recorded last and gets 0, HALF follows at 8, and
        // ANSWER, recorded first, gets 16.
        t_RRUINT offset;
    } rows[] = {{"LIST", &g_list, t_float, 0}, {"HALF", &g_half, t_float, 8}, {"ANSWER", &g_answer, t_int, 16}};
    for (const Row& r : rows) {
        Ruru_Value* v = type_engine_find_value(math, r.name);
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_TRUE(v->is_static) << r.name;
        EXPECT_EQ(v->addr, r.addr) << r.name;
        EXPECT_EQ(v->type, r.type) << r.name;
        EXPECT_EQ(v->offset, r.offset) << r.name;
    }

    // Member functions come in, without native state; constructors,
    // member variables and unit-generator callbacks do not.
    Ruru_Func* get = func(math, "get");
    ASSERT_NE(get, nullptr);
    EXPECT_TRUE(get->is_member);
    EXPECT_EQ(get->vt_index, 0u);
    // "m" was recorded with add_mvar, so its absence here, like the zero object size below, shows
    // that the loader left it out.
    EXPECT_EQ(type_engine_find_value(math, "m"), nullptr);
    EXPECT_EQ(math->info->pre_ctor->native_func, nullptr);
    EXPECT_EQ(math->ugen_info, nullptr);
    EXPECT_EQ(math->obj_size, 0u);
}

TEST_F(QueryRoute, ClassesBeforeAFailingOneStayImported)
{
    Ruru_DLL dll("half");
    ASSERT_TRUE(dll.load(bad_parent_query));
    EXPECT_FALSE(type_engine_add_dll(env, &dll, "global"));
    // There is no rollback: the import reports failure, yet the class built before the bad one can
    // still be found.
    EXPECT_NE(find_type("Fine"), nullptr);
    EXPECT_NE(log().find("...(in object import 'half' in DLL 'half')"), std::string::npos) << log();
}

TEST_F(QueryRoute, ClearingTheRecordForgetsItsClasses)
{
    Ruru_DL_Query q;
    // Called directly on a local record, since no library is needed to fill one.
    mathlike_query(&q);
    q.clear();
    EXPECT_TRUE(q.classes.empty());
    EXPECT_EQ(q.name, "[noname]");
    EXPECT_EQ(q.curr_class, nullptr);
}

// Four arguments are misplaced: after the destructor, the member variable, the static variable and
// the control. "y" is accepted because an argument may follow another argument.
TEST_F(QueryRoute, ArgumentsFollowOnlyFunctionsAndConstructors)
{
    Ruru_DL_Query q;
    q.begin_class(&q, "C", "");
    q.add_ctor(&q, ctor_impl);
    q.add_arg(&q, "int", "a");
    q.add_dtor(&q, nullptr);
    q.add_arg(&q, "int", "lost1");
    q.add_sfun(&q, sq_impl, "float", "f");
    q.add_arg(&q, "float", "x");
    q.add_arg(&q, "float", "y");
    q.add_mvar(&q, "int", "v", 0);
    q.add_arg(&q, "int", "lost2");
    q.add_mfun(&q, get_impl, "int", "g");
    q.add_svar(&q, "int", "s", 0, &g_answer);
    q.add_arg(&q, "int", "lost3");
    q.add_mfun(&q, get_impl, "int", "h");
    q.add_ugen_ctrl(&q, get_impl, get_impl, "float", "ctl");
    q.add_arg(&q, "int", "lost4");
    const Ruru_DL_Class& c = *q.classes[0];
    ASSERT_EQ(c.ctors[0]->args.size(), 1u);
    EXPECT_EQ(c.sfuns[0]->args.size(), 2u);
    // "lost3" and "lost4" came after a static variable and a control that themselves followed "g"
    // and "h". The empty lists show that a refused argument does not fall back to the last
    // function.
    EXPECT_TRUE(c.mfuns[0]->args.empty());
    EXPECT_TRUE(c.mfuns[1]->args.empty());
    const std::string text = log();
    size_t reports = 0;
    // Searching on from one past each hit counts every report once.
    for (size_t at = text.find("add_arg can only follow"); at != std::string::npos;
         at = text.find("add_arg can only follow", at + 1))
        reports++;
    EXPECT_EQ(reports, 4u) << text;
}

} // namespace
