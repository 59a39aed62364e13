// A fresh documents folder for one test, with the credential store in a
// file there: the preferences' passwords never reach the user's keyring.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "TQCredentialStore.h"
#include "test_dir.h"

struct ScratchDocuments {
    ScratchDocuments() : folder(fresh_test_dir("documents"))
    {
        setenv("PETAL_HOME", folder.c_str(), 1);
        credentials = makeFileCredentialStore(folder + "/credentials.plist");
        TQCredentialStore::setShared(credentials.get());
    }
    ~ScratchDocuments() { TQCredentialStore::setShared(nullptr); }

    std::string folder;
    std::unique_ptr<TQCredentialStore> credentials;
};
