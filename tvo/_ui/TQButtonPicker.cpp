// The button picker: its list, opening and closing, choosing, and the
// double chevron it draws.
#include "TQButtonPicker.h"

#include "TQUIUtils.h"
#include "UIWindow.h"

#include <algorithm>
#include <cassert>

namespace {

const UIColor kPickerGreen = UIColor::rgba(0.1, 0.5, 0.1, 1);

} // namespace

// Runs the same setup that a picker loaded from an interface file gets. Called from the
// constructor, it is this class's version that runs, even for a derived object.
TQButtonPicker::TQButtonPicker(CGRect frame) : TQTransparentButton(frame) { awakeFromNib(); }

// An open list is also owned by the window, and its buttons' actions hold a plain pointer to this
// picker, so the list must leave the window first.
TQButtonPicker::~TQButtonPicker() { closeListView(); }

void TQButtonPicker::awakeFromNib()
{
    TQTransparentButton::awakeFromNib();
    m_listShown = false;
    m_selectedItemIndex = -1;
    backGroundAlpha = 1.0;
    autosetTitle = true;
    strokeColor = UIColor::white(1, 1);
    // The setup may run again after the constructor has done it once. Without the removal, a press
    // would then call iWasPressed() twice.
    removeTarget(this, UIControlEventTouchUpInside);
    addTarget(this, [this](UIControl*) { iWasPressed(); }, UIControlEventTouchUpInside);
}

std::string TQButtonPicker::nameOf(const TQPickerItem& item)
{
    if (auto* text = std::get_if<std::string>(&item))
        return *text;
    const auto& named = std::get<std::shared_ptr<const TQNamedItem>>(item);
    assert(named && "a picker item is a string or a named item");
    // With asserts compiled out, a null item gives an empty name.
    return named ? named->getName() : std::string();
}

void TQButtonPicker::closeListView()
{
    // Only takes the list out of the window; the picker keeps it for the next opening.
    if (m_listView)
        m_listView->removeFromSuperview();
}

// Builds the rows anew, copying the picker's present size, colours and corner radius. Later
// changes to these don't reach the rows, so set the look before the list.
void TQButtonPicker::setList(std::vector<TQPickerItem> items)
{
    m_itemsList = std::move(items);
    // A list still open in the window would stay there without an owner.
    closeListView();
    if (m_listShown) {
        m_listShown = false;
        roundedCorners = 15;
    }
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    const size_t n = m_itemsList.size();
    // With h = 44 and three items the height is 40 * 3 - 4 = 116. An empty list would give -4,
    // hence the lower limit of zero.
    const CGRect listFrame = CGRectMake(0, 0, w, std::max<CGFloat>(0, (h - 4) * CGFloat(n) - 4));
    m_listView = std::make_shared<UIView>(listFrame);
    m_listView->opaque = false;
    // The black backing is a view of its own beside the rows, so its alpha doesn't fade the
    // titles.
    m_listBackground = std::make_shared<UIView>(listFrame);
    m_listBackground->backgroundColor = UIColor::blackColor();
    m_listBackground->setAlpha(backGroundAlpha);
    m_listView->addSubview(m_listBackground);

    font = UIFont::systemFontOfSize(16);
    setTitleColor(kPickerGreen, UIControlStateHighlighted);
    for (size_t i = 0; i < n; ++i) {
        // Rows are h high but only h - 4 apart, so neighbours overlap by 4 points. With h = 44
        // they start at -4, 36 and 76, the first reaching up over the picker's lower edge.
        auto item = std::make_shared<TQTransparentButton>(CGRectMake(0, (h - 4) * CGFloat(i) - 4, w, h));
        item->showsTouchWhenHighlighted = true;
        item->font = UIFont::systemFontOfSize(16);
        item->radius = radius;
        item->fillColor = fillColor;
        item->strokeColor = strokeColor;
        item->drawMode = drawMode;
        item->lineWidth = lineWidth;
        item->roundedCorners = i + 1 == n ? kTQCornerBottomLeft | kTQCornerBottomRight : 0;
        item->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        item->setTitleColor(kPickerGreen, UIControlStateHighlighted);
        item->setTitleColor(UIColor::grayColor(), UIControlStateDisabled);
        item->setTitle(nameOf(m_itemsList[i]), UIControlStateNormal);
        item->addTarget(this, [this](UIControl* sender) { listButtonWasPressed(static_cast<UIButton*>(sender)); },
                        UIControlEventTouchUpInside);
        // Tags start at 1 because 0 is the default, which the list view and its backing keep.
        item->tag = int(i) + 1;
        m_listView->addSubview(item);
    }
}

void TQButtonPicker::showList(bool open)
{
    if (open && !m_listShown) {
        UIWindow* win = window();
        // Returns before the flag is set, so a later call can still open the list.
        if (!win || !m_listView)
            return; // nowhere to hang the list
        // The list hangs below the picker. As a subview of the picker it would lie outside its
        // parent's bounds and get no touches, so it goes into the window, above the views already
        // there.
        win->addSubview(m_listView);
        const CGRect f = frame();
        // The frame is in the superview's coordinates, so the lower left corner is converted by
        // the superview and not by the picker.
        const CGPoint corner = superview() ? superview()->convertPointToWindow({f.minX(), f.maxY()})
                                           : CGPoint{f.minX(), f.maxY()};
        CGRect list = m_listView->frame();
        list.origin = corner;
        m_listView->setFrame(list);
        // The lower corners become square where the list joins on.
        roundedCorners = kTQCornerTopLeft | kTQCornerTopRight;
    } else if (!open && m_listShown) {
        closeListView();
        roundedCorners = 15;
    }
    m_listShown = open;
}

void TQButtonPicker::listButtonWasPressed(UIButton* itemButton)
{
    if (!itemButton)
        return;
    m_selectedItemIndex = itemButton->tag - 1;
    if (autosetTitle)
        setTitle(itemButton->titleForState(UIControlStateNormal), UIControlStateNormal);
    // The index and title are set and the list is closed before the event goes out, so a handler
    // sees the finished choice.
    showList(false);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// Choosing from code sends no value-changed event. An index outside the list is kept as it is and
// blanks the title.
void TQButtonPicker::selectItem(int index)
{
    m_selectedItemIndex = index;
    if (!autosetTitle)
        return;
    if (index < 0 || size_t(index) >= m_itemsList.size())
        setButtonTitle("");
    else
        setButtonTitle(nameOf(m_itemsList[size_t(index)]));
}

void TQButtonPicker::enableItem(int index, bool enable)
{
    // The cast gives null for an unknown index or a missing list. An index of -1 searches for tag
    // 0 and finds the list view itself, which is no control, so nothing happens.
    if (auto* button = dynamic_cast<UIControl*>(getSubItemWithTag(m_listView.get(), index + 1).view))
        button->setEnabled(enable);
}

void TQButtonPicker::setAlphaValue(double alpha)
{
    setAlpha(alpha);
    // The list is not below the picker in the view tree and so does not inherit its alpha.
    if (m_listView)
        m_listView->setAlpha(alpha);
}

void TQButtonPicker::setButtonTitle(const std::string& title)
{
    setTitle(title, UIControlStateNormal);
    setTitle(title, UIControlStateHighlighted);
}

void TQButtonPicker::drawRect(CGContext& context, CGRect rect)
{
    TQTransparentButton::drawRect(context, rect);
    // Measured from the bounds, so the chevrons sit at the picker's right
    // end wherever the picker is placed.
    const CGFloat X = rect.maxX(), Y = rect.midY();
    // Each chevron is two lines that meet at its lower tip. For X = 100 and Y = 20 the upper tip
    // is (60, 18), with arms up to (52, 10) and (68, 10); the second chevron sits 7 points lower.
    const CGPoint segments[] = {
        {X - 40, Y - 2}, {X - 48, Y - 10}, {X - 40, Y - 2}, {X - 32, Y - 10},
        {X - 40, Y + 5}, {X - 48, Y - 3},  {X - 40, Y + 5}, {X - 32, Y - 3},
    };
    context.saveGState();
    context.setStrokeColor(strokeColor);
    context.setLineWidth(lineWidth);
    context.strokeLineSegments(segments, sizeof segments / sizeof segments[0]);
    context.restoreGState();
}

void TQButtonPicker::describe(std::string& out) const
{
    out += " selected=" + std::to_string(m_selectedItemIndex);
    if (m_listShown)
        out += " open";
    TQTransparentButton::describe(out);
}
