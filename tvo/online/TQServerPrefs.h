// Settings decided by the application server: built-in defaults, overlaid by
// the copy saved in the documents folder, refreshed from the server on the
// shared worker thread and saved again. Subclasses hold the values.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "TQPersistable.h"

inline constexpr const char* SERVER_PREFS_FILENAME = "serverprefs.plist";

class TQServerPrefs : public TQPersistable
{
public:
    virtual void setDefaultValues() {}
    // Whether the server sends the settings as a property list.
    virtual bool getUseDictionary() { return false; }
    // Takes values from the list form; whether anything was taken.
    virtual bool setValuesFromList(const std::vector<std::string>&) { return false; }

    // Defaults, then the saved file.
    void initFromFile();
    std::string getFilePath() const;
    void loadLocally();
    void saveLocally();
    // Runs downloadValuesFromServer on the shared worker thread.
    void launchUpdateThread();
    void downloadValuesFromServer();

protected:
    // Guards every value: the refresh writes them on the worker while other
    // threads read them through the accessors.
    mutable std::recursive_mutex mValuesLock;
};
