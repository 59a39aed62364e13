// The settings screen's controls and their round trip to the preferences.
#include "PSLSettingsController.h"

#include "PSLController.h"
#include "PSLPrefs.h"
#include "PSLScreenColors.h"
#include "UILabel.h"

#include <cmath>

const std::array<const char*, 12> PSLSettingsController::kRootNames{
    "C  ", "C#", "D  ", "D#", "E  ", "F  ", "F#", "G  ", "G#", "A  ", "A#", "B  "};

namespace {

constexpr float kRadiusTolerance = 0.1f;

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

std::shared_ptr<PSLSettingsController> PSLSettingsController::make(PSLPrefs& prefs, PSLController& modeController)
{
    auto controller = std::make_shared<PSLSettingsController>(prefs, modeController);
    controller->awakeFromNib();
    return controller;
}

PSLSettingsController::PSLSettingsController(PSLPrefs& prefs, PSLController& modeController)
    : m_prefs(prefs), m_modeController(modeController)
{
}

void PSLSettingsController::awakeFromNib() { m_needsInit = true; }

void PSLSettingsController::loadView()
{
    settingsView = std::make_shared<TQNoTouchView>(CGRectMake(0, 0, 320, 460));
    settingsView->backgroundColor = kScreenBackground;

    // The top bar names the screen; the controls start under it.
    const UIControl::Action changed = [this](UIControl* sender) { widgetChanged(sender); };

    settingsView->addSubview(caption("Touch Mode", 26));
    touchModeSwitch = std::make_shared<UISwitch>(CGRectMake(206, 24, 94, 27));
    touchModeSwitch->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(touchModeSwitch);

    settingsView->addSubview(caption("Snap to Pitch", 76));
    snapToPitchControl = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Strong", "Medium", "Light"});
    snapToPitchControl->setFrame(CGRectMake(20, 106, 280, 36));
    // Never without a selection, so that the action always finds a radius.
    snapToPitchControl->setSelectedSegmentIndex(0);
    snapToPitchControl->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(snapToPitchControl);

    // The picker comes last: its list hangs over the controls below it.
    settingsView->addSubview(caption("Key", 168));
    rootPicker = std::make_shared<TQButtonPicker>(CGRectMake(160, 162, 140, 36));
    rootPicker->addTarget(this, changed, UIControlEventValueChanged);
    settingsView->addSubview(rootPicker);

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
    m_prefs.touchMode = touchModeSwitch->isOn() ? 1 : 0;
    m_modeController.rootChanged();
}
