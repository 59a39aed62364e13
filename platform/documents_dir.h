// The application's documents directory.
#pragma once

#include <string>

// $PETAL_HOME when set; otherwise the "petal-slidehorn" folder of the XDG
// data directory ($XDG_DATA_HOME when absolute, else ~/.local/share).
// Created, with its parents, when missing. Empty when no home is known.
std::string documents_dir();
