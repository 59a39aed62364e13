// Secret values (passwords) kept outside the preferences file: in the
// desktop's secret service when one keeps them, otherwise in a file of their own
// in the documents folder that only the user can read (mode 0600).
#pragma once

#include <memory>
#include <optional>
#include <string>

class TQCredentialStore
{
public:
    virtual ~TQCredentialStore() = default;
    virtual bool store(const std::string& name, const std::string& secret) = 0;
    virtual std::optional<std::string> lookup(const std::string& name) = 0;
    virtual bool remove(const std::string& name) = 0;

    // The process's store: the secret service when it keeps secrets, else the file.
    static TQCredentialStore& shared();
    // Tests: a store to use in place of the shared one (null restores it).
    static void setShared(TQCredentialStore* store);
};

// documents/credentials.plist, written atomically with mode 0600.
std::unique_ptr<TQCredentialStore> makeFileCredentialStore(const std::string& path);
// The desktop's secret service through libsecret; null unless a probe secret
// is stored and read back (a session bus alone does not keep secrets).
std::unique_ptr<TQCredentialStore> makeSecretServiceCredentialStore();
