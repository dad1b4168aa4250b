#pragma once
// An sRGB colour of the round picture and the measures that choose colours for it: CIELAB
// under D65 and the CIEDE2000 difference, which tracks what people see apart far better than
// a distance in RGB.

#include <cstdint>
#include <string>

namespace teedesk {

struct LabColour {
    double lightness = 0; // L*, 0 black to 100 white
    double a = 0;         // green (negative) to red
    double b = 0;         // blue (negative) to yellow
};

struct PlotColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    std::string Hex() const; // "#rrggbb"
    LabColour Lab() const;
    // WCAG relative luminance, 0 black to 1 white.
    double Luminance() const;

    bool operator==(const PlotColour&) const = default;
};

// CIEDE2000 colour difference; about 1 is the least a careful eye sees side by side.
double ColourDifference(const LabColour& first, const LabColour& second);
inline double ColourDifference(const PlotColour& first, const PlotColour& second)
{
    return ColourDifference(first.Lab(), second.Lab());
}

// WCAG contrast ratio, 1 (none) to 21 (black on white).
double ContrastRatio(const PlotColour& first, const PlotColour& second);

} // namespace teedesk
