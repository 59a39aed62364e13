// Where the Arena places a player whose device knows no position: the middle
// of the country of their account, by ISO 3166-1 alpha-2 code.
#pragma once

#include <optional>
#include <string>

struct CountryCentre {
    float latitude = 0, longitude = 0; // degrees, north and east positive
};

// The centre of the country with this code (capitals, as the flag table
// holds them); none for a code the table does not hold.
std::optional<CountryCentre> countryCentre(const std::string& code);
