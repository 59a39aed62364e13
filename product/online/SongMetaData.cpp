// Song records: declared properties and the paths of their texts.
#include "SongMetaData.h"

#include <unistd.h>

#include "documents_dir.h"
#include "resources_dir.h"

// Declares a song's keys and works out, from objID alone, where its text may lie on disk.
// getDataPath() tries the two full paths, and isInLibrary() rests on its result. Genre and creator
// names are looked up by id in lists the caller passes, not taken from the record's own genreName
// or creatorHandle.
void SongMetaData::declareProperties(TQPropertyList& list)
{
    TQNamedID::declareProperties(list);
    list.add("artist", artist);
    list.add("genre", genre);
    list.add("genreName", genreName);
    list.add("creator", creator);
    list.add("creatorHandle", creatorHandle);
    list.add("location", location);
    list.add("rank", rank);
    list.add("difficulty", difficulty);
    list.add("downloads", downloads);
    list.add("published", published);
    list.add("publishDate", publishDate);
}

std::string SongMetaData::getRelativePath() const
{
    // The leading slash lets the folder be put in front without a separator.
    return "/songs/song" + std::to_string(objID) + ".txt";
}

std::string SongMetaData::getFullDocumentPath() const
{
    return documents_dir() + getRelativePath();
}

std::string SongMetaData::getFullPreloadedPath() const
{
    return resources_dir() + "/prod-song" + std::to_string(objID) + ".txt";
}

std::optional<std::string> SongMetaData::getDataPath() const
{
    // The order matters: a readable preloaded text hides a downloaded one with the same id.
    for (const std::string& path : {getFullPreloadedPath(), getFullDocumentPath()})
        if (access(path.c_str(), R_OK) == 0)
            return path;
    return std::nullopt;
}

std::optional<std::string> SongMetaData::getGenreName(const GenresList& genres) const
{
    auto found = genres.getObjectByID(genre);
    // None means either an id missing from the list or an entry without a name.
    return found ? found->name : std::nullopt;
}

std::optional<std::string> SongMetaData::getCreatorName(const CreatorsList& creators) const
{
    auto found = creators.getObjectByID(creator);
    return found ? found->name : std::nullopt;
}
