// Where the application's documents directory is (PETAL_HOME, else
// petal-slidehorn under the XDG data folder), made on first use.
#include "documents_dir.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

// Settles the folder from the environment, making it on the way, and joins file names onto it. An
// unset variable and one set to nothing both read as empty, so each lookup falls to the next on an
// empty value alone. The join works on text only: it asks nothing of the disk and does not make
// the folders inside a name.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string home_dir()
{
    std::string home = env("HOME");
    if (!home.empty())
        return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // The entry's strings lie in `buf`, so the path is copied into the result before the buffer
    // goes.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

} // namespace

std::string documents_dir(std::error_code& error)
{
    error.clear();
    std::string dir = env("PETAL_HOME");
    if (dir.empty()) {
        std::string data = env("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/') {
            std::string home = home_dir();
            if (home.empty())
                return "";
            data = home + "/.local/share";
            // A missing home is never made: the folder is then not there.
            if (!std::filesystem::is_directory(home, error)) {
                // Set by hand: a home that is a plain file also gets here, and that check alone
                // reports no error.
                error = std::make_error_code(std::errc::no_such_file_or_directory);
                return data + "/petal-slidehorn";
            }
        }
        dir = data + "/petal-slidehorn";
    }
    // Missing parents too: PETAL_HOME=~/petal/performer needs no ~/petal
    // made beforehand.
    std::filesystem::create_directories(dir, error);
    return dir;
}

std::string documents_dir()
{
    std::error_code ignored;
    return documents_dir(ignored);
}

std::string documents_file_path(const std::string& documents, const std::string& name)
{
    std::size_t start = name.find_first_not_of('/');
    if (documents.empty() || start == std::string::npos || name.back() == '/')
        return "";
    std::string relative = name.substr(start);
    bool named = false;
    for (std::size_t from = 0; from <= relative.size();) {
        std::size_t slash = relative.find('/', from);
        std::size_t end = slash == std::string::npos ? relative.size() : slash;
        std::string_view part(relative.data() + from, end - from);
        if (part == "..")
            return "";
        // Overwritten by each part, so the last one decides: "./a" and "a//b" pass, "a/." does
        // not.
        named = !part.empty() && part != ".";
        from = end + 1;
    }
    if (!named)
        return "";
    return documents + "/" + relative;
}
