// Atomic file replacement through a temporary file and rename.
#include "atomic_file.h"

#include "exit_removals.h"

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes data to a temporary file beside the target, syncs and closes it, then renames it over the
// target, so a reader finds either the old contents or the new. A separate check recognises the
// names such temporaries have.
void (*g_interrupt)(const std::string&) = nullptr;

} // namespace

bool is_atomic_write_temporary(const std::string& name)
{
    constexpr size_t kFilled = 6;
    // The shortest match has ten characters: "a.b", a dot and the six that mkstemp fills in, as in
    // "a.b.Xy12Zw".
    if (name.size() < kFilled + 4 || name[name.size() - kFilled - 1] != '.')
        return false;
    const std::string base = name.substr(0, name.size() - kFilled - 1);
    if (base.find('.') == std::string::npos || base.front() == '.')
        return false;
    for (size_t i = name.size() - kFilled; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void set_atomic_write_interrupt_for_testing(void (*hook)(const std::string&))
{
    g_interrupt = hook;
}

bool write_file_atomically(const std::string& path, const void* data, size_t length)
{
    // The same directory keeps the rename within one filesystem, which it needs.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // A process ended at once while the file is written leaves no part of it.
    const int removal = platform::exit_removals().enter(temp.c_str());
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, p + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == length && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && g_interrupt)
        g_interrupt(temp);
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    // Withdrawn only after the rename or unlink, so the temporary stays covered until then.
    platform::exit_removals().leave(removal);
    return ok;
}
