// The user's preferences: how the instrument is played, the selected song,
// favourites, account handle, social account and sharing flags. Saved as
// appPrefs.plist; the two passwords live in the credential store instead.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "PerformanceMetaData.h"
#include "SongMetaData.h"
#include "TQAppPrefs.h"

inline constexpr const char* APP_PREFS_FILENAME = "appPrefs.plist";

class PSLPrefs : public TQAppPrefs, public TQAutoLoadObject
{
public:
    // Defaults: touch mode by device, radius 10, root 60, the default song
    // from the resources, the notifications stamp at now.
    PSLPrefs();

    std::uint32_t touchMode = 0;
    float pitchRadius = 10.0f;
    std::uint32_t root = 60;
    SongMetaData selectedSong;
    std::optional<std::string> tarvoUserHandle;
    std::optional<std::string> twiterAccount;
    std::optional<std::string> userEmail;
    std::uint32_t autoTweet = 0;
    std::uint32_t autoMail = 0;
    std::uint32_t timestampLastServerEvent = 0;
    std::uint32_t twitterInfoNeedsReupload = 0;

    const TQRecordArray& favoriteSongs() const { return mFavoriteSongs; }
    const TQRecordArray& favoritePerformances() const { return mFavoritePerformances; }
    TQRecordArray& mutableFavoriteSongs() { return mFavoriteSongs; }
    TQRecordArray& mutableFavoritePerformances() { return mFavoritePerformances; }

    // The passwords, kept in the credential store under their property names.
    std::optional<std::string> tarvoUserPassword() const;
    void setTarvoUserPassword(const std::optional<std::string>& password);
    std::optional<std::string> twiterPassword() const;
    void setTwiterPassword(const std::optional<std::string>& password);

    void declareProperties(TQPropertyList& list) override;
    TQRecordArray* createObjectsForArray(std::int32_t count, const char* arrayName) override;
    std::optional<TQStatsRecord> getStatsAddendum() override;
    void prefsLoaded() override;

    // Reads appPrefs.plist; passwords found in it move to the credential
    // store and the file is written again without them. A password no store
    // takes stays in the file (where older versions kept it) until one does.
    // A file that cannot be read is logged and set aside as appPrefs.plist.bad;
    // false then, and when there is no file.
    bool load();
    bool save();

    // Sends the twitter account, signed, with the password hashed raw and sent escaped.
    void uploadTwitterInfo();
    void finishedTwitterInfoUpload(const std::optional<std::string>& answer);
    int twitterUploadsInProgress() const { return mTwitterUploadsInProgress; }

private:
    std::optional<std::string> password(const char* name) const;
    void setPassword(const char* name, const std::optional<std::string>& password);

    std::map<std::string, std::string> mUnstoredPasswords; // from the file, not yet in a store
    TQRecordArray mFavoriteSongs;
    TQRecordArray mFavoritePerformances;
    int mTwitterUploadsInProgress = 0;
};
