// Loading, saving and refreshing server-driven settings.
#include "TQServerPrefs.h"

#include "TQBackgroundThread.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQPropertyLists.h"
#include "TQLog.h"
#include "documents_dir.h"

// Fills the settings from three sources in turn: built-in defaults, the saved property list, then
// the server's reply. A reply comes either as a property list or as text split at colons, chosen
// by getUseDictionary, and is saved locally once taken. Subclasses supply the defaults and the
// list parsing through virtual methods. Loading, saving and applying a reply hold mValuesLock,
// while the request itself runs without it. initFromFile must set the defaults before loading,
// because the reverse order would overwrite what the file supplied.
void TQServerPrefs::initFromFile()
{
    setDefaultValues();
    loadLocally();
}

std::string TQServerPrefs::getFilePath() const
{
    return documents_dir() + "/" + SERVER_PREFS_FILENAME;
}

void TQServerPrefs::loadLocally()
{
    std::lock_guard<std::recursive_mutex> lock(mValuesLock);
    std::string path = getFilePath();
    if (loadObjectPropertiesFromAbsoluteFilepath(*this, path))
        TQLog::sharedTQLog().log("loading prefs from %s", path.c_str());
    else
        TQLog::sharedTQLog().log("prefs file not found: %s", path.c_str());
}

// The lock is taken again when downloadValuesFromServer calls this while holding it, which is why
// the mutex is recursive.
void TQServerPrefs::saveLocally()
{
    std::lock_guard<std::recursive_mutex> lock(mValuesLock);
    TQLog::sharedTQLog().log("saving prefs to %s", getFilePath().c_str());
    saveObjectPropertiesToFile(*this, SERVER_PREFS_FILENAME);
}

void TQServerPrefs::launchUpdateThread()
{
    // The queued task holds a bare pointer to this object, so the object must stay alive until the
    // task has run.
    TQBackgroundThread::sharedBackgroundThread().performSelectorInBackground([this] { downloadValuesFromServer(); });
}

void TQServerPrefs::downloadValuesFromServer()
{
    TQLog::sharedTQLog().log("requesting preferences");
    if (getUseDictionary()) {
        TQPlist dict = downloadDictionary("getconfigplist");
        if (!dict)
            return;
        // Locked after the reply is in, so readers are not held up by the network. Applying and
        // saving share one lock, so the file matches the values just set.
        std::lock_guard<std::recursive_mutex> lock(mValuesLock);
        setObjectPropertiesFromDictionary(dict.get(), *this);
        saveLocally();
        return;
    }
    const TQHttpSettings& settings = tqHttpSettings();
    auto result = TQHttpPost(settings.appRequestURL("getpreferences"), "device=" + settings.deviceIdentifier, nullptr);
    TQLog::sharedTQLog().log("preferences responseCode: %d", result->status);
    if (result->status != 200)
        return;
    std::string body = result->body;
    std::size_t first = body.find_first_not_of("\r\n");
    std::size_t last = body.find_last_not_of("\r\n");
    // Trims line ends at both sides: "\r\na:b\r\n" has first 2 and last 4, giving the 3 characters
    // "a:b". A body of line ends alone becomes empty.
    body = first == std::string::npos ? "" : body.substr(first, last - first + 1);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t colon; (colon = body.find(':', start)) != std::string::npos; start = colon + 1)
        pieces.push_back(body.substr(start, colon - start));
    // The text after the last colon is a piece too, so the list has at least one entry: "a::b"
    // gives "a", "" and "b", and an empty body gives one empty string.
    pieces.push_back(body.substr(start));
    std::lock_guard<std::recursive_mutex> lock(mValuesLock);
    if (setValuesFromList(pieces))
        saveLocally();
}
