// Property-list files through libplist and the atomic file writer.
#include "TQPlistFile.h"

#include <filesystem>

#include "atomic_file.h"
#include "file_bytes.h"
#include "plist_bytes.h"

plist_t tqReadPlistFile(const std::string& path)
{
    std::string bytes;
    if (!read_file_bytes(path, bytes))
        return nullptr;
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
