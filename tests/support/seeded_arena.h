// The game's server data folder seeded, before the server opens it, with an
// Arena of six players (Aurora signs in with kSeededPassword), their
// performances and judging sessions (seed_arena.py), all dated the same
// fixed moment; later, beside the running server, Aurora's performances
// judged once more at the present moment.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

inline constexpr const char* kSeededPassword = "petals4ever";
// The moment every seeded row is dated (seconds since 1970).
inline constexpr unsigned kSeededAt = 1793613600;

inline void runSeedArena(const std::string& folder, const std::string& mode)
{
    const std::string command =
        std::string(GAME_SERVER_PYTHON) + " " + SEED_ARENA + " " + folder + " " + GAME_SERVER_DIR + "/.. " + mode;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Seeds `folder` and returns it.
inline std::string seededArena(const std::string& folder)
{
    runSeedArena(folder, "");
    return folder;
}

// Each of Aurora's two performances in the seeded `folder` judged again
// now: "Morning Reed" by Emeka, Fumiko and Chiara, then "Slide & Glide" by
// Fumiko, Chiara and Emeka.
inline void aurorasPerformancesJudgedNow(const std::string& folder) { runSeedArena(folder, "judged-now"); }
