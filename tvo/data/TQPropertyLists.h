// The property introspector: turns persistable records into property-list
// dictionaries keyed by their declared property names, and fills records
// from such dictionaries (XML or binary property lists).
#pragma once

#include <plist/plist.h>

#include <string>

#include "TQPersistable.h"

// Adds one entry per saved property of `object` to `dict`.
void copyObjectPropertiesToDictionary(plist_t dict, TQPersistable& object);
// Sets the object's properties from the dictionary's entries; entries of
// the wrong type are ignored and the property keeps its value.
void setObjectPropertiesFromDictionary(plist_t dict, TQPersistable& object);

// documents/fileName, written atomically as an XML property list; the name is
// relative to the documents folder and may not leave it (documents_file_path).
bool saveObjectPropertiesToFile(TQPersistable& object, const std::string& fileName);
// False (object untouched) when the file is missing or not a dictionary.
bool loadObjectPropertiesFromFile(TQPersistable& object, const std::string& fileName);
bool loadObjectPropertiesFromAbsoluteFilepath(TQPersistable& object, const std::string& path);
