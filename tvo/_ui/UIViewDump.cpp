// The text dump of a view tree, for tests and for looking at a screen
// without drawing it.
#include "UIView.h"

#include <cstdio>

namespace {

// Writes one line for the view, then recurses into its subviews in their order, one level deeper;
// the root has depth 0. A mark is added just for a value that differs from the plain case, which
// keeps dumps short.
void dump(const UIView& v, int depth, std::string& out)
{
    char line[160];
    CGRect f = v.frame();
    // The star takes its width from depth * 2 and pads an empty string to it; snprintf cuts the
    // line at 159 characters.
    std::snprintf(line, sizeof line, "%*s%s (%g,%g %gx%g)", depth * 2, "", v.className(), f.origin.x, f.origin.y,
                  f.size.width, f.size.height);
    out += line;
    if (v.tag)
        out += " tag=" + std::to_string(v.tag);
    if (v.isHidden())
        out += " hidden";
    if (v.alpha() < 1) {
        std::snprintf(line, sizeof line, " alpha=%g", v.alpha());
        out += line;
    }
    if (!v.transform().isIdentity()) {
        auto t = v.transform();
        std::snprintf(line, sizeof line, " transform=[%g %g %g %g %g %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
        out += line;
    }
    if (!v.userInteractionEnabled && std::string(v.className()) == "UIView")
        out += " noninteractive";
    v.describe(out);
    out += "\n";
    for (auto& sub : v.subviews())
        dump(*sub, depth + 1, out);
}

} // namespace

std::string dumpViewTree(const UIView& root)
{
    std::string out;
    dump(root, 0, out);
    return out;
}
