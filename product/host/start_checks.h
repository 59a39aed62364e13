// What the application checks before it starts, so that a run the user's
// own settings cannot give ends at once with the reason: the documents
// folder it writes (its log, preferences and the engine's programs), and
// the sound files named with --audio-in and --audio-out.
#pragma once

#include <string>

// Resolves the documents folder once (an absolute path from here on, so
// that no later change of the working folder moves it), makes it and its
// log folder, and checks that files can be written there. False with the
// reason in `error`.
bool prepareDocumentsFolder(std::string& folder, std::string& error);

// A WAV file the file device can read as the microphone at this rate.
bool checkMicrophoneFile(const std::string& path, unsigned sampleRate, std::string& error);
// A WAV file the file device can write (made now, empty; the run fills it).
bool checkOutputFile(const std::string& path, unsigned sampleRate, std::string& error);
