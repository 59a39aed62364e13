// Reading the song catalogue and finding a song in it by name.
#include "song_catalogue.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// Letters and digits only, in lower case: what tells names apart.
std::string nameKey(const std::string& name)
{
    std::string key;
    for (unsigned char c : name)
        if (std::isalnum(c) || c >= 0x80)
            key += char(std::tolower(c));
    return key;
}

} // namespace

std::vector<CatalogueSong> loadSongCatalogue(const std::string& resources, std::string& error)
{
    const std::string path = resources + "/catalogue.json";
    std::ifstream in(path);
    if (!in) {
        error = "no song catalogue at " + path;
        return {};
    }
    nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_array()) {
        error = path + " is not a song catalogue";
        return {};
    }
    std::vector<CatalogueSong> songs;
    for (const nlohmann::json& entry : document) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        const auto name = entry.find("name");
        const auto file = entry.find("file");
        if (id == entry.end() || !id->is_number_unsigned() || name == entry.end() || !name->is_string() ||
            file == entry.end() || !file->is_string())
            continue;
        // Only a plain file name: the catalogue never points out of its folder.
        const std::string fileName = file->get<std::string>();
        if (fileName.empty() || fileName.find('/') != std::string::npos || fileName[0] == '.')
            continue;
        CatalogueSong song;
        song.id = id->get<unsigned>();
        song.name = name->get<std::string>();
        if (auto artist = entry.find("artist"); artist != entry.end() && artist->is_string())
            song.artist = artist->get<std::string>();
        song.path = resources + "/" + fileName;
        songs.push_back(std::move(song));
    }
    return songs;
}

bool resolveSongArgument(const std::string& argument, const std::string& resources, std::string& path,
                         std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(argument, ec)) {
        path = std::filesystem::absolute(argument, ec).string();
        return true;
    }
    std::string catalogueError;
    const std::vector<CatalogueSong> songs = loadSongCatalogue(resources, catalogueError);
    const std::string key = nameKey(argument);
    for (const CatalogueSong& song : songs) {
        if (!key.empty() && nameKey(song.name) == key) {
            path = song.path;
            return true;
        }
    }
    error = "no song file or catalogue song named \"" + argument + "\"";
    if (songs.empty()) {
        error += " (" + catalogueError + ")";
        return false;
    }
    error += "; the songs are:";
    for (const CatalogueSong& song : songs)
        error += "\n  " + song.name;
    return false;
}
