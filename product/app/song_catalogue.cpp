// Reading the song catalogue and finding a song in it by name.
#include "song_catalogue.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// The plain lower-case letters of the Latin letters with accents (U+00C0
// to U+017F), in runs of code points that share them; "" for the signs
// among them.
struct PlainLetters {
    char32_t first, last;
    const char* plain;
};
constexpr PlainLetters kPlainLetters[] = {
    {0xC0, 0xC5, "a"},    {0xC6, 0xC6, "ae"},   {0xC7, 0xC7, "c"},    {0xC8, 0xCB, "e"},   {0xCC, 0xCF, "i"},
    {0xD0, 0xD0, "d"},    {0xD1, 0xD1, "n"},    {0xD2, 0xD6, "o"},    {0xD7, 0xD7, ""},    {0xD8, 0xD8, "o"},
    {0xD9, 0xDC, "u"},    {0xDD, 0xDD, "y"},    {0xDE, 0xDE, "th"},   {0xDF, 0xDF, "ss"},  {0xE0, 0xE5, "a"},
    {0xE6, 0xE6, "ae"},   {0xE7, 0xE7, "c"},    {0xE8, 0xEB, "e"},    {0xEC, 0xEF, "i"},   {0xF0, 0xF0, "d"},
    {0xF1, 0xF1, "n"},    {0xF2, 0xF6, "o"},    {0xF7, 0xF7, ""},     {0xF8, 0xF8, "o"},   {0xF9, 0xFC, "u"},
    {0xFD, 0xFD, "y"},    {0xFE, 0xFE, "th"},   {0xFF, 0xFF, "y"},    {0x100, 0x105, "a"}, {0x106, 0x10D, "c"},
    {0x10E, 0x111, "d"},  {0x112, 0x11B, "e"},  {0x11C, 0x123, "g"},  {0x124, 0x127, "h"}, {0x128, 0x131, "i"},
    {0x132, 0x133, "ij"}, {0x134, 0x135, "j"},  {0x136, 0x138, "k"},  {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"},  {0x152, 0x153, "oe"}, {0x154, 0x159, "r"},  {0x15A, 0x161, "s"}, {0x162, 0x167, "t"},
    {0x168, 0x173, "u"},  {0x174, 0x175, "w"},  {0x176, 0x178, "y"},  {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

// The code point of the UTF-8 sequence at `at`, and its length; a byte
// that starts no valid sequence stands for itself.
char32_t decodeAt(const std::string& text, size_t at, size_t& length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 || at + length > text.size()) {
        length = 1;
        return lead;
    }
    char32_t code = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    return code;
}

// Letters and digits only, in lower case and without their accents: what
// tells names apart ("Frère" and "frere" are one name). Letters of other
// scripts count as they are.
std::string nameKey(const std::string& name)
{
    std::string key;
    for (size_t at = 0, length = 1; at < name.size(); at += length) {
        const char32_t code = decodeAt(name, at, length);
        if (code < 0x80) {
            if (std::isalnum(static_cast<unsigned char>(code)))
                key += char(std::tolower(static_cast<unsigned char>(code)));
            continue;
        }
        const PlainLetters* plain = nullptr;
        for (const PlainLetters& letters : kPlainLetters)
            if (code >= letters.first && code <= letters.last)
                plain = &letters;
        if (plain)
            key += plain->plain;
        else
            key += name.substr(at, length);
    }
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
