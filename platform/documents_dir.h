// The application's documents directory.
#pragma once

#include <string>

// $PETAL_HOME when set; otherwise the "petal-slidehorn" folder of the XDG
// data directory ($XDG_DATA_HOME when absolute, else ~/.local/share).
// The folder itself is made when missing, and the data directory (inside
// an existing home only); other missing parents stay missing, so the
// folder is then not there. Empty when no home is known.
std::string documents_dir();
