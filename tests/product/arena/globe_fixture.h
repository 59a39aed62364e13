// The globe under test on the headless OpenGL ES context: its own emoticon
// table, outlets that record every call, a media clock the test moves, and
// helpers that run frames, touch in either orientation and build sessions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CurrentTouches.h"
#include "EmoticonMgr.h"
#include "GlobeController.h"
#include "GlobeOutlets.h"
#include "GlobeScene.h"
#include "JudgeSession.h"
#include "SGTexture.h"
#include "TQMediaClock.h"
#include "sg_fixture.h"

class RecordingOutlets : public GlobeOutlets {
public:
    void startReadyCheck() override { add("startReadyCheck"); }
    void judgeEmoticonUpdate(const std::string& handle, int id) override
    {
        add("judgeEmoticonUpdate " + handle + " " + std::to_string(id));
    }
    void judgeCommentUpdate(const std::string& handle, const std::string& comment) override
    {
        add("judgeCommentUpdate " + handle + " " + comment);
    }
    void finalScoreSubmit(int score, const std::string& comment) override
    {
        add("finalScoreSubmit " + std::to_string(score) + " " + comment);
    }
    void reportAbuse(const std::string& handle) override { add("reportAbuse " + handle); }
    void observerHeart() override { add("observerHeart"); }
    void sessionCancelledJudge() override { add("sessionCancelledJudge"); }
    void sessionCancelledPerformer() override { add("sessionCancelledPerformer"); }
    void sessionCancelledObserver() override { add("sessionCancelledObserver"); }
    void sessionCancelledAlert() override { add("sessionCancelledAlert"); }
    std::string shortSessionId() const override { return shortId; }
    void showJudgingMenuButton(bool show) override { add(std::string("showJudgingMenuButton ") + (show ? "1" : "0")); }
    void pingJudgingMenuButton(bool ping) override { add(std::string("pingJudgingMenuButton ") + (ping ? "1" : "0")); }
    void cancelJudgingWithAlert(bool alert) override
    {
        add(std::string("cancelJudgingWithAlert ") + (alert ? "1" : "0"));
    }
    void showCommentKeyboard() override { add("showCommentKeyboard"); }

    virtual void add(std::string call) { calls.push_back(std::move(call)); }
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
    // The calls that are not about the judging menu button.
    std::vector<std::string> withoutMenu() const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind("showJudgingMenuButton", 0) != 0 && call.rfind("pingJudgingMenuButton", 0) != 0)
                found.push_back(call);
        return found;
    }

    std::vector<std::string> calls;
    std::string shortId = "AB12CD34";
};

namespace globe_test {
inline double g_mediaTime = 500.0;
inline double mediaTime() { return g_mediaTime; }
} // namespace globe_test

// A session as the network manager builds it: three judges ("me" first for
// a judge), the performer and the song.
inline JudgeSession makeSession(bool judge, bool live)
{
    JudgeSession s;
    s.localIsJudge = judge;
    s.liveSession = live;
    s.sessionId = "SESSION-1";
    const char* names[3] = {judge ? "me" : "ada", "bo", "cy"};
    const char* countries[3] = {"FR", "US", "DE"};
    const float lat[3] = {48.8f, 40.7f, 52.5f}, lon[3] = {2.3f, -74.0f, 13.4f}, align[3] = {20, 50, 80};
    for (int k = 0; k < 3; ++k) {
        JudgeInfo& j = s.judges[k];
        j.name = names[k];
        j.countryId = countries[k];
        j.level = "Rookie";
        j.alignment = align[k];
        j.posLat = lat[k];
        j.posLong = lon[k];
        j.iconId = kEmoticonStart;
        j.finalScore = 7 + k;
        j.finalComment = k == 1 ? "" : "nice";
    }
    s.performer.name = "piper";
    s.performer.countryId = "SE";
    s.performer.level = "Novice";
    s.performer.posLat = 59.3f;
    s.performer.posLong = 18.1f;
    s.performer.dateStr = live ? "" : "2026-12-01";
    s.song.name = "Slide & Glide";
    return s;
}

class GlobeTest : public SGContext {
protected:
    int width() const override { return 320; }
    int height() const override { return 480; }

    void SetUp() override
    {
        SGContext::SetUp();
        if (IsSkipped())
            return;
        srandom(47);
        globe_test::g_mediaTime = 500.0;
        setMediaTimeSource(&globe_test::mediaTime);
        emoticons.initOnLoad();
        petal = SGTexture::loadCompressedTexture("Petalmap.pvr", false);
        glow = SGTexture::loadCompressedTexture("circle_glow.pvr", false);
        globe.setSharedResources(&emoticons, petal, glow);
        globe.setOutlets(&outlets);
        globe.initOnLoad();
        log.lines().clear();
    }
    void TearDown() override { setMediaTimeSource(nullptr); }

    // One frame as the mode controller runs it, the media clock moving with it.
    void frame(float dt = 1.0f / 30)
    {
        globe.update(dt);
        globe.render();
        globe_test::g_mediaTime += dt;
        states.push_back(globe.sessionState());
    }
    void frames(int n, float dt = 1.0f / 30)
    {
        for (int i = 0; i < n; ++i)
            frame(dt);
    }
    // Frames until the state is `state` (false after `limit` frames).
    bool runUntil(int state, int limit = 3000)
    {
        for (int i = 0; i < limit && globe.sessionState() != state; ++i)
            frame();
        return globe.sessionState() == state;
    }
    // A touch in portrait points, then in landscape points (X = y, Y = 320 - x).
    void touchPortrait(float x, float y)
    {
        CurrentTouches touches;
        touches.add(x, y);
        globe.touchEvent(touches);
    }
    void touchLandscape(float X, float Y) { touchPortrait(320.0f - Y, X); }
    void release()
    {
        CurrentTouches none;
        globe.touchEvent(none);
    }
    void tapLandscape(float X, float Y)
    {
        touchLandscape(X, Y);
        release();
    }
    static float sliderThumbXFor(float value) { return globe_math::sliderThumbX(value); }
    // The states the frames went through, each once in a row.
    std::vector<int> stateRuns() const
    {
        std::vector<int> runs;
        for (int s : states)
            if (runs.empty() || runs.back() != s)
                runs.push_back(s);
        return runs;
    }
    // The pixel under a landscape point in a portrait screenshot.
    const uint8_t* landscapePixel(const std::vector<uint8_t>& shot, float X, float Y) const
    {
        return pixel(shot, int(320.0f - Y), int(X));
    }

    // From a start to the performance with playback running.
    void playToPerformance(bool judge, bool live, const JudgeSession& session)
    {
        if (judge)
            globe.startJudgeSession();
        else if (live)
            globe.startPerformerSession();
        else
            globe.startObserveSession();
        globe.newJudgeSession(&session);
        globe.loadingCompleted();
        ASSERT_TRUE(runUntil(GLOBE_PERFORMANCE));
        globe.setSongTime(75.0f);
        globe.resetMelody(globe_test::g_mediaTime);
    }

    EmoticonMgr emoticons;
    RecordingOutlets outlets;
    GlobeController globe;
    unsigned petal = 0, glow = 0;
    std::vector<int> states;
};
