// Atomic file replacement through a temporary file and rename.
#include "atomic_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void (*g_interrupt)(const std::string&) = nullptr;

} // namespace

void set_atomic_write_interrupt_for_testing(void (*hook)(const std::string&))
{
    g_interrupt = hook;
}

bool write_file_atomically(const std::string& path, const void* data, size_t length)
{
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, p + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == length && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && g_interrupt)
        g_interrupt(temp);
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
