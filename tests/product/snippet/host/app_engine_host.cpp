// The ruru command with the application's engine classes (songs, the snippet
// recorder and the product's snippet classes), for running engine programs
// against a song or a snippet. Options before the engine's own:
//   --song=FILE        makes the song in FILE the active song
//   --song-id=N        the song id written into recordings
//   --snippet=FILE     enqueues the snippet in FILE for playback
//   --upload-out=FILE  after the run, writes the snippet prepared for upload
// The application log goes to standard output (not the console), so that
// standard error holds only what the programs print.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PSLSnippet.h"
#include "PSLSnippetHandler.h"
#include "TQIgn.h"
#include "TQLog.h"
#include "TarkeBox.h"
#include "TarvoVCRUploader.h"
#include "ruru_compile.h"
#include "ruru_main.h"

namespace {

bool take(const std::string& arg, const char* name, std::string& value)
{
    const std::string prefix = std::string(name) + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    std::string song, snippet, uploadOut, songId;
    std::vector<char*> engineArgs = {argv[0]};
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (!take(arg, "--song", song) && !take(arg, "--snippet", snippet) && !take(arg, "--upload-out", uploadOut) &&
            !take(arg, "--song-id", songId))
            engineArgs.push_back(argv[i]);
    }
    TQLog::sharedTQLog().setConsole(nullptr);
    PSLSnippet::enable();
    if (!songId.empty()) PSLSnippet::setCurrentSongId(static_cast<uint32_t>(std::strtoul(songId.c_str(), nullptr, 10)));
    if (!song.empty()) {
        std::shared_ptr<const TarkeBoxSong> loaded = TarkeBoxSong::fromFile(song);
        if (!loaded) std::printf("error parsing song from %s\n", song.c_str());
        else TarkeBox::instance().setActiveSong(loaded);
    }
    if (!snippet.empty()) PSLSnippetHandler::enqueueForPlayback(read_bytes(snippet));

    int status = ruru_main(static_cast<int>(engineArgs.size()), engineArgs.data(), {tqign_module_row()});

    TarvoVCRUploader::defaultInstance().waitUntilIdle();
    if (!uploadOut.empty()) {
        std::vector<uint8_t> bytes = TarvoVCRUploader::defaultInstance().preparedSnippet();
        std::ofstream(uploadOut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    }
    TQLog::sharedTQLog().flushLog();
    for (const std::string& line : TQLog::sharedTQLog().logEntries()) {
        // Without the time stamp: "[yyyy.MM.dd HH:mm:ss.SSS] ".
        size_t text = line.find("] ");
        std::printf("log: %s\n", text == std::string::npos ? line.c_str() : line.c_str() + text + 2);
    }
    return status;
}
