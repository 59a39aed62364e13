// The area a screen pushed under the application's top bar gets: the
// 480-point screen less the 44-point bar. A screen's view and what fills it
// are made this size, so that nothing is left bare at the bottom.
#pragma once

#include "UINavigationController.h"

#include <memory>
#include <vector>

inline constexpr CGFloat kScreenHeightUnderBar = 480 - UINavigationController::kBarHeight;

// A screen's view that keeps the views it is filled with at its own size,
// whatever size the navigation or the tab bar controller gives the screen.
class PSLFillingView : public UIView {
public:
    using UIView::UIView;
    void fillWith(const std::shared_ptr<UIView>& view)
    {
        m_filling.push_back(view);
        addSubview(view);
        view->setFrame(bounds());
    }
    void layoutSubviews() override
    {
        for (const auto& filling : m_filling)
            if (auto view = filling.lock())
                view->setFrame(bounds());
    }

private:
    std::vector<std::weak_ptr<UIView>> m_filling;
};
