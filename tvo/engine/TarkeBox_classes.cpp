// The engine classes of the song model: TarkeBoxFrame (one note event),
// TarkeBoxFrameIterator (a cursor over one track), TarkeBoxSong (a handle on
// a song) and TarkeBox (access to the active song).
#include <memory>
#include <mutex>

#include "TarkeBox.h"
#include "Tarvo_Integration.h"
#include "ruru_native_class.h"

namespace {

// TarkeBoxFrame's members and constants.
struct FrameOffsets {
    // The mvar calls in addRuruFunctions are handed the addresses of these fields; getCurrentFrame
    // then uses the offsets to write into a program's frame object.
    t_RRUINT pitch, chord, pitchType, onset, duration, intensity, flags;
} g_frame;
// Variables rather than literals, because svar takes their addresses; they must stay in place for
// as long as the engine uses them. Mode offsets and absolute pitches have no named constant here,
// so programs see those types as the plain numbers 2 and 4.
int64_t k_PITCH_OFFSET = tarkeboxframe_pitchType_PITCHOFFSET;
int64_t k_CHORD = tarkeboxframe_pitchType_CHORD;
int64_t k_DISPLAY_OCTAVE = tarkeboxframe_flag_DISPLAYOCTAVE;

// Both offsets are invalid until the classes are registered.
t_RRUINT g_iterator_offset = RR_INVALID_OFFSET;
t_RRUINT g_song_offset = RR_INVALID_OFFSET;

// The native state of an iterator: it keeps its song, so the track it walks
// stays valid whatever song becomes active meanwhile.
struct FrameIterator {
    // Holding a share is what makes the raw pointer below usable: it points into this song's track
    // list, which does not change because the song is const.
    std::shared_ptr<const TarkeBoxSong> song;
    const TarkeBoxTrack* track = nullptr; // null: no frames
    // Never exceeds `count`; equal to it, the cursor is past the last frame.
    size_t index = 0;
    // Copied from the track when the iterator is bound, and 0 whenever `track` is null, so testing
    // the index against it also guards the pointer.
    size_t count = 0;
};

// The native state of a song object: the song it is bound to (possibly none).
struct SongHandle {
    std::shared_ptr<const TarkeBoxSong> song;
};

// Null until getFrameIterator has bound the object to a song; the methods below each test for
// that.
FrameIterator* iterator_of(Ruru_Object* self) { return rr_native_state<FrameIterator>(self, g_iterator_offset); }

const TarkeBoxSong* song_of(Ruru_Object* self)
{
    SongHandle* h = rr_native_state<SongHandle>(self, g_song_offset);
    // An object without a handle and a handle without a song both give null, so the getters need
    // one test for their defaults.
    return h ? h->song.get() : nullptr;
}

// --- TarkeBoxFrameIterator ----------------------------------------------------------------

void tarkeboxframeiterator_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Null marks an object without native state. The state itself is made later, by
    // getFrameIterator.
    rr_set_member_ptr(self, g_iterator_offset, nullptr);
}

// Also gives up the iterator's share of its song, which may be the last one.
void tarkeboxframeiterator_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<FrameIterator>(self, g_iterator_offset); }

void tarkeboxframeiterator_frameCount(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    FrameIterator* it = iterator_of(self);
    // The track's total, not what is left after advancing.
    RETURN->v_int = it ? static_cast<t_RRINT>(it->count) : 0;
}

void tarkeboxframeiterator_advance(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    FrameIterator* it = iterator_of(self);
    // Stops at the end, so further calls change nothing and the index cannot run past the frames.
    if (it && it->index < it->count) it->index++;
}

void tarkeboxframeiterator_hasMore(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    FrameIterator* it = iterator_of(self);
    RETURN->v_int = it && it->count != 0 && it->index < it->count ? 1 : 0;
}

void tarkeboxframeiterator_getCurrentFrame(Ruru_Object* self, void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // The program supplies the frame object and it is overwritten in place, so one object can
    // serve a whole loop.
    Ruru_Object* frame = GET_NEXT_OBJECT(ARGS);
    FrameIterator* it = iterator_of(self);
    // An iterator that was never bound leaves the frame as it was, whereas one that has run out
    // writes the null frame: absolute pitch 60 with zero onset, duration and intensity.
    if (!it || !frame) return;
    const TarkeBoxFrame& src =
        it->count != 0 && it->index < it->count ? it->track->frames[it->index] : TarkeBoxFrame::NULL_FRAME;
    rr_set_member_int(frame, g_frame.pitch, src.pitch);
    // The same number goes into both members, since a chord frame keeps its chord index in
    // `pitch`. The program tells which meaning applies from pitchType.
    rr_set_member_int(frame, g_frame.chord, src.pitch);
    rr_set_member_int(frame, g_frame.pitchType, src.pitchType);
    rr_set_member_float(frame, g_frame.onset, src.onset);
    rr_set_member_float(frame, g_frame.duration, src.duration);
    rr_set_member_float(frame, g_frame.intensity, src.intensity);
    rr_set_member_int(frame, g_frame.flags, src.flags);
}

// --- TarkeBoxSong ---------------------------------------------------------------------------

void tarkeboxsong_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_ptr(self, g_song_offset, nullptr); }

void tarkeboxsong_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<SongHandle>(self, g_song_offset); }

void tarkeboxsong_getRoot(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    const TarkeBoxSong* song = song_of(self);
    // The default is for a missing song only; a song whose header lacks a root answers 0.
    RETURN->v_int = song ? static_cast<t_RRINT>(song->root) : 60;
}

void tarkeboxsong_getNumberOfTracks(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    const TarkeBoxSong* song = song_of(self);
    // -1 tells "no song" apart from a song with 0 tracks.
    RETURN->v_int = song ? static_cast<t_RRINT>(song->tracks.size()) : -1;
}

void tarkeboxsong_getSecondsPerWholeNote(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    const TarkeBoxSong* song = song_of(self);
    // Equals the value of a song at 120 bpm (240 / 120).
    RETURN->v_float = song ? song->secondsPerWholeNote : 2.0;
}

void tarkeboxsong_getBeatUnit(Ruru_Object* self, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    const TarkeBoxSong* song = song_of(self);
    RETURN->v_int = song ? static_cast<t_RRINT>(song->beatUnit) : 4;
}

// Indexes compare as unsigned values: negative ones are out of range.
const std::vector<int32_t>* chord_at(const TarkeBoxSong* song, t_RRINT chord)
{
    // The cast turns -1 into 4294967295, so one comparison rejects indexes below and above the
    // range.
    if (!song || static_cast<uint32_t>(chord) >= song->chords.size()) return nullptr;
    return &song->chords[static_cast<uint32_t>(chord)];
}

void tarkeboxsong_getChordLength(Ruru_Object* self, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    t_RRINT chord = GET_NEXT_INT(ARGS);
    const std::vector<int32_t>* offsets = chord_at(song_of(self), chord);
    // 0 stands for an empty chord as well as for one that does not exist.
    RETURN->v_int = offsets ? static_cast<t_RRINT>(offsets->size()) : 0;
}

void tarkeboxsong_getChordOffset(Ruru_Object* self, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // The arguments are taken in the order in which the method is declared at registration, so
    // these two reads must not be swapped.
    t_RRINT chord = GET_NEXT_INT(ARGS);
    t_RRINT i = GET_NEXT_INT(ARGS);
    const std::vector<int32_t>* offsets = chord_at(song_of(self), chord);
    // 0 can be a real offset or the answer for an index out of range; chordLength tells which.
    RETURN->v_int = offsets && static_cast<uint32_t>(i) < offsets->size() ? (*offsets)[static_cast<uint32_t>(i)] : 0;
}

void tarkeboxsong_getFrameIterator(Ruru_Object* self, void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    t_RRINT track = GET_NEXT_INT(ARGS);
    Ruru_Object* iterator = GET_NEXT_OBJECT(ARGS);
    if (!iterator) return;
    // Done before the song is checked, so an iterator used earlier ends up unbound when this
    // object has no song, instead of still walking its old track.
    rr_native_free<FrameIterator>(iterator, g_iterator_offset);
    SongHandle* handle = rr_native_state<SongHandle>(self, g_song_offset);
    if (!handle || !handle->song) return;
    auto* it = rr_native_make<FrameIterator>(iterator, g_iterator_offset);
    // The iterator takes its share first, and the track pointer below is then taken from that same
    // song. A later getCurrentSong on the song object cannot invalidate it.
    it->song = handle->song;
    // A track outside the song gives an iterator without frames.
    if (static_cast<uint32_t>(track) < it->song->tracks.size()) {
        // For a song of 3 tracks, 0 to 2 are accepted; 3 or -1 leaves the count at 0, and hasMore
        // answers 0 from the start.
        it->track = &it->song->tracks[static_cast<uint32_t>(track)];
        it->count = it->track->frames.size();
    }
}

// --- TarkeBox -------------------------------------------------------------------------------

void tarkebox_getCurrentSong(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // A static function has no object of its own, so the song to fill is its only argument.
    Ruru_Object* song = GET_NEXT_OBJECT(ARGS);
    if (!song) return;
    SongHandle* handle = rr_native_state<SongHandle>(song, g_song_offset);
    // An existing handle is reused, so a program can call this again on the same object to pick up
    // a newly active song. With no active song the handle holds null and the getters give their
    // defaults.
    if (!handle) handle = rr_native_make<SongHandle>(song, g_song_offset);
    // The song held before goes with its last user.
    handle->song = TarkeBox::instance().activeSong();
}

class TarkeBoxRuruRegisterer : public ITQRuruFunctionsRegisterer
{
public:
    // Each class is added before the one whose method takes it as an argument: frame, iterator,
    // song, then TarkeBox. The first failure returns false and leaves the later ones unadded.
    bool addRuruFunctions(Ruru_Env* env) override
    {
        {
            // No constructor or destructor: a frame is plain members without native state.
            Ruru_Class_Import c(env, rr_class_begin(env, "TarkeBoxFrame", "Object", nullptr, nullptr));
            c.mvar("int", "pitch", &g_frame.pitch)
                .mvar("int", "chord", &g_frame.chord)
                .mvar("int", "pitchType", &g_frame.pitchType)
                .mvar("float", "onset", &g_frame.onset)
                .mvar("float", "duration", &g_frame.duration)
                .mvar("float", "intensity", &g_frame.intensity)
                .mvar("int", "flags", &g_frame.flags)
                .svar("int", "PITCH_OFFSET", &k_PITCH_OFFSET)
                .svar("int", "CHORD", &k_CHORD)
                .svar("int", "DISPLAY_OCTAVE", &k_DISPLAY_OCTAVE);
            if (!c.end()) return false;
        }
        {
            Ruru_Class_Import c(env, rr_class_begin(env, "TarkeBoxFrameIterator", "Object", tarkeboxframeiterator_ctor,
                                                  tarkeboxframeiterator_dtor));
            // This integer member holds the pointer to the native state; the constructor, the
            // destructor and the methods reach it through the offset stored here.
            c.mvar("int", "@me", &g_iterator_offset)
                .mfun("int", "frameCount", tarkeboxframeiterator_frameCount)
                .mfun("void", "advance", tarkeboxframeiterator_advance)
                .mfun("int", "hasMore", tarkeboxframeiterator_hasMore)
                .mfun("void", "getCurrentFrame", tarkeboxframeiterator_getCurrentFrame, {{"TarkeBoxFrame", "frame"}});
            if (!c.end()) return false;
        }
        {
            Ruru_Class_Import c(env, rr_class_begin(env, "TarkeBoxSong", "Object", tarkeboxsong_ctor, tarkeboxsong_dtor));
            // A separate offset from the iterator's. The names programs call differ in places from
            // the C++ functions: trackCount, for example, is tarkeboxsong_getNumberOfTracks.
            c.mvar("int", "@me", &g_song_offset)
                .mfun("int", "root", tarkeboxsong_getRoot)
                .mfun("int", "trackCount", tarkeboxsong_getNumberOfTracks)
                .mfun("float", "secondsPerWholeNote", tarkeboxsong_getSecondsPerWholeNote)
                .mfun("int", "beatUnit", tarkeboxsong_getBeatUnit)
                .mfun("int", "chordLength", tarkeboxsong_getChordLength, {{"int", "chord"}})
                .mfun("int", "chordOffset", tarkeboxsong_getChordOffset, {{"int", "chord"}, {"int", "i"}})
                .mfun("void", "getFrameIterator", tarkeboxsong_getFrameIterator,
                      {{"int", "track"}, {"TarkeBoxFrameIterator", "frameIterator"}});
            if (!c.end()) return false;
        }
        // Has only a static function, so it needs neither a state member nor a constructor.
        Ruru_Class_Import c(env, rr_class_begin(env, "TarkeBox", "Object", nullptr, nullptr));
        c.sfun("void", "getCurrentSong", tarkebox_getCurrentSong, {{"TarkeBoxSong", "song"}});
        return c.end();
    }
};

} // namespace

void TarkeBox::enable()
{
    // Repeated or simultaneous calls add the registerer once. It is static because the integration
    // is given its address and uses it after this call has returned.
    static std::once_flag once;
    std::call_once(once, [] {
        static TarkeBoxRuruRegisterer registerer;
        Tarvo_Integration::instance().add_ruru_function_registerer(&registerer);
    });
}
