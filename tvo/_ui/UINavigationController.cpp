// Navigation controllers: the stack, the bar kept in step with it, and the
// merged transitions with their delegate and appearance calls.
#include "UINavigationController.h"

#include "run_loop.h"

#include <algorithm>

// Keeps a stack of view controllers, shows the last one's view under a bar, and reports changes to
// the delegate and the controllers involved. The push, pop and set operations edit the stack first
// and then call showTop, which rebuilds the bar's items, swaps the views and starts or extends a
// single run loop timer. When that timer fires, finishTransition sends the closing calls. The
// stack leads and the bar's items are derived from it: the bar's request to pop an item is turned
// into a pop of the stack.
UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root)
{
    m_bar = std::make_shared<UINavigationBar>();
    m_bar->delegate = this;
    if (root) {
        root->m_navigationController = this;
        m_stack.push_back(root);
        m_bar->setItems({root->navigationItemPtr()});
    }
}

UINavigationController::~UINavigationController()
{
    // The timer's callback captures this, so it must not fire after the controller is gone.
    if (m_transitionTimer)
        RunLoop::main().invalidate(m_transitionTimer);
    // Controllers and the bar are shared and may outlive this object, so their pointers back to it
    // are cleared.
    for (auto& c : m_stack)
        c->m_navigationController = nullptr;
    m_bar->delegate = nullptr;
}

UINavigationBar& UINavigationController::navigationBar() { return *m_bar; }
std::shared_ptr<UINavigationBar> UINavigationController::navigationBarPtr() { return m_bar; }

void UINavigationController::setNavigationBar(std::shared_ptr<UINavigationBar> bar)
{
    if (!bar || bar == m_bar)
        return;
    bar->setFrame(m_bar->frame());
    bar->setItems(m_bar->items());
    bar->delegate = this;
    m_bar->delegate = nullptr;
    // With no superview there is nothing to swap; loadView adds whichever bar is current when it
    // runs.
    if (m_bar->superview()) {
        // Inserting next to the old bar before removing it keeps the same place in the subview
        // order.
        m_bar->superview()->insertSubviewAbove(bar, m_bar.get());
        m_bar->removeFromSuperview();
    }
    m_bar = std::move(bar);
}

void UINavigationController::loadView()
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    // The view has to be set before layoutContent, which does nothing while no view is loaded.
    setView(v);
    v->addSubview(m_bar);
    if (auto* top = topViewController())
        v->insertSubviewBelow(top->view(), m_bar.get());
    layoutContent();
}

void UINavigationController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const CGRect area = view()->bounds();
    m_bar->setHidden(m_barHidden);
    if (!keepsBarFrame)
        m_bar->setFrame({{0, 0}, {area.size.width, kBarHeight}});
    auto* c = topViewController();
    if (!c)
        return;
    // Read back from the bar, so a bar that keeps its own frame still pushes the content down to
    // its bottom edge.
    const CGRect bar = m_bar->frame();
    CGFloat top = m_barHidden ? 0 : bar.origin.y + bar.size.height;
    // The screen's top, where the navigation controller's view starts above it.
    if (c->wantsFullScreenLayout)
        top = std::max<CGFloat>(0, -view()->frame().origin.y);
    // In a 320 by 480 view with the standard bar, top is 44 and the content is 436 high; with the
    // bar hidden it gets all 480. For a full screen layout in a view whose frame starts at y =
    // -20, top is 20 and the height 460.
    c->view()->setFrame({{0, top}, {area.size.width, area.size.height - top}});
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Before the view is loaded only the flag changes; loadView applies it through layoutContent.
    m_barHidden = hidden;
    layoutContent();
}

// Cuts a controller loose without touching m_stack, which is the caller's job. Its view is removed
// only while it sits directly in this controller's view, so one moved elsewhere stays put.
void UINavigationController::release(const std::shared_ptr<UIViewController>& c)
{
    c->m_navigationController = nullptr;
    if (c->isViewLoaded() && c->view()->superview() == (isViewLoaded() ? view().get() : nullptr))
        c->view()->removeFromSuperview();
}

// The new top is shown in the model at once (its view replaces the old one);
// only what is drawn slides during the transition.
void UINavigationController::showTop(UIViewController* previous, bool animated)
{
    // The caller has already changed the stack. The previous top may be null, released from the
    // stack, or the same controller as the new top.
    UIViewController* top = topViewController();
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& c : m_stack)
        items.push_back(c->navigationItemPtr());
    // While this is set, navigationBarShouldPopItem agrees to whatever the bar asks; otherwise a
    // question raised by setItems would pop another controller.
    m_syncingBar = true;
    m_bar->setItems(items, animated);
    m_syncingBar = false;
    if (top)
        top->view(); // loaded (viewDidLoad) before anyone is told it will show
    if (delegate && top)
        delegate->willShowViewController(this, top, animated);
    // When the top stays the same, for instance after setViewControllers changed only the screens
    // below it, the delegate is told but no appearance calls are sent.
    if (previous != top) {
        if (previous)
            previous->viewWillDisappear(animated);
        if (top)
            top->viewWillAppear(animated);
    }
    if (isViewLoaded()) {
        // After a pop, release has already taken this view out. The check matters for a push, or
        // when the old top stays on the stack below the new one.
        if (previous && previous != top && previous->isViewLoaded() && previous->view()->superview() == view().get())
            previous->view()->removeFromSuperview();
        if (top) {
            view()->insertSubviewBelow(top->view(), m_bar.get());
            layoutContent();
        }
    }
    // Merge with a transition still running: the first screen it hid stays
    // the one that disappears, and the end is the later of the two.
    RunLoop& loop = RunLoop::main();
    // An animated push at 10.0 ends at 10.35. A pop without animation at 10.1 leaves that end
    // alone, while an animated one at 10.1 moves it to 10.45.
    const double end = loop.now() + (animated ? kTransitionDuration : 0);
    if (m_transitionTimer) {
        loop.invalidate(m_transitionTimer);
        m_transitionEnd = std::max(m_transitionEnd, end);
    } else {
        // Held weakly: a popped controller that nobody keeps is destroyed before the transition
        // ends and then gets no viewDidDisappear.
        m_transitionFrom = previous ? previous->weak_from_this() : std::weak_ptr<UIViewController>();
        m_transitionEnd = end;
    }
    // The latest operation decides the flag that the closing calls of a merged transition receive.
    m_transitionAnimated = animated;
    m_transitionTimer = loop.afterDelay(m_transitionEnd - loop.now(), [this] { finishTransition(); });
}

void UINavigationController::finishTransition()
{
    // Timer and origin are cleared before any callback, so a push or pop made from one starts a
    // new transition instead of extending this finished one.
    m_transitionTimer = 0;
    auto from = m_transitionFrom.lock();
    m_transitionFrom.reset();
    UIViewController* top = topViewController();
    // Keeps the top controller alive through the calls below, since a callback may pop it.
    auto keepTop = top ? top->weak_from_this().lock() : nullptr;
    // A push undone before its transition ended leaves the same controller as origin and top. It
    // gets neither closing appearance call, but the delegate still hears didShow.
    if (from && from.get() != top)
        from->viewDidDisappear(m_transitionAnimated);
    if (top) {
        if (from.get() != top)
            top->viewDidAppear(m_transitionAnimated);
        if (delegate)
            delegate->didShowViewController(this, top, m_transitionAnimated);
    }
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller, bool animated)
{
    // A controller can be on the stack only once; pushing it again is ignored.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    UIViewController* previous = topViewController();
    // Set before showTop loads the view, so the controller can already reach its navigation
    // controller in viewDidLoad.
    controller->m_navigationController = this;
    m_stack.push_back(controller);
    showTop(previous, animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated)
{
    // The last remaining controller cannot be popped.
    if (m_stack.size() < 2)
        return nullptr;
    // This reference keeps the controller alive through showTop after the stack has dropped it.
    auto popped = m_stack.back();
    m_stack.pop_back();
    release(popped);
    showTop(popped.get(), animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(UIViewController* target,
                                                                                           bool animated)
{
    auto at = std::find_if(m_stack.begin(), m_stack.end(), [&](auto& c) { return c.get() == target; });
    // A target already on top leaves nothing to pop.
    if (at == m_stack.end() || at + 1 == m_stack.end())
        return {};
    // From A, B, C, D back to B this returns C and D in stack order. Only D, the old top, is
    // passed on as the screen that disappears; C gets no appearance calls.
    std::vector<std::shared_ptr<UIViewController>> popped(at + 1, m_stack.end());
    m_stack.erase(at + 1, m_stack.end());
    for (auto& c : popped)
        release(c);
    showTop(popped.back().get(), animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewController(bool animated)
{
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front().get(), animated);
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated)
{
    // A shared copy, so the old top survives the replacement of the stack until showTop is done
    // with it.
    auto previous = m_stack.empty() ? nullptr : m_stack.back();
    // Controllers present in both lists are not released and keep their views.
    for (auto& c : m_stack)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end())
            release(c);
    m_stack = std::move(controllers);
    for (auto& c : m_stack)
        c->m_navigationController = this;
    showTop(previous.get(), animated);
}

// Outside a sync this answers false even though the pop went ahead, because showTop has already
// given the bar its new items. With one controller left nothing is popped.
bool UINavigationController::navigationBarShouldPopItem(UINavigationBar*, UINavigationItem*)
{
    if (m_syncingBar)
        return true;
    // The back button pops the screen; the bar follows the stack.
    popViewController(true);
    return false;
}

// This and the next three pass the navigation controller's own appearance on to the top screen;
// showTop and finishTransition cover only changes of the stack.
void UINavigationController::viewWillAppear(bool animated)
{
    if (auto* top = topViewController())
        top->viewWillAppear(animated);
}

void UINavigationController::viewDidAppear(bool animated)
{
    if (auto* top = topViewController())
        top->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated)
{
    if (auto* top = topViewController())
        top->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated)
{
    if (auto* top = topViewController())
        top->viewDidDisappear(animated);
}
