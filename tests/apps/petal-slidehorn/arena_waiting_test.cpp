// The Arena's waiting screens in the program: a judge who waits on the
// turning earth for a performer leaves with Escape, back to the Arena, as
// the drawn Cancel takes her there.
#include "app_instances.h"

#include <gtest/gtest.h>

namespace {

using namespace app_instances;

using ArenaWaiting = ServerAndInstances;

TEST_F(ArenaWaiting, EscapeLeavesAsTheDrawnCancelDoes)
{
    startServer({"judge"});
    write(dir / "judge" / "script.txt", R"(# the first launch's tutorial question declined
0 await screen home
0 await alert Would you like to see a tutorial?
0.5 answer No
1.2 tap 160 306              # Arena
0 await screen arena
0.8 tap 88 236               # Judge: not signed in, so the registration comes
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text waiter
1.2 key return
1.4 tap 160 315              # Register
0 await alert Registration Succeeded 60
0.5 tap 160 282              # OK: on to judging, where no performer comes
0 await screen arenaInteraction 60
3 png waiting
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
