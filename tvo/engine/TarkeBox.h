// The song model: a song of the catalogue (a header of musical settings and
// chords, and tracks of timed note frames), read from its JSON text, and the
// holder of the active song that the engine programs read.
//
// Songs are shared: the holder, engine song objects and frame iterators each
// keep the song they use, and a replaced song goes with its last user.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

enum {
    tarkeboxframe_pitchType_PITCHOFFSET = 1,
    tarkeboxframe_pitchType_MODEOFFSET = 2,
    tarkeboxframe_pitchType_CHORD = 3,
    tarkeboxframe_pitchType_ABSOLUTE = 4,
};
enum { tarkeboxframe_timeType_OFFSET = 1, tarkeboxframe_timeType_AT = 2 };
enum { tarkeboxframe_flag_DISPLAYOCTAVE = 1 };

// One note event.
struct TarkeBoxFrame {
    int pitchType = tarkeboxframe_pitchType_ABSOLUTE;
    int32_t pitch = 60; // for a chord frame, an index into the song's chords
    int timeType = tarkeboxframe_timeType_OFFSET;
    float onset = 0.0f;
    float duration = 0.0f;
    float intensity = 0.0f;
    int flags = 0;

    // What is read where there is no frame.
    static const TarkeBoxFrame NULL_FRAME;
};

struct TarkeBoxTrack {
    unsigned polyphony = 0;
    bool autoFlag = false;
    std::vector<TarkeBoxFrame> frames;
};

// The kinds of song source.
enum PlatformDependentDataType {
    PDDT_IPHONE_NSDICTIONARY = 0,     // a parsed document (const nlohmann::json*)
    PDDT_IPHONE_NSSTRING = 1,         // JSON text (const char*, NUL-terminated UTF-8)
    PDDT_IPHONE_NSSTRINGFILENAME = 2, // the path of a UTF-8 JSON file (const char*)
};

class TarkeBoxSong
{
public:
    unsigned parts = 0;
    unsigned root = 0;
    float bpm = 0.0f;
    unsigned beatsPerMeasure = 0;
    unsigned beatUnit = 0;
    float secondsPerWholeNote = 0.0f; // 240 / bpm
    std::vector<std::vector<int32_t>> chords;
    std::vector<TarkeBoxTrack> tracks;

    // A new song, or null for text that does not parse, a file that cannot
    // be read or a document that is not a JSON object. Never throws. Values
    // of the wrong type count as absent; numbers are clamped to the field's
    // range before they are converted.
    static std::unique_ptr<TarkeBoxSong> createFromPlatformDependentData(const void* source,
                                                                          PlatformDependentDataType kind);
    static std::unique_ptr<TarkeBoxSong> fromJson(const nlohmann::json& document);
    static std::unique_ptr<TarkeBoxSong> fromText(std::string_view text);
    static std::unique_ptr<TarkeBoxSong> fromFile(const std::string& path);
    // The same, with the reason for a null result in `error`: the file that
    // cannot be read, the line and column where the text stops being JSON,
    // or a document that is not an object.
    static std::unique_ptr<TarkeBoxSong> fromText(std::string_view text, std::string& error);
    static std::unique_ptr<TarkeBoxSong> fromFile(const std::string& path, std::string& error);
    // The same, given up soon after `stop` is set (null: never), with the
    // error "the reading was stopped": a long song read on a thread of its
    // own need not hold up the end of the run.
    static std::unique_ptr<TarkeBoxSong> fromText(std::string_view text, std::string& error,
                                                  const std::atomic<bool>* stop);
    static std::unique_ptr<TarkeBoxSong> fromFile(const std::string& path, std::string& error,
                                                  const std::atomic<bool>* stop);

private:
    static std::unique_ptr<TarkeBoxSong> fromJson(const nlohmann::json& document, const std::atomic<bool>* stop);
};

// The holder of the active song.
class TarkeBox
{
public:
    static TarkeBox& instance();
    // Once per process: adds the song classes' registerer to the registry.
    static void enable();

    // Main thread: the next song the engine programs read (null: none).
    void setActiveSong(std::shared_ptr<const TarkeBoxSong> song);
    // Any thread.
    std::shared_ptr<const TarkeBoxSong> activeSong() const;

private:
    std::atomic<std::shared_ptr<const TarkeBoxSong>> m_active;
};
