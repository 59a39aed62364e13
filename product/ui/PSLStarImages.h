// The star images that rate songs and performances: "newstars1.png" to
// "newstars5.png", loaded once for the process.
#pragma once

#include "UIImage.h"

#include <array>
#include <memory>

using PSLStarImageArray = std::array<std::shared_ptr<UIImage>, 5>;

// Loads the five images on first call; later calls do nothing.
void InitStarImagesIfNeeded();
// The loaded images, one star first (empty before InitStarImagesIfNeeded).
const PSLStarImageArray& starImages();
// The image for a rating: none for 0 and -1, n stars for 1 to 5, five
// stars above 5, one star below -1.
std::shared_ptr<UIImage> getStarsImage(int rating);
