// The game's server data folder seeded, before the server opens it, with an
// Arena of six players (Aurora signs in with kSeededPassword), their
// performances and judging sessions (seed_arena.py), all dated the same
// fixed moment.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

inline constexpr const char* kSeededPassword = "petals4ever";
// The moment every seeded row is dated (seconds since 1970).
inline constexpr unsigned kSeededAt = 1793613600;

// Seeds `folder` and returns it.
inline std::string seededArena(const std::string& folder)
{
    const std::string command =
        std::string(GAME_SERVER_PYTHON) + " " + SEED_ARENA + " " + folder + " " + GAME_SERVER_DIR + "/..";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder;
}
