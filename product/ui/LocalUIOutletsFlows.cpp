// The main controller's calls on the process's objects for the song and
// instrument flows: reachability, device, usage statistics, the data
// manager's song downloads, the engine bridge, the mode controller, the
// snippet recorder and the uploader.
#include "LocalUIOutlets.h"

#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLRuruBridge.h"
#include "PSLServerPrefs.h"
#include "PSLSnippet.h"
#include "TQDeviceInfo.h"
#include "TQSessionStats.h"
#include "TarvoVCRUploader.h"


int LocalUIAppOutlets::hardwareId() const
{
    return hardware_id();
}

// Gives 0 when there are no statistics, so a caller cannot tell that case from a count of 0.
std::int32_t LocalUIAppOutlets::getUsage(const std::string& key) const
{
    TQStatsProtocol* stats = sharedStats();
    return stats ? stats->getUsage(key) : 0;
}

void LocalUIAppOutlets::appendUint32ValueToList(std::uint32_t value, const std::string& list)
{
    if (TQStatsProtocol* stats = sharedStats())
        stats->appendUint32ValueToList(value, list);
}

// serverPrefs is tested on each call, so a pointer set later takes effect at once. Without it, a
// temporary PSLServerPrefs supplies its default and is gone after the statement.
std::uint32_t LocalUIAppOutlets::tokensToPerform() const
{
    return serverPrefs ? serverPrefs->tokensToPerform() : PSLServerPrefs().tokensToPerform();
}

void LocalUIAppOutlets::downloadSong(std::uint32_t songId, PSLDataManagerDelegate* delegate, bool saveToFile)
{
    (dataManager ? *dataManager : PSLDataManager::defaultInstance()).downloadSong(songId, delegate, saveToFile);
}

// False means either that there is no bridge or that the bridge did not load the song; && stops at
// a null pointer, so loadSong is not called through it.
bool LocalUIAppOutlets::loadSong(const std::string& path)
{
    PSLRuruBridge* bridge = PSLRuruBridge::instance();
    return bridge && bridge->loadSong(path);
}

bool LocalUIAppOutlets::loadSongFromSongData(const std::string& text)
{
    PSLRuruBridge* bridge = PSLRuruBridge::instance();
    return bridge && bridge->loadSongFromSongData(text);
}

// This call and the next two go to the engine bridge, while previewCurrentSong and
// practiceCurrentSong below go to the mode controller; neither kind calls the other here. Without
// a bridge nothing happens, and the caller gets no sign of it.
void LocalUIAppOutlets::bridgePreviewCurrentSong()
{
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->previewCurrentSong();
}

void LocalUIAppOutlets::bridgePracticeCurrentSong()
{
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->practiceCurrentSong();
}

void LocalUIAppOutlets::bridgePerformCurrentSong()
{
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->performCurrentSong();
}


void LocalUIAppOutlets::previewCurrentSong()
{
    m_mode.previewCurrentSong();
}

void LocalUIAppOutlets::practiceCurrentSong()
{
    m_mode.practiceCurrentSong();
}

void LocalUIAppOutlets::enterInstrument()
{
    m_mode.enterInstrument();
}


void LocalUIAppOutlets::setCurrentSongId(std::uint32_t songId)
{
    PSLSnippet::setCurrentSongId(songId);
}


// This and clearData act on the same shared uploader but are separate requests: cancelling here
// does not also call clearData.
void LocalUIAppOutlets::cancelUpload()
{
    TarvoVCRUploader::defaultInstance().cancelUpload();
}

void LocalUIAppOutlets::clearData()
{
    TarvoVCRUploader::defaultInstance().clearData();
}
