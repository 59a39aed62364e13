// The credential stores: a 0600 property-list file, and the desktop's secret
// service when a session bus offers one.
#include "TQCredentialStore.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

#include "TQPlistFile.h"
#include "documents_dir.h"

namespace {

// Keeps named secrets behind one interface with two back ends and chooses one of them for the
// process. The file store reads its whole dictionary for each call and, for a change, writes it
// all back; a mutex spans both steps. The service store passes each call to libsecret, where the
// name is the attribute an item is found by. shared() makes the choice when first called without
// an override: the service if a probe secret survives the round trip, otherwise the file.
class FileCredentialStore : public TQCredentialStore
{
public:
    explicit FileCredentialStore(std::string path) : mPath(std::move(path)) {}

    bool store(const std::string& name, const std::string& secret) override
    {
        // Held from the read to the rename: two threads starting from the same dictionary would
        // otherwise each write it back, and the later one would drop the other's name.
        std::lock_guard<std::mutex> lock(mLock);
        plist_t dict = read();
        plist_dict_set_item(dict, name.c_str(), plist_new_string(secret.c_str()));
        return write(dict);
    }

    std::optional<std::string> lookup(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        plist_t dict = read();
        std::optional<std::string> secret;
        // The item belongs to the dictionary, so its text is copied out before the dictionary is
        // freed. An item that is not a string counts as absent.
        plist_t item = plist_dict_get_item(dict, name.c_str());
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(item, &text);
            secret = text ? text : "";
            std::free(text);
        }
        plist_free(dict);
        return secret;
    }

    bool remove(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        plist_t dict = read();
        // A name that is not there is no failure: the file is written again and the result tells
        // only whether that worked.
        if (plist_dict_get_item(dict, name.c_str()))
            plist_dict_remove_item(dict, name.c_str());
        return write(dict);
    }

private:
    plist_t read() const
    {
        plist_t root = tqReadPlistFile(mPath);
        if (root && plist_get_node_type(root) == PLIST_DICT)
            return root;
        // A root of another type is dropped for an empty dictionary, so callers get one they can
        // use without a check and must free or hand to write().
        if (root)
            plist_free(root);
        return plist_new_dict();
    }

    // Takes the dictionary; the temporary file is made 0600 before anything is written.
    bool write(plist_t dict) const
    {
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(dict, &xml, &length);
        plist_free(dict);
        if (!xml)
            return false;
        std::error_code ignored;
        // The error can be ignored because a missing folder makes the open below fail.
        std::filesystem::create_directories(std::filesystem::path(mPath).parent_path(), ignored);
        std::string temp = mPath + ".tmp";
        ::unlink(temp.c_str());
        // The mode counts only when open creates the file, hence the unlink of a leftover before
        // it and O_EXCL, which fails rather than reuse an existing one.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // A short write counts as a failure, and the data is synced before the rename so that the
        // final name does not come to stand for unwritten contents.
        bool written = fd >= 0 && ::write(fd, xml, length) == static_cast<ssize_t>(length) && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        plist_to_xml_free(xml);
        written = written && ::rename(temp.c_str(), mPath.c_str()) == 0;
        if (!written)
            ::unlink(temp.c_str());
        return written;
    }

    std::string mPath;
    std::mutex mLock;
};

const SecretSchema* password_schema()
{
    static const SecretSchema schema = [] {
        // The zero fill also ends the attribute list, since the entry after "name" has a null
        // name.
        SecretSchema made{};
        made.name = "org.petalslidehorn.Password";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

class SecretServiceCredentialStore : public TQCredentialStore
{
public:
    bool store(const std::string& name, const std::string& secret) override
    {
        GError* error = nullptr;
        // The name goes in twice, first as the label people see and then as the attribute for
        // lookups; the last null ends the attribute list.
        bool stored = secret_password_store_sync(password_schema(), SECRET_COLLECTION_DEFAULT, name.c_str(),
                                                 secret.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
        if (error)
            g_error_free(error);
        return stored;
    }

    std::optional<std::string> lookup(const std::string& name) override
    {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(password_schema(), nullptr, &error, "name", name.c_str(), nullptr);
        if (error)
            g_error_free(error);
        // Null means either no such secret or an error, and callers see no difference.
        if (!secret)
            return std::nullopt;
        std::string value = secret;
        secret_password_free(secret);
        return value;
    }

    bool remove(const std::string& name) override
    {
        GError* error = nullptr;
        secret_password_clear_sync(password_schema(), nullptr, &error, "name", name.c_str(), nullptr);
        // The call's own result is also false when nothing matched, so success is judged by the
        // error alone, as the file store does for an absent name.
        bool ok = error == nullptr;
        if (error)
            g_error_free(error);
        return ok;
    }
};

// Not owned: whoever sets it keeps it alive while it is in use.
TQCredentialStore* g_override = nullptr;

} // namespace

std::unique_ptr<TQCredentialStore> makeFileCredentialStore(const std::string& path)
{
    return std::make_unique<FileCredentialStore>(path);
}

std::unique_ptr<TQCredentialStore> makeSecretServiceCredentialStore()
{
    // Without a session bus there is no secret service to ask; asking would
    // only wait for one to start.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!service)
        return nullptr;
    g_object_unref(service);
    // Reaching the bus proves nothing: with no keyring running, every store
    // fails. Only a secret that goes in and comes back out chooses the service.
    auto store = std::make_unique<SecretServiceCredentialStore>();
    const std::string probeName = "petal-slidehorn.probe";
    const std::string probe = "probe " + std::to_string(::getpid());
    // The process id makes the value differ between runs, so a probe left by another process does
    // not pass. A lookup that finds nothing is unequal to the string and fails too.
    bool works = store->store(probeName, probe) && store->lookup(probeName) == probe;
    store->remove(probeName);
    return works ? std::move(store) : nullptr;
}

TQCredentialStore& TQCredentialStore::shared()
{
    // Looked at before the static below, so a test that sets its store first never starts the
    // probe.
    if (g_override)
        return *g_override;
    static std::unique_ptr<TQCredentialStore> store = [] {
        std::unique_ptr<TQCredentialStore> service = makeSecretServiceCredentialStore();
        return service ? std::move(service) : makeFileCredentialStore(documents_dir() + "/credentials.plist");
    }();
    return *store;
}

void TQCredentialStore::setShared(TQCredentialStore* store)
{
    g_override = store;
}
