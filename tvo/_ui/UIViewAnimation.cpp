// View animations: transactions opened by beginAnimations, the property
// animations they record, interpolation for drawing, and the end reported
// on the main run loop.
#include "UIView.h"

#include "run_loop.h"

#include <algorithm>

// Records property changes made inside an animation block, so that drawing moves gradually while
// the model values change at once. Open blocks form the stack g_open; the setters and
// changeProperty use its top entry. Each recorded change shares ownership of its transaction, and
// presentation computes the drawn values whenever it is asked, with no timer per frame. Duration,
// delay and curve must be set before the changes they are to affect, because changeProperty copies
// them. Committing schedules one callback that marks the transaction done and reports the end.
struct UIAnimationTransaction {
    std::string name;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    UIViewAnimationDelegate* delegate = nullptr;
    std::function<void(const std::string&, bool, void*)> didStop;
    std::function<void(bool)> completion;
    double start = 0;
    bool committed = false;
    // Set when a later change outside this block takes over one of its running properties; the end
    // is then reported with finished false.
    bool interrupted = false;
    bool done = false;
};

namespace {

// Blocks can nest: a change is recorded in the innermost open one. Setters called with none open
// do nothing.
std::vector<std::shared_ptr<UIAnimationTransaction>> g_open;
bool g_enabled = true;

double eased(UIViewAnimationCurve curve, double t)
{
    // The curves run from 0 to 1 and differ between: at t = 0.5, EaseIn gives 0.25, EaseOut 0.75,
    // and Linear and EaseInOut 0.5.
    switch (curve) {
    case UIViewAnimationCurve::Linear:
        return t;
    case UIViewAnimationCurve::EaseIn:
        return t * t;
    case UIViewAnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case UIViewAnimationCurve::EaseInOut:
    default:
        return t * t * (3 - 2 * t);
    }
}

int componentCount(int property)
{
    // Indexed by UIView::Property, so the order must match that enum: bounds, center, transform,
    // alpha.
    static const int counts[] = {4, 2, 6, 1};
    return counts[property];
}

} // namespace

void UIView::beginAnimations(const std::string& name, void* context)
{
    auto t = std::make_shared<UIAnimationTransaction>();
    t->name = name;
    t->context = context;
    g_open.push_back(std::move(t));
}

void UIView::setAnimationDuration(double seconds)
{
    if (!g_open.empty())
        g_open.back()->duration = std::max(0.0, seconds);
}

void UIView::setAnimationDelay(double seconds)
{
    if (!g_open.empty())
        g_open.back()->delay = std::max(0.0, seconds);
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve)
{
    if (!g_open.empty())
        g_open.back()->curve = curve;
}

void UIView::setAnimationDelegate(UIViewAnimationDelegate* delegate)
{
    if (!g_open.empty())
        g_open.back()->delegate = delegate;
}

void UIView::setAnimationDidStop(std::function<void(const std::string&, bool, void*)> handler)
{
    if (!g_open.empty())
        g_open.back()->didStop = std::move(handler);
}

void UIView::setAnimationsEnabled(bool enabled) { g_enabled = enabled; }
bool UIView::areAnimationsEnabled() { return g_enabled; }

void UIView::commitAnimations()
{
    if (g_open.empty())
        return;
    auto t = g_open.back();
    // Closed before the delegate is called, so changes made in animationWillStart do not join this
    // block.
    g_open.pop_back();
    t->committed = true;
    if (t->delegate)
        t->delegate->animationWillStart(t->name, t->context);
    // Scheduled even if no property changed. The capture keeps the transaction alive, but the
    // delegate is a plain pointer and must still exist when this runs. A delay of 0.5 and a
    // duration of 0.3 report after 0.8 seconds.
    RunLoop::main().afterDelay(t->delay + t->duration, [t] {
        // Set before the callbacks, so a view they read already shows its final values.
        t->done = true;
        bool finished = !t->interrupted;
        if (t->delegate)
            t->delegate->animationDidStop(t->name, finished, t->context);
        if (t->didStop)
            t->didStop(t->name, finished, t->context);
        if (t->completion)
            t->completion(finished);
    });
}

void UIView::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion)
{
    beginAnimations("");
    setAnimationDuration(duration);
    g_open.back()->completion = std::move(completion);
    // The changes must close any block they open, since commitAnimations closes whichever is on
    // top.
    if (changes)
        changes();
    commitAnimations();
}

void UIView::readProperty(Property p, double* out) const
{
    switch (p) {
    case kBounds:
        out[0] = m_bounds.origin.x, out[1] = m_bounds.origin.y;
        out[2] = m_bounds.size.width, out[3] = m_bounds.size.height;
        break;
    case kCenter:
        out[0] = m_center.x, out[1] = m_center.y;
        break;
    case kTransform:
        out[0] = m_transform.a, out[1] = m_transform.b, out[2] = m_transform.c;
        out[3] = m_transform.d, out[4] = m_transform.tx, out[5] = m_transform.ty;
        break;
    case kAlpha:
        out[0] = m_alpha;
        break;
    default:
        break;
    }
}

// The model value has just changed from oldValue. Inside an animation block
// the change is drawn gradually, starting from what is on screen now; a
// change outside one cuts any running animation of the property short.
void UIView::changeProperty(Property p, const double* oldValue)
{
    const double now = RunLoop::main().now();
    double from[6];
    std::copy(oldValue, oldValue + componentCount(p), from);
    // Must come before the search, or an animation that has already ended would be found and
    // marked interrupted.
    const Presentation shown = presentation(now); // also drops finished animations
    auto running = std::find_if(m_animations.begin(), m_animations.end(),
                                [p](const PropertyAnimation& a) { return a.property == p; });
    // Starts from what is drawn, not from the old model value. If alpha is halfway from 0 to 1 on
    // a linear curve and is set to 0, the new animation starts at 0.5, not 1.
    if (running != m_animations.end()) {
        double* out = from;
        switch (p) {
        case kBounds:
            out[0] = shown.bounds.origin.x, out[1] = shown.bounds.origin.y;
            out[2] = shown.bounds.size.width, out[3] = shown.bounds.size.height;
            break;
        case kCenter:
            out[0] = shown.center.x, out[1] = shown.center.y;
            break;
        case kTransform:
            out[0] = shown.transform.a, out[1] = shown.transform.b, out[2] = shown.transform.c;
            out[3] = shown.transform.d, out[4] = shown.transform.tx, out[5] = shown.transform.ty;
            break;
        case kAlpha:
            out[0] = shown.alpha;
            break;
        default:
            break;
        }
        // Changing a property twice in the same block does not count as an interruption.
        if (g_open.empty() || running->transaction != g_open.back())
            running->transaction->interrupted = true;
        // Keeps at most one animation per property in each view.
        m_animations.erase(running);
    }
    // Comes after the running animation was removed, so a change outside a block, or with
    // animations disabled, shows at once.
    if (g_open.empty() || !g_enabled)
        return;
    auto& t = g_open.back();
    if (t->duration <= 0)
        return;
    PropertyAnimation a{};
    a.property = p;
    std::copy(from, from + 6, a.from);
    readProperty(p, a.to);
    a.start = now + t->delay;
    a.duration = t->duration;
    a.curve = t->curve;
    a.transaction = t;
    m_animations.push_back(a);
}

UIView::Presentation UIView::presentation(double now) const
{
    Presentation shown{m_bounds, m_center, m_transform, m_alpha};
    // Reading also prunes, which is why m_animations is mutable.
    std::erase_if(m_animations, [&](const PropertyAnimation& a) {
        return a.transaction->done || now >= a.start + a.duration;
    });
    for (const auto& a : m_animations) {
        // During the delay t stays 0, so the starting value is drawn. The division is sound
        // because changeProperty records no animation with a duration of 0.
        double t = now <= a.start ? 0 : (now - a.start) / a.duration;
        double k = eased(a.curve, std::clamp(t, 0.0, 1.0));
        double v[6];
        for (int i = 0; i < componentCount(a.property); ++i)
            v[i] = a.from[i] + (a.to[i] - a.from[i]) * k;
        switch (a.property) {
        case kBounds:
            shown.bounds = {{v[0], v[1]}, {v[2], v[3]}};
            break;
        case kCenter:
            shown.center = {v[0], v[1]};
            break;
        case kTransform:
            // The six matrix entries are blended one by one, not as an angle and a scale.
            shown.transform = {v[0], v[1], v[2], v[3], v[4], v[5]};
            break;
        case kAlpha:
            shown.alpha = v[0];
            break;
        default:
            break;
        }
    }
    return shown;
}

bool UIView::isAnimating(double now) const
{
    // Called only to drop ended animations; the values are not used.
    presentation(now);
    return !m_animations.empty();
}
