// Scopes, namespaces, contexts and the environment's global state.
#include <gtest/gtest.h>

#include "type_fixture.h"

namespace {

// An entry that records its own deletion.
struct Entry : Ruru_VM_Object {
    // An entry starts with no references, so it is freed only once a hold has been taken and given
    // back. The counter it points to must outlive it, because the destructor writes through that
    // pointer.
    explicit Entry(int* deleted) : m_deleted(deleted) {}
    ~Entry() override { ++*m_deleted; }
    int* m_deleted;
};

S_Symbol sym(const char* s) { return insert_symbol(s); }

struct ScopeTest : ::testing::Test {
    // Everything is released in the destructor body, not left to the members' own destruction.
    // `deleted` is declared last and so is destroyed first, yet each entry freed here still
    // increments it.
    ~ScopeTest() override
    {
        scope.release_all();
        for (Entry* e : loose) e->release();
    }
    // The entry comes back with a count of 1, so a test that adds it to the scope once expects 2.
    // The destructor gives this hold back through `loose`; tests release only what the scope has
    // dropped without releasing.
    Entry* make()
    {
        auto* e = new Entry(&deleted);
        e->add_ref(); // the test's own hold
        loose.push_back(e);
        return e;
    }
    Ruru_Scope<Entry> scope;
    std::vector<Entry*> loose;
    int deleted = 0;
};

TEST_F(ScopeTest, BaseLevelAdditionsWaitUntilCommitAndAreSeenByEveryClimb)
{
    // A scope starts without maps and `add` asserts that there is one, so each test pushes first.
    scope.push();
    Entry* e = make();
    scope.add(sym("x"), e);
    EXPECT_EQ(e->ref_count(), 2u);
    // The addition waits in `commit_map` while the base map stays empty, so the lookups below
    // succeed only if they also consult the pending entries. With a single level, the innermost
    // map and the base map are the same, which is why all three climbs agree.
    EXPECT_EQ(scope.commit_map.size(), 1u);
    EXPECT_TRUE(scope.scope[0].empty());
    for (long climb : {0L, 1L, -1L}) EXPECT_EQ(scope.lookup(sym("x"), climb), e) << "climb " << climb;

    scope.commit();
    EXPECT_TRUE(scope.commit_map.empty());
    EXPECT_EQ(scope.scope[0].at(sym("x")), e);
    EXPECT_EQ(e->ref_count(), 2u) << "commit takes no further reference";
    for (long climb : {0L, 1L, -1L}) EXPECT_EQ(scope.lookup(sym("x"), climb), e) << "climb " << climb;
}

TEST_F(ScopeTest, RollbackReleasesEachPendingEntryOnceAndForgetsIt)
{
    scope.push();
    // No hold is taken here, so the count goes from 0 to 1 on `add` and back to 0 on rollback,
    // which deletes the entry. The pointer must not be used after that.
    auto* only_scope = new Entry(&deleted); // held by the scope alone
    Entry* shared = make();
    scope.add(sym("a"), only_scope);
    scope.add(sym("b"), shared);
    scope.rollback();
    EXPECT_EQ(deleted, 1) << "the entry held only by the scope is freed";
    EXPECT_EQ(shared->ref_count(), 1u) << "the other one is released exactly once";
    EXPECT_EQ(scope.lookup(sym("a")), nullptr);
    EXPECT_EQ(scope.lookup(sym("b")), nullptr);
}

TEST_F(ScopeTest, ClimbDecidesWhichLevelsAreSearched)
{
    // Builds three levels: a committed base, then `outer`, then `inner` on top. Each level holds
    // one name, so a lookup result shows exactly which maps were searched.
    scope.push();
    Entry* base = make();
    scope.add(sym("base"), base);
    scope.commit();
    scope.push();
    Entry* outer = make();
    scope.add(sym("outer"), outer);
    scope.push();
    Entry* inner = make();
    scope.add(sym("inner"), inner);

    // Climb 0 searches the innermost map only, 1 goes from the innermost down to the base, and -1
    // looks at the base alone. So `outer`, in the middle, is found only with climb 1.
    struct Case {
        const char* name;
        long climb;
        Entry* expected;
    } cases[] = {
        {"inner", 0, inner}, {"outer", 0, nullptr}, {"base", 0, nullptr},
        {"inner", 1, inner}, {"outer", 1, outer},   {"base", 1, base},
        {"inner", -1, nullptr}, {"outer", -1, nullptr}, {"base", -1, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scope.lookup(sym(c.name), c.climb), c.expected) << c.name << " climb " << c.climb;

    scope.pop();
    EXPECT_EQ(inner->ref_count(), 2u) << "pop keeps the entries' references";
    EXPECT_EQ(scope.lookup(sym("inner"), 1), nullptr);
    // After the pop the count is still 2, one for the test and one for the map that is gone.
    // Without this release the fixture's destructor would bring it only to 1 and the entry would
    // leak.
    inner->release(); // the reference the popped map held
}

TEST_F(ScopeTest, ReAddingReplacesTheEntryWhichKeepsItsReference)
{
    scope.push();
    // The second push puts both additions above the base level, on the map that climb 0 searches.
    scope.push();
    Entry* first = make();
    Entry* second = make();
    scope.add(sym("x"), first);
    scope.add(sym("x"), second);
    EXPECT_EQ(scope.lookup(sym("x"), 0), second);
    // Replacing an entry does not give back the scope's reference, so whoever re-adds a name has
    // to release the old entry itself.
    EXPECT_EQ(first->ref_count(), 2u);
    first->release(); // the scope forgot it without releasing
}

TEST_F(ScopeTest, TextNamesAreInternedToTheSameKey)
{
    scope.push();
    Entry* e = make();
    // Added by `std::string` but looked up by symbol: this works only if both forms of the text
    // intern to one key.
    scope.add(std::string("name"), e);
    EXPECT_EQ(scope.lookup(sym("name")), e);
}

// --- namespaces ------------------------------------------------------------------------

TEST(NamespaceTest, LookupsClimbToParentsOnlyWithPositiveClimb)
{
    // A new namespace already has its base map, since values can be added below without a push.
    auto* outer = new Ruru_Namespace;
    auto* inner = new Ruru_Namespace;
    outer->add_ref();
    inner->add_ref();
    inner->parent = outer;
    // No hold is taken on the value, so the outer namespace's scope has the only reference and
    // releasing that namespace must free it.
    auto* v = new Ruru_Value(t_int, "x");
    outer->value.add("x", v);

    EXPECT_EQ(inner->lookup_value("x", 1), v);
    EXPECT_EQ(inner->lookup_value("x", 0), nullptr);
    // Climb -1 means the base map of this namespace alone; it does not continue to the parent.
    EXPECT_EQ(inner->lookup_value("x", -1), nullptr) << "member lookups stay in the class";
    EXPECT_EQ(outer->lookup_value("x", -1), v);

    inner->release();
    outer->release();
    EXPECT_EQ(rr_type_records_alive(), 0u) << "a namespace releases what its scopes hold";
}

TEST(NamespaceTest, RollbackOfANewClassFreesItsTypeAndNamespace)
{
    auto* global = new Ruru_Namespace;
    global->add_ref();
    auto* t = new Ruru_Type(te_user, "Foo", t_object, kind_WORD);
    // The class owns its namespace through this hold. Rolling back the global scope must therefore
    // free a chain: the type, then its `info`, then the member value inside it.
    t->info = new Ruru_Namespace;
    t->info->add_ref();
    t->info->value.add("member", new Ruru_Value(t_float, "member"));
    global->type.add("Foo", t);
    // Nothing has been committed yet, so this finds the pending type.
    EXPECT_EQ(global->lookup_type("Foo", -1), t);
    global->rollback();
    EXPECT_EQ(global->lookup_type("Foo", 1), nullptr);
    global->release();
    EXPECT_EQ(rr_type_records_alive(), 0u);
}

// --- contexts ----------------------------------------------------------------------------

TEST_F(TypeSystemTest, GlobalStateAfterStartUp)
{
    EXPECT_EQ(Ruru_Env::instance(), env);
    EXPECT_EQ(env->context, &env->global_context);
    EXPECT_EQ(env->context->filename, "@[global]");
    EXPECT_EQ(env->curr, env->global());
    EXPECT_EQ(env->global()->name, "global");
    // Both stacks start with one entry: the global namespace, and a null for the class stack.
    ASSERT_EQ(env->nspc_stack.size(), 1u);
    EXPECT_EQ(env->nspc_stack[0], env->global());
    ASSERT_EQ(env->class_stack.size(), 1u);
    EXPECT_EQ(env->class_stack[0], nullptr);
    EXPECT_EQ(env->deprecate_level, 1);
}

TEST_F(TypeSystemTest, LoadingAndUnloadingAContextRestoresTheGlobalState)
{
    LogLevel level(RR_LOG_FINER);
    Ruru_Context* ctx = type_engine_make_context(nullptr, "song.rr");
    EXPECT_NE(log().find("creating context 'song.rr'..."), std::string::npos);
    ASSERT_TRUE(type_engine_load_context(env, ctx));
    EXPECT_NE(log().find("loading context 'song.rr'..."), std::string::npos);
    EXPECT_NE(log().find("pushing existing context '@[global]'..."), std::string::npos);
    EXPECT_EQ(env->context, ctx);
    EXPECT_EQ(env->curr, ctx->nspc);
    EXPECT_EQ(ctx->nspc->parent, env->global());

    // A file-level value sits in the file's innermost map.
    Ruru_Value* v = ctx->new_Ruru_Value(t_int, "local");
    // The file's namespace has the global one as its parent, so climb 1 reaches `pi` while climb 0
    // stops at the file's own map.
    env->curr->value.add("local", v);
    EXPECT_EQ(type_engine_find_value(env, "local", 1), v);
    EXPECT_EQ(type_engine_find_value(env, "pi", 1)->name, "pi") << "file lookups fall through to global";
    EXPECT_EQ(type_engine_find_value(env, "pi", 0), nullptr);

    ASSERT_TRUE(type_engine_unload_context(env));
    EXPECT_NE(log().find("unloading context 'song.rr'..."), std::string::npos);
    EXPECT_NE(log().find("restoring context '@[global]'..."), std::string::npos);
    EXPECT_EQ(env->context, &env->global_context);
    EXPECT_EQ(env->curr, env->global());
    EXPECT_EQ(env->nspc_stack.size(), 1u);

    // Each context brings its own namespace, so `local` went away with the first file and was
    // never in global.
    Ruru_Context* second = type_engine_make_context(nullptr, "next.rr");
    type_engine_load_context(env, second);
    EXPECT_EQ(type_engine_find_value(env, "local", 1), nullptr) << "a second file cannot see it";
    type_engine_unload_context(env);
}

TEST_F(TypeSystemTest, PublicClassSurvivesCommitAndVanishesOnRollback)
{
    // The successful pass comes first on purpose: the rollback in the second pass must drop only
    // the pending `Dropped` and leave the already committed `Kept` in place.
    for (bool success : {true, false}) {
        Ruru_Context* ctx = type_engine_make_context(nullptr, "a.rr");
        type_engine_load_context(env, ctx);
        Ruru_Type* t = ctx->new_Ruru_Type();
        t->xid = te_user;
        t->name = success ? "Kept" : "Dropped";
        t->owner = env->global();
        env->global()->type.add(t->name, t);
        for (long climb : {0L, 1L, -1L})
            EXPECT_EQ(env->global()->lookup_type(t->name, climb), t) << "pending, climb " << climb;
        if (success) {
            // Commit or rollback happens while the context is still loaded; the lookups after the
            // loop then show that a committed type outlives the context that made it.
            env->global()->commit();
        } else {
            ctx->has_error = true;
            env->global()->rollback();
        }
        type_engine_unload_context(env);
    }
    EXPECT_NE(env->global()->lookup_type("Kept", 1), nullptr);
    EXPECT_EQ(env->global()->lookup_type("Dropped", 1), nullptr);
}

TEST_F(TypeSystemTest, ContextListsForgetRecordsThatGoFirst)
{
    Ruru_Context* ctx = type_engine_make_context(nullptr, "a.rr");
    type_engine_load_context(env, ctx);
    Ruru_Value* v = ctx->new_Ruru_Value(t_int, "x");
    Ruru_Type* t = ctx->new_Ruru_Type();
    EXPECT_EQ(ctx->records().values.size(), 1u);
    EXPECT_EQ(ctx->records().types.size(), 1u);
    // Taking and giving back one hold moves the count from 0 to 1 to 0, which deletes the value;
    // it must take itself off the context's list on the way.
    v->add_ref();
    v->release();
    EXPECT_TRUE(ctx->records().values.empty());
    // This hold keeps the type alive past its context. Unloading has to clear `ctx_list`, or the
    // final release would reach into a list that no longer exists.
    t->add_ref();
    type_engine_unload_context(env); // context goes first
    EXPECT_EQ(t->ctx_list, nullptr);
    t->release();
}

TEST(EnvDeathTest, SecondStartUpIsAnInternalError)
{
    // The statement runs in a child process, so the environment it starts never exists in the test
    // process itself.
    EXPECT_DEATH(
        {
            Ruru_Env::startup();
            Ruru_Env::startup();
        },
        "our_instance == NULL");
}

TEST(EnvDeathTest, UnloadWithoutLoadedContextIsAnInternalError)
{
    EXPECT_DEATH(
        {
            Ruru_Env::startup();
            type_engine_unload_context(Ruru_Env::instance());
        },
        "contexts.size\\(\\) != 0");
}

TEST(EnvDeathTest, AddingToAScopeWithoutMapsIsAnInternalError)
{
    EXPECT_DEATH(
        {
            Ruru_Scope<Ruru_Value> s;
            s.add("x", nullptr);
        },
        "scope.size\\(\\) != 0");
}

} // namespace
