// The Arena's waiting screens in the program: a judge who waits on the
// turning earth for a performer leaves with Escape, back to the Arena, as
// the drawn Cancel takes her there.
#include "app_instances.h"
#include "arena_scripts.h"

#include <gtest/gtest.h>

namespace {

using namespace app_instances;

using ArenaWaiting = ServerAndInstances;

TEST_F(ArenaWaiting, EscapeLeavesAsTheDrawnCancelDoes)
{
    startServer({"judge"});
    // No performer comes.
    write(dir / "judge" / "script.txt", judgeFromHome("waiter") + R"(3 png waiting
3.5 key escape
0 await screen arena 20
1 png left
1.5 quit
)");
    const Outcome r = run(instance("judge", "--no-sound --frames 100000"));
    ASSERT_EQ(r.status, 0) << r.out << read(dir / "judge" / "trace.txt");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(inOrder(screens(dir / "judge" / "trace.txt"), {"arenaInteraction", "arena"}));
}

} // namespace
