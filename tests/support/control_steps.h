// A table row for member tests: a class, and calls of its members in order,
// each with its arguments and the value it must return.
#pragma once

#include <ostream>
#include <vector>

// A value as a 4-byte float holds it, widened back.
inline double f32(double v) { return static_cast<float>(v); }

struct Step {
    const char* member;
    std::vector<double> args;
    double expect;
};

struct Control_Case {
    const char* label;
    const char* cls;
    std::vector<Step> steps;
};

inline std::ostream& operator<<(std::ostream& os, const Control_Case& c) { return os << c.label; }
