#include "HolePalette.h"

#include <algorithm>
#include <limits>

namespace teedesk {

namespace {

// Candidates every 15 of 255 in each channel: fine enough that the choice, not the grid, limits it.
constexpr int kGridStep = 15;

// Farthest-point choice: each next colour is the candidate whose nearest chosen colour (the
// background counted as chosen) is farthest away. Deterministic, so a picture keeps its colours.
std::vector<PlotColour> ChooseColours()
{
    struct Candidate {
        PlotColour colour;
        LabColour lab;
        double nearest;
    };
    const LabColour background = HolePalette::kBackground.Lab();
    std::vector<Candidate> candidates;
    for (int red = 0; red <= 255; red += kGridStep)
        for (int green = 0; green <= 255; green += kGridStep)
            for (int blue = 0; blue <= 255; blue += kGridStep) {
                const PlotColour colour{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
                const LabColour lab = colour.Lab();
                if (lab.lightness >= HolePalette::kDarkest && lab.lightness <= HolePalette::kLightest)
                    candidates.push_back({colour, lab, ColourDifference(lab, background)});
            }

    std::vector<PlotColour> chosen;
    while (chosen.size() < HolePalette::kSize) {
        const auto farthest = std::max_element(candidates.begin(), candidates.end(),
                                               [](const Candidate& a, const Candidate& b) { return a.nearest < b.nearest; });
        const Candidate pick = *farthest;
        chosen.push_back(pick.colour);
        for (Candidate& candidate : candidates)
            candidate.nearest = std::min(candidate.nearest, ColourDifference(candidate.lab, pick.lab));
    }
    return chosen;
}

} // namespace

const std::vector<PlotColour>& HolePalette::Colours()
{
    static const std::vector<PlotColour> colours = ChooseColours();
    return colours;
}

PlotColour HolePalette::Colour(size_t index) { return Colours()[index % kSize]; }

} // namespace teedesk
