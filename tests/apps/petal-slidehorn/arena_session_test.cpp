// A whole Arena session as players live it: four instances of the
// application, headless, against the game's server on loopback. Three
// judges register from the Arena's Judge button and wait; a performer
// performs a song, registers and submits it, and the four are seated, each
// in the middle of their account's country. On the turning earth the judges
// and the performer are presented, the performance plays on every screen,
// and the judges react: one with an emoticon and a typed comment, one with
// a single emoticon only, one with an emoticon and another comment. When it ends each judge sets a score,
// types a final comment, sees the results and leaves with a Petal Token
// and the "First Time Judge" achievement; the last one then observes the
// judged session and sees every judge's reactions again. Every step waits
// for its state (the scripts' await lines); only the judges' time on the
// results, where the others' scores come in, is a margin, and what came is
// checked in every instance's log.
#include "CountryCentres.h"
#include "app_instances.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <gtest/gtest.h>
#include "set_up_skip.h"

namespace {

using namespace app_instances;

constexpr int kJudges = 3;

// Landscape points of the globe (X to the right, Y down, 480 x 320) as the
// portrait window the script taps: x = 320 - Y, y = X.
std::string at(int X, int Y) { return std::to_string(320 - Y) + " " + std::to_string(X); }

// A finger down and up a few frames later, at a landscape point: the globe
// reads the fingers once a frame.
std::string touch(double time, int X, int Y, const char* what)
{
    const std::string point = at(X, Y);
    return std::to_string(time) + " down 1 " + point + "  # " + what + "\n" + std::to_string(time + 0.15) +
           " up 1 " + point + "\n";
}

// The emoticon picker (opened over the own seat), then the emoticon of the
// id in its six columns and two rows.
std::string emoticon(double time, int id)
{
    return touch(time, 240, 250, "the emoticon picker") +
           touch(time + 0.6, 84 + 60 * (id % 6), 236 + 60 * (id / 6), "an emoticon");
}

// The own comment bubble, then, once the keyboard is up, the words typed
// and sent. The lines after it count from the keyboard.
std::string liveComment(double time, const std::string& words)
{
    return touch(time, 390, 244, "the comment bubble: the keyboard comes") + "0 await keyboard 20\n0.3 text " +
           words + "\n0.7 key return\n";
}

struct Judge {
    std::string handle;
    std::string reactions; // script lines while the performance plays
    int emoticon;
    std::string liveComment; // empty: none
    std::string finalComment;
};

const Judge kJury[kJudges] = {
    {"jury1", emoticon(1.5, 7) + liveComment(3.0, "go on"), 7, "go on", "lovely"},
    {"jury2", emoticon(1.5, 3), 3, "", "too short"}, // a single reaction
    {"jury3", emoticon(1.5, 0) + liveComment(3.0, "nice slide"), 0, "nice slide", "perfect"},
};

// A judge: registered from the Arena's Judge button, seated once the
// performer comes, reacting while the performance plays (the picker opens
// once the view has faded in, about a second after the first note), then
// the score (the slider at 8) and the final comment in the field that
// still holds the live one; the results for as long as the others' scores
// may take, then back with the token.
std::string judgeScript(const Judge& judge)
{
    std::string clear;
    for (size_t i = 0; i < judge.liveComment.size(); ++i)
        clear += "0.2 key backspace\n";
    return R"(# the first launch's tutorial question declined, then to the Arena's judging, registered on the way
0 await screen home
0 await alert Would you like to see a tutorial?
0.5 answer No
1.2 tap 160 306              # Arena
0 await screen arena
0.8 tap 88 236               # Judge: not signed in, so the registration comes
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text )" + judge.handle + R"(
1.2 key return
1.4 tap 160 315              # Register
0 await alert Registration Succeeded 60
0.5 tap 160 282              # OK: on to judging
0 await screen arenaInteraction 60
0 await event snippetPitch 180
)" + judge.reactions +
           R"(0 await event previewEnded 60
)" + touch(0.5, 347, 200, "the score slider at 8") +
           touch(1.2, 240, 289, "OK: the keyboard comes for the final comment") + "0 await keyboard 20\n" + clear +
           "0.4 text " + judge.finalComment + R"(
0.8 key return
12 png results
12.2 key escape              # the judged session counts
0 await alert You got a Petal Token! 30
0.5 png token
)";
}

// The last judge then observes the session it judged: the one the server
// has (Random).
const char* kObserve = R"(0.7 tap 160 319               # OK
# the Arena's Observe screen
1.5 screen performanceBrowser
0 await screen performanceBrowser 30
1.0 tap 43 66                # Random
0 await screen observeInteraction 30
0 await event previewEnded 120
1.0 png observed
1.2 quit
)";

// The performer, once on the globe, watches the performance played back to
// the judges and the results.
const char* kPerformerResults = R"(0 await event snippetPitch 180
0 await event previewEnded 60
12 png results
)";

class ArenaSession : public ServerAndInstances {
protected:
    // The song at a third of its speed: its performance plays long enough
    // for the judges' reactions.
    void SetUp() override
    {
        startServer({"performer", "jury1", "jury2", "jury3"},
                    std::string(SLIDEHORN_TEST_DIR) + "/arena_session_server/catalogue");
    }

    // The log's lines after the first one holding `mark`.
    std::string logAfter(const std::string& who, const std::string& mark)
    {
        const std::string all = log(who);
        const size_t at = all.find(mark);
        return at == std::string::npos ? std::string() : all.substr(at);
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether the achievements file of an instance has the achievement of this
// title completed.
bool completed(const fs::path& home, const std::string& title)
{
    const std::string list = read(home / "achievements.txt");
    const size_t entry = list.find("<string>" + title + "</string>");
    const size_t flag = list.find("<key>completed</key>", entry);
    return entry != std::string::npos && flag != std::string::npos &&
           list.compare(list.find("<integer>", flag), 11, "<integer>1<") == 0;
}

// Whether a line of `text` holds `first` and ends with `last` (which ends
// with the line feed).
bool hasLine(const std::string& text, const std::string& first, const std::string& last)
{
    for (size_t end = text.find(last); end != std::string::npos; end = text.find(last, end + 1)) {
        const size_t start = text.rfind('\n', end);
        const std::string line = text.substr(start == std::string::npos ? 0 : start, end - start);
        if (has(line, first))
            return true;
    }
    return false;
}

TEST_F(ArenaSession, ThreeJudgesJudgeAPerformanceToTheEndAndAnObserverSeesTheirReactions)
{
    const fs::path performer = dir / "performer";
    ASSERT_EQ(makeBreath(performer / "breath.wav").status, 0);
    write(performer / "script.txt", std::string(kPerformerScript) + kPerformerResults);
    for (int k = 0; k < kJudges; ++k)
        write(dir / kJury[k].handle / "script.txt", judgeScript(kJury[k]) + (k == kJudges - 1 ? kObserve : "1 quit\n"));

    std::vector<std::unique_ptr<Background>> judges;
    for (const Judge& judge : kJury)
        judges.push_back(std::make_unique<Background>(instance(judge.handle, "--frames 12000"),
                                                      dir / judge.handle / "pid"));
    Background first(instance("performer", "--audio-in " + (performer / "breath.wav").string() + " --frames 12000"),
                     performer / "pid");
    std::vector<Outcome> ended;
    for (auto& judge : judges)
        ended.push_back(judge->wait());
    if (ended[0].out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << ended[0].out;
    first.terminate();
    const Outcome& performed = first.wait();

    // Every run went as scripted: no await timed out, nothing failed.
    EXPECT_EQ(performed.status, 128 + SIGTERM) << performed.out << read(performer / "trace.txt");
    EXPECT_EQ(performed.out, "");
    for (int k = 0; k < kJudges; ++k) {
        EXPECT_EQ(ended[k].status, 0) << kJury[k].handle << ": " << ended[k].out
                                      << read(dir / kJury[k].handle / "trace.txt");
        EXPECT_EQ(ended[k].out, "") << kJury[k].handle;
    }
    EXPECT_TRUE(inOrder(screens(dir / "jury3" / "trace.txt"),
                        {"home", "arena", "registerScreen", "arenaInteraction", "performanceBrowser",
                         "observeInteraction"}))
        << read(dir / "jury3" / "trace.txt");

    // The server keeps the judged session: each judge's score, final comment
    // and reactions as they came.
    const auto stored = server->rows("SELECT name, score, comment, events FROM judging_judges ORDER BY name");
    ASSERT_EQ(stored.size(), 3u);
    for (int k = 0; k < kJudges; ++k) {
        const Judge& judge = kJury[k];
        EXPECT_EQ(stored[k][0], judge.handle);
        EXPECT_EQ(stored[k][1], 8) << judge.handle;
        EXPECT_EQ(stored[k][2], judge.finalComment) << judge.handle;
        const std::string events = stored[k][3];
        EXPECT_TRUE(has(events, ", " + std::to_string(judge.emoticon) + ", ")) << judge.handle << ": " << events;
        if (!judge.liveComment.empty()) {
            EXPECT_TRUE(has(events, "\"" + judge.liveComment + "\"")) << judge.handle << ": " << events;
        }
    }

    // The desktop has no location service: each judge sits, for everyone, in
    // the middle of the country of their account.
    const auto seats = server->rows("SELECT name, country, lat, lon FROM judging_judges ORDER BY name");
    ASSERT_EQ(seats.size(), 3u);
    for (const nlohmann::json& seat : seats) {
        const std::optional<CountryCentre> centre = countryCentre(seat[1].get<std::string>());
        ASSERT_TRUE(centre) << seat.dump();
        EXPECT_NEAR(seat[2].get<double>(), centre->latitude, 1e-4) << seat.dump();
        EXPECT_NEAR(seat[3].get<double>(), centre->longitude, 1e-4) << seat.dump();
    }

    // Every screen drew the final scores: the performer's and each judge's
    // (whose own score is drawn when it is submitted, the others' when the
    // server has them all).
    for (const std::string who : {"performer", "jury1", "jury2", "jury3"}) {
        const std::string results = logAfter(who, "done session_finalize, http code: 200");
        ASSERT_FALSE(results.empty()) << who << " never had the results: " << log(who);
        for (const Judge& judge : kJury)
            EXPECT_TRUE(hasLine(results, "final score 8 for slot ", "judge handle " + judge.handle + "\n"))
                << who << " lacks " << judge.handle << "'s final score: " << results;
    }

    // Each judge leaves with a token and "First Time Judge", which reaches
    // the server too; the performer has "First Time Performer".
    for (const Judge& judge : kJury) {
        EXPECT_TRUE(has(log(judge.handle), "gotToken")) << judge.handle;
        EXPECT_TRUE(completed(dir / judge.handle / "home", "First Time Judge")) << judge.handle;
    }
    // An account's achievements are kept under "u" and its id.
    const auto awarded = server->rows("SELECT u.handle, a.aid FROM achievements a JOIN users u ON "
                                      "substr(a.owner, 2) = CAST(u.id AS TEXT) ORDER BY u.handle, a.aid");
    for (const Judge& judge : kJury)
        EXPECT_NE(std::find(awarded.begin(), awarded.end(), nlohmann::json::array({judge.handle, 4})), awarded.end())
            << judge.handle << ": " << nlohmann::json(awarded).dump();
    EXPECT_TRUE(completed(performer / "home", "First Time Performer"));

    // The observer's replay: every judge's emoticon, the single one too, and
    // the typed comments, then the final comments.
    const std::string observed = logAfter("jury3", "observing random session");
    ASSERT_FALSE(observed.empty()) << log("jury3");
    for (int k = 0; k < kJudges; ++k) {
        const Judge& judge = kJury[k];
        EXPECT_TRUE(has(observed, "setting icon for judge:" + judge.handle)) << judge.handle << ": " << observed;
        const std::string bubble = "judge handle " + judge.handle + "\n";
        size_t bubbles = 0;
        for (size_t at = observed.find(bubble); at != std::string::npos; at = observed.find(bubble, at + 1))
            ++bubbles;
        EXPECT_GE(bubbles, 2u) << judge.handle << ": its reactions, then its final comment: " << observed;
    }
}

} // namespace
