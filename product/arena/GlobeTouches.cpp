// The Arena globe's touch areas: the loading screen's buttons, the
// performance's panels, report areas, comment bubble, heart and emoticon
// picker, and the final score's slider and OK button.
#include "GlobeController.h"

#include "CurrentTouches.h"
#include "GlobeOutlets.h"
#include "GlobeScene.h"
#include "SGLog.h"

// Turns touches on the globe into changes of the shared model and calls to the outlets. With at
// least one finger down, the touches go one by one to touchPressed, which picks the areas to test
// by the model's state. Cancel, alert-me and OK presses are only noted as flags there;
// touchesEnded acts on them once no touch is left. Panels, slider, heart and picker react at the
// press itself. A handler that sets `stop` keeps the event's remaining touches from being handled.
void GlobeController::touchEvent(const CurrentTouches& touches)
{
    if (!m_scene)
        return;
    if (touches.count <= 0) {
        touchesEnded();
        return;
    }
    m_model.fingerDown = true;
    bool stop = false;
    for (int i = 0; i < touches.count && i < CurrentTouches::kMaxTouches && !stop; ++i)
        touchPressed(touches.touches[i].x, touches.touches[i].y, stop);
}

void GlobeController::touchesEnded()
{
    m_model.fingerDown = false;
    if (m_model.cancelPressed) {
        SG_log("abort, cancel loading pressed!");
        cancelByRole();
    }
    if (m_model.alertMePressed) {
        SG_log("abort, alertme loading pressed!");
        m_model.alertMePressed = false;
        if (m_model.isPerformer()) {
            out().sessionCancelledAlert();
            out().cancelJudgingWithAlert(true);
        } else {
            out().cancelJudgingWithAlert(false);
        }
        m_model.state = GLOBE_IDLE;
    }
    if (m_model.okPressed && m_model.state == GLOBE_GET_FINAL_SCORE) {
        m_model.okPressed = false;
        m_model.state = GLOBE_FINAL_COMMENT;
        out().showCommentKeyboard();
    }
}

void GlobeController::touchPressed(float x, float y, bool& stop)
{
    GlobeScene& s = *m_scene;
    // The loading buttons are tested with the raw portrait x, y; the later screens use the
    // landscape X, Y.
    const Vector2 land = globe_math::landscapeTouch(x, y);
    const float X = land.x, Y = land.y;
    const int state = m_model.state;

    if (state == GLOBE_LOADING || state == GLOBE_GATHERING) {
        m_model.cancelPressed = s.cancelNormal.checkPointInside(x, y) != 0;
        // Only a performer has the alert-me button.
        m_model.alertMePressed = m_model.isPerformer() && s.alertMeNormal.checkPointInside(x, y) != 0;
        return;
    }

    if (state == GLOBE_GET_FINAL_SCORE) {
        m_model.okPressed = s.okNormal.checkPointInside(X, Y) != 0;
        // A press on OK leaves the slider alone, and so does a touch at Y 240 or beyond.
        if (!m_model.okPressed && Y < 240)
            m_model.sliderValue = globe_math::sliderValueAt(X);
        return;
    }

    if (state != GLOBE_PERFORMANCE && state != GLOBE_RESULTS)
        return;

    // An open picker swallows the touch, so nothing underneath it reacts.
    if (m_model.pickerOpen) {
        if (state == GLOBE_PERFORMANCE && m_model.isJudge())
            pickEmoticon(X, Y, stop);
        return;
    }

    // Slot 0 is the local judge's own, so a judge cannot toggle that panel.
    if (!m_model.isJudge() && s.seatArea[0].checkPointInside(X, Y))
        m_model.panelOpen[0] = !m_model.panelOpen[0];
    if (s.seatArea[1].checkPointInside(X, Y))
        m_model.panelOpen[1] = !m_model.panelOpen[1];
    if (s.seatArea[2].checkPointInside(X, Y))
        m_model.panelOpen[2] = !m_model.panelOpen[2];
    if (s.infoButton.checkPointInside(X, Y))
        m_model.performerPanel = !m_model.performerPanel;
    for (int k = 0; k < GlobeScene::kJudges; ++k)
        if (m_model.panelOpen[k] && s.reportArea[k].checkPointInside(X, Y))
            out().reportAbuse(m_model.judges[k].handle);
    if (state == GLOBE_PERFORMANCE && m_model.isJudge() && s.bubble[0].checkPointInside(X, Y)) {
        SG_log("show keyboard");
        out().showCommentKeyboard();
    }
    // `hearted` latches, so further touches send no second heart while it stays set.
    if (m_model.isObserver() && !m_model.hearted && s.heartNormal.checkPointInside(X, Y)) {
        m_model.hearted = true;
        out().observerHeart();
    }
    // The bounds are exclusive: X 200 misses, X 201 hits. `stop` keeps another finger of the same
    // event from picking an emoticon in the picker just opened.
    if (state == GLOBE_PERFORMANCE && m_model.isJudge() && X > 200 && X < 280 && Y > 190 && Y < 320) {
        m_model.pickerOpen = true;
        out().showJudgingMenuButton(false);
        stop = true;
    }
}

void GlobeController::pickEmoticon(float X, float Y, bool& stop)
{
    const int id = globe_math::emoticonCellAt(X, Y);
    // Outside the cells the picker stays open and the event's next touch is still tried.
    if (id < 0)
        return;
    const std::string& own = m_model.judges[0].handle;
    setIcon(own, id);
    out().judgeEmoticonUpdate(own, id);
    m_model.pickerOpen = false;
    out().showJudgingMenuButton(true);
    stop = true;
}
