// The application's screens in the headless program: a script puts every
// screen on top in turn and writes one picture of each, which must match
// its golden; the window opens on the start screen.
#include "LocalUIController.h"
#include "UIRenderer.h"
#include "first_launch.h"
#include "game_server.h"
#include "png_compare.h"
#include "run_command.h"
#include "seeded_arena.h"
#include "slidehorn_scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

fs::path scratch(const std::string& name) { return slidehornScratch(name); }

bool noOffscreenGL(const Outcome& r)
{
    return r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0;
}

// Each screen shown, then pictured once its transition and fades are over;
// the globe screens once their panel has turned in.
double secondsToSettle(const std::string& name)
{
    return name.find("Interaction") != std::string::npos ? 5.5 : 1.5;
}

// What a screen showing the seeded Arena shows once its list has come.
const std::map<std::string, std::string> kListedOnScreen = {
    {"performanceBrowser", "Morning Reed"},
    {"worldRankings", "Aurora"},
    {"songBrowser", "Creator: glider"},
};

// Against the game's server seeded with an Arena, on the device of one of
// its players (Aurora, not signed in here): the lists, details and
// statistics show the server's data.
TEST(HostScreens, EveryScreenIsVisitedAndMatchesItsGolden)
{
    fs::path out = scratch("screens");
    GameServer server(seededArena((out / "server").string()), kAppSecret, kTarvoSecret);
    ASSERT_GT(server.port(), 0) << "the game's server did not start";
    const auto& names = LocalUIController::screenNames();
    {
        std::ofstream script(out / "screens.txt");
        script << kDeclineTutorial;
        for (const auto& name : names) {
            script << "0.5 screen " << name << "\n";
            if (auto listed = kListedOnScreen.find(name); listed != kListedOnScreen.end())
                script << "0 await text " << listed->second << " 60\n";
            script << secondsToSettle(name) << " png " << name << "\n";
        }
        script << "0.5 quit\n";
    }
    Outcome r = run("PETAL_HOME=" + (out / "home").string() + " PETAL_APP_URL=" + server.baseURL() +
                    " PETAL_JUDGING_URL=" + server.judgingURL() + " PETAL_SHA_HASH_SECRET=" + kAppSecret +
                    " PETAL_TARVO_SHA_HASH_SECRET=" + kTarvoSecret + " PETAL_DEVICE_ID=SEED0 " + HOST_EXE +
                    " --headless --no-sound --script " + (out / "screens.txt").string() + " --frames 100000" +
                    " --png-dir " + (out / "shots").string());
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& name : names) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / "shots" / (name + ".png")).string(), w, h, rgba)) << name;
        EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/screens/" + name + ".png", w, h, rgba, 16))
            << name;
    }
}

TEST(HostScreens, StartsOnTheStartScreenAndEscapeGoesBack)
{
    fs::path out = scratch("start");
    {
        std::ofstream script(out / "back.txt");
        script << kDeclineTutorial << "0.5 png start\n"
                  "0.6 key escape\n"
                  "1.0 png still_start\n"
                  "1.2 tap 160 353\n" // Help
                  "2.5 png help\n"
                  "2.6 key escape\n"
                  "3.8 png back\n";
    }
    Outcome r = run("PETAL_HOME=" + (out / "home").string() + " " + HOST_EXE + " --headless --no-sound --script " +
                    (out / "back.txt").string() + " --frames 200 --png-dir " + (out / "shots").string());
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string golden = std::string(HOST_GOLDEN_DIR) + "/screens/";
    for (auto [shot, expected] : {std::pair{"start", "home"}, std::pair{"still_start", "home"},
                                  std::pair{"help", "help"}, std::pair{"back", "home"}}) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / "shots" / (std::string(shot) + ".png")).string(), w, h, rgba)) << shot;
        if (std::getenv("UPDATE_GOLDENS"))
            continue; // the goldens are the screens' own, written by the test above
        EXPECT_TRUE(matchesGolden(golden + expected + ".png", w, h, rgba, 16)) << shot;
    }
}

// A headless run without sound on a screen, its script in out/script.txt,
// its pictures in out/shots.
Outcome runOnScreen(const fs::path& out, const std::string& screen, const std::string& script)
{
    std::ofstream(out / "script.txt") << kDeclineTutorial << script;
    return run("PETAL_HOME=" + (out / "home").string() + " " + HOST_EXE + " --headless --no-sound --screen " + screen +
               " --script " + (out / "script.txt").string() + " --frames 3000 --png-dir " + (out / "shots").string());
}

::testing::AssertionResult shotMatches(const fs::path& out, const std::string& shot, const std::string& golden)
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!readPNG((out / "shots" / (shot + ".png")).string(), w, h, rgba))
        return ::testing::AssertionFailure() << "no picture " << shot;
    return matchesGolden(std::string(HOST_GOLDEN_DIR) + "/screens/" + golden, w, h, rgba, 16);
}

// The mouse wheel scrolls the list under the pointer (the country list has
// 247 rows): ten notches toward the player bring rows into sight that were
// far below, ten away bring the top back.
TEST(HostScreens, TheWheelScrollsTheListUnderThePointer)
{
    fs::path out = scratch("wheel");
    Outcome r = runOnScreen(out, "countryPicker",
                            "0.5 wheel 160 300 -10\n"
                            "0 await text Bahamas 10\n"
                            "0.5 png down\n"
                            "0.6 wheel 160 300 10\n"
                            "0 await text Afghanistan 10\n"
                            "0.5 quit\n");
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(shotMatches(out, "down", "countryPicker_wheel.png"));
}

// T switches touch mode and the window says so, each way, over the screen
// the player is on; the terminal stays quiet.
TEST(HostScreens, TouchModeKeyShowsTheChangeInTheWindow)
{
    fs::path out = scratch("touch_key");
    Outcome r = runOnScreen(out, "instrument",
                            "0.5 key t\n"
                            "0 await text Touch Mode on: a finger on the strip sounds the horn. 5\n"
                            "0.3 png on\n"
                            "0.4 key t\n"
                            "0 await text Touch Mode off: blow into the microphone to sound the horn. 5\n"
                            "0.3 quit\n");
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("touch mode"), std::string::npos) << r.out;
    EXPECT_TRUE(shotMatches(out, "on", "instrument_touch_mode_on.png"));
}

// Escape leaves the song browser for the lobby it was opened from, and
// leaves a field being edited with its screen: the Arena then shows without
// the keyboard over it.
TEST(HostScreens, EscapeLeavesTheSongBrowserAndTheFieldBeingEdited)
{
    fs::path out = scratch("escape");
    Outcome r = runOnScreen(out, "songBrowser",
                            "0.5 key escape\n"
                            "0 await screen playSong 5\n"
                            "0.1 screen registerScreen\n"
                            "0.8 tap 210 119\n" // the username
                            "0 await keyboard 5\n"
                            "0.2 text piper\n"
                            "0.4 key escape\n"
                            "0 await screen arena 5\n"
                            "1.5 png arena\n"
                            "1.6 quit\n");
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(shotMatches(out, "arena", "arena.png"));
}

// What the player gets to choose from shows whole: the settings' list of
// the twelve keys above the screen's bottom edge, and a number pad for a
// judging session's number.
TEST(HostScreens, TheKeyListAndTheNumberPadShowWhole)
{
    fs::path out = scratch("keys_and_pad");
    Outcome r = runOnScreen(out, "settings",
                            "0.5 tap 230 68\n" // the key's picker
                            "0.8 png keys\n"
                            "0.9 tap 230 68\n"
                            "1.0 screen performanceBrowser\n"
                            "1.8 tap 276 66\n" // Enter ID
                            "0 await keyboard 5\n"
                            "0.2 text 4x2\n"
                            "0.8 png pad\n"
                            "0.9 quit\n");
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(shotMatches(out, "keys", "settings_keys.png"));
    EXPECT_TRUE(shotMatches(out, "pad", "performanceBrowser_number_pad.png"));
}

// An await for words no label shows ends the run with what the screen on
// top showed instead.
TEST(HostScreens, AnAwaitForTextTellsWhatTheScreenShowed)
{
    fs::path out = scratch("await_text");
    std::ofstream(out / "await.txt") << "0.1 await text Nothing Like This 1\n";
    Outcome r = run("PETAL_HOME=" + (out / "home").string() + " " + HOST_EXE + " --headless --no-sound --script " +
                    (out / "await.txt").string() + " --frames 300");
    if (noOffscreenGL(r))
        GTEST_SKIP() << "no offscreen OpenGL ES: " << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("petal-slidehorn: script line 1: await text Nothing Like This: not reached within 1 s "
                         "(on top: home; showing: \"Petal Slidehorn\", \"Slide, blow and play for the world\""),
              std::string::npos)
        << r.out;
}

} // namespace
