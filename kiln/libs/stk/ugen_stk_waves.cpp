// The built-in waves: each stored table is the matching 16-bit big-endian
// file of the system's toolkit wave folder, loaded on first use and kept.
#include "ugen_stk_waves.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#ifndef RR_STK_RAWWAVES
#define RR_STK_RAWWAVES "/usr/share/stk/rawwaves/"
#endif

namespace rr_stk {

namespace {

struct Wave_Name {
    const char* name;
    const char* file; // in the wave folder; null for the computed sine
    float rate;
};

// Tested in this order; a name counts wherever it appears in the path.
constexpr Wave_Name k_waves[] = {
    {"special:sinewave", nullptr, 22050},    {"special:aah", "ahh.raw", 22050},
    {"special:britestk", "britestk.raw", 22050}, {"special:dope", "dope.raw", 22050},
    {"special:eee", "eee.raw", 22050},       {"special:fwavblnk", "fwavblnk.raw", 22050},
    {"special:halfwave", "halfwave.raw", 22050}, {"special:impuls10", "impuls10.raw", 22050},
    {"special:impuls20", "impuls20.raw", 22050}, {"special:impuls40", "impuls40.raw", 22050},
    {"special:mand1", "mand1.raw", 22050},   {"special:mandpluk", "mandpluk.raw", 22050},
    {"special:marmstk1", "marmstk1.raw", 22050}, {"special:ooo", "ooo.raw", 22050},
    {"special:peksblnk", "peksblnk.raw", 22050}, {"special:ppksblnk", "ppksblnk.raw", 22050},
    {"special:silence", "silence.raw", 22050}, {"special:sineblnk", "sineblnk.raw", 22050},
    {"special:snglpeak", "snglpeak.raw", 22050}, {"special:twopeaks", "twopeaks.raw", 22050},
    {"special:glot_pop", "glot_pop.raw", 44100}, {"special:glot_ahh", "glot_ahh.raw", 44100},
    {"special:glot_eee", "glot_eee.raw", 44100}, {"special:glot_ooo", "glot_ooo.raw", 44100},
};
constexpr size_t k_count = sizeof k_waves / sizeof k_waves[0];

std::vector<float> g_tables[k_count];
std::once_flag g_loaded[k_count];

// The whole file as 16-bit big-endian samples; one silent sample when it
// is absent, empty or unreadable.
void load(std::vector<float>& table, const char* file)
{
    const std::string path = std::string(RR_STK_RAWWAVES) + file;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char pair[2];
        while (std::fread(pair, 1, 2, f) == 2) table.push_back(static_cast<float>(static_cast<int16_t>(pair[0] << 8 | pair[1])));
        std::fclose(f);
    }
    if (table.empty()) table.push_back(0.0f);
}

} // namespace

Builtin_Wave builtin_wave(const char* path)
{
    Builtin_Wave wave;
    for (size_t i = 0; i < k_count; i++) {
        if (!std::strstr(path, k_waves[i].name)) continue;
        wave.rate = k_waves[i].rate;
        if (!k_waves[i].file) {
            wave.kind = Builtin_Kind::sine;
            return wave;
        }
        std::call_once(g_loaded[i], load, std::ref(g_tables[i]), k_waves[i].file);
        wave.kind = Builtin_Kind::table;
        wave.table = &g_tables[i];
        return wave;
    }
    return wave;
}

std::string builtin_wave_file(const char* path)
{
    for (const Wave_Name& w : k_waves)
        if (std::strstr(path, w.name)) return w.file ? std::string(RR_STK_RAWWAVES) + w.file : std::string();
    return std::string();
}

} // namespace rr_stk
