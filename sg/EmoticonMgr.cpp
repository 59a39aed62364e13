// The emoticon table: images by id, loaded once, and the sheet animation.
#include "EmoticonMgr.h"

#include "SGTexture.h"

#include <cmath>

namespace {

// Turns emoticon ids into texture handles and picks animation cells by time. Loading walks the
// fixed table below once and fills the map, so a lookup before that returns null. The two frame
// functions use no object state; the number from the first is meant as input to the second.
struct EmoticonImage {
    int id;
    const char* image;
};

// In loading order.
const EmoticonImage kImages[] = {
    {100, "emoticon_Starting.png"},       {101, "emoticon_FinalScore.png"},
    {0, "emoticon-thumbsup.png"},         {1, "emoticon_SurprisinglyGood.png"},
    {2, "emoticon_FeelingIt.png"},        {6, "emoticon_laughing.png"},
    {7, "emoticon_LoveIt-Rockin.png"},    {8, "emoticon_so-so.png"},
    {9, "emoticon_thinking.png"},         {3, "emoticon_thumbsdown.png"},
    {4, "emoticon_snooze.png"},           {5, "emoticon_turnitoff.png"},
    {10, "emoticon_confused.png"},        {11, "emoticon_stopit.png"},
};

} // namespace

void EmoticonMgr::initOnLoad()
{
    if (m_loaded)
        return;
    for (const EmoticonImage& entry : kImages)
        m_icons[entry.id] = Emoticon{entry.id, SGTexture::loadTexture(entry.image)};
    m_loaded = true;
}

const Emoticon* EmoticonMgr::getIcon(int id) const
{
    auto it = m_icons.find(id);
    return it == m_icons.end() ? nullptr : &it->second;
}

int EmoticonMgr::frameAt(double seconds, double phase)
{
    // Floor keeps the steps even below zero: 1.7 s gives step 3, while -0.3 s gives step -1, which
    // fmod leaves at -1 and the final + 4 turns into 3.
    double steps = std::floor((seconds + phase) / 0.5);
    long frame = long(std::fmod(steps, 4.0));
    return int(frame < 0 ? frame + 4 : frame);
}

void EmoticonMgr::frameOffset(int frame, float& u, float& v)
{
    // The low bit picks the column and the high bit the row, so frame 2 gives (0, 1).
    u = (frame % 2) ? 1.0f : 0.0f;
    v = (frame / 2) ? 1.0f : 0.0f;
}
