// The embedded program store: registration and lookup of the records, their
// deciphering into private temporary files, and the purge of those files.
#include "TQOB_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "TQLog.h"
#include "documents_dir.h"
#include "exit_removals.h"

namespace fs = std::filesystem;

const char* const TMP_DIR = "/tmp";

uint32_t xor_crypt(unsigned char* data, uint32_t size, const unsigned char* key, uint32_t key_size)
{
    if (key_size == 0) return size;
    for (uint32_t p = 0; p < size; p++) data[p] ^= key[p % key_size];
    return size;
}

// --- records --------------------------------------------------------------------------

TQOB_File::TQOB_File(const char* name, unsigned char* data, uint32_t size, const unsigned char* key,
                     uint32_t key_size)
    : m_name(name), m_data(data), m_size(size), m_key(key), m_key_size(key_size)
{
    register_file(this);
}

TQOB_File::~TQOB_File()
{
    if (m_descriptor != -1) close(m_descriptor);
    auto& map = file_map();
    auto it = map.find(m_name);
    if (it != map.end() && it->second == this) map.erase(it);
}

std::map<std::string, TQOB_File*>& TQOB_File::file_map()
{
    // Never destroyed: records in other units may leave it during exit.
    static auto* map = new std::map<std::string, TQOB_File*>;
    return *map;
}

void TQOB_File::register_file(TQOB_File* file) { file_map()[file->m_name] = file; }

TQOB_File* TQOB_File::get_file_with_filename(const char* name)
{
    if (!name) return nullptr;
    auto& map = file_map();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

// --- the tmp folder -----------------------------------------------------------------------

std::string TQOB_tmp_dir()
{
    std::string docs = documents_dir();
    if (docs.empty()) return "";
    // TMP_DIR reads like an absolute path; it is joined below the documents.
    fs::path dir = fs::path(docs) / fs::path(TMP_DIR).relative_path();
    std::error_code ec;
    fs::file_status st = fs::symlink_status(dir, ec);
    if (ec || !fs::exists(st)) return dir.string(); // not there yet
    // A link (or anything but a real folder) could lead out of the documents.
    if (!fs::is_directory(st)) return "";
    return dir.string();
}

namespace {

// The folder, made with mode 0700 when missing and narrowed to 0700 when
// found wider; "" when it cannot be had.
std::string ensure_tmp_dir()
{
    std::string dir = TQOB_tmp_dir();
    if (dir.empty()) {
        TQ_logf("tmp dir is not a folder inside the documents directory\n");
        return "";
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return "";
        TQ_logf("tmp dir not found, creating\n");
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            TQ_logf("failed to create tmp dir\n");
            return "";
        }
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    }
    if ((st.st_mode & 07777) != 0700) chmod(dir.c_str(), 0700);
    return dir;
}

bool write_all(int fd, const unsigned char* data, uint32_t size)
{
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

} // namespace

const char* TQOB_File::write_to_tmpfile()
{
    if (!m_path.empty()) return m_path.c_str();
    std::string dir = ensure_tmp_dir();
    if (dir.empty()) return nullptr;
    std::string pattern = dir + "/temp.XXXXXX";
    m_descriptor = mkstemp(pattern.data()); // mode 0600
    if (m_descriptor == -1) {
        TQ_logf("failed to create tmp file\n");
        return nullptr;
    }
    // Deciphered once: a second pass would encipher the program again.
    if (!m_deciphered) {
        xor_crypt(m_data, m_size, m_key, m_key_size);
        m_deciphered = true;
    }
    // A process ended at once leaves no deciphered program behind.
    const int removal = platform::exit_removals().enter(pattern.c_str());
    bool written = write_all(m_descriptor, m_data, m_size);
    close(m_descriptor);
    m_descriptor = -1;
    if (!written) {
        TQ_logf("failed to write tmp file %s\n", pattern.c_str());
        unlink(pattern.c_str());
        platform::exit_removals().leave(removal);
        return nullptr;
    }
    m_path = pattern;
    return m_path.c_str();
}

// --- purge ----------------------------------------------------------------------------------

namespace {

// Removes the entry itself: a link is removed, never followed.
void purge_entry(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) TQ_logf("error: unable to purge tmp file '%s' (%s)\n", path.c_str(), ec.message().c_str());
}

} // namespace

void TQOB_cleanUpTempfiles()
{
    TQ_logf("purging tmp files\n");
    std::string docs = documents_dir();
    if (docs.empty()) return;
    std::error_code ec;
    std::vector<fs::path> doomed;
    std::string tmp = TQOB_tmp_dir();
    if (!tmp.empty() && fs::is_directory(fs::symlink_status(tmp, ec))) {
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp, ec)) doomed.push_back(entry.path());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(docs, ec)) {
        if (entry.path().filename().string().rfind("temp.", 0) == 0) doomed.push_back(entry.path());
    }
    for (const fs::path& path : doomed) purge_entry(path);
}
