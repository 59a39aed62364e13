// The settings screen's controls and their round trip to the preferences.
#include "PSLSettingsController.h"

#include "PSLController.h"
#include "PSLPrefs.h"
#include "PSLScreenColors.h"
#include "TouchModeChoice.h"
#include "UILabel.h"

#include <cmath>

const std::array<const char*, 12> PSLSettingsController::kRootNames{
    "C  ", "C#", "D  ", "D#", "E  ", "F  ", "F#", "G  ", "G#", "A  ", "A#", "B  "};

namespace {

constexpr float kRadiusTolerance = 0.1f;
// The key's picker: the twelve notes' list, (32 - 4) x 12 - 4 points, ends
// 416 points down the screen (the view starts under the 44-point bar).
constexpr CGFloat kKeyTop = 8;
constexpr CGFloat kKeyHeight = 32;

std::shared_ptr<UILabel> caption(const std::string& text, CGFloat y)
{
    auto label = std::make_shared<UILabel>(CGRectMake(20, y, 280, 24));
    label->text = text;
    label->font = UIFont::boldSystemFontOfSize(18);
    label->textColor = UIColor::whiteColor();
    label->backgroundColor = UIColor::clearColor();
    return label;
}

} // namespace

std::shared_ptr<PSLSettingsController> PSLSettingsController::make(PSLPrefs& prefs, PSLController& modeController,
                                                                   LocalUIAppDelegate& appDelegate)
{
    auto controller = std::make_shared<PSLSettingsController>(prefs, modeController, appDelegate);
    controller->awakeFromNib();
    return controller;
}

PSLSettingsController::PSLSettingsController(PSLPrefs& prefs, PSLController& modeController,
                                             LocalUIAppDelegate& appDelegate)
    : m_prefs(prefs), m_modeController(modeController), m_appDelegate(appDelegate)
{
}

void PSLSettingsController::awakeFromNib() { m_needsInit = true; }

void PSLSettingsController::loadView()
{
    settingsView = std::make_shared<TQNoTouchView>(CGRectMake(0, 0, 320, 460));
    settingsView->backgroundColor = kScreenBackground;

    // The top bar names the screen; the controls start under it.
    const UIControl::Action changed = [this](UIControl* sender) { widgetChanged(sender); };

    // The key comes first, near the top: the list of twelve notes hangs
    // under its picker and must end above the screen's bottom edge.
    settingsView->addSubview(caption("Key", kKeyTop + 6));
    rootPicker = std::make_shared<TQButtonPicker>(CGRectMake(160, kKeyTop, 140, kKeyHeight));
    rootPicker->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(rootPicker);

    settingsView->addSubview(caption("Touch Mode", 68));
    touchModeSwitch = std::make_shared<UISwitch>(CGRectMake(206, 66, 94, 27));
    touchModeSwitch->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(touchModeSwitch);

    settingsView->addSubview(caption("Snap to Pitch", 118));
    snapToPitchControl = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Strong", "Medium", "Light"});
    snapToPitchControl->setFrame(CGRectMake(20, 148, 280, 36));
    // Never without a selection, so that the action always finds a radius.
    snapToPitchControl->setSelectedSegmentIndex(0);
    snapToPitchControl->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(snapToPitchControl);

    setView(settingsView);
}

void PSLSettingsController::viewWillAppear(bool) { willShowView(); }

void PSLSettingsController::viewWillDisappear(bool)
{
    if (rootPicker)
        rootPicker->showList(false);
}

void PSLSettingsController::willShowView()
{
    view(); // the controls exist from here on
    if (m_needsInit) {
        m_needsInit = false;
        rootPicker->backGroundAlpha = 1.0;
        rootPicker->setList(std::vector<TQPickerItem>(kRootNames.begin(), kRootNames.end()));
    }
    rootPicker->selectItem(int(m_prefs.root) - kLowestRoot);
    selectSegmentForRadius(m_prefs.pitchRadius);
    touchModeSwitch->setOn(m_prefs.touchMode != 0);
}

void PSLSettingsController::selectSegmentForRadius(float radius)
{
    for (int segment = 0; pitch_radii[size_t(segment)] != -1.0f; ++segment) {
        if (std::fabs(pitch_radii[size_t(segment)] - radius) < kRadiusTolerance) {
            snapToPitchControl->setSelectedSegmentIndex(segment);
            return;
        }
    }
    // No segment has this radius: the selection stays as it was.
}

void PSLSettingsController::widgetChanged(UIControl*)
{
    const int note = rootPicker->getSelectedIndex();
    if (note >= 0 && note < int(kRootNames.size()))
        m_prefs.root = std::uint32_t(note + kLowestRoot);
    const int segment = snapToPitchControl->selectedSegmentIndex();
    if (segment >= 0 && segment < kSegmentCount)
        m_prefs.pitchRadius = pitch_radii[size_t(segment)];
    // Without a microphone the switch goes back on: touch mode stays.
    if (touchModeSwitch->isOn() != (m_prefs.touchMode != 0))
        touchModeSwitch->setOn(chooseTouchMode(touchModeSwitch->isOn(), m_prefs, m_appDelegate));
    m_modeController.rootChanged();
}
