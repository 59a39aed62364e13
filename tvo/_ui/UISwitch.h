// Switches, segmented controls, activity indicators and progress bars:
// small controls and views whose whole model is a value or two.
#pragma once

#include "UIControl.h"

// Four small widgets whose state is a value or two. The switch and the segmented control react to
// taps in tappedInside, which changes the value before sending the value-changed event, so a
// handler reads the new state; their setters send nothing. The activity indicator and the progress
// view only hold state set by the program. The switch takes just the origin of the frame it is
// given and is created 94 by 27.
class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = {}) : UIControl(CGRect{frame.origin, {94, 27}}) { opaque = false; }
    const char* className() const override { return "UISwitch"; }
    bool isOn() const { return m_on; }
    // Programmatic changes send no action.
    void setOn(bool on, bool animated = false) { m_on = on; }
    void describe(std::string& out) const override
    {
        out += m_on ? " on" : " off";
        UIControl::describe(out);
    }

protected:
    void tappedInside(CGPoint) override
    {
        m_on = !m_on;
        sendActionsForControlEvents(UIControlEventValueChanged);
    }

private:
    bool m_on = false;
};

// Holds a list of titles and the index of the selected one. The index is either kNoSegment or
// valid for the list, and each method that changes one of them keeps it so.
class UISegmentedControl : public UIControl {
public:
    explicit UISegmentedControl(std::vector<std::string> items = {}) : m_titles(std::move(items)) { opaque = false; }
    const char* className() const override { return "UISegmentedControl"; }

    static constexpr int kNoSegment = -1;
    int numberOfSegments() const { return int(m_titles.size()); }
    std::string titleForSegment(int i) const { return i >= 0 && i < numberOfSegments() ? m_titles[size_t(i)] : ""; }
    void setTitleForSegment(const std::string& title, int i)
    {
        if (i >= 0 && i < numberOfSegments())
            m_titles[size_t(i)] = title;
    }
    void insertSegment(const std::string& title, int at)
    {
        // A position out of range lands at the nearer end.
        at = std::clamp(at, 0, numberOfSegments());
        m_titles.insert(m_titles.begin() + at, title);
        // Keeps the same title selected: with segment 1 selected, inserting at 0 or 1 moves the
        // selection to 2, and inserting at 2 leaves it. With none selected nothing shifts, as the
        // position is at least 0.
        if (m_selected >= at)
            ++m_selected;
    }
    void removeAllSegments()
    {
        m_titles.clear();
        m_selected = kNoSegment;
    }
    int selectedSegmentIndex() const { return m_selected; }
    // Programmatic selection sends no action; out of range selects none.
    void setSelectedSegmentIndex(int i) { m_selected = i >= 0 && i < numberOfSegments() ? i : kNoSegment; }
    bool momentary = false;
    int segmentedControlStyle = 0;
    UIColor tintColor = UIColor::clearColor();

    int segmentAt(CGFloat x) const
    {
        // Rules out a division by zero below.
        if (m_titles.empty() || bounds().size.width <= 0)
            return kNoSegment;
        // With three segments over 300 points, x = 150 falls in segment 1. The right edge, x =
        // 300, would give 3 and is clamped to 2.
        int i = int((x - bounds().origin.x) / (bounds().size.width / numberOfSegments()));
        return std::clamp(i, 0, numberOfSegments() - 1);
    }
    void describe(std::string& out) const override
    {
        out += " segments=";
        for (size_t i = 0; i < m_titles.size(); ++i)
            out += (i ? "|" : "") + m_titles[i];
        out += " selected=" + std::to_string(m_selected);
        UIControl::describe(out);
    }

protected:
    void tappedInside(CGPoint local) override
    {
        int i = segmentAt(local.x);
        // A tap on the selected segment sends nothing, except in momentary mode.
        if (i == kNoSegment || (i == m_selected && !momentary))
            return;
        m_selected = i;
        sendActionsForControlEvents(UIControlEventValueChanged);
        // Cleared only after the event, so handlers can still read which segment was tapped. A
        // selection they set themselves is lost here.
        if (momentary)
            m_selected = kNoSegment;
    }

private:
    std::vector<std::string> m_titles;
    int m_selected = kNoSegment;
};

class UIActivityIndicatorView : public UIView {
public:
    // Starts hidden whatever hidesWhenStopped is set to later; startAnimating is what shows it.
    explicit UIActivityIndicatorView(CGRect frame = CGRectMake(0, 0, 20, 20)) : UIView(frame)
    {
        opaque = false;
        setHidden(true);
    }
    const char* className() const override { return "UIActivityIndicatorView"; }
    bool hidesWhenStopped = true;
    bool whiteStyle = true;
    void startAnimating()
    {
        m_animating = true;
        setHidden(false);
    }
    void stopAnimating()
    {
        m_animating = false;
        // With the flag off, a stopped indicator stays visible.
        if (hidesWhenStopped)
            setHidden(true);
    }
    bool isAnimating() const { return m_animating; }

private:
    bool m_animating = false;
};

class UIProgressView : public UIView {
public:
    // The height of the given frame is ignored; the bar is created 9 points high.
    explicit UIProgressView(CGRect frame = {}) : UIView(CGRect{frame.origin, {frame.size.width, 9}}) { opaque = false; }
    const char* className() const override { return "UIProgressView"; }
    double progress() const { return m_progress; }
    // Values outside the range are pulled to its ends, so 1.2 becomes 1.
    void setProgress(double p) { m_progress = std::clamp(p, 0.0, 1.0); }
    // The percentage is cut, not rounded: 0.999 prints as 99%.
    void describe(std::string& out) const override { out += " progress=" + std::to_string(int(m_progress * 100)) + "%"; }

private:
    double m_progress = 0;
};
