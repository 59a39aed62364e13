// Property-list files through libplist and the atomic file writer.
#include "TQPlistFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "atomic_file.h"

plist_t tqReadPlistFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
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
