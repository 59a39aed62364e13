// The window's SDL events as input records: which events make records, and
// the points, fingers and key names they carry at a window scale.
#include "sdl_input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using Kind = InputRecord::Kind;

// `which` names the mouse an event came from. The default stands for a real one; SDL_TOUCH_MOUSEID
// marks presses that SDL derives from touches.
SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// `buttons` is a mask of the buttons held during the move, not a button number as in a press.
SDL_Event mouseMotion(Uint32 buttons, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = buttons;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Touch positions are fractions of the window from 0 to 1, unlike the mouse's pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// SDL sends window changes under one event type and tells them apart by this second code.
SDL_Event windowEvent(Uint8 event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

TEST(SdlInput, PointerEventsBecomeFingersInPoints)
{
    // Two window pixels to a point.
    const WindowView doubled{2};
    // Mouse positions are divided by the scale: 101 pixels make 50.5 points, so halves must
    // survive. Touch fractions are taken of the 320 by 480 point screen and the scale drops out:
    // 0.5 and 0.25 make 160 and 120. The mouse is finger 0, while touches are numbered from 100,
    // so the two cannot be confused; the large SDL id 1003 comes down to 103.
    struct Case {
        const char* what;
        SDL_Event event;
        Kind kind;
        int finger;
        double x, y;
    } cases[] = {
        {"left press", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 500, 300), Kind::fingerDown, 0, 250, 150},
        {"left release", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 940), Kind::fingerUp, 0, 10, 470},
        {"drag", mouseMotion(SDL_BUTTON_LMASK, 101, 3), Kind::fingerMove, 0, 50.5, 1.5},
        {"touch down", finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), Kind::fingerDown, 107, 160, 120},
        {"touch move", finger(SDL_FINGERMOTION, 1003, 1.0f, 1.0f), Kind::fingerMove, 103, 320, 480},
        {"touch up", finger(SDL_FINGERUP, 2, 0.0f, 0.5f), Kind::fingerUp, 102, 0, 240},
    };
    for (const Case& c : cases) {
        const std::optional<InputRecord> r = inputRecordFor(c.event, doubled);
        // Fatal, unlike the checks after it, because they look inside the optional.
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->kind, c.kind) << c.what;
        EXPECT_EQ(r->finger, c.finger) << c.what;
        EXPECT_DOUBLE_EQ(r->x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(r->y, c.y) << c.what;
    }
}

TEST(SdlInput, KeysComeByNameWithTheirRepeats)
{
    // The keypad's Enter shares the name "return" with the main key, so the application sees one
    // key. Letters and digits go by their own character, in lower case. The repeat flag is set
    // only in the backspace case, where SDL's repeat field is 1.
    struct Case {
        SDL_Event event;
        Kind kind;
        const char* name;
        bool repeat;
    } cases[] = {
        {key(SDL_KEYDOWN, SDLK_ESCAPE), Kind::keyDown, "escape", false},
        {key(SDL_KEYDOWN, SDLK_RETURN), Kind::keyDown, "return", false},
        {key(SDL_KEYDOWN, SDLK_KP_ENTER), Kind::keyDown, "return", false},
        {key(SDL_KEYDOWN, SDLK_BACKSPACE, 0, 1), Kind::keyDown, "backspace", true},
        {key(SDL_KEYDOWN, SDLK_t), Kind::keyDown, "t", false},
        {key(SDL_KEYUP, SDLK_z), Kind::keyUp, "z", false},
        {key(SDL_KEYDOWN, SDLK_3), Kind::keyDown, "3", false},
    };
    for (const Case& c : cases) {
        const std::optional<InputRecord> r = inputRecordFor(c.event, WindowView{});
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->kind, c.kind) << c.name;
        EXPECT_EQ(r->key, c.name);
        EXPECT_EQ(r->repeat, c.repeat) << c.name;
    }
}

TEST(SdlInput, TextWindowChangesAndClosingMakeTheirRecords)
{
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // SDL hands over typed text as UTF-8 in a fixed array, hence the bounded copy. The accented
    // letter takes more than one byte there, so the record must carry bytes through unchanged.
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "é!");
    std::optional<InputRecord> r = inputRecordFor(typed, WindowView{});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::text);
    EXPECT_EQ(r->text, "é!");

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Assigns and tests in one step: the old record is replaced, and an empty result ends the test
    // before it is read.
    ASSERT_TRUE(r = inputRecordFor(quit, WindowView{}));
    EXPECT_EQ(r->kind, Kind::quit);
    // Closing can arrive as SDL_QUIT or as a window event; both must end in the same kind of
    // record.
    ASSERT_TRUE(r = inputRecordFor(windowEvent(SDL_WINDOWEVENT_CLOSE), WindowView{}));
    EXPECT_EQ(r->kind, Kind::quit) << "the window manager's close request";
    ASSERT_TRUE(r = inputRecordFor(windowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowView{}));
    EXPECT_EQ(r->kind, Kind::minimized);
    ASSERT_TRUE(r = inputRecordFor(windowEvent(SDL_WINDOWEVENT_RESTORED), WindowView{}));
    EXPECT_EQ(r->kind, Kind::restored);
}

// What the application does not take makes no record: the mouse moved
// with no button held, other buttons, the mouse SDL makes from touches
// (those come as fingers), keys it has no name for, other window changes.
TEST(SdlInput, WhatTheApplicationDoesNotTakeMakesNoRecord)
{
    // Several entries differ from an accepted event in one field. The left press at 10, 10 would
    // make a finger but for its touch mouse id, and the right-button drag but for its mask.
    const SDL_Event ignored[] = {
        mouseMotion(0, 10, 10),
        mouseMotion(SDL_BUTTON_RMASK, 10, 10),
        mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10),
        mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID),
        key(SDL_KEYDOWN, SDLK_F5),
        key(SDL_KEYDOWN, SDLK_LSHIFT),
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
    };
    // The default view will do, since no coordinates are looked at.
    for (const SDL_Event& e : ignored)
        EXPECT_FALSE(inputRecordFor(e, WindowView{})) << "event type " << e.type;
}

} // namespace
