// Catalogue songs with their genres and creators, and where a song's text is
// found: among the application's resources or in the documents folder.
#pragma once

#include <optional>
#include <string>

#include "TQAutoLoadArray.h"
#include "TQNamedID.h"

class SongGenre : public TQNamedID
{
};

class SongCreator : public TQNamedID
{
public:
    float rank = 0.0f;
    void declareProperties(TQPropertyList& list) override
    {
        TQNamedID::declareProperties(list);
        list.add("rank", rank);
    }
};

using GenresList = TQNamedObjectsOf<SongGenre>;
using CreatorsList = TQNamedObjectsOf<SongCreator>;

class SongMetaData : public TQNamedID
{
public:
    std::optional<std::string> artist;
    std::uint32_t genre = 0;
    std::optional<std::string> genreName;
    std::uint32_t creator = 0;
    std::optional<std::string> creatorHandle;
    std::optional<std::string> location;
    float rank = 0.0f;
    std::optional<std::string> difficulty;
    std::uint32_t downloads = 0;
    std::uint32_t published = 1;
    std::optional<std::string> publishDate;

    void declareProperties(TQPropertyList& list) override;
    bool isEqual(const TQNamedID& other) const override { return tqSameRecord<SongMetaData>(other, objID); }

    // "/songs/song<id>.txt", the id written unsigned.
    std::string getRelativePath() const;
    std::string getFullDocumentPath() const;
    // <resources>/prod-song<id>.txt: a song text that comes with the application.
    std::string getFullPreloadedPath() const;
    // The preloaded text when readable, else the downloaded one; none without either.
    std::optional<std::string> getDataPath() const;
    bool isInLibrary() const { return getDataPath().has_value(); }
    // Names of this song's genre and creator in the given lists.
    std::optional<std::string> getGenreName(const GenresList& genres) const;
    std::optional<std::string> getCreatorName(const CreatorsList& creators) const;
};

using SongsList = TQNamedObjectsOf<SongMetaData>;
