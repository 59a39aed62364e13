// A navigation bar that can leave out its background, so that only its
// items show over what lies below.
#pragma once

#include "UINavigationBar.h"

class PSLNavigationBar : public UINavigationBar {
public:
    using UINavigationBar::UINavigationBar;
    const char* className() const override { return "PSLNavigationBar"; }

    bool drawBar() const { return m_drawBar; }
    // The renderer draws every frame from the model, so storing the value is
    // all a redraw needs.
    void setDrawBar(bool drawBar) { m_drawBar = drawBar; }
    bool drawsBarBackground() const override { return m_drawBar; }

private:
    bool m_drawBar = false;
};
