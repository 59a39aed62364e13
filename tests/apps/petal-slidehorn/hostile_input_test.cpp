// The application against what a hostile or broken world hands it: files in
// its documents folder that are not what their names promise, and a server
// whose replies would crash it or hold its screens. The run goes on, every
// frame comes in time, and nothing harmful is kept for the next start.
#include "first_launch.h"
#include "loopback_server.h"
#include "run_command.h"
#include "slidehorn_scratch.h"
#include "trace_pauses.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include "set_up_skip.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Arrays nested `depth` deep behind a DOCTYPE whose brackets do not pair.
std::string hiddenNesting(size_t depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE plist [ [ ]><plist version=\"1.0\">";
    text.reserve(text.size() + depth * 15 + 8);
    for (size_t i = 0; i < depth; ++i)
        text += "<array>";
    for (size_t i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
}

bool noOffscreenGL(const Outcome& r)
{
    return r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0;
}

// Property-list files the application reads at start that are not lists:
// nesting hidden from a measure that counts a DOCTYPE's brackets, and
// folders. Each is a failed load: the start goes on with the defaults, and
// unreadable preferences are set aside.
TEST(HostileInput, PropertyListFilesThatAreNotListsAreFailedLoads)
{
    const struct {
        const char* name;
        bool folder;
    } cases[] = {
        {"appPrefs.plist", false},
        {"userDefaults.plist", false},
        {"myuserstats.plist", false},
        {"appPrefs.plist", true},
        {"userDefaults.plist", true},
        {"myuserstats.plist", true},
    };
    const std::string deep = hiddenNesting(1000000);
    for (const auto& c : cases) {
        const std::string label = std::string(c.name) + (c.folder ? " (a folder)" : "");
        const fs::path dir = slidehornScratch("hostile_files");
        fs::create_directories(dir / "home");
        if (c.folder)
            fs::create_directories(dir / "home" / c.name / "inside");
        else
            std::ofstream(dir / "home" / c.name, std::ios::binary) << deep;
        Outcome r = run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" +
                        (dir / "home").string() + " " + HOST_EXE + " --headless --no-sound --frames 3");
        if (noOffscreenGL(r))
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
        EXPECT_EQ(r.status, 0) << label << ": " << r.out;
        EXPECT_EQ(r.out, "") << label;
        if (std::string(c.name) == "appPrefs.plist") {
            EXPECT_TRUE(fs::exists(dir / "home" / "appPrefs.plist.bad")) << label << ": kept aside";
            EXPECT_TRUE(fs::is_regular_file(dir / "home" / "appPrefs.plist")) << label << ": saved afresh";
        }
    }
}

// A cached song list of at least `mib` MiB: songs named "Cached Song N".
std::string cachedSongList(size_t mib)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>objects</key><array>";
    text.reserve((mib << 20) + 4096);
    for (unsigned i = 0; text.size() < (mib << 20); ++i)
        text += "<dict><key>objID</key><integer>" + std::to_string(i + 1) +
                "</integer><key>name</key><string>Cached Song " + std::to_string(i) +
                "</string><key>creatorHandle</key><string>someone</string></dict>";
    return text + "</array></dict></plist>";
}

// A cached list that takes seconds to read (it once stood the screens still
// for as long when the song browser opened, at every later start): the
// browser opens at once and shows it once read, off the main thread, the
// frames going on meanwhile. One larger than any reply the application
// takes is refused unread, and the songs that come with the application
// show instead.
TEST(HostileInput, LargeCachedListsNeitherFreezeTheScreensNorAreReadPastTheLimit)
{
    const struct {
        size_t mib;
        const char* shown;
    } cases[] = {
        {10, "Cached Song 0"},
        {65, "Ode to Joy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mib) + " MiB");
        const fs::path dir = slidehornScratch("large_list");
        fs::create_directories(dir / "home" / "lists");
        std::ofstream(dir / "home" / "lists" / "topratedsongs.plist", std::ios::binary) << cachedSongList(c.mib);
        std::ofstream(dir / "script.txt")
            << kDeclineTutorial << "0.5 screen songBrowser\n0.1 await text " << c.shown << " 300\n0.5 quit\n";
        // No server answers: the cached list is the one to show.
        Outcome r =
            run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" + (dir / "home").string() +
                " PETAL_APP_URL=http://127.0.0.1:1 " + HOST_EXE +
                " --headless --script script.txt --frames 100000 --trace trace.txt");
        if (noOffscreenGL(r))
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        // Reading the smaller one on the main thread stood the screens still
        // for 15 s and more here; a heavily loaded machine makes pauses of a
        // few seconds.
        EXPECT_LT(longestPauseAfter(readFile(dir / "trace.txt"), " ready"), 6.0) << "the screens stood still";
    }
}

// A PNG whose header declares 12000 x 12000 pixels of grey, made whole
// (a small file that decodes to 144 million pixels).
std::string hugePNG(const fs::path& dir)
{
    const fs::path path = dir / "huge.png";
    const std::string script =
        "import struct,sys,zlib\n"
        "w=h=12000\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "z=zlib.compressobj(9); row=bytes(w+1); body=b''.join(z.compress(row) for _ in range(h))+z.flush()\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,0,0,0,0))"
        "+chunk(b'IDAT',body)+chunk(b'IEND',b''))\n";
    std::ofstream(dir / "huge.py") << script;
    Outcome made = run(std::string(PYTHON3) + " " + (dir / "huge.py").string() + " " + path.string());
    EXPECT_EQ(made.status, 0) << made.out;
    return readFile(path);
}

// A splash an older run kept that no start could show in time (its header
// declares 12000 x 12000 pixels) or at all (not an image, or a folder) is
// dropped unread: the start does not decode it, and later starts do not
// find it.
TEST(HostileInput, AKeptSplashThatCannotBeShownIsDropped)
{
    const fs::path dir = slidehornScratch("hostile_splash");
    for (const char* kind : {"a huge image", "not an image", "a folder"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(dir / "home");
        fs::create_directories(dir / "home");
        if (std::string(kind) == "a folder")
            fs::create_directories(dir / "home" / "splash.png");
        else
            std::ofstream(dir / "home" / "splash.png", std::ios::binary)
                << (std::string(kind) == "a huge image" ? hugePNG(dir) : std::string(17000, '\x5a'));
        std::ofstream(dir / "home" / "userDefaults.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>TQPreferencesUseServerSplashScreen</key><true/></dict></plist>";
        Outcome r = run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" +
                        (dir / "home").string() + " " + HOST_EXE + " --headless --no-sound --frames 3");
        if (noOffscreenGL(r))
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(fs::exists(dir / "home" / "splash.png"));
        std::string defaults = readFile(dir / "home" / "userDefaults.plist");
        std::erase_if(defaults, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        EXPECT_NE(defaults.find("TQPreferencesUseServerSplashScreen</key><false/>"), std::string::npos) << defaults;
    }
}

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = slidehornScratch("hostile_server");
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "server");
        server = std::make_unique<LoopbackServer>(LOOPBACK_SERVER, (dir / "server").string());
        ASSERT_GT(server->port(), 0) << "the loopback server did not start";
    }

    // The application headless with its engine, against the server.
    Outcome app(const std::string& args)
    {
        Outcome r = run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" +
                        (dir / "home").string() + " PETAL_APP_URL=" + server->baseURL() + " " + HOST_EXE +
                        " --headless " + args);
        skipped = noOffscreenGL(r);
        return r;
    }

    bool requested(const std::string& path) const
    {
        for (const auto& request : server->requests())
            if (request["path"] == path)
                return true;
        return false;
    }

    fs::path dir;
    std::unique_ptr<LoopbackServer> server;
    bool skipped = false;
};

// Replies that crashed the application or froze its screens for seconds:
// server settings nested 250,000 deep behind a DOCTYPE, a 3 MB server
// message, lists that inflate to 60 MiB each, a splash image of 12000 x
// 12000 pixels. The run ends as its script says, its frames keep coming,
// the message shows cut to a readable size, and the splash is not kept.
TEST_F(HostileServer, RepliesNeitherCrashNorFreezeTheApplication)
{
    constexpr long long kMiB = 1 << 20;
    const std::string body(3 * kMiB, 'x');
    nlohmann::json routes = {
        {"/psl/getconfigplist/",
         {{"mode", "deep_plist"}, {"depth", 250000}, {"format", "xml"}, {"prefix", "<!DOCTYPE plist [ [ ]>"}}},
        {"/psl/motd/", {{"body", "###TITLE###Hostile###BODY###" + body + "###URL###http://x.invalid/?###ID###1"
                                 "###OK_B###Go###CANCEL_B###Later###"}}},
    };
    std::string png = hugePNG(dir);
    std::string hex;
    for (unsigned char c : png) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    routes["/psl/splashscreen/"] = {{"body_hex", hex}};
    for (const char* list : {"topratedsongs", "newsongs", "mysongs", "topratedperformances", "newperformances",
                             "worldrankingsjudges", "worldrankingsperformers", "worldrankingsperformances",
                             "worldrankingsdebacles"})
        routes[std::string("/psl/") + list + "/"] = {{"mode", "deflate_bomb"}, {"size", 60 * kMiB}};
    server->setRoutes(routes);
    // A first launch asks about the tutorial first; the message shows once it is answered.
    std::ofstream(dir / "script.txt") << kDeclineTutorial << "0 await alert Hostile 120\n6.0 quit\n";
    Outcome r = app("--script script.txt --frames 100000 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string trace = readFile(dir / "trace.txt");
    EXPECT_NE(trace.find(" alert Hostile\n"), std::string::npos) << "the message showed";
    EXPECT_NE(trace.find(" terminated\n"), std::string::npos);
    for (const char* path : {"/psl/getconfigplist/", "/psl/splashscreen/", "/psl/topratedsongs/"})
        EXPECT_TRUE(requested(path)) << path;
    // The fault stood the screens still for 8 s and more between frames;
    // a heavily loaded machine makes pauses of a few seconds.
    EXPECT_LT(longestPauseAfter(trace, " ready"), 6.0) << "the screens stood still";
    EXPECT_FALSE(fs::exists(dir / "home" / "splash.png")) << "a splash nobody can show was kept";
}

} // namespace
