// The song text reader: header values, frames and their keys, dropped
// frames, wrong types and malformed texts, and the table of musical modes.
#include <atomic>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "TQMusicalInstrument.h"
#include "TarkeBox.h"
#include "test_dir.h"

namespace {

// Puts the text unchanged into the frame list of a single track, so it may hold several frames
// separated by commas. Text that breaks the JSON gives null.
std::unique_ptr<TarkeBoxSong> song_with_frames(const std::string& frames)
{
    return TarkeBoxSong::fromText(R"({"header": {"bpm": 120}, "body": [{"frames": [)" + frames + "]}]}");
}

// The one frame a one-frame song keeps, or none.
std::optional<TarkeBoxFrame> only_frame(const std::string& frame)
{
    // None stands for a song that did not read as well as for a frame that was dropped, so the
    // frame cases fail on either.
    auto song = song_with_frames(frame);
    if (!song || song->tracks.size() != 1 || song->tracks[0].frames.size() != 1) return std::nullopt;
    // The frame is copied into the result, since the song is destroyed on return.
    return song->tracks[0].frames[0];
}

} // namespace

TEST(SongReader, HeaderValuesAndSecondsPerWholeNote)
{
    // The fractions show the rounding: a root of 62.9 reads 62, and the offset -3.7 reads -3,
    // towards zero and not down to -4.
    auto song = TarkeBoxSong::fromText(R"({"header": {"version": "1.0", "parts": 2, "root": 62.9, "mode": "x",
        "bpm": 90, "beats per measure": 3, "beat unit": 8,
        "chords": [{"offsets": [0, 4, 7]}, {"offsets": [-3.7, 2]}]}, "body": []})");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->parts, 2u);
    EXPECT_EQ(song->root, 62u);
    EXPECT_FLOAT_EQ(song->bpm, 90.0f);
    EXPECT_EQ(song->beatsPerMeasure, 3u);
    EXPECT_EQ(song->beatUnit, 8u);
    // Four beats of 60 / 90 seconds. The beat unit of 8 does not enter: a whole note is 240 / bpm
    // here, as with 120 giving 2 below.
    EXPECT_FLOAT_EQ(song->secondsPerWholeNote, 2.6666667f);
    ASSERT_EQ(song->chords.size(), 2u);
    EXPECT_EQ(song->chords[0], (std::vector<int32_t>{0, 4, 7}));
    EXPECT_EQ(song->chords[1], (std::vector<int32_t>{-3, 2}));
    EXPECT_TRUE(song->tracks.empty());

    auto at120 = TarkeBoxSong::fromText(R"({"header": {"bpm": 120}})");
    ASSERT_TRUE(at120);
    EXPECT_FLOAT_EQ(at120->secondsPerWholeNote, 2.0f);
    // No bpm reads as 0: infinitely long whole notes.
    auto none = TarkeBoxSong::fromText("{}");
    ASSERT_TRUE(none);
    EXPECT_TRUE(std::isinf(none->secondsPerWholeNote));
}

TEST(SongReader, FrameCases)
{
    // One frame text and what it must read as. The pitch type follows the key used: 1 for "po", 2
    // for "mo", 3 for "ch", 4 for "ap". The time type is 1 for "to" and "fto", and 2 for "at".
    struct Case {
        const char* text;
        int pitchType;
        int32_t pitch;
        int timeType;
        // An "at" above zero gives its reciprocal as onset, 4 becoming 0.25, while -0.5 gives 0.5
        // and 0 stays 0. Without "d" the value of "at" is the duration too, even when "to"
        // supplies the onset. Intensity is a tenth of "i", so 8 gives 0.8, and 0.5 when the key is
        // absent.
        float onset, duration, intensity;
        int flags;
    } cases[] = {
        {R"({"po": 3.7, "to": 1.5, "d": 0.5})", 1, 3, 1, 1.5f, 0.5f, 0.5f, 0},
        {R"({"ch": 2, "at": 4})", 3, 2, 2, 0.25f, 4.0f, 0.5f, 0},
        {R"({"ap": 67, "at": -0.5, "d": 1, "i": 8, "os": 0})", 4, 67, 2, 0.5f, 1.0f, 0.8f, 1},
        {R"({"mo": -2.5, "fto": 2, "d": 1})", 2, -2, 1, 2.0f, 1.0f, 0.5f, 0},
        {R"({"ap": 60, "at": 0, "d": 1})", 4, 60, 2, 0.0f, 1.0f, 0.5f, 0},
        // Precedence: "po" before "mo", "fto" before "to", "to" before "at".
        {R"({"mo": 5, "po": 1, "to": 3, "fto": 2, "at": 8, "d": 1})", 1, 1, 1, 2.0f, 1.0f, 0.5f, 0},
        {R"({"ap": 60, "to": 3, "at": 8})", 4, 60, 1, 3.0f, 8.0f, 0.5f, 0},
        // "os" of any value sets the flag.
        {R"({"ap": 60, "to": 0, "d": 1, "os": null})", 4, 60, 1, 0.0f, 1.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<TarkeBoxFrame> f = only_frame(c.text);
        // Ends the test at a dropped frame, as the checks below read through the optional.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pitchType, c.pitchType);
        EXPECT_EQ(f->pitch, c.pitch);
        EXPECT_EQ(f->timeType, c.timeType);
        EXPECT_FLOAT_EQ(f->onset, c.onset);
        EXPECT_FLOAT_EQ(f->duration, c.duration);
        EXPECT_FLOAT_EQ(f->intensity, c.intensity);
        EXPECT_EQ(f->flags, c.flags);
    }
}

TEST(SongReader, FramesWithoutPitchOnsetOrDurationAreDroppedInOrder)
{
    // The second frame lacks an onset and the third a pitch. The fourth lacks a duration, because
    // "to" does not stand in for one the way "at" does. Frames 1 and 5 remain, told apart by their
    // pitches.
    auto song = song_with_frames(R"({"ap": 1, "to": 0, "d": 1},
        {"po": 3, "d": 1},
        {"at": 2},
        {"po": 4, "to": 1},
        {"ap": 2, "to": 0, "d": 1},
        "not a frame")");
    ASSERT_TRUE(song);
    ASSERT_EQ(song->tracks[0].frames.size(), 2u);
    EXPECT_EQ(song->tracks[0].frames[0].pitch, 1);
    EXPECT_EQ(song->tracks[0].frames[1].pitch, 2);
}

TEST(SongReader, TracksKeepPolyphonyAndAutoFlag)
{
    auto song = TarkeBoxSong::fromText(R"({"body": [{"polyphony": 2, "auto": true, "frames": []},
        {"polyphony": -1, "auto": 1}, 7]})");
    ASSERT_TRUE(song);
    ASSERT_EQ(song->tracks.size(), 3u);
    EXPECT_EQ(song->tracks[0].polyphony, 2u);
    EXPECT_TRUE(song->tracks[0].autoFlag);
    // A negative count reads 0, a number is not a boolean, and an entry that
    // is not an object keeps its place as an empty track.
    EXPECT_EQ(song->tracks[1].polyphony, 0u);
    EXPECT_FALSE(song->tracks[1].autoFlag);
    EXPECT_TRUE(song->tracks[2].frames.empty());
}

TEST(SongReader, WrongTypesCountAsAbsentAndNumbersAreClamped)
{
    // Two rules are mixed here. A value of the wrong type, such as the root "60", reads as if the
    // key were missing; a number out of range goes to the nearest limit of its field, so a beat
    // unit of -5 becomes 0.
    auto song = TarkeBoxSong::fromText(R"({"header": {"root": "60", "bpm": "fast", "parts": 1e30,
        "beat unit": -5, "chords": [{"offsets": [1, "x", 1e12, -1e12]}, 3, {"offsets": 2}]},
        "body": [{"frames": [{"po": "3", "mo": 4, "to": "1", "at": 2, "d": [1]},
                             {"ap": 1e20, "to": 1e300, "d": -1e300}]}]})");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->root, 0u);
    EXPECT_EQ(song->bpm, 0.0f);
    EXPECT_EQ(song->parts, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(song->beatUnit, 0u);
    // An entry that is no object, or whose offsets are no array, still takes its place as an empty
    // chord, so the index of later chords does not shift.
    ASSERT_EQ(song->chords.size(), 3u);
    // Inside a chord it is different: the "x" is left out and the values behind it move up, so
    // four entries give three offsets.
    EXPECT_EQ(song->chords[0], (std::vector<int32_t>{1, std::numeric_limits<int32_t>::max(),
                                                     std::numeric_limits<int32_t>::min()}));
    EXPECT_TRUE(song->chords[1].empty());
    EXPECT_TRUE(song->chords[2].empty());
    ASSERT_EQ(song->tracks[0].frames.size(), 2u);
    const TarkeBoxFrame& first = song->tracks[0].frames[0];
    // "po" holds a string and counts as absent, so the reader goes on to "mo". In the same way
    // "to" gives way to "at", and the array in "d" leaves the duration to "at" as well: onset 1 /
    // 2, duration 2.
    EXPECT_EQ(first.pitchType, 2);
    EXPECT_EQ(first.pitch, 4);
    EXPECT_EQ(first.timeType, 2);
    EXPECT_FLOAT_EQ(first.onset, 0.5f);
    EXPECT_FLOAT_EQ(first.duration, 2.0f);
    const TarkeBoxFrame& second = song->tracks[0].frames[1];
    EXPECT_EQ(second.pitch, std::numeric_limits<int32_t>::max());
    // 1e300 is a valid double but too large for a float; it becomes the largest finite float and
    // not infinity.
    EXPECT_EQ(second.onset, std::numeric_limits<float>::max());
    EXPECT_EQ(second.duration, -std::numeric_limits<float>::max());
}

TEST(SongReader, MalformedSongsGiveNull)
{
    // "42", "null", the quoted string and the array are valid JSON; they are refused because a
    // song has to be an object.
    for (const char* text : {"", "{", "[1, 2]", "42", "\"song\"", "{\"header\": }", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TarkeBoxSong::fromText(text));
        EXPECT_FALSE(TarkeBoxSong::createFromPlatformDependentData(text, PDDT_IPHONE_NSSTRING));
    }
    // A null pointer is accepted as input and gives null, like a text that does not read.
    EXPECT_FALSE(TarkeBoxSong::createFromPlatformDependentData(nullptr, PDDT_IPHONE_NSSTRING));
    EXPECT_FALSE(TarkeBoxSong::fromFile(fresh_test_dir() + "/missing.json"));
}

// What is wrong with a song that does not read: where the text stops being
// JSON, a document that is no object, a file that cannot be opened.
TEST(SongReader, MalformedSongsSayWhy)
{
    // `reason` is only the beginning of the expected message. Lines and columns count from 1: in
    // the second text the "}" that closes an unfinished array is the 15th character of the third
    // line.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "line 1, column 1: syntax error"},
        {"{\"header\": {\"bpm\": 120},\n \"body\": [\n  {\"frames\": [}\n]}", "line 3, column 15: syntax error"},
        {"[1, 2]", "the text is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(TarkeBoxSong::fromText(c.text, error));
        // rfind from position 0 tests for a prefix, which leaves the parser free to add details
        // after the position.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(TarkeBoxSong::fromFile(fresh_test_dir() + "/missing.json", error));
    EXPECT_EQ(error, "cannot open the file: No such file or directory");
}

// A reading told to stop gives up, from a text or while its file is read
// (a run that ends does not wait for a long song); one never told reads as
// ever.
TEST(SongReader, AStoppedReadingGivesUp)
{
    const char* text = R"({"header": {"root": 64}, "body": [{"frames": [{"ap": 1, "to": 0, "d": 1}]}]})";
    const std::string path = fresh_test_dir() + "/song.json";
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before it is read.
    std::ofstream(path) << text;
    std::atomic<bool> stop{false};
    std::string error;
    // A flag that is passed but not set changes nothing. The reader takes its address, so the flag
    // has to live as long as the call.
    EXPECT_TRUE(TarkeBoxSong::fromText(text, error, &stop)) << error;
    EXPECT_TRUE(TarkeBoxSong::fromFile(path, error, &stop)) << error;
    stop = true;
    EXPECT_FALSE(TarkeBoxSong::fromText(text, error, &stop));
    EXPECT_EQ(error, "the reading was stopped");
    // Cleared so that the message checked next must come from fromFile and is not the one left by
    // fromText.
    error.clear();
    EXPECT_FALSE(TarkeBoxSong::fromFile(path, error, &stop));
    EXPECT_EQ(error, "the reading was stopped");
}

TEST(SongReader, ThreeSourceKinds)
{
    const char* text = R"({"header": {"root": 64}, "body": [{"frames": [{"ap": 1, "to": 0, "d": 1}]}]})";
    const std::string path = fresh_test_dir() + "/song.json";
    std::ofstream(path) << text;
    const nlohmann::json document = nlohmann::json::parse(text);
    // The kind decides how the pointer is read: as a parsed JSON document, as the song text, or as
    // the path of a file. A pointer and kind that do not match cannot be told apart by the
    // compiler.
    auto fromDocument = TarkeBoxSong::createFromPlatformDependentData(&document, PDDT_IPHONE_NSDICTIONARY);
    auto fromText = TarkeBoxSong::createFromPlatformDependentData(text, PDDT_IPHONE_NSSTRING);
    auto fromFile = TarkeBoxSong::createFromPlatformDependentData(path.c_str(), PDDT_IPHONE_NSSTRINGFILENAME);
    // Plain pointers are enough here, as the three owners above live until the end of the test.
    for (const auto* song : {fromDocument.get(), fromText.get(), fromFile.get()}) {
        ASSERT_TRUE(song);
        EXPECT_EQ(song->root, 64u);
        EXPECT_EQ(song->tracks.at(0).frames.size(), 1u);
    }
}

TEST(SongModel, ReplacedSongStaysWithItsLastUser)
{
    std::shared_ptr<const TarkeBoxSong> first = TarkeBoxSong::fromText(R"({"header": {"root": 1}})");
    // Observes the song without owning it, so it shows when the last owner has let go.
    std::weak_ptr<const TarkeBoxSong> watch = first;
    TarkeBox::instance().setActiveSong(first);
    std::shared_ptr<const TarkeBoxSong> reader = TarkeBox::instance().activeSong();
    // The song now belongs to TarkeBox and to `reader`, and the next setActiveSong leaves `reader`
    // as its last owner.
    first.reset();
    TarkeBox::instance().setActiveSong(TarkeBoxSong::fromText(R"({"header": {"root": 2}})"));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(reader->root, 1u);
    EXPECT_EQ(TarkeBox::instance().activeSong()->root, 2u);
    reader.reset();
    // Expired at once, so TarkeBox kept no hidden reference to the song it replaced.
    EXPECT_TRUE(watch.expired());
    // The instance is shared by the whole process; without this the second song would stay active
    // for later tests.
    TarkeBox::instance().setActiveSong(nullptr);
}

TEST(MusicalModes, DegreesToSemitones)
{
    // Degrees count from 0 and go on past the octave: Ionian degree 7 is 12 semitones, degree 9 is
    // 12 + 4 = 16, and Aeolian degree 13 is 12 + 10 = 22.
    struct Case {
        TQMusicalMode mode;
        unsigned degree;
        float offset;
    } cases[] = {
        {TQMM_IONIAN, 0, 0}, {TQMM_IONIAN, 6, 11}, {TQMM_IONIAN, 7, 12}, {TQMM_IONIAN, 9, 16},
        {TQMM_DORIAN, 2, 3}, {TQMM_AEOLIAN, 13, 22}, {TQMM_LOCRIAN2, 4, 6}, {TQMM_LYDIAN, 3, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(TQMusicalMode_getOffset(c.mode, c.degree), c.offset) << c.mode << " " << c.degree;
}
