// The songs that come with the application: the catalogue the build writes
// into the resources (its records as the game server reads them), every
// song read by the song reader with its melody and accompaniment, the song
// format's features all shown somewhere, and songs named by their title.
#include "TarkeBox.h"
#include "run_command.h"
#include "song_catalogue.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

nlohmann::json readCatalogue()
{
    std::ifstream in(std::string(PETAL_ART_DIR) + "/catalogue.json");
    return nlohmann::json::parse(in, nullptr, false);
}

nlohmann::json readSong(const std::string& file)
{
    std::ifstream in(std::string(PETAL_ART_DIR) + "/" + file);
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(SongCatalogue, RecordsHaveEveryFieldTheServerReads)
{
    const nlohmann::json catalogue = readCatalogue();
    ASSERT_TRUE(catalogue.is_array());
    ASSERT_GE(catalogue.size(), 6u);
    std::set<unsigned> ids;
    std::set<std::string> names;
    for (const nlohmann::json& song : catalogue) {
        SCOPED_TRACE(song.dump());
        ASSERT_TRUE(song["id"].is_number_unsigned());
        const unsigned id = song["id"].get<unsigned>();
        EXPECT_TRUE(ids.insert(id).second) << "ids are unique";
        EXPECT_TRUE(names.insert(song["name"].get<std::string>()).second) << "names are unique";
        for (const char* key : {"name", "artist", "genreName", "difficulty", "file"})
            EXPECT_TRUE(song[key].is_string() && !song[key].get<std::string>().empty()) << key;
        EXPECT_TRUE(song["genre"].is_number_integer());
        EXPECT_TRUE(song["published"] == 0 || song["published"] == 1);
        if (song.contains("publishDate")) {
            // Seconds since 1970, as text.
            const std::string date = song["publishDate"].get<std::string>();
            EXPECT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << date;
        }
        // Where the application finds a preloaded song.
        EXPECT_EQ(song["file"], "prod-song" + std::to_string(id) + ".txt");
        EXPECT_TRUE(fs::is_regular_file(std::string(PETAL_ART_DIR) + "/" + song["file"].get<std::string>()));
    }
}

// A new player finds the first song selected (the preferences start from
// this record): one that comes with the application, so the lobbies have a
// song to play before any is chosen, instead of fetching a song of id 0.
TEST(SongCatalogue, TheDefaultSongIsTheFirstOneShipped)
{
    const nlohmann::json catalogue = readCatalogue();
    ASSERT_TRUE(catalogue.is_array() && !catalogue.empty());
    std::ifstream in(std::string(PETAL_ART_DIR) + "/defaultsong-prod.plist");
    std::stringstream text;
    text << in.rdbuf();
    const std::string plist = text.str();
    const nlohmann::json& first = catalogue[0];
    EXPECT_NE(plist.find("<key>objID</key>\n\t<integer>" + std::to_string(first["id"].get<unsigned>()) + "</integer>"),
              std::string::npos)
        << plist;
    EXPECT_NE(plist.find("<key>name</key>\n\t<string>" + first["name"].get<std::string>() + "</string>"),
              std::string::npos)
        << plist;
    EXPECT_NE(plist.find("<key>published</key>\n\t<integer>1</integer>"), std::string::npos) << plist;
}

// Every song reads, with a playable melody on track 0 and accompaniment on
// the others; across the catalogue every part of the format appears.
TEST(SongCatalogue, SongsReadWithMelodyAndAccompaniment)
{
    std::set<float> tempos;
    std::set<int> pitchTypes;
    int octaveMarks = 0, intensities = 0;
    const nlohmann::json catalogue = readCatalogue();
    ASSERT_TRUE(catalogue.is_array());
    for (const nlohmann::json& entry : catalogue) {
        const std::string file = entry["file"].get<std::string>();
        SCOPED_TRACE(file);
        auto song = TarkeBoxSong::fromFile(std::string(PETAL_ART_DIR) + "/" + file);
        ASSERT_TRUE(song);
        EXPECT_TRUE(std::isfinite(song->secondsPerWholeNote) && song->secondsPerWholeNote > 0);
        tempos.insert(song->bpm);
        ASSERT_GE(song->tracks.size(), 2u) << "a melody and its accompaniment";
        EXPECT_EQ(song->parts, song->tracks.size());
        EXPECT_FALSE(song->tracks[0].autoFlag);
        for (const TarkeBoxTrack& track : song->tracks) {
            EXPECT_FALSE(track.frames.empty());
            for (const TarkeBoxFrame& f : track.frames) {
                pitchTypes.insert(f.pitchType);
                EXPECT_GE(f.onset, 0.0f);
                EXPECT_GT(f.duration, 0.0f);
                if (f.pitchType == tarkeboxframe_pitchType_CHORD) {
                    EXPECT_LT(size_t(f.pitch), song->chords.size());
                }
            }
        }
        for (size_t k = 1; k < song->tracks.size(); ++k)
            EXPECT_TRUE(song->tracks[k].autoFlag);
        // The melody lies where the slide and the octave valves reach.
        for (const TarkeBoxFrame& f : song->tracks[0].frames) {
            const int state = f.pitchType == tarkeboxframe_pitchType_ABSOLUTE ? f.pitch - int(song->root) : f.pitch;
            EXPECT_GE(state, -12);
            EXPECT_LE(state, 24);
            octaveMarks += f.flags & tarkeboxframe_flag_DISPLAYOCTAVE;
        }
        const nlohmann::json text = readSong(file);
        for (const nlohmann::json& frame : text["body"][0]["frames"])
            intensities += frame.contains("i");
    }
    EXPECT_GE(tempos.size(), 3u);
    EXPECT_EQ(pitchTypes.size(), 4u) << "pitch offsets, scale degrees, chords and absolute pitches";
    EXPECT_GT(octaveMarks, 0);
    EXPECT_GT(intensities, 0);
}

TEST(SongCatalogue, SongArgumentsAreFilesOrCatalogueNames)
{
    const std::string resources = PETAL_ART_DIR;
    std::string path, error;
    struct Case {
        const char* argument;
        const char* file; // null: refused
    } cases[] = {
        {"Ode to Joy", "prod-song1.txt"},
        {"ode-to-JOY", "prod-song1.txt"},
        {"twinkle twinkle little star", "prod-song2.txt"},
        {"Frère Jacques", "prod-song3.txt"},
        {"frere jacques", "prod-song3.txt"},
        {"FRÈRE JACQUES", "prod-song3.txt"},
        {"Ode to Joy 2", nullptr},
        {"", nullptr},
        {"...", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        path.clear();
        error.clear();
        const bool found = resolveSongArgument(c.argument, resources, path, error);
        EXPECT_EQ(found, c.file != nullptr) << error;
        if (c.file) {
            EXPECT_EQ(path, resources + "/" + c.file);
        } else {
            EXPECT_NE(error.find("Amazing Grace"), std::string::npos) << "the refusal lists the songs: " << error;
        }
    }
    // A file of that name wins, and is made absolute.
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "song_argument";
    fs::create_directories(dir);
    std::ofstream(dir / "Greensleeves") << "{}";
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(resolveSongArgument("Greensleeves", resources, path, error));
    fs::current_path(here);
    EXPECT_EQ(path, (dir / "Greensleeves").string());
    // Without a catalogue, the refusal says so.
    EXPECT_FALSE(resolveSongArgument("Ode to Joy", (dir / "nowhere").string(), path, error));
    EXPECT_NE(error.find("no song catalogue"), std::string::npos) << error;
}

} // namespace
