// The generated art as the resources, images read through the renderer's
// loader, and a manual clock behind the main run loop for the delayed steps.
#pragma once

#include "UIImage.h"
#include "UIRenderer.h"
#include "UIWindow.h"
#include "run_loop.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class UICellsTest : public ::testing::Test {
protected:
    UICellsTest()
    {
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
        installRendererServices();
        RunLoop::setMain(&loop);
    }
    ~UICellsTest() override { RunLoop::setMain(nullptr); }

    void runFor(double seconds) { loop.runFor(seconds); }
    static void tap(UIWindow& window, CGPoint p)
    {
        window.sendTouch(1, UITouchPhase::Began, p);
        window.sendTouch(1, UITouchPhase::Ended, p);
    }
    static std::string golden(const std::string& name) { return std::string(UI_CELLS_GOLDEN_DIR) + "/" + name; }
    static std::vector<uint8_t> draw(UIView& root, int width, int height)
    {
        UIRenderer renderer(width, height, 1);
        renderer.render(root, 0);
        std::vector<uint8_t> rgba;
        renderer.copyRGBA(rgba);
        return rgba;
    }

    ManualClock clock;
    RunLoop loop{clock};
};
