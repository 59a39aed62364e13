// The main view: the full-screen view over the OpenGL drawing on which the
// splash, the toolbar and the main controller's screens sit. A finger that
// lands on none of them passes through to the drawing underneath (the
// instrument and the globe take their touches from there).
#pragma once

#include "TQMainView.h"

class PSLMainView final : public TQMainView {
public:
    using TQMainView::TQMainView;
    const char* className() const override { return "PSLMainView"; }

    UIView* hitTest(CGPoint point, const UIEvent* event = nullptr) override
    {
        UIView* hit = TQMainView::hitTest(point, event);
        return hit == this ? nullptr : hit;
    }
};
