// The petal-slidehorn program: headless frames match the golden pictures,
// and the windowed host starts, draws at a whole scale that fits the
// display and quits cleanly under Xvfb.
#include "UIRenderer.h"
#include "first_launch.h"
#include "png_compare.h"
#include "run_command.h"
#include "slidehorn_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "set_up_skip.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) { return slidehornScratch(name); }

TEST(HostProgram, HeadlessFramesMatchTheGoldens)
{
    fs::path out = scratch("headless");
    Outcome r = run(std::string(HOST_EXE) + " --headless --test-screen --frames 30 --png-every 10 " + out.string() + " --gl-info");
    if (r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("GL_VERSION: OpenGL ES-CM 1.1"), std::string::npos) << r.out;
    for (const char* name : {"frame_0010.png", "frame_0020.png", "frame_0030.png"}) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / name).string(), w, h, rgba)) << name;
        EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/" + name, w, h, rgba)) << name;
    }
    EXPECT_FALSE(fs::exists(out / "frame_0005.png"));
}

// The play view itself, without the engine (frames step an exact clock):
// the slide, the horn riding on it, the pegs lit under the finger, the
// valves. The pictures hold the generated art, so they change with it.
TEST(HostProgram, HeadlessPlayViewMatchesItsGoldens)
{
    fs::path out = scratch("play_view");
    {
        // The instrument from the start screen, then fingers on exact
        // semitones light their pegs: 7 (y 279), 2 (y 139); then none.
        std::ofstream script(out / "fingers.txt");
        script << kDeclineTutorial << "0.05 screen instrument\n0.1 down 1 253 279\n1.2 move 1 253 139\n2.2 up 1 253 139\n";
    }
    Outcome r = run("PETAL_HOME=" + (out / "home").string() + " " + HOST_EXE + " --headless --no-sound --script " +
                    (out / "fingers.txt").string() + " --frames 90 --png-every 30 " + (out / "shots").string());
    if (r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"frame_0030.png", "frame_0060.png", "frame_0090.png"}) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / "shots" / name).string(), w, h, rgba)) << name;
        EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/play_view_" + name, w, h, rgba, 16)) << name;
    }
}

TEST(HostProgram, BadArgumentsAreRefused)
{
    for (const char* args : {"--frames 0", "--frames x", "--scale 9", "--scale 1.5", "--png-every 3", "--bogus",
                             "--script /nonexistent/script.txt", "--screen nosuch"}) {
        Outcome r = run(std::string(HOST_EXE) + " --headless " + args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("petal-slidehorn: "), std::string::npos) << args;
    }
    Outcome unknown = run(std::string(HOST_EXE) + " --headless --screen nosuch");
    EXPECT_NE(unknown.out.find("no screen 'nosuch'; the screens are: home, playSong,"), std::string::npos)
        << unknown.out;
    // The sound files are the file device's: a window plays through the sound device.
    Outcome r = run(std::string(HOST_EXE) + " --audio-out out.wav");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("--audio-in and --audio-out need --headless"), std::string::npos) << r.out;
}

// Without a display there is no window to play in: the application says so
// and points to --headless, unless the user chose a video driver.
TEST(HostProgram, NoDisplayIsAnErrorUnlessADriverIsChosen)
{
    const fs::path home = scratch("no_display");
    struct Case {
        const char* environment;
        int status;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1},
        {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4321", 1}, // a display that is not there
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 0},
    };
    for (const Case& c : cases) {
        Outcome r = run(std::string(c.environment) + " PETAL_HOME=" + home.string() + " " + HOST_EXE +
                        " --frames 2 --no-sound");
        EXPECT_EQ(r.status, c.status) << c.environment << ": " << r.out;
        const bool refused = r.out.find("petal-slidehorn: no display to open a window on") != std::string::npos &&
                             r.out.find("use --headless") != std::string::npos;
        EXPECT_EQ(refused, c.status != 0) << c.environment << ": " << r.out;
    }
}

// The window draws and quits cleanly; each point is the largest whole
// number of pixels at which the window fits the display, or the --scale
// the player chose (the frames are drawn at that size).
TEST(HostProgram, WindowUnderXvfbDrawsAtAWholeScaleThatFitsAndQuitsCleanly)
{
    if (run("command -v xvfb-run").status != 0)
        SKIP_WITHOUT_SET_UP("xvfb-run");
    const struct {
        const char* screen;
        const char* args;
        int width, height;
    } cases[] = {
        {"640x960", "", 640, 960},     // twice fits exactly
        {"1000x700", "", 320, 480},    // 700 pixels high: once
        {"3000x2000", "", 1280, 1920}, // four times
        {"640x960", "--scale 3", 960, 1440},
    };
    for (const auto& c : cases) {
        fs::path out = scratch(std::string("window_") + c.screen + (*c.args ? "_chosen" : ""));
        Outcome r = run(std::string("xvfb-run -a -s '-screen 0 ") + c.screen + "x24' " + HOST_EXE +
                        " --frames 2 --gl-info --png-every 2 " + out.string() + " " + c.args);
        ASSERT_EQ(r.status, 0) << c.screen << ": " << r.out;
        EXPECT_NE(r.out.find("GL_VERSION: OpenGL ES-CM 1.1"), std::string::npos) << r.out;
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((out / "frame_0002.png").string(), w, h, rgba)) << c.screen;
        EXPECT_EQ(w, c.width) << c.screen << " " << c.args;
        EXPECT_EQ(h, c.height) << c.screen << " " << c.args;
    }
}

} // namespace
