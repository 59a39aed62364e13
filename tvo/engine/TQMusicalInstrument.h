// The table of musical modes: scale degrees to semitone offsets.
#pragma once

enum TQMusicalMode {
    TQMM_IONIAN = 0,
    TQMM_DORIAN,
    TQMM_PHRYGIAN,
    TQMM_LYDIAN,
    TQMM_MIXOLYDIAN,
    TQMM_AEOLIAN,
    TQMM_LOCRIAN,
    TQMM_LOCRIAN2, // the same offsets as TQMM_LOCRIAN
    TQMM_MAX
};

// 12 x (i / degrees) + offset[i mod degrees] of the mode's row.
float TQMusicalMode_getOffset(TQMusicalMode mode, unsigned i);
