// The preferences' defaults, keys, password handling and twitter upload.
#include "PSLPrefs.h"

#include <plist/plist.h>

#include <chrono>

#include "TQCredentialStore.h"
#include "TQDeviceInfo.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQPropertyLists.h"
#include "TQLog.h"
#include "TQPlistFile.h"
#include "documents_dir.h"
#include "resources_dir.h"

namespace {

constexpr const char* kPasswordKeys[] = {"tarvoUserPassword", "twiterPassword"};

void set_secret(const char* name, const std::optional<std::string>& value)
{
    if (value && !value->empty())
        TQCredentialStore::shared().store(name, *value);
    else
        TQCredentialStore::shared().remove(name);
}

// The password entries of a preferences file, when it holds any.
std::map<std::string, std::string> passwords_in_file(const std::string& path)
{
    std::map<std::string, std::string> found;
    plist_t root = tqReadPlistFile(path);
    if (root && plist_get_node_type(root) == PLIST_DICT)
        for (const char* key : kPasswordKeys) {
            plist_t item = plist_dict_get_item(root, key);
            if (item && plist_get_node_type(item) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(item, &text);
                found[key] = text ? text : "";
                free(text);
            }
        }
    if (root)
        plist_free(root);
    return found;
}

} // namespace

PSLPrefs::PSLPrefs()
{
    int hardware = hardware_id();
    touchMode = hardware == 3 || hardware == 4 ? 1 : 0;
    selectedSong.objID = 0;
    selectedSong.rank = 1.0f;
    std::string defaultSong = resource_path("defaultsong-prod.plist");
    if (!defaultSong.empty())
        loadObjectPropertiesFromAbsoluteFilepath(selectedSong, defaultSong);
    timestampLastServerEvent = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

void PSLPrefs::declareProperties(TQPropertyList& list)
{
    list.add("touchMode", touchMode);
    list.add("pitchRadius", pitchRadius);
    list.add("root", root);
    list.addNested("selectedSong", &selectedSong);
    list.add("favoriteSongs", mFavoriteSongs);
    list.add("favoritePerformances", mFavoritePerformances);
    list.add("tarvoUserHandle", tarvoUserHandle);
    list.add("twiterAccount", twiterAccount);
    list.add("userEmail", userEmail);
    list.add("autoTweet", autoTweet);
    list.add("autoMail", autoMail);
    list.add("timestampLastServerEvent", timestampLastServerEvent);
    list.add("twitterInfoNeedsReupload", twitterInfoNeedsReupload);
}

TQRecordArray* PSLPrefs::createObjectsForArray(std::int32_t count, const char* arrayName)
{
    if (!arrayName) {
        TQLog::sharedTQLog().log("propertyName was nil");
        return nullptr;
    }
    std::string name = arrayName;
    TQRecordArray* array = name == "favoriteSongs" ? &mFavoriteSongs
                           : name == "favoritePerformances" ? &mFavoritePerformances
                                                            : nullptr;
    if (!array)
        return nullptr;
    array->clear();
    for (std::int32_t i = 0; i < count; ++i) {
        if (array == &mFavoriteSongs)
            array->push_back(std::make_shared<SongMetaData>());
        else
            array->push_back(std::make_shared<PerformanceMetaData>());
    }
    return array;
}

std::optional<std::string> PSLPrefs::tarvoUserPassword() const
{
    return TQCredentialStore::shared().lookup("tarvoUserPassword");
}

void PSLPrefs::setTarvoUserPassword(const std::optional<std::string>& password)
{
    set_secret("tarvoUserPassword", password);
}

std::optional<std::string> PSLPrefs::twiterPassword() const
{
    return TQCredentialStore::shared().lookup("twiterPassword");
}

void PSLPrefs::setTwiterPassword(const std::optional<std::string>& password)
{
    set_secret("twiterPassword", password);
}

std::optional<TQStatsRecord> PSLPrefs::getStatsAddendum()
{
    float radius = pitchRadius;
    std::uint32_t snap = radius > 0 ? static_cast<std::uint32_t>(std::min(radius, 4294967295.0f)) : 0;
    return TQStatsRecord{{"touchmode", touchMode}, {"snaptopitches", snap}};
}

void PSLPrefs::prefsLoaded()
{
    if (twitterInfoNeedsReupload) {
        TQLog::sharedTQLog().log("resending twitter info");
        uploadTwitterInfo();
    }
}

bool PSLPrefs::load()
{
    if (!loadObjectPropertiesFromFile(*this, APP_PREFS_FILENAME))
        return false;
    std::map<std::string, std::string> legacy = passwords_in_file(documents_dir() + "/" + APP_PREFS_FILENAME);
    if (!legacy.empty()) {
        for (const auto& [key, password] : legacy)
            set_secret(key.c_str(), password);
        save(); // the file no longer holds them
    }
    return true;
}

bool PSLPrefs::save()
{
    return saveObjectPropertiesToFile(*this, APP_PREFS_FILENAME);
}

void PSLPrefs::uploadTwitterInfo()
{
    twitterInfoNeedsReupload = 1;
    ++mTwitterUploadsInProgress;
    TQRequestDict dict = {{"device", tqHttpSettings().deviceIdentifier},
                          {"username", twiterAccount.value_or("")},
                          {"password", twiterPassword().value_or("")}};
    uploadToTarvoUrlInBackground(
        std::move(dict), "updatetwitterinfo",
        [this](std::optional<std::string> answer) { finishedTwitterInfoUpload(answer); },
        {{"username", HTTP_UNFRIENDLY_CHARACTERS}, {"password", HTTP_UNFRIENDLY_CHARACTERS}});
}

void PSLPrefs::finishedTwitterInfoUpload(const std::optional<std::string>& answer)
{
    --mTwitterUploadsInProgress;
    if (mTwitterUploadsInProgress == 0)
        twitterInfoNeedsReupload = answer ? 0 : 1;
}
