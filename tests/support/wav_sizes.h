// What a WAV file's header says about its sizes against what the file
// holds: for checking that a recording's header covers its data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct Wav_Sizes {
    uint32_t riff = 0;      // RIFF chunk size from the header
    uint32_t data = 0;      // data chunk size from the header
    uint64_t data_held = 0; // bytes after the data chunk's header
};

inline Wav_Sizes wav_sizes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    Wav_Sizes s;
    const size_t data = bytes.find("data");
    if (bytes.size() < 12 || data == std::string::npos || data + 8 > bytes.size()) return s;
    s.riff = le32(4);
    s.data = le32(data + 4);
    s.data_held = bytes.size() - (data + 8);
    return s;
}
