// The settings screen: the instrument's key (root note), how strongly the
// pitch snaps to the song's notes, and touch mode, read from and written to
// the preferences.
#pragma once

#include "TQButtonPicker.h"
#include "TQNoTouchView.h"
#include "UISwitch.h"
#include "UIViewController.h"

#include <array>
#include <memory>

class LocalUIAppDelegate;
class PSLController;
class PSLPrefs;

class PSLSettingsController : public UIViewController {
public:
    // The pitch radius of each segment, strongest snap first; -1 ends the table.
    static constexpr std::array<float, 4> pitch_radii{10.0f, 7.0f, 4.0f, -1.0f};
    static constexpr int kSegmentCount = 3;
    // Picker index i stands for root note i + kLowestRoot.
    static constexpr int kLowestRoot = 60;
    static const std::array<const char*, 12> kRootNames;

    // A screen as its interface file makes it: built, then awakeFromNib.
    static std::shared_ptr<PSLSettingsController> make(PSLPrefs& prefs, PSLController& modeController,
                                                       LocalUIAppDelegate& appDelegate);
    PSLSettingsController(PSLPrefs& prefs, PSLController& modeController, LocalUIAppDelegate& appDelegate);
    const char* className() const override { return "PSLSettingsController"; }

    void awakeFromNib();
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Shows the preferences in the three controls (the picker's list is set
    // the first time only).
    void willShowView();
    // The action of all three controls: the preferences take their values
    // (touch mode as the player's choice of it goes).
    void widgetChanged(UIControl* sender);

    bool needsInit() const { return m_needsInit; }

    std::shared_ptr<TQNoTouchView> settingsView;
    std::shared_ptr<TQButtonPicker> rootPicker;
    std::shared_ptr<UISegmentedControl> snapToPitchControl;
    std::shared_ptr<UISwitch> touchModeSwitch;

private:
    void selectSegmentForRadius(float radius);

    PSLPrefs& m_prefs;
    PSLController& m_modeController;
    LocalUIAppDelegate& m_appDelegate;
    bool m_needsInit = false;
};
