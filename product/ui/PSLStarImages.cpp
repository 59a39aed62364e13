// Star images: loaded once, picked by rating.
#include "PSLStarImages.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

PSLStarImageArray g_starImages;
std::once_flag g_starsLoaded;

} // namespace

void InitStarImagesIfNeeded()
{
    std::call_once(g_starsLoaded, [] {
        for (size_t i = 0; i < g_starImages.size(); ++i)
            g_starImages[i] = UIImage::imageNamed("newstars" + std::to_string(i + 1) + ".png");
    });
}

const PSLStarImageArray& starImages() { return g_starImages; }

std::shared_ptr<UIImage> getStarsImage(int rating)
{
    // Loading on demand lets a caller ask for a rating image without any earlier set-up call.
    InitStarImagesIfNeeded();
    if (rating == 0 || rating == -1)
        return nullptr;
    if (rating < -1)
        return g_starImages[0];
    // Ratings count from one and the array from zero: 3 takes index 2, while 9 is capped to 5 and
    // takes index 4.
    return g_starImages[size_t(std::min(rating, 5) - 1)];
}
