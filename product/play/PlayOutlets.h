// What the play pieces ask outside themselves: the mode controller that owns
// them passes an octave or a slide position from one piece to another, and
// the player's preferences say how the slide follows a finger. The mode
// controller hands its pieces itself; a piece made alone has the idle
// outlets (nothing passed on, no preferences). Every call comes on the main
// thread.
#pragma once

class PSLPrefs;

class PlayOutlets {
public:
    virtual ~PlayOutlets() = default;

    // From the note markers: the octave the melody asks for, marked on the
    // valves; the slide moved to a note without telling the engine (preview).
    virtual void setOctaveMarker(int /*octave*/) {}
    virtual void slidePetalTo(float /*x*/, float /*y*/) {}
    // From the valves: the octave they press, for the note markers' pegs.
    virtual void setOctaveMode(int /*octave*/) {}
    // For the Petal: the player's preferences (null: wind mode, pitch radius 10).
    virtual const PSLPrefs* playPrefs() const { return nullptr; }

    // The outlets of a piece nobody owns.
    static PlayOutlets& idle();
};
