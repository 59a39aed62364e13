// Comparing a rendered image with a golden PNG within a per-channel
// tolerance. With UPDATE_GOLDENS set the golden is rewritten instead.
#pragma once

#include "UIRenderer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Decides whether a rendered image passes by comparing it byte by byte with the stored one, once
// their sizes agree; a mismatch saves the rendered image under a temporary folder and reports
// where it first differs.
inline ::testing::AssertionResult matchesGolden(const std::string& goldenPath, int width, int height,
                                                const std::vector<uint8_t>& rgba, int tolerance = 8)
{
    // Only the variable's presence counts, so even an empty value rewrites the golden and skips
    // the comparison.
    if (std::getenv("UPDATE_GOLDENS")) {
        if (!writePNG(goldenPath, width, height, rgba))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath;
        return ::testing::AssertionSuccess();
    }
    int gw = 0, gh = 0;
    std::vector<uint8_t> golden;
    if (!readPNG(goldenPath, gw, gh, golden))
        return ::testing::AssertionFailure() << "cannot read " << goldenPath;
    if (gw != width || gh != height)
        return ::testing::AssertionFailure() << "size " << width << "x" << height << ", golden " << gw << "x" << gh;
    int worst = 0;
    size_t off = 0, firstBad = 0;
    for (size_t i = 0; i < golden.size(); ++i) {
        int d = std::abs(int(golden[i]) - int(rgba[i]));
        // With the default tolerance a difference of 8 passes and 9 counts.
        if (d > tolerance) {
            // Four bytes make a pixel: at width 10, byte 93 is pixel 23, reported as 3,2.
            if (off++ == 0)
                firstBad = i / 4;
        }
        worst = std::max(worst, d);
    }
    if (off == 0)
        return ::testing::AssertionSuccess();
    const char* tmp = std::getenv("RURU_TEST_TMP");
    // An unset or empty variable falls back to /tmp; a path without a slash keeps its whole name,
    // since npos + 1 wraps to 0.
    std::string actual = std::string(tmp && *tmp ? tmp : "/tmp") + "/" +
                         goldenPath.substr(goldenPath.find_last_of('/') + 1) + ".actual.png";
    writePNG(actual, width, height, rgba);
    return ::testing::AssertionFailure() << off << " channels differ by more than " << tolerance << " (worst " << worst
                                         << ", first at pixel " << firstBad % size_t(width) << ","
                                         << firstBad / size_t(width) << "); actual image: " << actual;
}
