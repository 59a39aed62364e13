// Leftover files by name and age.
#include "leftover_files.h"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// Collects the matching files first and deletes them afterwards, so the folder does not change
// while it is being iterated. A folder that cannot be opened yields no entries.
void remove_leftover_files(const std::string& folder, std::chrono::seconds age,
                           const std::function<bool(const std::string& name)>& isLeftover)
{
    const fs::file_time_type before = fs::file_time_type::clock::now() - age;
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::error_code unreadable;
        // On failure last_write_time returns the smallest time, which would count as old; the
        // check of unreadable keeps such a file.
        if (isLeftover(entry.path().filename().string()) &&
            fs::is_regular_file(fs::symlink_status(entry.path(), unreadable)) &&
            fs::last_write_time(entry.path(), unreadable) < before && !unreadable)
            leftovers.push_back(entry.path());
    }
    for (const fs::path& path : leftovers)
        fs::remove(path, ec);
}
