// The cached song, genre and creator lists, and the user's own song list.
#include "PSLAppDelegate.h"

#include "TQHttpPost.h"
#include "TQHttpSettings.h"
#include "TQHttpRequest.h"
#include "TQPropertyLists.h"

#include <cstdio>

namespace {

// Returns null when the file cannot be loaded, which lets callers keep the list they already hold
// instead of swapping in an empty one.
template <class List>
std::shared_ptr<List> loadList(const char* fileName)
{
    auto list = std::make_shared<List>();
    if (!loadObjectPropertiesFromFile(*list, fileName))
        return nullptr;
    return list;
}

} // namespace

void PSLAppDelegate::checkForNewSongsList()
{
    if (!isTarvoReachable())
        return;
    tqConsoleLog("Downloading lists");
    // Each download runs only if the one before it succeeded. After a failure the files already
    // fetched stay on disk, but no reload is started.
    const bool songs = downloadDataToFile("getsongslist", kSongsListFileName);
    const bool genres = songs && downloadDataToFile("getgenreslist", kGenresListFileName);
    const bool creators = genres && downloadDataToFile("getcreatorslist", kCreatorsListFileName);
    if (!creators)
        return;
    tqConsoleLog("Downloaded lists");
    // The lists are replaced on the main loop. The delegate may be gone by the time the call runs,
    // so the shared flag is tested before any member is touched.
    mainLoop().post([this, alive = aliveFlag()] {
        if (!alive->load())
            return;
        rebuildMySongsListAfterDownload = true;
        reloadSongsList();
    });
}

// A list that fails to load leaves the previous one in use. After this call mySongs is not null:
// it is either refreshed in place, read from its file, or created empty.
void PSLAppDelegate::reloadSongsList()
{
    if (auto loaded = loadList<SongsList>(kSongsListFileName))
        songsList = loaded;
    if (rebuildMySongsListAfterDownload && mySongs && songsList) {
        // Same order; each song takes its record from the new list when it is there.
        for (auto& entry : mySongs->objects) {
            auto* song = dynamic_cast<TQNamedID*>(entry.get());
            if (!song)
                continue;
            // A song that the new list no longer has keeps its old record, so the user's list does
            // not shrink: of songs 5, 8 and 9 with 8 missing, 5 and 9 are renewed and 8 stays.
            if (std::shared_ptr<TQNamedID> fresh = songsList->getObjectByID(song->objID))
                entry = fresh;
        }
    } else {
        mySongs = loadList<SongsList>(kMySongsListFileName);
        if (!mySongs)
            mySongs = std::make_shared<SongsList>();
    }
    // Cleared on both paths, so a later plain reload reads the user's list from its file again.
    rebuildMySongsListAfterDownload = false;
    if (auto loaded = loadList<GenresList>(kGenresListFileName))
        genresList = loaded;
    if (auto loaded = loadList<CreatorsList>(kCreatorsListFileName))
        creatorsList = loaded;
}

// Before the first reload there may be no list; the file is then left untouched.
void PSLAppDelegate::saveMySongs()
{
    if (mySongs)
        saveObjectPropertiesToFile(*mySongs, kMySongsListFileName);
}
