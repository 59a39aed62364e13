// The songs that come with the application: <resources>/catalogue.json
// lists them (id, name, artist, genre, difficulty, file), each song text
// beside it. A song the user names is a file, or a catalogue song by name.
#pragma once

#include <string>
#include <vector>

struct CatalogueSong {
    unsigned id = 0;
    std::string name;
    std::string artist;
    std::string path; // the song text, in the resources folder
};

// The catalogue in the given resources folder; empty with `error` set when
// it is missing or unreadable.
std::vector<CatalogueSong> loadSongCatalogue(const std::string& resources, std::string& error);

// What `--song` and the script's song arguments name: an existing file
// (made absolute), else the catalogue song whose name matches, letter case,
// spaces and punctuation aside ("ode to joy", "Ode-to-Joy"). False with the
// reason in `error` (the catalogue's names listed) when neither.
bool resolveSongArgument(const std::string& argument, const std::string& resources, std::string& path,
                         std::string& error);
