// The preferences' defaults, keys, password handling and twitter upload.
#include "PSLPrefs.h"

#include <plist/plist.h>

#include <chrono>
#include <filesystem>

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

// Moves the preferences between this object and a property list file, while the two passwords take
// a separate way through the credential store. load() fills the declared properties and parks any
// passwords found in the file in mUnstoredPasswords. save() offers those to the store and writes
// back only the refused ones, and the password getters look in both places.
// twitterInfoNeedsReupload is saved with the rest, so an upload without an answer is repeated by
// prefsLoaded(), which must run after the properties are filled.
constexpr const char* kPasswordKeys[] = {"tarvoUserPassword", "twiterPassword"};

// None and an empty string both mean delete, so clearing a password goes through here as well. The
// result is the store's own, and save() relies on it to decide whether an entry may leave the
// file.
bool set_secret(const char* name, const std::optional<std::string>& value)
{
    if (value && !value->empty())
        return TQCredentialStore::shared().store(name, *value);
    return TQCredentialStore::shared().remove(name);
}

// The password entries of a preferences dictionary.
std::map<std::string, std::string> passwords_in(plist_t dict)
{
    std::map<std::string, std::string> found;
    for (const char* key : kPasswordKeys) {
        plist_t item = plist_dict_get_item(dict, key);
        // An entry of another type is skipped; as it is not a declared property either, the next
        // save() writes the file without it.
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            // libplist hands out an allocated copy, which is freed once the map holds its own.
            plist_get_string_val(item, &text);
            found[key] = text ? text : "";
            free(text);
        }
    }
    return found;
}

// A preferences file that cannot be read is set aside, not overwritten, so
// the user's settings can still be recovered from it.
void keep_unreadable_file(const std::string& path)
{
    std::error_code ec;
    // No file is the ordinary first start and leaves nothing to keep. With ec passed, a failed
    // check counts as no file instead of throwing.
    if (path.empty() || !std::filesystem::exists(path, ec))
        return;
    const std::string bad = path + ".bad";
    // On POSIX systems a rename replaces an existing target, so only the latest unreadable file is
    // kept.
    std::filesystem::rename(path, bad, ec);
    if (ec)
        TQLog::sharedTQLog().log("%s cannot be read and cannot be set aside (%s)", APP_PREFS_FILENAME,
                                 ec.message().c_str());
    else
        TQLog::sharedTQLog().log("%s cannot be read: kept as %s.bad, the preferences start from their defaults",
                                 APP_PREFS_FILENAME, APP_PREFS_FILENAME);
}

std::string prefs_path()
{
    return documents_file_path(documents_dir(), APP_PREFS_FILENAME);
}

} // namespace

PSLPrefs::PSLPrefs()
{
    int hardware = hardware_id();
    touchMode = hardware == 3 || hardware == 4 ? 1 : 0;
    // Set before the resource is read, so that a missing default song still leaves id 0 and rank 1
    // rather than the record's own rank of 0.
    selectedSong.objID = 0;
    selectedSong.rank = 1.0f;
    std::string defaultSong = resource_path("defaultsong-prod.plist");
    if (!defaultSong.empty())
        loadObjectPropertiesFromAbsoluteFilepath(selectedSong, defaultSong);
    timestampLastServerEvent = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The strings are the keys in the saved file, so renaming one cuts the property off from values
// already saved. The passwords are left out on purpose of the format: save() adds those no store
// has taken by hand.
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

// Empties the named favourites list and refills it with count blank records for the loader to
// fill. The returned pointer is to a member, so the caller must not free it. A count of 0 or less
// gives an empty list, an unknown name gives null and changes nothing.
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
        // Both lists have the same static type, so the address tells which kind of record belongs
        // in this one.
        if (array == &mFavoriteSongs)
            array->push_back(std::make_shared<SongMetaData>());
        else
            array->push_back(std::make_shared<PerformanceMetaData>());
    }
    return array;
}

// The store's value wins over one left from the file, which answers only while the store has none.
std::optional<std::string> PSLPrefs::password(const char* name) const
{
    if (std::optional<std::string> stored = TQCredentialStore::shared().lookup(name))
        return stored;
    if (auto unstored = mUnstoredPasswords.find(name); unstored != mUnstoredPasswords.end())
        return unstored->second;
    return std::nullopt;
}

void PSLPrefs::setPassword(const char* name, const std::optional<std::string>& password)
{
    mUnstoredPasswords.erase(name); // the new value replaces one left in the file
    if (!set_secret(name, password))
        TQLog::sharedTQLog().log("the credential store did not take %s", name);
}

std::optional<std::string> PSLPrefs::tarvoUserPassword() const
{
    return password("tarvoUserPassword");
}

void PSLPrefs::setTarvoUserPassword(const std::optional<std::string>& password)
{
    setPassword("tarvoUserPassword", password);
}

std::optional<std::string> PSLPrefs::twiterPassword() const
{
    return password("twiterPassword");
}

void PSLPrefs::setTwiterPassword(const std::optional<std::string>& password)
{
    setPassword("twiterPassword", password);
}

std::optional<TQStatsRecord> PSLPrefs::getStatsAddendum()
{
    float radius = pitchRadius;
    // The fraction is dropped, so a radius of 10.9 is reported as 10. Zero, negative and NaN all
    // fail the comparison and give 0, as a negative float has no defined conversion to unsigned.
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
    const std::string path = prefs_path();
    // This local hides the member called root, which is reached here only through the declared
    // properties.
    plist_t root = path.empty() ? nullptr : tqReadPlistFile(path);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root)
            plist_free(root);
        // Also reached with an empty path or no file, which the helper sorts out itself. A file
        // that parses but holds something other than a dictionary is set aside like a damaged one.
        keep_unreadable_file(path);
        return false;
    }
    setObjectPropertiesFromDictionary(root, *this);
    mUnstoredPasswords = passwords_in(root);
    plist_free(root);
    if (!mUnstoredPasswords.empty())
        save(); // moves them to the credential store
    return true;
}

bool PSLPrefs::save()
{
    const std::string path = prefs_path();
    if (path.empty())
        return false;
    // A password from an old file leaves it only once a store has taken it.
    std::erase_if(mUnstoredPasswords, [](const auto& entry) { return set_secret(entry.first.c_str(), entry.second); });
    // Built after the store has had its turn, so the map now holds only refused passwords.
    plist_t dict = plist_new_dict();
    copyObjectPropertiesToDictionary(dict, *this);
    // The dictionary takes ownership of each new string node, and freeing the dictionary frees
    // them too.
    for (const auto& [key, password] : mUnstoredPasswords)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(password.c_str()));
    bool written = tqWritePlistFile(dict, path);
    plist_free(dict);
    return written;
}

void PSLPrefs::uploadTwitterInfo()
{
    // Raised before sending, so a save() made while the upload runs records it as still owed.
    twitterInfoNeedsReupload = 1;
    ++mTwitterUploadsInProgress;
    const std::string password = twiterPassword().value_or("");
    TQRequestDict dict = {{"device", tqHttpSettings().deviceIdentifier},
                          {"username", twiterAccount.value_or("")},
                          {"password", password}};
    // Refused before it is sent where passwords may not go: no answer, so
    // the upload is tried again after the next launch.
    uploadToTarvoUrlInBackground(
        std::move(dict), "updatetwitterinfo",
        [this](std::optional<std::string> answer) { finishedTwitterInfoUpload(answer); },
        {{"username", HTTP_UNFRIENDLY_CHARACTERS}, {"password", HTTP_UNFRIENDLY_CHARACTERS}}, !password.empty());
}

void PSLPrefs::finishedTwitterInfoUpload(const std::optional<std::string>& answer)
{
    --mTwitterUploadsInProgress;
    // Only the last upload to finish decides. With two running, the first to end leaves the count
    // at 1 and the flag raised; the second brings it to 0 and clears the flag if it got an answer.
    // The text of the answer is not looked at.
    if (mTwitterUploadsInProgress == 0)
        twitterInfoNeedsReupload = answer ? 0 : 1;
}
