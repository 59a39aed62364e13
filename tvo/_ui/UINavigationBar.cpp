// Navigation bars: the item stack, part layout and taps.
#include "UINavigationBar.h"

#include "UITextMeasure.h"

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool)
{
    m_items = std::move(items);
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool)
{
    if (!item)
        return;
    if (delegate && !delegate->navigationBarShouldPushItem(this, item.get()))
        return;
    m_items.push_back(item);
    if (delegate)
        delegate->navigationBarDidPushItem(this, item.get());
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItem(bool)
{
    if (m_items.empty())
        return nullptr;
    auto item = m_items.back();
    m_items.pop_back();
    if (delegate)
        delegate->navigationBarDidPopItem(this, item.get());
    return item;
}

bool UINavigationBar::pressBackButton()
{
    if (backButtonTitle().empty())
        return false;
    auto keep = weak_from_this().lock();
    if (!delegate || delegate->navigationBarShouldPopItem(this, topItem()))
        popNavigationItem(true);
    return true;
}

std::string UINavigationBar::backButtonTitle() const
{
    UINavigationItem* top = topItem();
    UINavigationItem* back = backItem();
    if (!top || !back || top->hidesBackButton || top->leftBarButtonItem)
        return "";
    if (back->backBarButtonItem)
        return back->backBarButtonItem->title;
    return back->title.empty() ? "Back" : back->title;
}

namespace {

constexpr CGFloat kMargin = 5;       // from the bar's ends to its buttons
constexpr CGFloat kGap = 4;          // between the title and a button
constexpr CGFloat kArrow = 10;       // the back button's pointed end
constexpr CGFloat kBackPadding = 24; // the arrow and the room around the back title
constexpr double kTitleSize = 20;
constexpr double kBackTitleSize = 12;
constexpr double kSmallestBackTitleSize = 9;

bool fits(const std::string& text, const UIFont& font, CGFloat width)
{
    return sizeWithFont(text, font).width <= width;
}

} // namespace

// The title stands in the middle of the bar, as large as fits there (down
// to kSmallestCentredTitleSize). When the buttons leave it too little room
// in the middle it takes the room between them, set smaller if need be
// (down to kSmallestTitleSize); when even that is too little, the back
// title is set smaller (down to kSmallestBackTitleSize) to make room. Only
// texts too long for all of that are cut.
UINavigationBar::TextLayout UINavigationBar::textLayout() const
{
    TextLayout layout;
    const CGSize b = bounds().size;
    const std::string back = backButtonTitle();
    const auto placeBack = [&](const UIFont& font, CGFloat widest) {
        layout.backFont = font;
        const CGFloat w = std::min(std::ceil(sizeWithFont(back, font).width) + kBackPadding, widest);
        layout.backButton = {{kMargin, 7}, {w, 30}};
        layout.backTitle = {{kMargin + kArrow, 7}, {w - kArrow - 2, 30}};
    };
    layout.backFont = UIFont::boldSystemFontOfSize(kBackTitleSize);
    if (!back.empty())
        placeBack(layout.backFont, b.width / 2);
    UINavigationItem* top = topItem();
    if (!top || top->titleView)
        return layout;
    const std::string& title = top->title;
    const UIFont large = UIFont::boldSystemFontOfSize(kTitleSize);
    const CGRect right = rightItemFrame();
    const auto leftEnd = [&] { return std::max(layout.backButton.maxX(), leftItemFrame().maxX()); };
    const CGFloat rightSpace = right.isEmpty() ? 0 : b.width - right.minX();

    // In the middle, clear of the wider side.
    const CGFloat side = std::min<CGFloat>(std::max(leftEnd(), rightSpace) + kGap, b.width / 2 - 20);
    const CGFloat middle = b.width - 2 * side;
    layout.titleFont = fontToFitWidth(title, large, middle, kSmallestCentredTitleSize);
    layout.title = {{side, 0}, {middle, b.height}};
    if (fits(title, layout.titleFont, middle))
        return layout;

    // Between the buttons.
    const CGFloat end = right.isEmpty() ? b.width - kMargin : right.minX() - kGap;
    const auto between = [&] {
        const CGFloat start = leftEnd() + kGap;
        layout.title = {{start, 0}, {std::max<CGFloat>(0, end - start), b.height}};
        layout.titleFont = fontToFitWidth(title, large, layout.title.size.width, kSmallestTitleSize);
        return fits(title, layout.titleFont, layout.title.size.width);
    };
    if (between() || back.empty())
        return layout;

    // The back title gives way to the title at its smallest.
    const CGFloat titleWidth = std::ceil(sizeWithFont(title, large.fontWithSize(kSmallestTitleSize)).width);
    const CGFloat backRoom = end - kGap - titleWidth - kMargin;
    placeBack(fontToFitWidth(back, UIFont::boldSystemFontOfSize(kBackTitleSize), backRoom - kBackPadding,
                             kSmallestBackTitleSize),
              backRoom);
    between();
    return layout;
}

CGRect UINavigationBar::leftItemFrame() const
{
    UINavigationItem* top = topItem();
    if (!top || !top->leftBarButtonItem)
        return {};
    return {{5, 7}, {top->leftBarButtonItem->naturalWidth(), 30}};
}

CGRect UINavigationBar::rightItemFrame() const
{
    UINavigationItem* top = topItem();
    if (!top || !top->rightBarButtonItem)
        return {};
    CGFloat w = top->rightBarButtonItem->naturalWidth();
    return {{bounds().size.width - 5 - w, 7}, {w, 30}};
}

UINavigationBar::Part UINavigationBar::partAt(CGPoint p) const
{
    auto hit = [&](CGRect r) { return !r.isEmpty() && r.insetBy(-4, -7).contains(p); };
    UINavigationItem* top = topItem();
    if (hit(backButtonFrame()))
        return Part::Back;
    if (hit(leftItemFrame()) && top->leftBarButtonItem->enabled)
        return Part::Left;
    if (hit(rightItemFrame()) && top->rightBarButtonItem->enabled)
        return Part::Right;
    return Part::None;
}

void UINavigationBar::touchesBegan(const UITouchSet& touches, UIEvent&)
{
    m_pressed = touches.empty() ? Part::None : partAt(touches.front()->locationInView(this));
}

void UINavigationBar::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    Part pressed = m_pressed;
    m_pressed = Part::None;
    if (pressed == Part::None || touches.empty() || partAt(touches.front()->locationInView(this)) != pressed)
        return;
    auto keep = weak_from_this().lock();
    UINavigationItem* top = topItem();
    switch (pressed) {
    case Part::Back:
        pressBackButton();
        break;
    case Part::Left:
        if (auto item = top->leftBarButtonItem; item->action)
            item->action(item.get());
        break;
    case Part::Right:
        if (auto item = top->rightBarButtonItem; item->action)
            item->action(item.get());
        break;
    case Part::None:
        break;
    }
}

void UINavigationBar::describe(std::string& out) const
{
    UINavigationItem* top = topItem();
    out += " title=\"" + (top ? top->title : std::string()) + "\"";
    std::string back = backButtonTitle();
    if (!back.empty())
        out += " back=\"" + back + "\"";
    if (top && top->leftBarButtonItem)
        out += " left=\"" + top->leftBarButtonItem->title + "\"";
    if (top && top->rightBarButtonItem)
        out += " right=\"" + top->rightBarButtonItem->title + "\"";
}
