// Reading and writing property-list files: any form in (XML or binary),
// XML out, written atomically.
#pragma once

#include <plist/plist.h>

#include <string>

// The file's property list; null when the file is missing, empty, larger
// than any document the application takes (kLargestDocumentBytes: logged),
// not a property list or nested too deeply to parse safely. The caller
// frees it.
plist_t tqReadPlistFile(const std::string& path);
// Writes `root` as XML to `path` atomically, creating its folder; `root` stays the caller's.
bool tqWritePlistFile(plist_t root, const std::string& path);
