// What the renderer keeps between frames (laid-out text, images filtered
// for a transform) draws the very pixels a fresh draw gives: a screen drawn
// again and again, and after each move, must not change by a bit.
#include "UIImageView.h"
#include "UILabel.h"
#include "UIRenderer.h"
#include "UIWindow.h"

#include "run_loop.h"

#include <gtest/gtest.h>

namespace {

// A 40 x 30 image with sharp and smooth changes, so that any change of the
// filter's sampling shows.
std::shared_ptr<UIImage> patternImage()
{
    std::vector<uint32_t> pixels(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t a = (x + y) % 7 == 0 ? 0x80u : 0xffu;
            const uint32_t r = uint32_t(x * 6) * a / 255, g = uint32_t(y * 8) * a / 255,
                           b = ((x ^ y) & 1 ? 255u : 40u) * a / 255;
            pixels[size_t(y) * 40 + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return std::make_shared<UIImage>(40, 30, 1.0, std::move(pixels), "pattern");
}

class KeptDrawing : public ::testing::Test {
protected:
    KeptDrawing()
    {
        installRendererServices();
        RunLoop::setMain(&loop);
    }
    ~KeptDrawing() override { RunLoop::setMain(nullptr); }

    std::vector<uint8_t> draw(double scale)
    {
        UIRenderer renderer(320, 480, scale);
        renderer.render(window, 0);
        std::vector<uint8_t> rgba;
        renderer.copyRGBA(rgba);
        return rgba;
    }

    ManualClock clock;
    RunLoop loop{clock};
    UIWindow window{CGRectMake(0, 0, 320, 480)};
};

TEST_F(KeptDrawing, RepeatedDrawsGiveTheFirstDrawsPixels)
{
    window.backgroundColor = UIColor::rgba(0.1, 0.2, 0.3);
    auto image = patternImage();
    // Scaled down, scaled up, faded (drawn through a group), in a turned
    // view, and a label that shrinks its text to fit.
    auto down = std::make_shared<UIImageView>(image);
    down->setFrame(CGRectMake(10, 10, 30, 22));
    auto up = std::make_shared<UIImageView>(image);
    up->setFrame(CGRectMake(50, 10, 130, 75));
    auto faded = std::make_shared<UIImageView>(image);
    faded->setFrame(CGRectMake(10, 100, 300, 48));
    faded->setAlpha(0.75);
    auto turned = std::make_shared<UIView>(CGRectMake(60, 200, 200, 100));
    turned->setTransform(CGAffineTransform::rotation(0.3));
    auto inside = std::make_shared<UIImageView>(image);
    inside->setFrame(CGRectMake(20, 20, 90, 50));
    turned->addSubview(inside);
    auto label = std::make_shared<UILabel>(CGRectMake(10, 320, 120, 20));
    label->text = "kept drawing: a line too long to fit";
    label->adjustsFontSizeToFitWidth = true;
    label->minimumFontSize = 8;
    label->textColor = UIColor::whiteColor();
    for (auto& view : std::vector<std::shared_ptr<UIView>>{down, up, faded, turned, label})
        window.addSubview(view);

    struct Move {
        const char* what;
        CGPoint shift; // added to every view's centre
    };
    const Move moves[] = {
        {"as placed", {0, 0}}, {"a whole point", {0, 1}}, {"a fraction", {0.25, 0.5}}, {"back again", {-0.25, -1.5}}};
    for (const Move& move : moves) {
        for (auto& view : std::vector<std::shared_ptr<UIView>>{down, up, faded, turned, label})
            view->setCenter({view->center().x + move.shift.x, view->center().y + move.shift.y});
        for (double scale : {1.0, 2.0}) {
            // The first draw at a new transform is a plain one; the second
            // keeps what it filters, the third uses it.
            const auto first = draw(scale);
            for (int again = 1; again <= 2; ++again)
                EXPECT_TRUE(draw(scale) == first) << move.what << ", scale " << scale << ", draw " << again + 1;
        }
    }
}

} // namespace
