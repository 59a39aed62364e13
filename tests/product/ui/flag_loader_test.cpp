// The flag table's look-ups, its rows against the generated atlas, and the
// atlas texture.
#include "FlagLoader.h"
#include "SGLog.h"
#include "SGTexture.h"
#include "UIRenderer.h"
#include "gl_target.h"
#include "log_lines.h"

#include <GLES/gl.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "set_up_skip.h"

namespace {

// The expected numbers are atlas indices, not positions in flagInfoArray: Afghanistan is the
// table's first row, yet "AF" gives 2, because "AD" and "AE" sort before it.
TEST(FlagLoader, IndexForCodeComparesTheFirstTwoCapitals)
{
    struct Case {
        const char* code;
        int index;
    };
    const Case cases[] = {
        {"GB", 74}, {"AD", 0}, {"AE", 1}, {"AF", 2}, {"ZW", 244}, {"US", 228},
        {"USA", 228}, // only two characters count
        {"us", -1},   // capitals only
        {"U", -1},    {"", -1},  {"XX", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlagLoader::getIndexForCode(c.code), c.index) << '"' << c.code << '"';
}

TEST(FlagLoader, NoCodeIsLoggedAndFindsNothing)
{
    // The log may already hold lines from earlier tests, so the mark notes its length and just the
    // lines added after it are compared.
    const size_t mark = log_lines().size();
    EXPECT_EQ(FlagLoader::getIndexForCode(nullptr), -1);
    EXPECT_EQ(FlagLoader::getNameForCode(nullptr), nullptr);
    // The second line names getIndexForCode too, although getNameForCode was called: the name
    // look-up ends in the same null check, and its -1 becomes a null name.
    EXPECT_EQ(log_lines_since(mark), (std::vector<std::string>{"code was NULL in getIndexForCode",
                                                                "code was NULL in getIndexForCode"}));
}

// An unknown code gives a null pointer, not an empty string, so a caller has to check the result
// before using it as text.
TEST(FlagLoader, NameForCode)
{
    EXPECT_STREQ(FlagLoader::getNameForCode("CI"), "Ivory Coast");
    EXPECT_STREQ(FlagLoader::getNameForCode("GB"), "United Kingdom");
    EXPECT_STREQ(FlagLoader::getNameForCode("USA"), "United States");
    EXPECT_EQ(FlagLoader::getNameForCode("ci"), nullptr);
    EXPECT_EQ(FlagLoader::getNameForCode("QQ"), nullptr);
}

// Every row's atlas index is its code's place among the sorted codes and its
// image is the code in lower case: a row typed wrong would show another
// country's flag on the globe.
TEST(FlagLoader, RowsIndexTheSortedCodes)
{
    const auto& rows = FlagLoader::flagInfoArray;
    std::vector<std::string> codes;
    for (const FlagInfo& row : rows)
        codes.push_back(row.code);
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    // With a code listed twice, lower_bound would give both rows the same place and the checks
    // below would mean nothing, so the test stops here.
    ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a code appears twice";
    for (const FlagInfo& row : rows) {
        const std::string code = row.code;
        // The place is the number of codes that sort before this one: none for "AD", so 0, and two
        // for "AF", so 2.
        const long place = std::lower_bound(sorted.begin(), sorted.end(), code) - sorted.begin();
        EXPECT_EQ(std::string(row.atlasIndex), std::to_string(place)) << code;
        std::string lower = code;
        // This shift is right for capitals alone ('G' becomes 'g'); a code with any other
        // character would give a wrong file name and fail the comparison below.
        for (char& ch : lower)
            ch = char(ch - 'A' + 'a');
        EXPECT_EQ(std::string(row.imageName), lower + ".png") << code;
    }
    EXPECT_STREQ(rows.front().name, "Afghanistan");
    EXPECT_STREQ(rows.front().atlasIndex, "2");
    EXPECT_STREQ(rows.back().name, "Zimbabwe");
    EXPECT_STREQ(rows.back().atlasIndex, "244");
}

// The atlas the generator made holds each country's own flag in the cell
// the globe computes from getIndexForCode: column index mod 16, row
// index div 16, 16 x 11 pixels. No cell is blank.
TEST(FlagLoader, AtlasCellsAreTheCountriesFlags)
{
    const std::string dir = PETAL_ART_DIR;
    int w = 0, h = 0;
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(readPNG(dir + "/flagmap.png", w, h, atlas));
    ASSERT_EQ(w, FlagLoader::kAtlasSide);
    ASSERT_EQ(h, FlagLoader::kAtlasSide);
    for (const FlagInfo& row : FlagLoader::flagInfoArray) {
        int fw = 0, fh = 0;
        std::vector<uint8_t> flag;
        ASSERT_TRUE(readPNG(dir + "/" + row.imageName, fw, fh, flag)) << row.imageName;
        ASSERT_EQ(fw, FlagLoader::kFlagWidth);
        ASSERT_EQ(fh, FlagLoader::kFlagHeight);
        const int index = FlagLoader::getIndexForCode(row.code);
        // The operators run left to right. For "GB", index 74: 74 % 16 = 10, times 16 gives x0 =
        // 160; 74 / 16 = 4, times 11 gives y0 = 44. The integer division has to come before the
        // multiplication.
        const int x0 = index % FlagLoader::kAtlasColumns * FlagLoader::kFlagWidth;
        const int y0 = index / FlagLoader::kAtlasColumns * FlagLoader::kFlagHeight;
        int differing = 0, colours = 0;
        uint32_t first = 0;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                // Pixels are four bytes each, stored row by row. The atlas offset steps by the
                // atlas width w, the flag's by its own width fw.
                const uint8_t* a = &atlas[(size_t(y0 + y) * size_t(w) + size_t(x0 + x)) * 4];
                const uint8_t* f = &flag[(size_t(y) * size_t(fw) + size_t(x)) * 4];
                // This compares four bytes, so a difference in the fourth one counts too, while
                // the colour test below packs just the first three.
                differing += !std::equal(a, a + 4, f);
                const uint32_t rgb = uint32_t(f[0]) << 16 | uint32_t(f[1]) << 8 | f[2];
                if (x == 0 && y == 0)
                    first = rgb;
                // This counts pixels unlike the top left one, not distinct colours; a single such
                // pixel is enough to show that the image isn't blank.
                colours += rgb != first;
            }
        EXPECT_EQ(differing, 0) << row.code << " at atlas index " << index;
        EXPECT_GT(colours, 0) << row.code << " is one flat colour";
    }
}

class FlagMapTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Texture calls need a current OpenGL ES context. Where none can be made the test goes
        // through the skip macro with the error text; otherwise the target is bound before the
        // test body runs.
        std::string error;
        target = makeHeadlessTarget(32, 32, error);
        if (!target)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
        target->bind();
    }
    std::unique_ptr<GLTarget> target;
};

TEST_F(FlagMapTexture, LoadsTheAtlasAsOneTexture)
{
    // The resource folder has to be set before loadFlagMap, which looks for the atlas there. The
    // last argument replaces a value already in the environment, such as the one the other test
    // leaves behind.
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
    FlagLoader& loader = FlagLoader::getInstance();
    EXPECT_EQ(&loader, &FlagLoader::getInstance());
    loader.loadFlagMap();
    const unsigned texture = loader.getFlagTexture();
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));
}

// A failed load is logged and keeps what was loaded before (none in a
// fresh process).
TEST_F(FlagMapTexture, AMissingAtlasIsLoggedAndChangesNothing)
{
    // The loader is one shared object, so this is zero or a real texture depending on which tests
    // ran before in the process. Comparing with the value read here works in either case.
    const unsigned before = FlagLoader::getInstance().getFlagTexture();
    setenv("PETAL_RESOURCES", "/nonexistent-resources", 1);
    std::vector<std::string> lines;
    static std::vector<std::string>* sinkLines = &lines;
    SGLogSink previous = SG_setLogSink([](const char* format, va_list args) {
        char buf[256];
        vsnprintf(buf, sizeof buf, format, args);
        sinkLines->push_back(buf);
    });
    FlagLoader::getInstance().loadFlagMap();
    // The earlier sink goes back before the vector of lines goes out of scope, so later log calls
    // don't write into it.
    SG_setLogSink(previous);
    EXPECT_EQ(FlagLoader::getInstance().getFlagTexture(), before);
    EXPECT_EQ(lines, std::vector<std::string>{"Texture load failed!"});
}

} // namespace
