// The user defaults: a small store of named values kept as a property list
// file, read at start-up and written back (atomically) on synchronize.
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class UserDefaults {
public:
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // "userDefaults.plist" in the documents directory, loaded on first use.
    static UserDefaults& standard();

    const std::string& path() const { return m_path; }
    // Replaces the values with the file's; false (values unchanged) when the
    // file is missing, is not a property-list dictionary or nests too deeply
    // to parse safely (plist_bytes.h).
    bool load();
    // Writes every value to the file through a temporary file and a rename,
    // so a crash mid-write leaves the previous file whole. False on failure.
    bool synchronize();

    bool hasKey(const std::string& key) const;
    std::vector<std::string> keys() const;
    void removeObjectForKey(const std::string& key);

    std::optional<std::string> stringForKey(const std::string& key) const;
    // A missing key, or one of another kind, reads as false, 0 or empty.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::vector<uint8_t> dataForKey(const std::string& key) const;

    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setData(const std::string& key, const std::vector<uint8_t>& value);

private:
    void setNode(const std::string& key, void* node);

    std::string m_path;
    mutable std::mutex m_mutex;
    void* m_dict; // plist_t dictionary
};
