// Property-list files through libplist and the atomic file writer.
#include "TQPlistFile.h"

#include <filesystem>

#include "TQLog.h"
#include "atomic_file.h"
#include "file_bytes.h"
#include "plist_bytes.h"

// Reads a property list by taking in the file's bytes whole, up to the size limit, before parsing,
// and writes one by rendering all the XML in memory before the file is touched.
plist_t tqReadPlistFile(const std::string& path)
{
    std::string bytes;
    if (!read_whole_file_bytes(path, bytes, kLargestDocumentBytes)) {
        std::error_code ec;
        // On an error file_size returns the largest value there is, so without the check of ec a
        // missing file would be logged as too large.
        if (std::filesystem::file_size(path, ec) > kLargestDocumentBytes && !ec)
            TQLog::sharedTQLog().log("%s is larger than %zu MiB: not read", path.c_str(), kLargestDocumentBytes >> 20);
        return nullptr;
    }
    return plist_from_bytes(bytes);
}

bool tqWritePlistFile(plist_t root, const std::string& path)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml)
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    bool written = write_file_atomically(path, xml, length);
    plist_to_xml_free(xml);
    return written;
}
