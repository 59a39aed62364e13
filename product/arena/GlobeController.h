// The Arena view: the earth that turns to each judge and the performer, the
// judges' seats with their emoticons, the performance with live emoticons
// and comments, the replay of an observed session, the judge's final score
// and comment, and the results. The mode controller updates and draws it
// once per frame in globe mode and hands it the touches; the network
// manager reaches it through PSLArenaGlobe. Main thread only, except the
// note level, which the engine's side may write from its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "GlobeModel.h"
#include "PSLNetworkMgrDelegates.h"

struct CurrentTouches;
class EmoticonMgr;
class GlobeOutlets;
struct GlobeScene;

class GlobeController final : public PSLArenaGlobe {
public:
    GlobeController();
    ~GlobeController() override;
    GlobeController(const GlobeController&) = delete;
    GlobeController& operator=(const GlobeController&) = delete;

    // The mode controller's emoticon table and textures (Petal atlas, glow),
    // given before initOnLoad.
    void setSharedResources(const EmoticonMgr* emoticons, unsigned petalTexture, unsigned glowTexture);
    // Where the globe's calls go (the application's, or a test's); null puts
    // back the idle outlets.
    void setOutlets(GlobeOutlets* outlets);
    // The outlets handed in; none: the idle ones answer.
    const GlobeOutlets* outlets() const { return m_outlets; }
    // The country-flag atlas (0: no flags drawn).
    void setFlagTexture(unsigned texture);

    void initOnLoad();
    bool isLoaded() const { return m_loaded; }
    void update(float dt);
    void render();
    void touchEvent(const CurrentTouches& touches);

    // Sessions.
    void startJudgeSession();
    void startPerformerSession();
    void startObserveSession();
    void terminateSession();
    void simulateHitCancel();
    void playerCommentUpdate(const char* text);
    void setNoteOn(float level);
    void setNoteOff();
    void playbackEnded();

    // The network manager's side.
    void newJudgeSession(std::shared_ptr<const JudgeSession> session) override;
    void newJudgeSession(const JudgeSession* session);
    void loadingCompleted() override;
    void updateNrOfJudges(int judges) override;
    void updateJudgeEmoticon(const std::string& handle, int emoticonId) override;
    void updateJudgeComment(const std::string& handle, const std::string& comment) override;
    void updateJudgeFinalScore(const std::string& handle, int score) override;
    void showFinalScore() override;
    void setSongTime(float seconds) override;
    void resetMelody(double mediaTime) override;

    // The texts and panel slides.
    void redrawLoadingText();
    void redrawJudgeTextScreens();
    void clearAllJudgeComments();
    void updateJudgeTextScreens();
    void hideJudgeTextScreens();
    void updatePresentJudgeTextScreens();
    void hidePresentJudgeTextScreens();

    int sessionState() const { return m_model.state; }
    const GlobeModel& model() const { return m_model; }
    // Tests and benchmarks: the scene as built (null before initOnLoad).
    const GlobeScene* scene() const { return m_scene.get(); }
    // The slider value, for a session that starts where a test wants it.
    void setSliderValue(float value) { m_model.sliderValue = value; }
    bool noteOn() const { return m_noteOn.load(std::memory_order_relaxed); }
    float noteLevel() const { return m_noteLevel.load(std::memory_order_relaxed); }

private:
    GlobeOutlets& out() const;
    void startSession(bool judge, bool live);
    void resetGlobe();
    void clearTrack();
    void rebuildSessionTexts();
    void setLoadingCamera();
    void setUpdateLoadingCameraPosition(float dt);
    void aimAtJudge(int index);
    void aimAtPerformer();
    void updatePresentation(float dt);
    void seatAndIconStep(float dt);
    void calcEarthRotation(float dt);
    void songTimeStep(float dt);
    void redrawSongTime();
    void updateJudgePlayback();
    void setIcon(const std::string& handle, int emoticonId);
    void setEveryEmoticon(int emoticonId);
    void cancelByRole();
    int slotOf(const std::string& handle) const;
    void drawComment(int slot, const std::string& text);
    // The bubble's smallest font size, measured once.
    float smallestCommentSize();
    void setFlag(int flagIndex, const std::string& code);
    void touchPressed(float x, float y, bool& stop);
    void touchesEnded();
    void pickEmoticon(float X, float Y, bool& stop);

    // Drawing, by layer.
    void renderEarth();
    void renderBackground();
    void renderPerformanceLayer();
    void renderNotes();
    void renderSeats();
    void renderLoading();
    void renderSpinner();
    void renderPresentation();
    void renderMarker();
    void renderPerformanceOverlay();
    void renderEmoticonPicker();
    void renderFade();
    void renderFinalScore();
    void renderFinalComment();

    GlobeModel m_model;
    std::unique_ptr<GlobeScene> m_scene;
    const EmoticonMgr* m_emoticons = nullptr;
    GlobeOutlets* m_outlets = nullptr;
    unsigned m_petalTexture = 0, m_glowTexture = 0, m_flagTexture = 0;
    bool m_loaded = false;
    std::string m_shownSessionId;
    float m_smallestCommentSize = 0;
    // Written by whoever delivers the played-back notes, read by the frame.
    std::atomic<bool> m_noteOn{false};
    std::atomic<float> m_noteLevel{0.0f};
};
