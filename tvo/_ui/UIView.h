// Views: rectangles in a tree, with geometry (frame, bounds, center,
// transform), alpha, hidden, tag and user interaction, hit testing, and
// animations in which the model value changes at once while only what is
// drawn moves from the old value to the new one.
#pragma once

#include "UIColor.h"
#include "UIGeometry.h"
#include "UIResponder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIViewController;
class UIWindow;
struct UIAnimationTransaction;

enum class UIViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class UIViewContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4, Left = 7, Right = 8 };

// Told when a named animation ends (finished is false when a later change
// of the same property cut it short).
class UIViewAnimationDelegate {
public:
    virtual ~UIViewAnimationDelegate() = default;
    virtual void animationWillStart(const std::string& name, void* context) {}
    virtual void animationDidStop(const std::string& name, bool finished, void* context) {}
};

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    explicit UIView(CGRect frame = {});
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    virtual const char* className() const { return "UIView"; }

    // Geometry. The frame is in the superview's points: the bounding box of
    // the bounds turned by the transform about the center.
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return m_center; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(CGAffineTransform transform);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    int tag = 0;
    bool userInteractionEnabled = true;
    bool exclusiveTouch = false;
    bool opaque = true;
    bool clipsToBounds = false;
    UIColor backgroundColor = UIColor::clearColor();
    UIViewContentMode contentMode = UIViewContentMode::ScaleToFill;

    // The tree. A view keeps its subviews alive; its superview is not owned.
    UIView* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<UIView> view);
    void insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<UIView> view, const UIView* sibling);
    void insertSubviewAbove(std::shared_ptr<UIView> view, const UIView* sibling);
    // A view that leaves takes the focus from any view inside it, so the
    // keyboard goes with the screen it typed into.
    void removeFromSuperview();
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    bool isDescendantOfView(const UIView* view) const;
    // Depth first, this view included; null when none has the tag.
    UIView* viewWithTag(int tag);
    UIWindow* window() const;
    UIViewController* viewController() const { return m_viewController; }

    virtual void layoutSubviews() {}
    void setNeedsLayout() { layoutSubviews(); }
    virtual CGSize sizeThatFits(CGSize size) const { return m_bounds.size; }
    void sizeToFit();

    // Conversions between this view's points and its superview's, another
    // view's (null: the window's) and the window's.
    CGPoint convertPointToSuperview(CGPoint p) const;
    CGPoint convertPointFromSuperview(CGPoint p) const;
    CGPoint convertPointToWindow(CGPoint p) const;
    CGPoint convertPointFromWindow(CGPoint p) const;
    CGPoint convertPointToView(CGPoint p, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint p, const UIView* view) const;

    // The deepest view under a point in this view's points: hidden views,
    // views that take no touches and nearly transparent ones (alpha below
    // 0.01) are passed over with their subviews. Overridable.
    virtual UIView* hitTest(CGPoint point, const UIEvent* event = nullptr);
    virtual bool pointInside(CGPoint point, const UIEvent* event = nullptr) const;

    UIResponder* nextResponder() const override;

    // Animations, in the block form:
    //   UIView::beginAnimations("fade"); UIView::setAnimationDuration(0.5);
    //   view->setAlpha(0); UIView::commitAnimations();
    // The end is reported on the main run loop after delay + duration.
    static void beginAnimations(const std::string& name, void* context = nullptr);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationDelegate(UIViewAnimationDelegate* delegate);
    static void setAnimationDidStop(std::function<void(const std::string&, bool, void*)> handler);
    static void commitAnimations();
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // What is drawn at a time: the model values, or between an animation's
    // old and new values while it runs.
    struct Presentation {
        CGRect bounds;
        CGPoint center;
        CGAffineTransform transform;
        double alpha;
    };
    Presentation presentation(double now) const;
    bool isAnimating(double now) const;

    // One line of the text dump: the extra fields of this kind of view.
    virtual void describe(std::string& out) const {}

protected:
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    // Called after a subview was added, removed or moved in the order.
    virtual void didChangeSubviews() {}
    // Moves the subviews for which onTop is true above the others; each
    // group keeps its own order.
    void raiseSubviews(const std::function<bool(const UIView&)>& onTop);

private:
    friend class UIViewController;
    friend struct UIAnimationTransaction;
    enum Property { kBounds, kCenter, kTransform, kAlpha, kPropertyCount };
    struct PropertyAnimation {
        Property property;
        double from[6];
        double to[6];
        double start;
        double duration;
        UIViewAnimationCurve curve;
        std::shared_ptr<UIAnimationTransaction> transaction;
    };
    void readProperty(Property p, double* out) const;
    void changeProperty(Property p, const double* oldValue);
    void adopt(std::shared_ptr<UIView> view);
    void notifyMovedToWindow();
    // Takes the view out of its superview's list; `leaving` when it goes
    // out of the tree (not moved under another superview at once).
    void detachFromSuperview(bool leaving);
    // The focus held by this view or one inside it is given up.
    void resignFocusWithin();

    CGRect m_bounds;
    CGPoint m_center;
    CGAffineTransform m_transform;
    double m_alpha = 1;
    bool m_hidden = false;
    UIView* m_superview = nullptr;
    std::vector<std::shared_ptr<UIView>> m_subviews;
    UIViewController* m_viewController = nullptr;
    mutable std::vector<PropertyAnimation> m_animations;
};

// The text dump of a view tree: one line per view, indented by depth, with
// its kind, frame and the fields that matter for that kind.
std::string dumpViewTree(const UIView& root);
