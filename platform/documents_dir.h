// The application's documents directory.
#pragma once

#include <string>
#include <system_error>

// $PETAL_HOME when set; otherwise the "petal-slidehorn" folder of the XDG
// data directory ($XDG_DATA_HOME when absolute, else ~/.local/share).
// The folder is made when missing, with its missing parents; in the data
// directory only inside an existing home (a missing home is never made,
// so the folder is then not there). Empty when no home is known.
std::string documents_dir();
// The same, with why the folder could not be made in `error` (clear when
// the folder is there).
std::string documents_dir(std::error_code& error);

// The file `name` inside the folder `documents`. Names are relative to the
// folder; a leading "/" stands for the folder itself ("/songs/song5.txt" is
// documents/songs/song5.txt). Empty when `documents` or the name is empty,
// when the name ends in "/" or is only ".", or when it has a ".." part: a
// name joined here never leaves the folder.
std::string documents_file_path(const std::string& documents, const std::string& name);
