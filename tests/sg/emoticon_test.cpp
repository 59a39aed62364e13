// The emoticon table: ids and their images, loading once, and the frames
// of the animation sheets.
#include "EmoticonMgr.h"
#include "sg_fixture.h"

namespace {

// Runs the emoticon table in a headless context, because loading creates textures, and reads the
// captured log to see which images were asked for. An id has no record before initOnLoad and a
// stable one after it, and a second call loads nothing. The frame arithmetic is static, so it is
// tested without a context.
class Emoticons : public SGContext {};

TEST_F(Emoticons, LoadsEveryIdOnceAndKnowsNoOthers)
{
    EmoticonMgr manager;
    EXPECT_EQ(manager.getIcon(0), nullptr);
    manager.initOnLoad();
    EXPECT_TRUE(manager.isLoaded());
    ASSERT_EQ(log.lines().size(), 14u);
    EXPECT_EQ(log.lines()[0], "Loading texture at path \"emoticon_Starting.png\"");
    EXPECT_EQ(log.lines()[5], "Loading texture at path \"emoticon_laughing.png\"");
    EXPECT_EQ(log.lines()[13], "Loading texture at path \"emoticon_stopit.png\"");
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, int(kEmoticonStart), int(kEmoticonFinalScore)}) {
        const Emoticon* icon = manager.getIcon(id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(icon->emoticonId, id);
        EXPECT_NE(icon->texture, 0u) << id;
    }
    for (int id : {12, 99, -1, 102})
        EXPECT_EQ(manager.getIcon(id), nullptr) << id;
    const Emoticon* before = manager.getIcon(7);
    manager.initOnLoad();
    EXPECT_EQ(log.lines().size(), 14u); // nothing loaded the second time
    EXPECT_EQ(manager.getIcon(7), before);
}

TEST_F(Emoticons, AMissingImageStillGetsItsRecord)
{
    // Must follow the fixture's constructor, which points PETAL_RESOURCES at the art, and come
    // before initOnLoad; the test's own folder holds no images.
    setenv("PETAL_RESOURCES", sgTestDir().c_str(), 1);
    EmoticonMgr manager;
    manager.initOnLoad();
    ASSERT_NE(manager.getIcon(4), nullptr);
    EXPECT_EQ(manager.getIcon(4)->texture, 0u);
}

TEST(EmoticonFrames, FramesAdvanceEveryHalfSecondFromAPhase)
{
    struct Case {
        double seconds, phase;
        int frame;
    };
    // The sheet repeats every 2 s: 0.2 + 0.3 reaches 0.5, so frame 1, while 10.25 is 0.25 into its
    // sixth round, so frame 0.
    const Case cases[] = {{0, 0, 0}, {0.49, 0, 0}, {0.5, 0, 1}, {1.0, 0, 2}, {1.5, 0, 3},
                          {2.0, 0, 0}, {0.2, 0.3, 1}, {0, 1.75, 3}, {10.25, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EmoticonMgr::frameAt(c.seconds, c.phase), c.frame) << c.seconds << " + " << c.phase;
    const int cells[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int frame = 0; frame < 4; ++frame) {
        float u = -1, v = -1;
        EmoticonMgr::frameOffset(frame, u, v);
        EXPECT_EQ(u, float(cells[frame][0]));
        EXPECT_EQ(v, float(cells[frame][1]));
    }
}

} // namespace
