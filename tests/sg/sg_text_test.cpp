// Text textures drawn upright where they were drawn, their single live
// texture and a failed set-up; touchable screen elements' hit tests.
#include "SGMatrixFunctions.h"
#include "SGNode.h"
#include "SGText.h"
#include "SGTexture.h"
#include "SGUIElement.h"
#include "sg_fixture.h"

namespace {

// Draws strings into a text's bitmap, turns that into a texture, renders it on a 320 x 480 screen
// and judges the result by the pixels read back. The working order is init, setFont, the drawing
// calls, updateTexture and then render; a string drawn after updateTexture needs another one to
// show. Failures are checked through the fixture's log, which gains a line for a bitmap or font
// that could not be made. The screen elements share the premultiplied drawing helper, while their
// hit tests are plain arithmetic and run without the fixture.
class SGTextScreen : public SGContext {
protected:
    int width() const override { return 320; }
    int height() const override { return 480; }
    int liveTextures()
    {
        // OpenGL cannot list its textures, so the names 1 to 255 are probed one by one. A name
        // above that is missed, and textures made elsewhere are counted, so callers compare a
        // count before with one after.
        int live = 0;
        for (GLuint name = 1; name < 256; ++name)
            live += glIsTexture(name) ? 1 : 0;
        return live;
    }
    void drawPremultiplied(SGAbstractRenderObject& object)
    {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // The bitmap's colours are already multiplied by their alpha; GL_SRC_ALPHA would apply it
        // a second time and darken the letters' soft edges.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        push2DMode();
        object.render();
        pop2DMode();
    }
};

// Soft edge pixels at half brightness or less count as unlit, so a box measured this way can be
// slightly tighter than the ink. It suits white text on black.
bool bright(const uint8_t* p) { return p[0] > 128 && p[1] > 128 && p[2] > 128; }

TEST_F(SGTextScreen, TextShowsUprightWhereItWasDrawn)
{
    SGText text;
    text.init(256, 64);
    text.setFont("Helvetica-Bold", 20);
    text.setColor(1, 1, 1, 1);
    text.drawStringAtPoint("Gathering Judges...", 30, 0);
    float w = 0, h = 0;
    text.sizeWithCurrentFont("Gathering Judges...", &w, &h);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 15);
    text.updateTexture();
    // Moves the quad on the screen, on top of the string's place in the bitmap: 10 + 30 = 40
    // across and 100 + 0 = 100 down.
    text.offset(10, 100);
    drawPremultiplied(text);
    auto shot = screenshot();

    // Every lit pixel lies in the text's box at (40, 100).
    int left = 320, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x)
            if (bright(pixel(shot, x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Only a bright pixel raises right from -1, so this stops the test before the box checks run
    // on their starting values.
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GE(left, 40);
    EXPECT_LE(left, 44);
    EXPECT_GE(top, 100);
    // The cast drops the width's fraction; the extra pixel makes up for it.
    EXPECT_LE(right, 40 + int(w) + 1);
    EXPECT_LE(bottom, 100 + int(h));
    // Upright: the closing dots sit at the bottom of the line, below the
    // middle of the capitals' height.
    const int capsMiddle = (top + bottom) / 2;
    // The last 12 columns hold nothing but dots. A wider strip would take in the letter before
    // them, whose ink reaches above the middle.
    for (int y = top; y <= bottom; ++y)
        for (int x = right - 12; x <= right; ++x)
            if (bright(pixel(shot, x, y))) {
                EXPECT_GT(y, capsMiddle) << x << "," << y;
            }
}

TEST_F(SGTextScreen, UpdatingTwiceLeavesOneLiveTexture)
{
    SGText text;
    text.init(64, 32);
    text.setFont("Helvetica", 12);
    // Taken before the first upload, so a texture leaked by the second one would make the
    // difference 2.
    int before = liveTextures();
    text.drawStringAtPoint("1 of 3 Judges found", 0, 0);
    text.updateTexture();
    unsigned first = text.texture;
    text.clear();
    text.drawStringAtPoint("2 of 3 Judges found", 0, 0);
    text.updateTexture();
    EXPECT_NE(text.texture, 0u);
    EXPECT_TRUE(glIsTexture(text.texture));
    EXPECT_EQ(liveTextures(), before + 1);
    // OpenGL may hand a freed name out again; the first name is then rightly live, as the second
    // texture.
    if (first != text.texture) {
        EXPECT_FALSE(glIsTexture(first));
    }
}

TEST_F(SGTextScreen, MarkupIsDrawnAsPlainText)
{
    SGText plain, markup;
    for (SGText* t : {&plain, &markup}) {
        t->init(128, 32);
        t->setFont("Helvetica", 14);
    }
    float pw = 0, ph = 0, mw = 0, mh = 0;
    plain.sizeWithCurrentFont("ab", &pw, &ph);
    markup.sizeWithCurrentFont("<b>ab</b>", &mw, &mh);
    // Markup that was interpreted would measure about as wide as the two letters; drawn plainly,
    // seven more characters are added.
    EXPECT_GT(mw, pw * 2); // the tags take room of their own
}

TEST_F(SGTextScreen, AFailedInitLeavesATextThatDrawsNothing)
{
    SGText text;
    text.init(0, 10);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed creating CGBitmapContext"});
    text.init(40000, 10);
    EXPECT_EQ(log.lines().size(), 2u);
    // With no bitmap behind the text, each of these calls has to return without drawing.
    text.setFont("Helvetica", 12);
    text.drawStringAtPoint("Setting up Arena...", 0, 0);
    text.drawStringInRect("Setting up Arena...", 0, 0, 50, 50);
    text.clear();
    int before = liveTextures();
    text.updateTexture();
    EXPECT_EQ(text.texture, 0u);
    EXPECT_EQ(liveTextures(), before);
    // Off beforehand, so a render that got as far as enabling texturing would be noticed.
    glDisable(GL_TEXTURE_2D);
    drawPremultiplied(text);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    auto shot = screenshot();
    EXPECT_EQ(pixel(shot, 5, 5)[0], 0);
}

TEST_F(SGTextScreen, FontsAndSizes)
{
    SGText text;
    text.init(64, 32);
    // Marker values: where measuring is impossible, with no font or a null string, the outputs
    // must keep them.
    float w = 7, h = 9;
    text.sizeWithCurrentFont("no font yet", &w, &h);
    EXPECT_EQ(w, 7.0f);
    text.setFont("Helvetica-Bold", 20);
    text.sizeWithCurrentFont(nullptr, &w, &h);
    EXPECT_EQ(w, 7.0f);
    EXPECT_EQ(h, 9.0f);
    float bold = 0;
    text.sizeWithCurrentFont("Judges", &bold, &h);
    text.setFont("NoSuchFont-Bold", 40);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"could not load font NoSuchFont-Bold"});
    float after = 0;
    text.sizeWithCurrentFont("Judges", &after, &h);
    EXPECT_EQ(after, bold); // the earlier font stays
    text.drawStringAtPoint(nullptr, 0, 0);

    // A condensed style asks for the narrower face of the same family.
    float condensed = 0;
    text.setFont("HelveticaNeue-CondensedBold", 20);
    text.sizeWithCurrentFont("Judges", &condensed, &h);
    EXPECT_GT(condensed, 0.0f);
    EXPECT_LT(condensed, 0.95f * bold);
    // Still the one line about NoSuchFont-Bold, so the condensed face loaded without a message.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SGTextScreen, WrappedTextStaysInsideItsRectangle)
{
    SGText text;
    text.init(200, 200);
    text.setFont("Helvetica", 16);
    text.drawStringInRect("a judge comment long enough to wrap over several lines of its box", 20, 30, 100, 45);
    text.updateTexture();
    drawPremultiplied(text);
    auto shot = screenshot();
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (bright(pixel(shot, x, y))) {
                ++lit;
                // The rectangle spans 20 to 120 across and 30 to 75 down; the limits allow one
                // more pixel for soft edges. No offset is set, so bitmap and screen positions
                // agree.
                EXPECT_TRUE(x >= 20 && x < 121 && y >= 30 && y < 76) << x << "," << y;
            }
    // Without ink the loop above would check nothing and pass.
    EXPECT_GT(lit, 100);
}

// The longest judge comment (49 characters) at the bubble's smallest font:
// in its 40-high rectangle every line shows whole, where cutting at the
// rectangle left the third line's lower half off. Rows of ink are counted
// in bands with blank rows between them.
TEST_F(SGTextScreen, WholeLinesFitTheRectangleTheyAreDrawnIn)
{
    const char* comment = "Lovely slide, though the top notes were so gappy";
    for (bool whole : {false, true}) {
        SGText text;
        text.init(256, 64);
        text.setFont("Helvetica-Bold", 12);
        if (whole)
            text.drawWholeLinesInRect(comment, 10, 5, 150, 40);
        else
            text.drawStringInRect(comment, 10, 5, 150, 40);
        text.updateTexture();
        // Wipes the previous pass, whose lines would otherwise mix with this one's bands.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawPremultiplied(text);
        auto shot = screenshot();
        std::vector<int> bandHeights;
        bool inBand = false;
        for (int y = 0; y < 64; ++y) {
            bool ink = false;
            for (int x = 0; x < 256; ++x) {
                if (bright(pixel(shot, x, y))) {
                    ink = true;
                    EXPECT_TRUE(x >= 10 && x < 161 && y >= 5 && y < 46) << x << "," << y;
                }
            }
            // A lit row after a blank one opens a band, and each lit row adds 1 to the newest. Ink
            // in rows 6 to 14, a blank row 15 and ink from 16 on give a first band of 9 and start
            // a second.
            if (ink && !inBand)
                bandHeights.push_back(0);
            if (ink)
                ++bandHeights.back();
            inBand = ink;
        }
        // Has to be an assertion that ends the test, since the third band is indexed next.
        ASSERT_EQ(bandHeights.size(), 3u) << (whole ? "whole lines" : "cut");
        const int first = bandHeights[0], last = bandHeights[2];
        // The two rows of slack cover lines made of different letters. With a first band of 12,
        // whole lines need a last band of at least 10 and cut ones at most 9.
        if (whole)
            EXPECT_GE(last, first - 2) << "the third line shows whole";
        else
            EXPECT_LT(last, first - 2) << "cut at the rectangle, the third line loses its lower part";
    }
}

// A blended text draws only where its ink can reach; the pictures are the
// same bytes as the whole quad drawn (depth written, which keeps the whole
// quad), placed on whole and half pixels, turned, in perspective and with
// ink reaching the texture's edge, where linear filtering wraps round.
TEST_F(SGTextScreen, ABlendedTextChangesThePixelsTheWholeQuadWould)
{
    struct Case {
        const char* what;
        float inkX;      // where the string is drawn in the bitmap
        void (*place)(); // matrices for the text, after the 2-D mode
    };
    const Case cases[] = {
        {"whole pixels", 30, [] { glTranslatef(10, 100, 0); }},
        {"half pixels", 30, [] { glTranslatef(20.5f, 150.25f, 0); }},
        {"turned and scaled", 30,
         [] {
             // Each call multiplies on the right, so the text is scaled first, then turned, and
             // moved to (160, 240) last.
             glTranslatef(160, 240, 0);
             glRotatef(33, 0, 0, 1);
             glScalef(1.3f, 0.7f, 1);
         }},
        {"ink at the left edge, turned", -4,
         [] {
             glTranslatef(40.3f, 300.6f, 0);
             glRotatef(-20, 0, 0, 1);
             glScalef(1.1f, 1.6f, 1);
         }},
        {"in perspective, small", 30,
         [] {
             // Replaces the 2-D projection altogether, so pop2DMode has to bring back both
             // matrices before the next case.
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             gluPerspective(45, 320.0f / 480.0f, 1, 1000);
             glMatrixMode(GL_MODELVIEW);
             glLoadIdentity();
             glTranslatef(-5, 2, -60);
             glRotatef(50, 1, 0.3f, 0);
             glScalef(0.15f, 0.15f, 0.15f);
         }},
    };
    SGText text;
    text.init(256, 64);
    text.setFont("Helvetica-Bold", 20);
    text.setColor(1, 0.8f, 0.2f, 1);
    for (const Case& c : cases) {
        text.clear();
        text.drawStringAtPoint("Gathering Judges...", c.inkX, 20);
        text.updateTexture();
        std::vector<uint8_t> shots[2];
        for (int wholeQuad = 0; wholeQuad < 2; ++wholeQuad) {
            glClearColor(0.2f, 0.4f, 0.6f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, 1);
            // Depth is written only while the depth test is on, which is how the second pass asks
            // for the whole quad. GL_ALWAYS keeps that test from rejecting pixels, so the two
            // pictures stay comparable.
            glDepthFunc(GL_ALWAYS);
            if (wholeQuad)
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            push2DMode();
            c.place();
            text.render();
            pop2DMode();
            shots[wholeQuad] = screenshot();
        }
        // A scissor left on would also clip the next glClear.
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << c.what;
        // The background's blue is 0.6 * 255 = 153 and solid ink's is 0.2 * 255 = 51, so any value
        // but 153 marks a pixel the text touched. Without this count, two pictures that both lack
        // the text would pass as equal.
        int changed = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                changed += pixel(shots[1], x, y)[2] != 153 ? 1 : 0;
        EXPECT_GT(changed, 20) << c.what << ": the text shows";
        EXPECT_TRUE(shots[0] == shots[1]) << c.what;
    }
    // The last pass leaves the depth test on with GL_ALWAYS; both go back to OpenGL's defaults.
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);

    // A text without ink leaves a blended picture as it was; unblended, its
    // clear quad is drawn all the same.
    text.clear();
    text.updateTexture();
    for (bool blended : {true, false}) {
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (blended)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        push2DMode();
        glTranslatef(10, 100, 0);
        text.render();
        pop2DMode();
        auto shot = screenshot();
        // The quad covers 10 to 266 across and 100 to 164 down, so this point lies inside it:
        // blended, a clear texel keeps the 153, unblended it replaces it with 0. The point at x =
        // 5 lies outside and keeps the background either way.
        EXPECT_EQ(pixel(shot, 100, 130)[2], blended ? 153 : 0) << blended;
        EXPECT_EQ(pixel(shot, 5, 130)[2], 153) << blended;
    }
}

TEST(SGUIElement, HitTestsAsATable)
{
    SGUIElement flat;
    flat.init(10, 10, 20, 20, 0, 0, 1, 1);
    flat.useNodeTransform = false;
    flat.setEventTag(7);

    SGNode turned;
    turned.setPosition(100, 100, 0);
    // A quarter turn sends (x, y) to (-y, x), so the 40 x 10 element covers 90 to 100 across and
    // 100 to 140 down. The point (95, 120) turns back to (20, 5), a hit, and (120, 105) to (5,
    // -20), a miss.
    turned.setOrientation(Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_Z));
    SGUIElement onTurned;
    onTurned.init(0, 0, 40, 10, 0, 0, 1, 1);
    onTurned.setEventTag(3);
    turned.addRenderObject(&onTurned);

    SGUIElement untagged;
    untagged.init(0, 0, 10, 10);

    struct Case {
        const char* what;
        const SGUIElement* element;
        float x, y;
        // A hit gives the element's tag, or -1 if none was set, and a miss gives 0; a tag of 0
        // could not be told from a miss.
        int expected;
    };
    const Case cases[] = {
        {"top-left corner, inclusive", &flat, 10, 10, 7},
        {"bottom-right corner, inclusive", &flat, 30, 30, 7},
        {"just outside", &flat, 30.5f, 30, 0},
        {"left of it", &flat, 9.9f, 20, 0},
        {"inside, turned back about the node", &onTurned, 95, 120, 3},
        {"inside only if the node were not turned", &onTurned, 120, 105, 0},
        {"never tagged", &untagged, 5, 5, -1},
        {"never tagged, missed", &untagged, 15, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.element->checkPointInside(c.x, c.y), c.expected) << c.what;

    // The touch rectangle alone may change; the quad stays.
    flat.init(0, 0, 5, 5);
    EXPECT_EQ(flat.checkPointInside(20, 20), 0);
    // Still 10 + 20, the right edge from the eight-argument init; the four-argument one replaced
    // just the touch rectangle.
    EXPECT_EQ(flat.vertices[2], 30.0f);
    SGUIElement sized;
    sized.initWithTextureSize(0, 0, 64, 32, 128, 64, 256, 256);
    // Texture pixels divided by the texture's size: 128 / 256 and 64 / 256 at one corner, (128 +
    // 64) / 256 and (64 + 32) / 256 at the opposite one.
    EXPECT_EQ(sized.texCoords[0], 0.5f);
    EXPECT_EQ(sized.texCoords[1], 0.25f);
    EXPECT_EQ(sized.texCoords[6], 0.75f);
    EXPECT_EQ(sized.texCoords[7], 0.375f);
}

TEST_F(SGTextScreen, AHiddenElementDrawsNothingAndChangesNoState)
{
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    SGUIElement element;
    element.init(0, 0, 100, 100, 0, 0, 1, 1);
    element.setTexture(SGTexture::createRGBATextureFromData(white, 2, 2));
    // Unlike SGRenderObject, which draws whatever setVisible was given, this element obeys the
    // flag.
    element.setVisible(false);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    drawPremultiplied(element);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(pixel(screenshot(), 50, 50)[0], 0);
    element.setVisible(true);
    drawPremultiplied(element);
    // The same pixel turns white once the element is visible, so the 0 before came from the flag
    // and not from a faulty set-up.
    EXPECT_EQ(pixel(screenshot(), 50, 50)[0], 255);
    EXPECT_EQ(pixel(screenshot(), 150, 50)[0], 0);
}

} // namespace
