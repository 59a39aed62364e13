// The song text reader and the holder of the active song.
#include "TarkeBox.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

using nlohmann::json;

// Songs come in as a file path, a text or a parsed document, and each form is turned into the next
// until the document walk fills a TarkeBoxSong. A stop flag, when given, is polled while the file
// is read, at each parsed value and during long frame lists. Failures come back as a null song,
// with a reason where the caller passed a string for it. The finished song is immutable once it is
// made active: the holder swaps one shared pointer atomically, so readers keep the song they took.
const TarkeBoxFrame TarkeBoxFrame::NULL_FRAME = {};

namespace {

// A member of an object; none when absent or not an object.
const json* member(const json& object, const char* key)
{
    // Callers pass array entries of whatever type the text had, so a frame or chord that is not an
    // object simply reads as having no members.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A number member; a value of another type counts as absent.
std::optional<double> number(const json& object, const char* key)
{
    const json* v = member(object, key);
    // Strings such as "120" and booleans are not numbers here, so the caller's default applies to
    // them.
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Fraction dropped, clamped to the target's range before the conversion.
template <class Int>
Int to_integer(double v)
{
    // Converting an out-of-range double to an integer is undefined in C++, so the limits are
    // tested first. For a 32-bit unsigned target -2 gives 0 and 5e9 gives 4294967295; for a signed
    // one -3.7 gives -3.
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

unsigned unsigned_member(const json& object, const char* key)
{
    // Absent and negative values both end up as 0.
    return to_integer<uint32_t>(number(object, key).value_or(0.0));
}

// Finite doubles outside the float range become the largest float of that sign.
float to_float(double v)
{
    constexpr double top = std::numeric_limits<float>::max();
    if (v > top) return std::numeric_limits<float>::max();
    if (v < -top) return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

const json& array_member(const json& object, const char* key)
{
    // Static, because the function returns a reference and callers loop over it directly; a local
    // array would be gone by then.
    static const json empty = json::array();
    const json* v = member(object, key);
    return v && v->is_array() ? *v : empty;
}

// One frame; none when it has no pitch, no onset or no duration.
std::optional<TarkeBoxFrame> read_frame(const json& in)
{
    TarkeBoxFrame f;
    // The order is the precedence: the first key with a number wins. A frame with both "po" and
    // "ap" is a pitch offset, but if its "po" is a string the search goes on to "ap".
    static const std::pair<const char*, int> pitch_keys[] = {
        {"po", tarkeboxframe_pitchType_PITCHOFFSET},
        {"mo", tarkeboxframe_pitchType_MODEOFFSET},
        {"ch", tarkeboxframe_pitchType_CHORD},
        {"ap", tarkeboxframe_pitchType_ABSOLUTE},
    };
    bool pitched = false;
    for (const auto& [key, type] : pitch_keys) {
        if (std::optional<double> v = number(in, key)) {
            f.pitchType = type;
            f.pitch = to_integer<int32_t>(*v);
            pitched = true;
            break;
        }
    }
    if (!pitched) return std::nullopt;

    // Read ahead of the choice below because it can serve twice, as the onset and as the duration
    // when "d" is absent.
    const std::optional<double> at = number(in, "at");
    // "fto" is preferred to "to", and either one outranks "at" for the onset.
    std::optional<double> onset = number(in, "fto");
    if (!onset) onset = number(in, "to");
    if (onset) {
        f.timeType = tarkeboxframe_timeType_OFFSET;
        f.onset = to_float(*onset);
    } else if (at) {
        f.timeType = tarkeboxframe_timeType_AT;
        // A positive "at" is a divisor: 4 gives an onset of 0.25. A negative one is used with its
        // sign removed: -0.5 gives 0.5. Zero is handled apart to avoid the division, and a tiny
        // divisor is caught by the clamp in to_float.
        f.onset = *at > 0 ? to_float(1.0 / *at) : *at < 0 ? to_float(-*at) : 0.0f;
    } else {
        return std::nullopt;
    }

    std::optional<double> duration = number(in, "d");
    if (!duration) duration = at;
    if (!duration) return std::nullopt;
    f.duration = to_float(*duration);

    const std::optional<double> intensity = number(in, "i");
    // An "i" of 8 becomes 0.8; without one the frame gets 0.5, not the 0 of a default frame.
    f.intensity = intensity ? to_float(*intensity * 0.1) : 0.5f;
    // Presence alone counts: even "os": false sets the flag.
    f.flags = member(in, "os") ? tarkeboxframe_flag_DISPLAYOCTAVE : 0;
    return f;
}

} // namespace

namespace {

// Relaxed order is enough, since the flag publishes no other data; the reader only has to see it
// eventually.
bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Builds the document as the parser's own builder does, and gives the
// reading up at the next value once `stop` is set. (A parser callback could
// ask the same question, but with one the parser scans every earlier sibling
// at the end of each object: a long frames array would cost the square of
// its length.)
class StoppableBuilder final : public nlohmann::json_sax<json> {
public:
    // The inner builder writes straight into `document`, which must therefore outlive this object.
    StoppableBuilder(json& document, const std::atomic<bool>* stop) : m_builder(document), m_stop(stop) {}

    // Where the text stops being JSON, as the parser says it; empty while it is.
    const std::string& error() const { return m_error; }

    // Returning false makes the parser end at once, leaving the document half built. The caller
    // must then discard it.
    bool null() override { return going() && m_builder.null(); }
    bool boolean(bool v) override { return going() && m_builder.boolean(v); }
    bool number_integer(number_integer_t v) override { return going() && m_builder.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return going() && m_builder.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { return going() && m_builder.number_float(v, s); }
    bool string(string_t& v) override { return going() && m_builder.string(v); }
    bool binary(binary_t& v) override { return going() && m_builder.binary(v); }
    bool start_object(std::size_t n) override { return going() && m_builder.start_object(n); }
    bool key(string_t& v) override { return going() && m_builder.key(v); }
    // The closing events do not ask, so a stop set just before the last bracket lets the parse
    // succeed; fromJson may still notice it later.
    bool end_object() override { return m_builder.end_object(); }
    bool start_array(std::size_t n) override { return going() && m_builder.start_array(n); }
    bool end_array() override { return m_builder.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // Kept instead of forwarded to the inner builder, which would throw. The message already
        // holds the line and column, so the other arguments are not needed.
        m_error = e.what();
        return false;
    }

private:
    bool going() const { return !stopped(m_stop); }

    nlohmann::detail::json_sax_dom_parser<json> m_builder;
    const std::atomic<bool>* m_stop;
    std::string m_error;
};

} // namespace

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromJson(const json& document) { return fromJson(document, nullptr); }

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromJson(const json& document, const std::atomic<bool>* stop)
{
    // Valid JSON such as [1, 2] is refused here, while an empty object is accepted and gives a
    // song without tracks.
    if (!document.is_object()) return nullptr;
    try {
        auto song = std::make_unique<TarkeBoxSong>();
        static const json no_header = json::object();
        const json* found = member(document, "header");
        const json& header = found && found->is_object() ? *found : no_header;
        song->parts = unsigned_member(header, "parts");
        song->root = unsigned_member(header, "root");
        song->bpm = to_float(number(header, "bpm").value_or(0.0));
        song->beatsPerMeasure = unsigned_member(header, "beats per measure");
        song->beatUnit = unsigned_member(header, "beat unit");
        // At 120 bpm this is 2 seconds, which is also what the engine's song class answers when it
        // has no song.
        song->secondsPerWholeNote = 240.0f / song->bpm;

        // Chords and tracks are referred to by position: an entry of the
        // wrong type still takes its place, empty.
        for (const json& chord : array_member(header, "chords")) {
            std::vector<int32_t>& offsets = song->chords.emplace_back();
            // Unlike chords, offsets of the wrong type are dropped and the later ones move up: [0,
            // "x", 7] gives 0 and 7.
            for (const json& offset : array_member(chord, "offsets"))
                if (offset.is_number()) offsets.push_back(to_integer<int32_t>(offset.get<double>()));
        }
        for (const json& in : array_member(document, "body")) {
            TarkeBoxTrack& track = song->tracks.emplace_back();
            track.polyphony = unsigned_member(in, "polyphony");
            const json* autoFlag = member(in, "auto");
            // Only a JSON true sets it; 1 or "true" leaves it false.
            track.autoFlag = autoFlag && autoFlag->is_boolean() && autoFlag->get<bool>();
            size_t read = 0;
            for (const json& frame : array_member(in, "frames")) {
                // The count restarts with each track, so the flag is looked at after every 4096
                // entries of one track and not at all in shorter ones. The null result drops the
                // part-built song.
                if (++read % 4096 == 0 && stopped(stop)) return nullptr;
                if (std::optional<TarkeBoxFrame> f = read_frame(frame)) track.frames.push_back(*f);
            }
        }
        return song;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromText(std::string_view text)
{
    std::string ignored;
    return fromText(text, ignored);
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromFile(const std::string& path)
{
    std::string ignored;
    return fromFile(path, ignored);
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromText(std::string_view text, std::string& error)
{
    return fromText(text, error, nullptr);
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromText(std::string_view text, std::string& error,
                                                     const std::atomic<bool>* stop)
{
    json document;
    StoppableBuilder builder(document, stop);
    bool parsed = false;
    try {
        // The whole text must be one JSON value; anything but white space after it is a parse
        // error. Syntax errors and stops come back as false, so the catch is for exceptions raised
        // while the document is built.
        parsed = json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        error = e.what();
        return nullptr;
    }
    if (!parsed) {
        // Asked first, because a stopped parse leaves the builder's error empty.
        if (stopped(stop)) {
            error = "the reading was stopped";
            return nullptr;
        }
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without its prefix.
        const std::string& what = builder.error();
        const size_t at = what.find(" at line ");
        error = at == std::string::npos ? what : what.substr(at + 4);
        return nullptr;
    }
    auto song = fromJson(document, stop);
    // fromJson gives no reason for a null, so the flag is read again to tell the two apart.
    if (!song) error = stopped(stop) ? "the reading was stopped" : "the text is not a JSON object";
    return song;
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromFile(const std::string& path, std::string& error)
{
    return fromFile(path, error, nullptr);
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::fromFile(const std::string& path, std::string& error,
                                                     const std::atomic<bool>* stop)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file: " + std::string(std::strerror(errno));
        return nullptr;
    }
    // In pieces, so that a stop is heard while a long file is read too.
    std::string text;
    char piece[1 << 16];
    // The last read usually falls short and counts as failed, yet it has delivered bytes; gcount
    // keeps them. A file of 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<size_t>(in.gcount()));
        if (stopped(stop)) {
            error = "the reading was stopped";
            return nullptr;
        }
    }
    // Reaching the end sets the end and fail bits but not the bad bit, so this singles out a real
    // read error.
    if (in.bad()) {
        error = "cannot read the file";
        return nullptr;
    }
    return fromText(text, error, stop);
}

std::unique_ptr<TarkeBoxSong> TarkeBoxSong::createFromPlatformDependentData(const void* source,
                                                                             PlatformDependentDataType kind)
{
    // Where assertions are compiled out, an unknown kind falls through the switch to the null
    // result at the end.
    assert((kind == PDDT_IPHONE_NSDICTIONARY || kind == PDDT_IPHONE_NSSTRING ||
            kind == PDDT_IPHONE_NSSTRINGFILENAME) &&
           "type == PDDT_IPHONE_NSDICTIONARY || type == PDDT_IPHONE_NSSTRING || type == PDDT_IPHONE_NSSTRINGFILENAME");
    if (!source) return nullptr;
    // `kind` alone decides how the untyped pointer is cast, so it must match what the caller
    // passes.
    switch (kind) {
    case PDDT_IPHONE_NSDICTIONARY: return fromJson(*static_cast<const json*>(source));
    case PDDT_IPHONE_NSSTRING: return fromText(static_cast<const char*>(source));
    case PDDT_IPHONE_NSSTRINGFILENAME: return fromFile(static_cast<const char*>(source));
    }
    return nullptr;
}

// --- the active song -----------------------------------------------------------------------

TarkeBox& TarkeBox::instance()
{
    static TarkeBox box;
    return box;
}

// The previous song is released here, and is destroyed on the calling thread if nobody else holds
// it.
void TarkeBox::setActiveSong(std::shared_ptr<const TarkeBoxSong> song) { m_active.store(std::move(song)); }

// The caller gets a share of its own, so the song outlives a replacement that happens right after
// this.
std::shared_ptr<const TarkeBoxSong> TarkeBox::activeSong() const { return m_active.load(); }
