// Colours and fonts of the screen-object model: plain values the renderer reads.
#pragma once

#include <string>

struct UIColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const UIColor&) const = default;

    static UIColor rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static UIColor white(double w, double a = 1) { return {w, w, w, a}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor blackColor() { return white(0); }
    static UIColor whiteColor() { return white(1); }
    static UIColor grayColor() { return white(0.5); }
    static UIColor lightGrayColor() { return white(2.0 / 3); }
    static UIColor darkGrayColor() { return white(1.0 / 3); }
    static UIColor redColor() { return rgba(1, 0, 0); }
    static UIColor greenColor() { return rgba(0, 1, 0); }
    static UIColor blueColor() { return rgba(0, 0, 1); }
    static UIColor yellowColor() { return rgba(1, 1, 0); }
    static UIColor orangeColor() { return rgba(1, 0.5, 0); }
    bool isClear() const { return alpha <= 0; }
};

// A font by family, size in points and weight. The system font is the one
// font family the project installs, so text looks the same everywhere.
struct UIFont {
    std::string family = "DejaVu Sans";
    double pointSize = 17;
    bool bold = false;
    bool operator==(const UIFont&) const = default;

    static UIFont systemFontOfSize(double size) { return {"DejaVu Sans", size, false}; }
    static UIFont boldSystemFontOfSize(double size) { return {"DejaVu Sans", size, true}; }
    static UIFont fontWithName(const std::string& name, double size)
    {
        bool bold = name.find("Bold") != std::string::npos;
        return {"DejaVu Sans", size, bold};
    }
    UIFont fontWithSize(double size) const { return {family, size, bold}; }
};
