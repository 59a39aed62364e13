// Whole-file reads through the system calls: the stream library reports a
// read error (a folder's EISDIR) by throwing.
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

bool read_file_bytes(const std::string& path, std::string& bytes, std::size_t most)
{
    bytes.clear();
    // Non-blocking, so that a FIFO under the name cannot hold the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        bytes.reserve(std::min(most, static_cast<std::size_t>(info.st_size)));
        char piece[65536];
        while (bytes.size() < most) {
            const ssize_t got = read(fd, piece, std::min(sizeof piece, most - bytes.size()));
            if (got > 0) {
                bytes.append(piece, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool read_whole_file_bytes(const std::string& path, std::string& bytes, std::size_t largest)
{
    bytes.clear();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > largest)
        return false;
    // One byte more than allowed tells a file that grew meanwhile.
    if (!read_file_bytes(path, bytes, largest + 1))
        return false;
    if (bytes.size() <= largest)
        return true;
    bytes.clear();
    return false;
}
