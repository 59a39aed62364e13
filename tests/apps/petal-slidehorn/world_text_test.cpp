// Text from anywhere in the world on the program's screens, against the
// game's server with a song named with emoji and one named in Arabic: the
// emoji show in colour in the song browser's rows and in a field they are
// typed into (not as boxes of hexadecimal digits), and the Arabic name's
// row keeps its rank on the left, the name beside it.
#include "app_instances.h"
#include "png_compare.h"

#include <gtest/gtest.h>

namespace {

using namespace app_instances;

const std::string kSongs = std::string(SLIDEHORN_TEST_DIR) + "/world_text_server";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // Pixels of a warm colour (the brass of a trumpet, the gold of a
    // party popper) in the box: neither the grey of text and its boxes nor
    // the blues of the screens.
    int warm(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y)[0] >= 150 && at(x, y)[0] - at(x, y)[2] >= 100;
        return n;
    }
    // The columns of the box that hold a bright (text) pixel, leftmost and
    // rightmost; -1, -1 when none does.
    std::pair<int, int> brightColumns(int x0, int y0, int x1, int y1) const
    {
        int left = -1, right = -1;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (at(x, y)[0] > 160 && at(x, y)[1] > 160 && at(x, y)[2] > 160) {
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
        return {left, right};
    }
};

Picture shot(const fs::path& file)
{
    Picture p;
    EXPECT_TRUE(readPNG(file.string(), p.width, p.height, p.rgba)) << file;
    return p;
}

using WorldText = ServerAndInstances;

TEST_F(WorldText, EmojiShowInColourAndARightToLeftNameKeepsItsRankOnTheLeft)
{
    startServer({"reader"}, kSongs);
    write(dir / "reader" / "script.txt", R"(# the first launch's tutorial question declined
0 await screen home
0 await alert Would you like to see a tutorial?
0.5 answer No
0.5 screen songBrowser
0 await text Creator: glider 60
1.5 png top
2 tap 224 465                # Search
3 tap 160 66                 # its field
3.5 text 🎺
4.5 png field
5 quit
)");
    const Outcome r = run(instance("reader", "--no-sound --frames 100000"));
    ASSERT_EQ(r.status, 0) << r.out << read(dir / "reader" / "trace.txt");
    // The top list's rows, 48 points high below the bar (44): their titles
    // 4 points down, 19 high, up to the disclosure button (x 290).
    const Picture top = shot(dir / "reader" / "shots" / "top.png");
    EXPECT_GT(top.warm(0, 48, 290, 67), 60) << "the emoji of the first row's title";
    const auto [left, right] = top.brightColumns(0, 96, 290, 115);
    EXPECT_LT(left, 12) << "the second row's rank, on the left";
    EXPECT_LT(right, 160) << "the Arabic name beside the rank, not at the far side";
    EXPECT_GT(right, 60) << "the Arabic name beside the rank";
    // The search field, typed into.
    const Picture field = shot(dir / "reader" / "shots" / "field.png");
    EXPECT_GT(field.warm(8, 52, 312, 82), 40) << "the emoji in the search field";
}

} // namespace
