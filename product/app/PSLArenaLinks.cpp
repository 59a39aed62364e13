// The Arena network manager's links to the bridge, achievements and songs.
#include "PSLArenaLinks.h"

#include "PSLAchievementMgr.h"
#include "PSLDataManager.h"
#include "PSLRuruBridge.h"
#include "PSLSnippet.h"

void PSLArenaBridgeLink::loadSnippet(const std::vector<uint8_t>& snippet)
{
    // The pointer is read once into a local, so the null test and the call use the same value even
    // if another thread changes it in between. The other bridge calls do the same.
    if (PSLRuruBridge* b = bridge.load())
        b->loadSnippet(snippet);
}

// False means either that there is no bridge or that the bridge did not load the song; the caller
// cannot tell which.
bool PSLArenaBridgeLink::loadSongFromSongData(const std::string& songText)
{
    PSLRuruBridge* b = bridge.load();
    return b && b->loadSongFromSongData(songText);
}

void PSLArenaBridgeLink::playbackCurrentRecording()
{
    if (PSLRuruBridge* b = bridge.load())
        b->playbackCurrentRecording();
}

// Without a bridge the duration is 0.
float PSLArenaBridgeLink::currentSnippetDuration() const
{
    PSLRuruBridge* b = bridge.load();
    return b ? b->currentSnippetDuration() : 0.0f;
}

// This and the song id come from PSLSnippet's static state, so they can be asked for without a
// bridge.
int32_t PSLArenaBridgeLink::lastPerformanceId() const { return PSLSnippet::getLastPerformanceId(); }
uint32_t PSLArenaBridgeLink::currentSongId() const { return PSLSnippet::getCurrentSongId(); }

void PSLArenaAchievementsLink::updateFromServer(const std::string& reply)
{
    PSLAchievementMgr::defaultInstance().updateFromServer(reply);
}

void PSLArenaSongsLink::downloadSong(uint32_t songId, PSLArenaSongDelegate* delegate, bool saveToFile)
{
    // Stored before the download starts, so an answer given during the call already finds it.
    // There is one slot: answers go to the delegate passed last.
    m_delegate = delegate;
    PSLDataManager::defaultInstance().downloadSong(songId, this, saveToFile);
}

// A song saved to its file is read back from the data manager's cache.
void PSLArenaSongsLink::dataManagerCompletedSongDownload(PSLDataManager* manager, std::uint32_t songId)
{
    // No cached data counts as a failed download, so the delegate hears of a failure instead of
    // getting an empty song.
    std::optional<std::string> data = manager->songDataForSongId(songId);
    if (data)
        dataManagerCompletedSongDownloadWithData(manager, songId, *data);
    else
        dataManagerSongDownloadFailed(manager, songId);
}

void PSLArenaSongsLink::dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t songId,
                                                                 const std::string& data)
{
    // With no delegate set the answer is dropped.
    if (PSLArenaSongDelegate* delegate = m_delegate.load())
        delegate->completedSongDownload(songId, data);
}

void PSLArenaSongsLink::dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t songId)
{
    if (PSLArenaSongDelegate* delegate = m_delegate.load())
        delegate->songDownloadFailed(songId);
}
