// Stand-ins the widget tests share: a graphics context that records what
// is drawn, the application's hooks that record counted presses, log lines
// and opened addresses, and a message delegate that records messages.
#pragma once

#include "CGContext.h"
#include "MessageHandlerDelegate.h"
#include "UIApplication.h"

#include <map>
#include <string>
#include <vector>

// Keeps the order of the path and state calls in `calls` and their arguments in separate lists, so
// a test can check either. Colours and line width leave no entry in `calls`, only their latest
// value, and the points of moves and lines are dropped.
struct RecordingContext : CGContext {
    struct Arc {
        CGPoint corner, end;
        CGFloat radius;
    };
    std::vector<std::string> calls;
    std::vector<Arc> arcs;
    std::vector<CGRect> rects;
    std::vector<CGPoint> segments;
    std::vector<CGPathDrawingMode> drawn;
    // Stays at -1 until a width is set, so an untouched width differs from a real one.
    CGFloat lineWidth = -1;
    UIColor fill, stroke;
    // Saves minus restores: zero after drawing means that they balanced.
    int depth = 0;

    void saveGState() override { calls.push_back("save"), ++depth; }
    void restoreGState() override { calls.push_back("restore"), --depth; }
    void setFillColor(const UIColor& c) override { fill = c; }
    void setStrokeColor(const UIColor& c) override { stroke = c; }
    void setLineWidth(CGFloat w) override { lineWidth = w; }
    void setShouldAntialias(bool) override {}
    void beginPath() override { calls.push_back("begin"); }
    void moveToPoint(CGPoint) override { calls.push_back("move"); }
    void addLineToPoint(CGPoint) override { calls.push_back("line"); }
    void addArcToPoint(CGPoint corner, CGPoint end, CGFloat radius) override
    {
        calls.push_back("arc");
        arcs.push_back({corner, end, radius});
    }
    void addRect(CGRect r) override { calls.push_back("rect"), rects.push_back(r); }
    void closePath() override { calls.push_back("close"); }
    void drawPath(CGPathDrawingMode mode) override { calls.push_back("draw"), drawn.push_back(mode); }
    void strokeLineSegments(const CGPoint* p, size_t n) override
    {
        calls.push_back("segments");
        // Copies the points, as the caller's array may be a local one. Two lines arrive as four
        // points in one flat list.
        segments.insert(segments.end(), p, p + n);
    }
};

// Answers the application's calls from memory, with no effect outside the test.
struct RecordingHooks : TQUIAppHooks {
    std::vector<std::string> tracked, logged, opened;
    std::map<std::string, std::string> settings;
    std::vector<int> feedbackMails;
    // Not owned. While it is null, the base class supplies the defaults.
    UserDefaults* defaults = nullptr;

    void trackStat(const std::string& key) override { tracked.push_back(key); }
    void logLine(const std::string& line) override { logged.push_back(line); }
    std::string setting(const std::string& name) const override
    {
        // A lookup with find works in a const method and adds no entry; an unknown name reads as
        // an empty string.
        auto found = settings.find(name);
        return found == settings.end() ? std::string() : found->second;
    }
    void generateFeedbackEmail(int type) override { feedbackMails.push_back(type); }
    UserDefaults& userDefaults() override { return defaults ? *defaults : TQUIAppHooks::userDefaults(); }
    bool launchURL(const std::string& url) override
    {
        opened.push_back(url);
        // Reports success, so a refusal seen by a test comes from the application's own check.
        return true;
    }
};

// Installs the hooks for one test and puts the application back as it was.
struct InstalledHooks : RecordingHooks {
    // The application is given a plain pointer to this object, which must therefore stay in place
    // until the destructor withdraws it.
    InstalledHooks() { UIApplication::sharedApplication().setHooks(this); }
    ~InstalledHooks() override
    {
        UIApplication& app = UIApplication::sharedApplication();
        // The hooks go first, while this object is still whole. The application is shared by the
        // tests of the process, so the orientation and screen size are set to fixed portrait
        // values for the next one.
        app.setHooks(nullptr);
        app.statusBarOrientation = UIInterfaceOrientationPortrait;
        app.mainScreenBounds = CGRectMake(0, 0, 320, 480);
    }
};

// Keeps the messages in order of arrival, repeats included.
struct RecordingDelegate : MessageHandlerDelegate {
    std::vector<int> messages;
    void receiveMsg(int msg) override { messages.push_back(msg); }
};
