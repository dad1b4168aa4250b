#pragma once
// The colours of a round's holes. Each colour is chosen as far as it can be, in CIEDE2000,
// from every colour before it and from the picture's background, among colours dark enough
// for white hole numbers to stand on; so the holes of a round, taken in play order, keep
// clearly apart however many a round has.

#include "PlotColour.h"

#include <cstddef>
#include <vector>

namespace teedesk {

class HolePalette {
public:
    // The picture's background.
    static constexpr PlotColour kBackground{0xf4, 0xf7, 0xf0};
    // Ink for hole numbers on a hole's colour.
    static constexpr PlotColour kNumberInk{0xff, 0xff, 0xff};

    // Distinct colours before the palette repeats.
    static constexpr size_t kSize = 36;
    // Any two of the first 18 (a full round) differ at least this much, any two of all at least
    // kLeastDifference; both measured in CIEDE2000.
    static constexpr size_t kRoundHoles = 18;
    static constexpr double kLeastRoundDifference = 18;
    static constexpr double kLeastDifference = 12;
    // Lightness (L*) bounds: light enough to tell hues apart, dark enough for the numbers' ink.
    static constexpr double kLightest = 60;
    static constexpr double kDarkest = 30;

    // The colour of the round's hole `index` (in play order); repeats after kSize.
    static PlotColour Colour(size_t index);
    // Every colour in order.
    static const std::vector<PlotColour>& Colours();
};

} // namespace teedesk
