// The application's read-only resources (meshes, textures, fallback lists,
// help images): installed beside the executable. Nothing writes there.
#pragma once

#include <string>

// $PETAL_RESOURCES when set (tests, development runs); otherwise
// <exe dir>/../share/petal-slidehorn when present, else <exe dir>/resources.
// Empty when the executable's folder cannot be found.
std::string resources_dir();
// resources_dir()/name; empty when there is no resources directory.
std::string resource_path(const std::string& name);
