// zlib inflation in 16384-byte pieces over the whole input.
#include "TQZlib.h"

#include <zlib.h>

// Inflates a zlib stream piece by piece into a string, giving up as soon as the output would pass
// maxBytes; every exit after a successful start releases the stream with inflateEnd.
std::optional<std::string> decompress(const std::string& bytes, std::size_t maxBytes)
{
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::string result;
    unsigned char piece[16384];
    for (;;) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const std::size_t produced = sizeof piece - stream.avail_out;
        // The result never exceeds maxBytes, so the subtraction cannot wrap. With a limit of
        // 20000, a full first piece leaves 3616 bytes.
        if (produced > maxBytes - result.size()) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        result.append(reinterpret_cast<char*>(piece), produced);
        // Space left in the piece means inflate has no more output for this input.
        if (stream.avail_out != 0 || status == Z_STREAM_END)
            break;
    }
    inflateEnd(&stream);
    return result;
}
