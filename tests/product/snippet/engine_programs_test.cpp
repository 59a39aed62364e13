// Engine programs that use the song and snippet classes, run through the
// ruru host with the application's classes: what they print, and what the
// recorder and uploader log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "subprocess.h"
#include "test_dir.h"

namespace {

// The host prints the application log after the run, one "log: " line each;
// the programs' own lines are those of the engine's print statement.
struct Output {
    std::vector<std::string> program;
    std::vector<std::string> service;
};

bool is_service_line(const std::string& line)
{
    // Sorts by the start of the line. Anything not listed counts as program output, so a new kind
    // of log message shows up as an extra line in the exact comparisons below until its prefix is
    // added here.
    for (const char* prefix : {"entering background thread", "TQALL", "using hardware model", "route = ",
                               "log directory", "resetting TarvoVCRUploader", "TarvoVCR::", "preparing snippet upload",
                               "snippet upload:", "error: "})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

Output run_program(std::vector<std::string> args)
{
    Run_Options options;
    options.cwd = SNIPPET_PROGRAMS_DIR;
    // Audio uses the file setting at the fast pace. With AddressSanitizer in the host, a leak
    // makes it exit with a nonzero status, which the status check below reports.
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    Run_Result r = run_ruru(args, options);
    // An EXPECT rather than an ASSERT, since GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value. Parsing goes on after a failure and returns what was printed.
    EXPECT_EQ(r.status, 0) << r.err;
    Output out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // Lines without the prefix are dropped; for the rest the five characters of "log: " are
        // cut off.
        if (line.rfind("log: ", 0) != 0) continue;
        line = line.substr(5);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        (is_service_line(line) ? out.service : out.program).push_back(line);
    }
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(SongPrograms, WalkThreeFrameSong)
{
    // The song's path is relative, so it is looked up in SNIPPET_PROGRAMS_DIR, the directory
    // run_program starts the host in.
    Output out = run_program({"--song=three_frames.json", "--silent", "song_walk.rr"});
    EXPECT_EQ(out.program, (Lines{
                               "root 62 tracks 1 spw 2.000000 unit 4",
                               "chords 3 3 7 0 0",
                               "count 3 more 1",
                               "frame 3 3 1 1.500000 0.500000 0.500000 0",
                               "frame 1 1 3 0.250000 4.000000 0.500000 0",
                               "frame 67 67 4 0.500000 1.000000 0.800000 1",
                               "end 60 60 4 0.000000 0.000000 0.000000 0 0",
                               "constants 1 3 1",
                               "outside 0 0",
                           }));
}

TEST(SongPrograms, WithoutSongTheClassesAnswerTheirDefaults)
{
    // The same program without a song: it must still finish with status 0, and its last two lines
    // are the same as with a song loaded.
    Output out = run_program({"--silent", "song_walk.rr"});
    EXPECT_EQ(out.program, (Lines{
                               "root 60 tracks -1 spw 2.000000 unit 4",
                               "chords 0 0 0 0 0",
                               "count 0 more 0",
                               "end 0 0 0 0.000000 0.000000 0.000000 0 0",
                               "constants 1 3 1",
                               "outside 0 0",
                           }));
}

TEST(SnippetPrograms, RecordThenPlayBack)
{
    // The two runs share nothing but the recording in this directory: the first writes it and the
    // second, a separate process, reads it back.
    const std::string dir = fresh_test_dir();
    const std::string recording = dir + "/recording.bin";
    Output rec = run_program({"--song-id=16909060", "--upload-out=" + recording, "--silent", "record_three.rr"});
    EXPECT_EQ(rec.program, (Lines{
                               "idle 0 0",
                               "header 1",
                               "frame 1",
                               "frame 1",
                               "frame 1",
                               "plain frame 0",
                               "after stop 0",
                               "max offset 1048.560000",
                           }));
    EXPECT_EQ(std::count(rec.service.begin(), rec.service.end(), "TarvoVCR::stop: snippet size = 43; duration = 2.500000"), 1);

    Output play = run_program({"--snippet=" + recording, "--silent", "play_snippet.rr"});
    // The values read back fall on fixed steps: 0.992 is 62 * 0.016, 0.498039 is 127 / 255 and
    // 60.5 is a multiple of 1 / 256. The last frame sits at the top of these ranges, with 65535 *
    // 0.016 = 1048.56, the maximum offset the recording program printed, and 65535 / 256 =
    // 255.996094.
    EXPECT_EQ(play.program, (Lines{
                                "header 1",
                                "frame 0.992000 0.498039 60.500000 0.000000 0.000000",
                                "frame 1.248000 0.749020 62.250000 0.000000 0.000000",
                                "frame 1048.560000 1.000000 255.996094 0.000000 0.000000",
                                "done 0",
                            }));
    // Playback hands nothing to the uploader.
    EXPECT_EQ(std::count(play.service.begin(), play.service.end(), "resetting TarvoVCRUploader"), 0);
}

TEST(SnippetPrograms, RefusedSnippetPlaysNothing)
{
    const std::string path = fresh_test_dir() + "/short.bin";
    // The string carries its length, so all ten zero bytes are written. The temporary stream is
    // destroyed at the end of this statement, which closes the file before the host opens it.
    std::ofstream(path, std::ios::binary) << std::string(10, '\0');
    Output play = run_program({"--snippet=" + path, "--silent", "play_snippet.rr"});
    // A refused snippet is not a failed run: the program prints its header and done lines without
    // a frame between them, the status stays 0, and the error appears once in the log.
    EXPECT_EQ(play.program, (Lines{"header 1", "done 0"}));
    EXPECT_EQ(std::count(play.service.begin(), play.service.end(),
                         "error: TarvoVCR::loadSnippet: data size is not long enough to have a generic header"),
              1);
}
