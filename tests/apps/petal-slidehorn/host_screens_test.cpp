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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "set_up_skip.h"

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
    {"worldRankings", "Finland"},
    {"songBrowser", "Creator: glider"},
    {"notifications", "Emeka, Dmitri, Bruno"},
};

// A headless run without sound, its script in out/SCRIPT and its pictures
// in out/shots, against the game's server on the device of one of its
// seeded players (Aurora): the server knows the device as hers.
Outcome runOnAurorasDevice(const fs::path& out, const GameServer& server, const std::string& script)
{
    // Her application has been on the device since before her performances
    // were judged, so the judging sessions are news to her inbox.
    fs::create_directories(out / "home");
    std::ofstream(out / "home" / "appPrefs.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>timestampLastServerEvent</key><integer>"
        << kSeededAt - 3600 << "</integer></dict></plist>";
    return run("PETAL_HOME=" + (out / "home").string() + " PETAL_APP_URL=" + server.baseURL() +
               " PETAL_JUDGING_URL=" + server.judgingURL() + " PETAL_SHA_HASH_SECRET=" + kAppSecret +
               " PETAL_TARVO_SHA_HASH_SECRET=" + kTarvoSecret + " PETAL_DEVICE_ID=SEED0 " + HOST_EXE +
               " --headless --no-sound --script " + (out / script).string() + " --frames 100000 --png-dir " +
               (out / "shots").string());
}

::testing::AssertionResult shotMatches(const fs::path& out, const std::string& shot, const std::string& golden)
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!readPNG((out / "shots" / (shot + ".png")).string(), w, h, rgba))
        return ::testing::AssertionFailure() << "no picture " << shot;
    return matchesGolden(std::string(HOST_GOLDEN_DIR) + "/screens/" + golden, w, h, rgba, 16);
}

// A headless run without sound of a script (written to out/script.txt) for
// so many frames, its pictures in out/shots; `options` go before the script.
Outcome runScript(const fs::path& out, const std::string& script, int frames, const std::string& options = "")
{
    std::ofstream(out / "script.txt") << script;
    return run("PETAL_HOME=" + (out / "home").string() + " " + HOST_EXE + " --headless --no-sound " + options +
               "--script " + (out / "script.txt").string() + " --frames " + std::to_string(frames) + " --png-dir " +
               (out / "shots").string());
}

// The script lines that wait for the start-up's questions on a first
// launch against the seeded server, and decline them: the tutorial, then
// the server's message of the day.
const std::string kFirstLaunchAnswered = std::string(kDeclineTutorial) + "0 await alert Hi 60\n0 answer Later\n";

// Against the game's server seeded with an Arena, on Aurora's device (she
// is not signed in here): the lists show the server's data. The screens are
// toured in three runs side by side, each a part of them in order (a whole
// tour takes three minutes in real time on a loaded machine); a part starts
// at a screen whose picture owes nothing to the one before it (the globe's
// screens follow each other in one part: its spinner turns on from one to
// the next).
class HostScreensTour : public ::testing::TestWithParam<int> {};

const char* const kTourPartsStart[] = {"home", "performanceBrowser", "alertSettings"};
constexpr int kTourParts = 3;

size_t tourIndex(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST_P(HostScreensTour, EveryScreenIsVisitedAndMatchesItsGolden)
{
    fs::path out = scratch("screens_" + std::to_string(GetParam()));
    GameServer server(seededArena((out / "server").string()), kAppSecret, kTarvoSecret);
    ASSERT_GT(server.port(), 0) << "the game's server did not start";
    const auto& all = LocalUIController::screenNames();
    const size_t from = tourIndex(all, kTourPartsStart[GetParam()]);
    const size_t to = GetParam() + 1 < kTourParts ? tourIndex(all, kTourPartsStart[GetParam() + 1]) : all.size();
    ASSERT_LT(from, to) << "a part's first screen is not among the screens";
    const std::vector<std::string> names(all.begin() + from, all.begin() + to);
    {
        std::ofstream script(out / "screens.txt");
        script << kFirstLaunchAnswered;
        double t = 0; // a line's time counts from the last await's end
        for (const auto& name : names) {
            t += 0.5;
            script << t << " screen " << name << "\n";
            if (auto listed = kListedOnScreen.find(name); listed != kListedOnScreen.end()) {
                script << t << " await text " << listed->second << " 60\n";
                t = 0;
            }
            t += secondsToSettle(name);
            script << t << " png " << name << "\n";
        }
        script << t + 0.5 << " quit\n";
    }
    Outcome r = runOnAurorasDevice(out, server, "screens.txt");
    if (noOffscreenGL(r))
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& name : names) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / "shots" / (name + ".png")).string(), w, h, rgba)) << name;
        EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/screens/" + name + ".png", w, h, rgba, 16))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Thirds, HostScreensTour, ::testing::Range(0, kTourParts));

// Aurora signs in on her device with her password (the name the server
// knows the device by is filled in; the server answers it is taken, and
// its password signs the device in): her statistics, her inbox and the
// details the Arena's lists open show her seeded data.
TEST(HostScreens, SignedInTheStatisticsInboxAndDetailsShowTheArena)
{
    fs::path out = scratch("signed_in");
    GameServer server(seededArena((out / "server").string()), kAppSecret, kTarvoSecret);
    ASSERT_GT(server.port(), 0) << "the game's server did not start";
    std::ofstream(out / "signed_in.txt")
        << kFirstLaunchAnswered
        << "0.5 screen registerScreen\n"
           "0.5 await text This device already uses this name. 60\n"
           "0.5 tap 160 315\n" // Register
           "0 await alert Registration Failed 60\n"
           "0.2 answer OK\n"
           "0.8 tap 210 220\n" // the password
           "0 await keyboard 5\n"
           "0.2 text " << kSeededPassword << "\n"
           "0.4 key return\n"
           "1.0 png password\n"
           "1.1 tap 160 315\n"
           "0 await alert Registration Succeeded 60\n"
           "0.2 answer OK\n"
           "1.0 screen arena\n"
           "2.0 tap 229 362\n" // Account
           "2.0 await text Aurora 60\n"
           "1.0 png account\n"
           "1.0 screen myPerformances\n"
           "2.0 png stats\n"
           "2.1 tap 160 468\n" // Judge
           "2.1 await text Slide & Glide 60\n"
           "1.0 png statsJudge\n"
           "1.1 tap 266 468\n" // Performer
           "1.1 await text Morning Reed 60\n"
           "1.0 png statsPerformer\n"
           "1.1 screen notifications\n"
           "1.1 await text Emeka, Dmitri, Bruno 60\n"
           "1.5 png inbox\n"
           "1.6 screen performanceBrowser\n"
           "1.6 await text Morning Reed 60\n"
           "0.5 tap 305 89\n" // the first row's disclosure button
           "0.5 await text Emeka, Dmitri, Bruno 60\n"
           "1.5 png performanceDetail\n"
           "1.6 screen worldRankings\n"
           "1.6 await text Finland 60\n"
           "0.5 tap 305 63\n"
           "0.5 await text Morning Reed 60\n"
           "1.5 png judgeDetail\n"
           "1.6 key escape\n"
           "3.0 tap 120 468\n" // Performers
           "4.5 tap 305 63\n"
           "4.5 await text Morning Reed 60\n"
           "1.5 png performerDetail\n"
           "1.6 quit\n";
    Outcome r = runOnAurorasDevice(out, server, "signed_in.txt");
    if (noOffscreenGL(r))
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    for (auto [shot, golden] : {std::pair{"password", "registerScreen_password.png"},
                                std::pair{"account", "loggedInAccountSettings_signedIn.png"},
                                std::pair{"stats", "myPerformances_signedIn.png"},
                                std::pair{"statsJudge", "myPerformances_judge.png"},
                                std::pair{"statsPerformer", "myPerformances_performer.png"},
                                std::pair{"inbox", "notifications_signedIn.png"},
                                std::pair{"performanceDetail", "performanceDetail.png"},
                                std::pair{"judgeDetail", "judgeDetail.png"},
                                std::pair{"performerDetail", "performerDetail.png"}})
        EXPECT_TRUE(shotMatches(out, shot, golden)) << shot;
}

// The first frame is the start screen, not the bare instrument; Escape on
// it goes nowhere, and after a tap on Help it comes back.
TEST(HostScreens, StartsOnTheStartScreenAndEscapeGoesBack)
{
    fs::path out = scratch("start");
    Outcome r = runScript(out,
                          std::string(kDeclineTutorial) + "0.5 png start\n"
                                                          "0.6 key escape\n"
                                                          "1.0 png still_start\n"
                                                          "1.2 tap 160 353\n" // Help
                                                          "2.5 png help\n"
                                                          "2.6 key escape\n"
                                                          "3.8 png back\n",
                          200);
    if (noOffscreenGL(r))
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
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

// Yes to the first launch's question opens the tutorial upright, its bar
// open across the top (Back, Done, Next); Next pages through it and, on
// the last page, ends it on the start screen.
TEST(HostScreens, TheTutorialOfTheFirstLaunchShowsUprightAndPagesToItsEnd)
{
    fs::path out = scratch("tutorial");
    Outcome r = runScript(out,
                          "0 await alert Would you like to see a tutorial? 120\n"
                          "0 answer Yes\n"
                          "1.5 png page1\n"
                          "1.6 tap 288 21\n" // Next
                          "2.0 png page2\n"
                          "2.1 tap 288 21\n"
                          "2.5 png page3\n"
                          "2.6 tap 288 21\n"
                          "4.0 png end\n",
                          300);
    if (noOffscreenGL(r))
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    for (auto [shot, golden] : {std::pair{"page1", "tutorial_page1.png"}, std::pair{"page2", "tutorial_page2.png"},
                                std::pair{"page3", "tutorial_page3.png"}})
        EXPECT_TRUE(shotMatches(out, shot, golden)) << shot;
    if (!std::getenv("UPDATE_GOLDENS")) { // the start screen's golden is written by the screens' test
        EXPECT_TRUE(shotMatches(out, "end", "home.png"));
    }
}

// A headless run without sound on a screen, its script in out/script.txt,
// its pictures in out/shots.
Outcome runOnScreen(const fs::path& out, const std::string& screen, const std::string& script)
{
    return runScript(out, kDeclineTutorial + script, 3000, "--screen " + screen + " ");
}

// The registration form's bar shows its title and its back button's title
// whole, reached from Submit Performance and from the alert settings.
TEST(HostScreens, TheRegistrationFormsBarShowsItsTitlesWholeFromEveryWayThere)
{
    fs::path out = scratch("register_titles");
    Outcome r = runOnScreen(out, "performSubmit",
                            "0.5 tap 160 290\n" // Submit
                            "0 await screen registerScreen 10\n"
                            "1.5 png fromSubmit\n"
                            "1.6 screen alertSettingsNoAccount\n"
                            "2.4 tap 160 196\n" // Create Account
                            "2.4 await screen registerScreen 10\n"
                            "1.5 png fromAlerts\n"
                            "1.6 quit\n");
    if (noOffscreenGL(r))
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(shotMatches(out, "fromSubmit", "registerScreen_fromSubmit.png"));
    EXPECT_TRUE(shotMatches(out, "fromAlerts", "registerScreen_fromAlerts.png"));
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
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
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
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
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
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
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
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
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
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("petal-slidehorn: script line 1: await text Nothing Like This: not reached within 1 s "
                         "(on top: home; showing: \"Petal Slidehorn\", \"Slide, blow and play for the world\""),
              std::string::npos)
        << r.out;
}

} // namespace
