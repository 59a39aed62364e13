// The live sampler's buffer, recording, voices, fades and the checks that
// keep every position a program sets inside the buffer.
#include "ugen_xxx_lisa.h"
#include "ruru_errmsg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Folds p into [start, end) the way repeated wraps by the loop's span would,
// in one step however far outside p lies.
double wrap_into_loop(double p, t_RRINT start, t_RRINT end)
{
    // A loop of one cell has span 0, and fmod by 0 gives NaN, so that case returns its single
    // position at once.
    if (start == end) return end;
    const double span = end - start;
    // With a loop of 10 to 20, p = 47 lies 27 past the end; 27 mod 10 is 7, so the result is 17.
    if (p >= end) return start + std::fmod(p - end, span);
    if (p < start) {
        // In the same loop p = 3 is 7 short of the start and becomes 20 - 7 = 13. For p = 0 the
        // remainder is 0, and end - 0 would be 20, outside the half-open range, so start is
        // returned.
        const double d = std::fmod(start - p, span);
        return d == 0 ? start : end - d;
    }
    return p;
}

} // namespace

LiSaMulti_Data::LiSaMulti_Data()
{
    // The fifteen zeros override the member defaults of LiSa_Voice, which would set rate, gain and
    // loop to 1. set_duration later assigns LiSa_Voice{} and so brings those defaults in.
    for (LiSa_Voice& v : voices) v = LiSa_Voice{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

LiSaMulti_Data::~LiSaMulti_Data() { std::free(buffer); }

double LiSaMulti_Data::set_duration(double samples)
{
    // Written as a negated comparison so that NaN is refused as well; the old buffer and settings
    // then stay as they were.
    if (!(samples >= 0)) {
        EM_printf("LiSa: cannot set a negative duration (%f samples); ignoring\n", samples);
        return length;
    }
    double result = samples;
    t_RRINT n;
    if (samples > LISA_MAX_LENGTH) {
        EM_printf("buffer size request too large, resizing\n");
        n = LISA_MAX_LENGTH;
        result = LISA_MAX_LENGTH;
    } else {
        n = static_cast<t_RRINT>(samples);
    }
    // The old buffer goes first, so the two are not held at the same time. If the allocation then
    // fails, buffer is null and length 0, and tick returns silence.
    std::free(buffer);
    // Cleared, the extra cell after the last included.
    buffer = static_cast<float*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(float)));
    if (!buffer) {
        EM_printf("LiSaBasic: unable to allocate memory!\n");
        n = 0;
        result = 0;
    }
    length = n;
    maxVoices = 10;
    record = 0;
    loopRec = 1;
    loopEndRec = n;
    recPos = 0;
    recRamp = 0;
    recRampIncrement = 1.0;
    feedback = 0;
    track = 0;
    for (LiSa_Voice& v : voices) {
        v = LiSa_Voice{};
        // loopEnd starts on the last cell, the highest value set_loopEnd accepts; an empty buffer
        // uses 0.
        v.loopEnd = n > 0 ? n - 1 : 0;
    }
    return result;
}

LiSa_Voice* LiSaMulti_Data::voice(t_RRINT index)
{
    // The check is against the array size and not maxVoices: voice 150 can be set up while
    // maxVoices is 10, but tick leaves it out until maxVoices is above 150.
    if (index >= 0 && index < LISA_MAX_VOICES) return &voices[index];
    EM_printf("LiSa: voice %d outside 0..%d; ignoring\n", index, LISA_MAX_VOICES - 1);
    return nullptr;
}

// --- positions --------------------------------------------------------------------------

// A record position: 0 .. length (the extra cell may be written), with a
// message when the value had to be moved there.
t_RRINT LiSaMulti_Data::record_position(double pos, const char* what) const
{
    const double t = std::trunc(pos);
    if (t >= 0 && t <= length) return static_cast<t_RRINT>(t);
    // NaN fails both range tests and ends here as 0, as do values below the buffer; larger ones
    // become length.
    const t_RRINT used = t > length ? length : 0;
    EM_printf("LiSa: %s %f outside the buffer (0..%d); using %d\n", what, pos, length, used);
    return used;
}

t_RRINT LiSaMulti_Data::set_recPos(double pos) { return recPos = record_position(pos, "recPos"); }

t_RRINT LiSaMulti_Data::set_loopEndRec(double pos) { return loopEndRec = record_position(pos, "loopEndRec"); }

t_RRINT LiSaMulti_Data::set_loopStart(LiSa_Voice& v, double pos)
{
    const t_RRINT last = length > 0 ? length - 1 : 0;
    const double t = std::trunc(pos);
    if (std::isnan(t)) {
        EM_printf("LiSa: loopStart is not a number; ignoring\n");
        return v.loopStart;
    }
    if (t < 0) v.loopStart = 0;
    else if (t > last) {
        EM_printf("LiSa: loopStart %f past the buffer's end; using %d\n", pos, last);
        v.loopStart = last;
    } else v.loopStart = static_cast<t_RRINT>(t);
    // Keeps loopStart <= loopEnd, which wrap_into_loop and tracked rely on. With loopEnd at 99, a
    // new loopStart of 500 moves loopEnd to 500 too.
    if (v.loopStart > v.loopEnd) {
        EM_printf("LiSa: loopStart %d after loopEnd %d; loopEnd moves to %d\n", v.loopStart, v.loopEnd, v.loopStart);
        v.loopEnd = v.loopStart;
    }
    return v.loopStart;
}

t_RRINT LiSaMulti_Data::set_loopEnd(LiSa_Voice& v, double pos)
{
    const t_RRINT last = length > 0 ? length - 1 : 0;
    const double t = std::trunc(pos);
    if (std::isnan(t)) {
        EM_printf("LiSa: loopEnd is not a number; ignoring\n");
        return v.loopEnd;
    }
    if (t >= length) v.loopEnd = last;
    else if (t < 0) {
        EM_printf("LiSa: loopEnd %f before the buffer's start; using 0\n", pos);
        v.loopEnd = 0;
    } else v.loopEnd = static_cast<t_RRINT>(t);
    if (v.loopEnd < v.loopStart) {
        EM_printf("LiSa: loopEnd %d before loopStart %d; loopStart moves to %d\n", v.loopEnd, v.loopStart, v.loopEnd);
        v.loopStart = v.loopEnd;
    }
    return v.loopEnd;
}

t_RRINT LiSaMulti_Data::set_maxVoices(t_RRINT n)
{
    if (n > LISA_MAX_VOICES) {
        EM_printf("LiSa: MAXVOICES limited to  %d.\n", LISA_MAX_VOICES);
        n = LISA_MAX_VOICES;
    } else if (n < 0) {
        EM_printf("LiSa: maxVoices %d below 0; using 0\n", n);
        n = 0;
    }
    return maxVoices = n;
}

double LiSaMulti_Data::set_recRamp(double len)
{
    recRamp = len;
    // record_sample multiplies by this instead of dividing per cell. A length of 0 or less makes
    // neither of its ramp tests true, so the 1.0 is only a finite filler.
    recRampIncrement = len > 0 ? 1 / len : 1.0;
    return len;
}

// --- fades --------------------------------------------------------------------------------

void LiSaMulti_Data::rampUp(LiSa_Voice& v, double len)
{
    const double l = len > 0 ? len : 1.0;
    v.play = 1;
    // A fade out in progress turns round from the level it reached.
    v.rampPos = v.rampingDown ? (1 - v.rampPos / v.rampDownLength) * l : 0;
    // Cleared after rampPos was worked out from it. A fade out of 100 samples at position 25
    // stands at level 0.75; turned into a fade in of 200 it starts at rampPos 150, again 0.75.
    v.rampingDown = 0;
    v.rampingUp = 1;
    v.rampUpLength = l;
    v.rampUpIncrement = 1 / l;
}

void LiSaMulti_Data::rampDown(LiSa_Voice& v, double len)
{
    const double l = len > 0 ? len : 1.0;
    v.rampPos = v.rampingUp ? (1 - v.rampPos / v.rampUpLength) * l : 0;
    v.rampingUp = 0;
    v.rampingDown = 1;
    v.rampDownLength = l;
    v.rampDownIncrement = 1 / l;
}

// --- reading and writing cells --------------------------------------------------------------

double LiSaMulti_Data::interpolate(double p, t_RRINT wrap_end, t_RRINT wrap_to) const
{
    const auto i = static_cast<t_RRINT>(p);
    // wrap_end is exclusive: with wrap_end 20 and wrap_to 10, p = 19.25 blends three quarters of
    // cell 19 with one quarter of cell 10. Without a wrap, p on the last cell reads the extra cell
    // as its neighbour.
    const t_RRINT next = i + 1 == wrap_end ? wrap_to : i + 1;
    return buffer[i] + (p - i) * (buffer[next] - buffer[i]);
}

double LiSaMulti_Data::valueAt(double index) const
{
    if (!buffer || !(index >= 0 && index <= length)) {
        EM_printf("LiSa: trying to grab sample out of buffer range; ignoring\n");
        return 0;
    }
    // The last cells interpolate towards cell 0; at exactly the length the
    // result is the extra cell itself.
    const auto i = static_cast<t_RRINT>(index);
    const t_RRINT next = i + 1 >= length ? 0 : i + 1;
    return static_cast<float>(buffer[i] + (index - i) * (buffer[next] - buffer[i]));
}

void LiSaMulti_Data::set_valueAt(SAMPLE value, double index)
{
    const double t = std::trunc(index);
    if (!buffer || !(t >= 0 && t <= length)) {
        EM_printf("LiSa: trying to put sample out of buffer range; ignoring\n");
        return;
    }
    buffer[static_cast<t_RRINT>(t)] = value;
}

double LiSaMulti_Data::value(const LiSa_Voice& v, double pos) const
{
    if (!buffer || length < 1) return 0;
    return tracked(v, pos);
}

double LiSaMulti_Data::tracked(const LiSa_Voice& v, double p) const
{
    // The negated test also sends NaN to loopEnd, so interpolate gets a position inside the loop.
    if (!(p <= v.loopEnd)) p = v.loopEnd;
    if (p < v.loopStart) p = v.loopStart;
    return interpolate(p, v.loopEnd, v.loopStart) * v.gain;
}

void LiSaMulti_Data::clear()
{
    if (buffer) std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(length));
}

t_RRINT LiSaMulti_Data::getVoice() const
{
    // Nothing is reserved: until the voice found is set playing, a second call returns the same
    // index.
    for (t_RRINT v = 0; v < maxVoices; v++)
        if (!voices[v].play) return v;
    return -1;
}

// --- the tick -------------------------------------------------------------------------------

void LiSaMulti_Data::record_sample(SAMPLE in)
{
    if (recPos >= loopEndRec) {
        // recPos stays at the end, so switching record on again stops at once unless recPos is
        // moved back first or loopRec is set.
        if (!loopRec) {
            record = 0;
            return;
        }
        recPos = 0;
    }
    double s = in + buffer[recPos] * feedback;
    // With recRamp 100 and loopEndRec 1000, cell 25 is scaled by 0.25 and cell 950 by 50 / 100 =
    // 0.5. Where the two ramps overlap, the opening one applies.
    if (recPos < recRamp) s *= recPos * recRampIncrement;
    else if (recPos > loopEndRec - recRamp) s *= (loopEndRec - recPos) * recRampIncrement;
    buffer[recPos] = static_cast<float>(s);
    recPos++;
}

double LiSaMulti_Data::voice_step(LiSa_Voice& v)
{
    double p = v.playPos;
    if (v.loop) {
        // At a loop end the direction flips and the last step is undone. In a loop of 0 to 10 at
        // rate 1, position 10 becomes 9 with rate -1, so cell 9 sounds twice. wrap_into_loop then
        // catches positions still outside.
        if (v.bi && (p >= v.loopEnd || p < v.loopStart)) {
            const double before = v.rate;
            v.rate = -before;
            p -= before;
        }
        p = wrap_into_loop(p, v.loopStart, v.loopEnd);
        v.playPos = p;
    }
    // Also stops a voice whose position or rate is not a number.
    if (!(p >= 0 && p < length)) {
        v.play = 0;
        return 0;
    }
    const auto i = static_cast<t_RRINT>(p);
    const t_RRINT next = v.loop && i + 1 == v.loopEnd ? v.loopStart : i + 1;
    v.playPos = p + v.rate;
    double s = buffer[i] + (p - i) * (buffer[next] - buffer[i]);

    // A fade in of 4 samples scales by 0, 0.25, 0.5 and 0.75 before full level; a fade out gives
    // 1, 0.75, 0.5 and 0.25, then stops the voice.
    if (v.rampingUp) {
        s *= v.rampPos * v.rampUpIncrement;
        v.rampPos += 1;
        if (v.rampPos >= v.rampUpLength) v.rampingUp = 0;
    } else if (v.rampingDown) {
        s *= (v.rampDownLength - v.rampPos) * v.rampDownIncrement;
        v.rampPos += 1;
        if (v.rampPos >= v.rampDownLength) {
            v.rampingDown = 0;
            v.play = 0;
        }
    }
    return s * v.gain;
}

SAMPLE LiSaMulti_Data::tick(SAMPLE in)
{
    if (!buffer) return 0;
    // Recording precedes playback, so a voice on the cell just written reads the new sample in the
    // same tick.
    if (record) record_sample(in);
    if (length < 1) return 0;

    float out = 0;
    switch (track) {
    case 0:
        for (t_RRINT v = 0; v < maxVoices; v++)
            if (voices[v].play) out += static_cast<float>(voice_step(voices[v]));
        break;
    case 1:
        for (t_RRINT v = 0; v < maxVoices; v++) {
            const LiSa_Voice& voice = voices[v];
            // The input's size picks a place in the loop: for a loop of 100 to 300, an input of
            // -0.5 reads position 200. playPos, rate and fades are left untouched in this mode.
            if (voice.play)
                out += static_cast<float>(tracked(voice, voice.loopStart + std::fabs(in) * (voice.loopEnd - voice.loopStart)));
        }
        break;
    case 2:
        // Here the input is a position in samples, held inside the loop of voice 0; the other
        // voices are silent.
        if (voices[0].play) out = static_cast<float>(tracked(voices[0], std::fabs(in)));
        break;
    default: break;
    }
    return out;
}
