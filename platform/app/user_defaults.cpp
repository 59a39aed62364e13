// User defaults on libplist: values in a dictionary node, saved as XML.
#include "user_defaults.h"

#include "atomic_file.h"
#include "documents_dir.h"
#include "file_bytes.h"
#include "plist_bytes.h"

#include <filesystem>
#include <plist/plist.h>

namespace {

// Keeps named values in one libplist dictionary in memory, which load swaps for the file's
// contents and synchronize turns into XML for the atomic writer. The typed setters build a node
// and pass it to setNode; the typed getters look a node up and copy its value out. m_mutex guards
// the dictionary, and a looked-up node still belongs to it, so the node must not be used once the
// lock is released. Changes reach the disk only through synchronize.
plist_t node(void* dict, const std::string& key)
{
    return plist_dict_get_item(static_cast<plist_t>(dict), key.c_str());
}

} // namespace

// Starts with an empty dictionary, so getters and setters work whether or not load is called or
// succeeds.
UserDefaults::UserDefaults(std::string path) : m_path(std::move(path)), m_dict(plist_new_dict()) {}

// Does not save: values set since the last synchronize are lost.
UserDefaults::~UserDefaults()
{
    plist_free(static_cast<plist_t>(m_dict));
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults([] {
        std::string dir = documents_dir();
        return dir.empty() ? std::string() : dir + "/userDefaults.plist";
    }());
    static std::once_flag loaded;
    // The static's own initialisation covers only the constructor; call_once makes other threads
    // wait here until the first load is over. A failed load is ignored and leaves the store empty.
    std::call_once(loaded, [] { defaults.load(); });
    return defaults;
}

bool UserDefaults::load()
{
    std::string bytes;
    if (!read_whole_file_bytes(m_path, bytes, kLargestDocumentBytes) || bytes.empty())
        return false;
    // Parsed before the lock is taken, so other threads can go on using the old values meanwhile
    // and a bad file never touches them.
    plist_t parsed = plist_from_bytes(bytes);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) {
        if (parsed)
            plist_free(parsed);
        return false;
    }
    std::lock_guard lock(m_mutex);
    plist_free(static_cast<plist_t>(m_dict));
    m_dict = parsed;
    return true;
}

bool UserDefaults::synchronize()
{
    if (m_path.empty())
        return false;
    char* xml = nullptr;
    uint32_t length = 0;
    {
        // The lock covers only the conversion; the slower disk write works on the XML copy.
        std::lock_guard lock(m_mutex);
        plist_to_xml(static_cast<plist_t>(m_dict), &xml, &length);
    }
    if (!xml)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    bool ok = write_file_atomically(m_path, xml, length);
    plist_to_xml_free(xml);
    return ok;
}

bool UserDefaults::hasKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return node(m_dict, key) != nullptr;
}

std::vector<std::string> UserDefaults::keys() const
{
    std::vector<std::string> result;
    std::lock_guard lock(m_mutex);
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(static_cast<plist_t>(m_dict), &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key comes back as a copy to free, the value as a borrowed pointer; a null key marks
        // the end.
        plist_dict_next_item(static_cast<plist_t>(m_dict), it, &key, &value);
        if (!key)
            break;
        result.emplace_back(key);
        free(key);
    }
    free(it);
    return result;
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    if (node(m_dict, key))
        plist_dict_remove_item(static_cast<plist_t>(m_dict), key.c_str());
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    plist_t value = node(m_dict, key);
    if (!value || plist_get_node_type(value) != PLIST_STRING)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(value, &text);
    // A stored empty string comes back as an empty string, not nullopt, so callers can tell it
    // from a missing key.
    std::string result = text ? text : "";
    free(text);
    return result;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    plist_t value = node(m_dict, key);
    if (!value)
        return false;
    switch (plist_get_node_type(value)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(value, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        uint64_t n = 0;
        plist_get_uint_val(value, &n);
        return n != 0;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(value, &d);
        // Compared as a real, so 0.5 is true here although integerForKey cuts it to 0.
        return d != 0;
    }
    default:
        return false;
    }
}

int64_t UserDefaults::integerForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    plist_t value = node(m_dict, key);
    if (!value)
        return 0;
    switch (plist_get_node_type(value)) {
    case PLIST_UINT: {
        uint64_t n = 0; // libplist keeps integers as 64-bit patterns
        plist_get_uint_val(value, &n);
        return static_cast<int64_t>(n);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(value, &d);
        return static_cast<int64_t>(d);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(value, &b);
        return b;
    }
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    plist_t value = node(m_dict, key);
    if (!value)
        return 0;
    if (plist_get_node_type(value) == PLIST_REAL) {
        double d = 0;
        plist_get_real_val(value, &d);
        return d;
    }
    if (plist_get_node_type(value) == PLIST_UINT) {
        uint64_t n = 0;
        plist_get_uint_val(value, &n);
        // Goes through int64_t to recover the sign: -1 from setInteger is kept as 2^64 - 1, which
        // would otherwise read as about 1.8e19.
        return static_cast<double>(static_cast<int64_t>(n));
    }
    // Booleans end here too: a stored true reads as 0, whereas integerForKey gives 1.
    return 0;
}

std::vector<uint8_t> UserDefaults::dataForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    plist_t value = node(m_dict, key);
    if (!value || plist_get_node_type(value) != PLIST_DATA)
        return {};
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(value, &bytes, &length);
    std::vector<uint8_t> result(bytes, bytes + length);
    free(bytes);
    return result;
}

// The dictionary takes ownership of the node and frees whatever the key held before, so callers
// must not free or reuse it.
void UserDefaults::setNode(const std::string& key, void* value)
{
    std::lock_guard lock(m_mutex);
    plist_dict_set_item(static_cast<plist_t>(m_dict), key.c_str(), static_cast<plist_t>(value));
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
    setNode(key, plist_new_string(value.c_str()));
}

void UserDefaults::setBool(const std::string& key, bool value)
{
    setNode(key, plist_new_bool(value));
}

void UserDefaults::setInteger(const std::string& key, int64_t value)
{
    setNode(key, plist_new_uint(static_cast<uint64_t>(value)));
}

void UserDefaults::setDouble(const std::string& key, double value)
{
    setNode(key, plist_new_real(value));
}

void UserDefaults::setData(const std::string& key, const std::vector<uint8_t>& value)
{
    setNode(key, plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
}
