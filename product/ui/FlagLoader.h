// The country-flag table and its texture atlas. The atlas is a grid of 16
// columns of 16 x 11 pixel flags in a 256 x 256 image, a country's cell at
// its atlas index (its code's place among the sorted codes).
#pragma once

#include <array>

struct FlagInfo {
    const char* atlasIndex; // decimal text, "0" to "244"
    const char* code;       // ISO 3166-1 alpha-2, capitals
    const char* imageName;  // the code in lower case followed by ".png"
    const char* name;       // English name
};

class FlagLoader {
public:
    static constexpr int kCountryCount = 245;
    static constexpr int kAtlasColumns = 16;
    static constexpr int kFlagWidth = 16;
    static constexpr int kFlagHeight = 11;
    static constexpr int kAtlasSide = 256;

    // The table, ordered by English name.
    static const std::array<FlagInfo, kCountryCount> flagInfoArray;

    // The process's one loader, made on first use.
    static FlagLoader& getInstance();

    // Reads "flagmap.png" from the resources and keeps it as a texture (the
    // main view's OpenGL context must be current). Once at launch.
    void loadFlagMap();
    // The atlas texture name; 0 before loadFlagMap or when it failed.
    unsigned getFlagTexture() const { return m_flagTexture; }

    // The atlas index of the first row whose code equals the first two
    // characters of `code`; -1 when none does. A null code is logged.
    static int getIndexForCode(const char* code);
    // The English name of that row; null when none matches.
    static const char* getNameForCode(const char* code);

private:
    FlagLoader() = default;
    static const FlagInfo* findRow(const char* code);
    unsigned m_flagTexture = 0;
};
