// Removing what an earlier run left behind: files a process killed outright
// was writing. Only files older than a given age go, so that a file another
// process of the same documents folder is writing right now stays.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// Removes the regular files directly in `folder` (not in its subfolders)
// whose names `isLeftover` accepts and that were last written more than
// `age` ago; what cannot be removed is left.
void remove_leftover_files(const std::string& folder, std::chrono::seconds age,
                           const std::function<bool(const std::string& name)>& isLeftover);
