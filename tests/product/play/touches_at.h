// A touch record holding the given points, in order.
#pragma once

#include "CurrentTouches.h"

#include <initializer_list>
#include <utility>

inline CurrentTouches touchesAt(std::initializer_list<std::pair<float, float>> points)
{
    CurrentTouches t;
    for (auto [x, y] : points)
        t.add(x, y);
    return t;
}
