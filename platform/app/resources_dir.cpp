// Locating the installed resources from the executable's own path.
#include "resources_dir.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string resources_dir()
{
    // An empty variable counts as unset; a set one is returned without checking that the folder
    // exists.
    if (const char* dir = std::getenv("PETAL_RESOURCES"); dir && *dir)
        return dir;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    // For /opt/bin/app this gives /opt/share/petal-slidehorn.
    fs::path installed = exe.parent_path().parent_path() / "share" / "petal-slidehorn";
    if (fs::is_directory(installed, ec))
        return installed.string();
    // This fallback is not checked, so a non-empty result may name a missing folder.
    return (exe.parent_path() / "resources").string();
}

std::string resource_path(const std::string& name)
{
    std::string dir = resources_dir();
    return dir.empty() ? "" : dir + "/" + name;
}
