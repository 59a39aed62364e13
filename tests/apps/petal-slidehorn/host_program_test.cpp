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

// The usage is there for the asking: on standard output, and the run
// ends at once with status 0, whatever else the line holds.
TEST(HostProgram, HelpPrintsTheUsage)
{
    for (const char* args : {"--help", "-h", "--headless --help --frames 0"}) {
        Outcome printed = run(std::string(HOST_EXE) + " " + args + " 2>/dev/null");
        EXPECT_EQ(printed.status, 0) << args << ": " << printed.out;
        EXPECT_EQ(printed.out.rfind("usage: petal-slidehorn [--scale N] [--headless]", 0), 0u)
            << args << ": " << printed.out;
        EXPECT_NE(printed.out.find("[--screen NAME] [--help]\n"), std::string::npos) << printed.out;
        EXPECT_EQ(run(std::string(HOST_EXE) + " " + args + " >/dev/null").out, "") << args;
    }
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

// A command run with DISPLAY on an Xvfb server of its own with a screen of
// that size (WxH); the server picks a free display number itself, so that
// runs side by side never take the same one.
Outcome runUnderXvfb(const std::string& screen, const std::string& command)
{
    const std::string script =
        "d=$(mktemp -d) && { Xvfb -displayfd 3 -screen 0 " + screen +
        "x24 -nolisten tcp 3>\"$d/display\" >/dev/null 2>&1 & xvfb=$!; } && "
        "n=0; while [ ! -s \"$d/display\" ] && [ $n -lt 1200 ] && kill -0 $xvfb 2>/dev/null; do sleep 0.1; n=$((n+1)); done; "
        "[ -s \"$d/display\" ] || { echo \"Xvfb did not start\"; kill $xvfb 2>/dev/null; rm -rf \"$d\"; exit 97; }; "
        "DISPLAY=:$(cat \"$d/display\") " + command + "; status=$?; kill $xvfb; wait $xvfb; rm -rf \"$d\"; exit $status";
    return run("sh -c '" + script + "'");
}

// The window draws and quits cleanly; each point is the largest whole
// number of pixels at which the window fits the display, or the --scale
// the player chose when the window fits at it; a chosen scale that does
// not fit is lowered to the largest that does, with one line saying so
// (the frames are drawn at the size taken). Each case is a test of its own,
// so that they run side by side.
struct WindowCase {
    const char* name;
    const char* screen;
    const char* args;
    int width, height;
    const char* said; // the line about the scale, or ""
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.screen << " " << c.args; }

class WindowUnderXvfb : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowUnderXvfb, DrawsAtAWholeScaleThatFitsAndQuitsCleanly)
{
    if (run("command -v Xvfb").status != 0)
        SKIP_WITHOUT_SET_UP("Xvfb");
    const WindowCase& c = GetParam();
    fs::path out = scratch(std::string("window_") + c.name);
    Outcome r = runUnderXvfb(c.screen, std::string("PETAL_HOME=") + (out / "home").string() + " " + HOST_EXE +
                                           " --frames 2 --gl-info --png-every 2 " + out.string() + " " + c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t said = r.out.find("does not fit");
    if (*c.said) {
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("does not fit", said + 1), std::string::npos) << "said once: " << r.out;
    } else {
        EXPECT_EQ(said, std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("GL_VERSION: OpenGL ES-CM 1.1"), std::string::npos) << r.out;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(readPNG((out / "frame_0002.png").string(), w, h, rgba));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    HostProgram, WindowUnderXvfb,
    ::testing::Values(WindowCase{"TwiceFitsExactly", "640x960", "", 640, 960, ""},
                      WindowCase{"OnceIn700PixelsHigh", "1000x700", "", 320, 480, ""},
                      WindowCase{"FourTimes", "3000x2000", "", 1280, 1920, ""},
                      WindowCase{"ChosenTwice", "3000x2000", "--scale 2", 640, 960, ""},
                      WindowCase{"ChosenThriceOnATallDisplay", "640x960", "--scale 3", 640, 960,
                                 "petal-slidehorn: --scale 3 does not fit the display: the window opens at scale 2\n"},
                      WindowCase{"ChosenThriceOnAWideDisplay", "1920x1080", "--scale 3", 640, 960,
                                 "petal-slidehorn: --scale 3 does not fit the display: the window opens at scale 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
