// The application's media clock: seconds of the platform media time, minus
// every moment spent paused. It stands still while the application is
// inactive. Readable from any thread; paused and released by the main thread.
#pragma once

double getCurrentMediaTime();
// Freezes the clock; nothing when already paused.
void pauseCurrentMediaTime();
// Releases the clock, which continues from where it stopped; nothing when not paused.
void unpauseCurrentMediaTime();

// Replaces the platform media time (tests, headless runs); null restores it.
typedef double (*TQMediaTimeSource)();
void setMediaTimeSource(TQMediaTimeSource source);
