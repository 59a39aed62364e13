// Property-list files through libplist and the atomic file writer.
#include "TQPlistFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "atomic_file.h"
#include "plist_bytes.h"

plist_t tqReadPlistFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
