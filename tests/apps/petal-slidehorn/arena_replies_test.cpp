// The Arena against replies a bad network or a hostile server hands it, and
// what a judge or an observer types: long texts, coordinates off the earth,
// malformed sessions and session identifiers past every session. Each run
// goes to its end, its frames keep coming, and what is sent, stored and
// drawn is what the player typed.
#include "png_compare.h"
#include "scripted_arena.h"
#include "set_up_skip.h"

#include <algorithm>

namespace {

using namespace scripted_arena;

// Frames of a run stood still for tens of seconds when long texts were laid
// out; a heavily loaded machine makes pauses of a few seconds.
constexpr double kStillScreens = 6.0;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The comment line of a judge's session_update or session_finalize body
// (device, session, time or score, [emoticon,] comment).
std::string lastLine(const std::string& body)
{
    std::string text = body;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// A judge's session whose texts run to tens of thousands of characters: the
// performer's handle 40,000 long, and the song's name, the levels and the
// short id thousands; a judge's handle 5,000 long; while the performance
// plays, that judge and another comment with 5,000 characters each. Then an
// observed session as long and malformed: lines and fields missing, an
// event line too short, final comments 5,000 characters. The globe draws
// what its places show; the frames keep coming and each run goes to the
// end of its performance.
TEST_F(ScriptedArena, LongAndMalformedTextsNeitherFreezeNorFailTheGlobe)
{
    const std::string performer(40000, 'P'), judge2(5000, 'J'), label(5000, 'L');
    std::string words;
    while (words.size() < 5000)
        words += "slide and glide ";
    reply("/psl/session_init/", performer + "\tse\t" + label + "\t37.5\t-122.25\t77\t101\t" + label + "\t" + label +
                                    "\njudge1\tfr\tRookie\t50\t1\t2\n" + judge2 + "\tus\t" + label +
                                    "\t20\t3.5\t4\njudge3\tde\tMaster\t80\t-5.25\t6\n");
    reply("/psl/session_update/", judge2 + "\t3\t" + std::string(5000, 'c') + "\njudge3\t4\t" + words + "\n");
    Outcome judged = app(kJudgeFromHome + "0 await event snippetPitch 300\n"
                                          "0 await event previewEnded 300\n"
                                          "1 png results\n"
                                          "1.2 key escape\n"
                                          "2 quit\n");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << judged.out;
    expectWhole(judged);
    EXPECT_LT(longestPauseAfter(trace(), " screen arenaInteraction"), kStillScreens) << "the screens stood still";
    // Both comments were drawn, in the bubbles of the judges found by the
    // part of their handles that shows.
    const std::string judgedLog = log();
    EXPECT_TRUE(has(judgedLog, "updating judge comment for slot 1, judge handle " + std::string(30, 'J') + "\n"))
        << judgedLog;
    EXPECT_TRUE(has(judgedLog, "updating judge comment for slot 2, judge handle judge3\n")) << judgedLog;

    const std::string event = "0.5\t" + judge2 + "\t3\t" + std::string(5000, 'e') + "\n";
    const std::string session = "SHORT\t" + performer + "\tse\t" + label + "\t37.5\t-122.25\t77\t101\t" + label + "\t" +
                                label + "\n" + "0\tjudge1\tfr\n" + // too few fields
                                "0\t" + judge2 + "\tus\t" + label + "\t20\t3.5\t4\t7\t" + std::string(5000, 'f') +
                                "\n";               // the third judge's line is missing
    const std::string events[3] = {"0.2\tjudge1\n", // too few fields: that stream ends
                                   event + event, "nonsense\n"};
    reply("/psl/observe/", session + "\n\n" + events[0] + "\n\n" + events[1] + "\n\n" + events[2]);
    fs::remove(dir / "trace.txt");
    Outcome observed = app(kObserveRandom + "0 await event previewEnded 300\n"
                                            "1 png observed\n"
                                            "1.2 quit\n");
    expectWhole(observed);
    EXPECT_LT(longestPauseAfter(trace(), " screen observeInteraction"), kStillScreens) << "the screens stood still";
}

// Coordinates a float cannot hold ("1e39", "1e400") are no place, and a
// place the earth never turns to (a longitude of 100,000 degrees) holds
// the presentation no longer than the farthest place on the earth would:
// the observer sees the earth turn and gets through to the performance and
// its end.
TEST_F(ScriptedArena, CoordinatesOffTheEarthHoldNoPresentation)
{
    reply("/psl/observe/", "SHORT\tpiper\tse\tNovice\t1e39\t-122.25\t77\t101\tThree Steps\t2026-12-01\n"
                           "0\tjudge1\tfr\tRookie\t50\t1e400\t2\t8\tlovely\n"
                           "0\tjudge2\tus\tRookie\t20\t3.5\t-1e39\t7\tgood\n"
                           "0\tjudge3\tde\tMaster\t80\t-5.25\t100000\t9\tgreat\n"
                           "\n0.5\tjudge1\t3\tgo on\n\n\n0.5\tjudge2\t4\tnice\n\n\n0.5\tjudge3\t5\tyes\n");
    Outcome r = app(kObserveRandom + "6 png presenting\n"
                                     "0 await event snippetPitch 120\n"
                                     "0 await event previewEnded 120\n"
                                     "1.2 quit\n");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    expectWhole(r);
    // While the judges are presented the earth fills the middle of the
    // screen; one turned to no orientation is not drawn, leaving it black.
    // The part of its disc left of the performer's panel, below the first
    // judge's (portrait points).
    int w = 0, h = 0;
    std::vector<uint8_t> picture;
    ASSERT_TRUE(readPNG((dir / "shots/presenting.png").string(), w, h, picture));
    int lit = 0, pixels = 0;
    for (int y = 150; y < 340; ++y)
        for (int x = 20; x < 100; ++x, ++pixels) {
            const uint8_t* p = &picture[(size_t(y) * size_t(w) + size_t(x)) * 4];
            lit += std::max({p[0], p[1], p[2]}) > 10 ? 1 : 0;
        }
    EXPECT_GT(lit, pixels / 2) << "no earth in " << (dir / "shots/presenting.png");
}

// A typed session identifier past the int range names the last session
// the range holds, as the platform reads numbers, not the one its low bits
// name; once that session is not found, the field is empty for the next.
TEST_F(ScriptedArena, TypedSessionIdentifiersSaturateAndAFailedOneIsCleared)
{
    reply("/psl/observe/", "no such session", 404);
    const std::string enterId = "1.0 tap 276 66               # Enter ID\n"
                                "0 await keyboard 10\n";
    // A second between typing and the press: the button is enabled a moment
    // after the edit.
    const std::string observe = "2.0 tap 277 119              # Observe\n"
                                "0 await alert Observe Error 60\n"
                                "0.5 answer ok\n"
                                "0 await screen performanceBrowser 30\n";
    Outcome r = app(kObserveScreen + enterId + "0.2 text 4294967297\n" + observe + enterId + "0.2 text 5\n" + observe +
                    "0.5 quit\n");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    expectWhole(r);
    const std::vector<std::string> asked = bodies("/psl/observe/");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(has(asked[0], "sid=2147483647")) << asked[0];
    EXPECT_TRUE(has(asked[1], "sid=5&") || asked[1].ends_with("sid=5")) << asked[1];
}

// A judge comments live ("hello there"), then pastes 60 W's, the widest
// letter: the first 49 go in, the longest comment, and the bubble shows
// all 49. The final comment's entry opens empty: "fine" is what the server
// stores, not the live comment with "fine" after it.
TEST_F(ScriptedArena, CommentsAreWhatTheJudgeTypedAndTheLongestShowsWhole)
{
    reply("/psl/session_init/", "piper\tse\tNovice\t37.5\t-122.25\t77\t101\tThree Steps\tAB12CD34\n"
                                "judge1\tfr\tRookie\t50\t1\t2\n"
                                "judge2\tus\tRookie\t20\t3.5\t4\n"
                                "judge3\tde\tMaster\t80\t-5.25\t6\n");
    reply("/psl/getperformance/", base64encode(performance(16)));
    const std::string widest(60, 'W');
    Outcome r = app(kJudgeFromHome + "0 await event snippetPitch 300\n" + comment(2.0, "0.3 text hello there\n") +
                    comment(1.5, "0.3 paste " + widest + "\n") +
                    "1.5 png bubble\n"
                    "0 await event previewEnded 120\n" +
                    touch(0.5, 347, 200, "the score slider at 8") +
                    touch(1.2, 240, 289, "OK: the keyboard comes for the final comment") +
                    "1.4 await keyboard 20\n"
                    "0.4 text fine\n"
                    "0.8 key return\n"
                    "3 quit\n");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    expectWhole(r);
    std::vector<std::string> comments;
    for (const std::string& body : bodies("/psl/session_update/"))
        if (comments.empty() || comments.back() != lastLine(body))
            comments.push_back(lastLine(body));
    comments.erase(std::remove(comments.begin(), comments.end(), ""), comments.end());
    EXPECT_EQ(comments, (std::vector<std::string>{"hello there", std::string(49, 'W')}));
    const std::vector<std::string> finals = bodies("/psl/session_finalize/");
    ASSERT_FALSE(finals.empty());
    EXPECT_EQ(lastLine(finals.back()), "fine");

    // The own bubble's text, where the turned screen shows it (landscape
    // (315, 225) to (465, 265)): 49 W's in whole lines, no ellipsis.
    int w = 0, h = 0;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(readPNG((dir / "shots/bubble.png").string(), w, h, shot));
    constexpr int kLeft = 320 - 265, kTop = 315, kWidth = 40, kHeight = 150;
    std::vector<uint8_t> text;
    for (int y = kTop; y < kTop + kHeight; ++y)
        text.insert(text.end(), shot.begin() + (y * w + kLeft) * 4, shot.begin() + (y * w + kLeft + kWidth) * 4);
    EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/longest_comment.png", kWidth, kHeight, text, 24));
}

} // namespace
