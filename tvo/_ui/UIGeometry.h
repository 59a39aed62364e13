// Points, sizes, rectangles and affine transforms of the screen-object model
// (points, y downwards, origin at the top left).
#pragma once

#include <algorithm>
#include <cmath>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;

    CGFloat minX() const { return origin.x; }
    CGFloat minY() const { return origin.y; }
    CGFloat maxX() const { return origin.x + size.width; }
    CGFloat maxY() const { return origin.y + size.height; }
    CGFloat midX() const { return origin.x + size.width / 2; }
    CGFloat midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    CGRect insetBy(CGFloat dx, CGFloat dy) const
    {
        return {{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
    }
    bool intersects(const CGRect& o) const
    {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }

// x' = a x + c y + tx, y' = b x + d y + ty
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;

    static CGAffineTransform identity() { return {}; }
    static CGAffineTransform rotation(CGFloat angle)
    {
        CGFloat s = std::sin(angle), co = std::cos(angle);
        // Snap the exact quarter turns so a turned view lands on whole points.
        if (std::fabs(s) < 1e-12) s = 0;
        if (std::fabs(co) < 1e-12) co = 0;
        return {co, s, -s, co, 0, 0};
    }
    static CGAffineTransform scale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform translation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }

    bool isIdentity() const { return *this == CGAffineTransform{}; }
    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // First this, then other.
    CGAffineTransform concat(const CGAffineTransform& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    // The identity when the transform cannot be inverted.
    CGAffineTransform inverted() const
    {
        CGFloat det = a * d - b * c;
        if (std::fabs(det) < 1e-12)
            return {};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
};

// A range of characters (Unicode code points) in a text.
struct NSRange {
    size_t location = 0, length = 0;
    bool operator==(const NSRange&) const = default;
};

// Row of the single section of a table.
struct NSIndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const NSIndexPath&) const = default;
};
