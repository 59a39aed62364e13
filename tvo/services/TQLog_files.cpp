// The log's folders and files: opening the current log beside other
// running processes, directory lookup, saved copies, purging and atomic
// saving of data under the documents directory.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "TQLog.h"
#include "atomic_file.h"
#include "documents_dir.h"
#include "TQLog_impl.h"

namespace fs = std::filesystem;

namespace {

std::string printf_string(const char* format, const std::string& a, const std::string& b = "")
{
    char buf[2048];
    snprintf(buf, sizeof buf, format, a.c_str(), b.c_str());
    return buf;
}

} // namespace

int tqlog_open_current(const std::string& dir)
{
    const std::string current = dir + "/current.log";
    const std::string previous = dir + "/previous.log";
    // Starts are taken one at a time through a lock file that is never
    // renamed; each running process holds a shared lock on the log it
    // writes, so a start that cannot lock the log alone knows it is in use.
    int gate = ::open((dir + "/.current.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (gate >= 0)
        while (flock(gate, LOCK_EX) != 0 && errno == EINTR) {
        }
    int old = ::open(current.c_str(), O_RDONLY | O_CLOEXEC);
    if (old >= 0) {
        const bool in_use = flock(old, LOCK_EX | LOCK_NB) != 0;
        ::close(old);
        if (!in_use) {
            std::error_code ec;
            fs::remove(previous, ec);
            fs::rename(current, previous, ec);
        }
    }
    int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        flock(fd, LOCK_SH);
    if (gate >= 0)
        ::close(gate);
    return fd;
}

// Failures are told on the console only: the log itself may not exist yet.
std::string TQLog::Impl::ensureDirectory(const std::string& path, const char* word) const
{
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (!fs::is_directory(path, ec)) {
            echo(printf_string("error: preexisting file at %slog directory path not a directory (%s)", word, path));
            return "";
        }
        return path;
    }
    // Making it is what a first run does: only a failure is told.
    if (!fs::create_directories(path, ec) && !fs::is_directory(path, ec)) {
        echo(printf_string("error: unable to create %slog directory at '%s'", word, path));
        return "";
    }
    return path;
}

std::string TQLog::Impl::logDirectory() const
{
    if (documents.empty())
        return "";
    return ensureDirectory(documents + "/log", "");
}

std::string TQLog::logDirectory() const { return m_impl->logDirectory(); }

std::string TQLog::savedLogDirectory() const
{
    if (logDirectory().empty())
        return "";
    return m_impl->ensureDirectory(m_impl->documents + "/log/saved", "saved ");
}

std::string TQLog::currentLogFilePath() const { return m_impl->documents + "/log/current.log"; }
std::string TQLog::previousLogFilePath() const { return m_impl->documents + "/log/previous.log"; }

void TQLog::savePreviousLog(const char* header)
{
    std::error_code ec;
    std::string previous = previousLogFilePath();
    if (!fs::exists(previous, ec))
        return;
    std::string saved = savedLogDirectory();
    if (saved.empty())
        return;

    // Keep at most four older copies. An entry that cannot be deleted is
    // not tried again, so the pruning always ends.
    std::set<std::string> undeletable;
    for (;;) {
        std::vector<fs::directory_entry> all;
        for (const auto& e : fs::directory_iterator(saved, ec))
            all.push_back(e);
        if (all.size() <= 4)
            break;
        const fs::directory_entry* oldest = nullptr;
        fs::file_time_type oldest_time;
        for (const auto& e : all) {
            if (undeletable.count(e.path().string()))
                continue;
            fs::file_time_type t = e.last_write_time(ec);
            if (!oldest || t < oldest_time) {
                oldest = &e;
                oldest_time = t;
            }
        }
        if (!oldest)
            break;
        std::string path = oldest->path().string();
        log("purging old log file '%s'", path.c_str());
        if (!fs::remove(path, ec) || ec) {
            log("error: unable to purge old log file '%s' (%s)", path.c_str(),
                ec ? ec.message().c_str() : "not removed");
            undeletable.insert(path);
        }
    }

    std::string target = saved + "/saved_" + tqlog_timestamp(true) + ".log";
    log("saving previous log to '%s'", target.c_str());
    if (header) {
        std::ifstream in(previous, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string body = tqlog_utf8(header, std::strlen(header)) + text.str();
        write_file_atomically(target, body.data(), body.size());
    } else if (!fs::copy_file(previous, target, fs::copy_options::overwrite_existing, ec)) {
        log("error: unable to save previous log to '%s'", target.c_str());
    }
}

void TQLog::purgeSavedLogs()
{
    std::string saved = savedLogDirectory();
    if (saved.empty())
        return;
    std::error_code ec;
    std::vector<std::string> paths;
    for (const auto& e : fs::directory_iterator(saved, ec))
        paths.push_back(e.path().string());
    for (const std::string& path : paths) {
        log("purging old log file '%s'", path.c_str());
        if (!fs::remove(path, ec) || ec)
            log("error: unable to purge old log file '%s' (%s)", path.c_str(),
                ec ? ec.message().c_str() : "not removed");
    }
}

bool TQLog::saveData(const void* data, size_t length, const std::string& relativePath)
{
    // An absolute name or one with ".." would replace or leave the folder.
    std::string path = documents_file_path(m_impl->documents, relativePath);
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return write_file_atomically(path, data, length);
}

bool TQLog::saveString(const std::string& text, const std::string& relativePath)
{
    std::string utf8 = tqlog_utf8(text.data(), text.size());
    return saveData(utf8.data(), utf8.size(), relativePath);
}
