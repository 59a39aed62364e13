// The flag table's look-ups and the atlas texture.
#include "FlagLoader.h"

#include "SGTexture.h"
#include "TQLog.h"
#include "resources_dir.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Holds a reference, so the vector must outlive the reader; offset counts the bytes already handed
// out.
struct ByteReader {
    const std::vector<char>& bytes;
    size_t offset = 0;
};

// Cairo's read callback, all or nothing. With 10 bytes and offset 8, a request for 4 finds 2 left
// and fails, leaving offset at 8. Since offset never passes the size, the unsigned subtraction
// cannot wrap.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->bytes.size() - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

FlagLoader& FlagLoader::getInstance()
{
    static FlagLoader* instance = new FlagLoader; // lives as long as the process
    return *instance;
}

void FlagLoader::loadFlagMap()
{
    std::ifstream in(resource_path("flagmap.png"), std::ios::binary);
    // A file that cannot be opened leaves this empty; the first read then fails and cairo returns
    // a surface in an error state, not null.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteReader reader{bytes};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    unsigned texture = SGTexture::loadTextureFromImage(image); // logs a failure, answers 0
    cairo_surface_destroy(image);
    // The old texture is released only once a new one exists, so a failed reload keeps the atlas
    // already loaded.
    if (texture) {
        if (m_flagTexture)
            SGTexture::releaseTexture(m_flagTexture);
        m_flagTexture = texture;
    }
}

const FlagInfo* FlagLoader::findRow(const char* code)
{
    // A linear search, because the rows are ordered by name and not by code. Case counts and only
    // two characters are compared: "USA" finds the "US" row, "us" does not.
    for (const FlagInfo& row : flagInfoArray)
        if (std::strncmp(code, row.code, 2) == 0)
            return &row;
    return nullptr;
}

int FlagLoader::getIndexForCode(const char* code)
{
    if (!code) {
        TQLog::sharedTQLog().log("code was NULL in getIndexForCode");
        return -1;
    }
    const FlagInfo* row = findRow(code);
    return row ? std::atoi(row->atlasIndex) : -1;
}

const char* FlagLoader::getNameForCode(const char* code)
{
    if (!code) {
        TQLog::sharedTQLog().log("code was NULL in getIndexForCode");
        return nullptr;
    }
    const FlagInfo* row = findRow(code);
    // Points into the static table, so the caller must not free it.
    return row ? row->name : nullptr;
}
