// zlib inflation in 16384-byte pieces over the whole input.
#include "TQZlib.h"

#include <zlib.h>

namespace {

std::optional<std::string> inflate_stream(const std::string& bytes, std::size_t maxBytes, bool wholeStreamOnly)
{
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::string result;
    unsigned char piece[16384];
    int status = Z_OK;
    for (;;) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const std::size_t produced = sizeof piece - stream.avail_out;
        if (produced > maxBytes - result.size()) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        result.append(reinterpret_cast<char*>(piece), produced);
        if (stream.avail_out != 0 || status == Z_STREAM_END)
            break;
    }
    inflateEnd(&stream);
    if (wholeStreamOnly && status != Z_STREAM_END)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<std::string> decompress(const std::string& bytes, std::size_t maxBytes)
{
    return inflate_stream(bytes, maxBytes, false);
}

std::optional<std::string> decompressComplete(const std::string& bytes, std::size_t maxBytes)
{
    return inflate_stream(bytes, maxBytes, true);
}
