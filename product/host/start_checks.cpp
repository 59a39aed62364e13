// The start-up checks of the documents folder and of the sound files.
#include "start_checks.h"

#include "documents_dir.h"
#include "wav_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

// Works from the path outwards: it fixes the name, lets documents_dir supply the folder, proves it
// is writable, then sees to the log folder. The first step that fails fills error and skips the
// rest.
bool prepareDocumentsFolder(std::string& folder, std::string& error)
{
    // A relative PETAL_HOME is taken from where the application started.
    if (const char* home = std::getenv("PETAL_HOME"); home && *home && home[0] != '/') {
        std::error_code ec;
        // Must run before documents_dir is called. Started in /srv/app, a PETAL_HOME of ../data
        // becomes /srv/data.
        setenv("PETAL_HOME", fs::absolute(home, ec).lexically_normal().string().c_str(), 1);
    }
    std::error_code made;
    folder = documents_dir(made);
    if (folder.empty()) {
        error = "no documents folder: neither PETAL_HOME nor HOME is set";
        return false;
    }
    std::error_code ec;
    // This test decides; the code in made only adds a reason to the message.
    if (!fs::is_directory(folder, ec)) {
        error = "cannot make the documents folder " + folder + (made ? ": " + made.message() : std::string());
        return false;
    }
    // mkstemp overwrites the six X in place, so probe then holds the real name that unlink needs.
    std::string probe = folder + "/.write-check-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        error = "cannot write in the documents folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    // Why the folder could not be made, not what looking for it afterwards found.
    const fs::path log = fs::path(folder) / "log";
    // A log folder that already exists is no error here, and made is cleared.
    fs::create_directory(log, made);
    if (!fs::is_directory(log, ec)) {
        error = "cannot make the folder " + log.string() + (made ? ": " + made.message() : std::string());
        return false;
    }
    return true;
}

bool checkMicrophoneFile(const std::string& path, unsigned sampleRate, std::string& error)
{
    platform::WavReader reader;
    if (!reader.open(path, error))
        return false;
    // The rates must be equal: a 44100 Hz file is refused when the microphone runs at 48000.
    if (reader.sample_rate() != sampleRate) {
        error = "'" + path + "' has " + std::to_string(reader.sample_rate()) + " Hz; the microphone runs at " +
                std::to_string(sampleRate) + " Hz";
        return false;
    }
    return true;
}

bool checkOutputFile(const std::string& path, unsigned sampleRate, std::string& error)
{
    platform::WavWriter writer;
    if (!writer.open(path, sampleRate, 1, platform::WavSampleFormat::pcm16, error))
        return false;
    // When close succeeds the right side is skipped; otherwise the comma expression sets error and
    // yields false.
    return writer.close() || (error = "cannot write '" + path + "'", false);
}
