/*
 * Converts 8-bit sRGB colours into hex text, CIELAB and WCAG relative luminance, and compares
 * colours by the CIEDE2000 difference and the WCAG contrast ratio. Lab() and Luminance() both
 * start from Linear, which undoes the sRGB transfer curve one channel at a time. ColourDifference
 * works only on Lab values, so the PlotColour overload in the header calls Lab() first. Hue and
 * the degree and radian helpers serve ColourDifference, whose formulas are written in degrees.
 */
#include "PlotColour.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace teedesk {

namespace {

double Linear(uint8_t channel)
{
    const double c = channel / 255.0;
    // Below the threshold the sRGB curve is a straight line and above it a power curve. For
    // channel 128, c is about 0.502 and the result is about 0.216.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Degrees(double radians) { return radians * 180 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180; }
double Seventh(double value) { return std::pow(value, 7); }

// The hue angle in degrees, 0 to 360; 0 for a grey.
double Hue(double b, double a)
{
    // atan2 of signed zeros can give plus or minus 180 degrees, so this check keeps every grey at
    // 0.
    if (a == 0 && b == 0)
        return 0;
    const double hue = Degrees(std::atan2(b, a));
    // atan2 gives -180 to 180 degrees; negative angles are shifted up, so -90 becomes 270.
    return hue < 0 ? hue + 360 : hue;
}

} // namespace

std::string PlotColour::Hex() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (const uint8_t channel : {red, green, blue}) {
        // High nibble first, then low: 200 (0xC8) gives "c8".
        text += kDigits[channel >> 4];
        text += kDigits[channel & 0x0F];
    }
    return text;
}

LabColour PlotColour::Lab() const
{
    const double r = Linear(red), g = Linear(green), b = Linear(blue);
    // sRGB to XYZ, relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // The cube root is used above the threshold and the linear segment below it. For white, f is
    // about 1, which gives L* near 100 with a* and b* near 0.
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double PlotColour::Luminance() const
{
    // Uses the same linearised channels as Lab(), weighted by the Y row of the matrix. White gives
    // 1 and black gives 0.
    return 0.2126 * Linear(red) + 0.7152 * Linear(green) + 0.0722 * Linear(blue);
}

double ColourDifference(const LabColour& first, const LabColour& second)
{
    const double meanChroma = (std::hypot(first.a, first.b) + std::hypot(second.a, second.b)) / 2;
    // g stretches a* for low-chroma colours. It is 0.5 at mean chroma 0 and falls towards 0 once
    // chroma passes 25.
    const double g = 0.5 * (1 - std::sqrt(Seventh(meanChroma) / (Seventh(meanChroma) + Seventh(25))));
    const double a1 = (1 + g) * first.a, a2 = (1 + g) * second.a;
    const double c1 = std::hypot(a1, first.b), c2 = std::hypot(a2, second.b);
    const double h1 = Hue(first.b, a1), h2 = Hue(second.b, a2);

    const double deltaL = second.lightness - first.lightness;
    const double deltaC = c2 - c1;
    double deltaHue = 0;
    // When either chroma is 0 the hue has no meaning, so the hue difference stays 0.
    if (c1 * c2 != 0) {
        deltaHue = h2 - h1;
        // Takes the short way round the circle: h1 = 350 and h2 = 10 give 20, not -340.
        if (deltaHue > 180)
            deltaHue -= 360;
        else if (deltaHue < -180)
            deltaHue += 360;
    }
    const double deltaH = 2 * std::sqrt(c1 * c2) * std::sin(Radians(deltaHue / 2));

    const double meanL = (first.lightness + second.lightness) / 2;
    const double meanC = (c1 + c2) / 2;
    double meanHue = h1 + h2;
    // Hues more than 180 apart are averaged across 0. For 350 and 10 the sum is 360, which is
    // shifted to 0, so the mean is 0 and not 180. With either chroma 0, the plain sum is kept.
    if (c1 * c2 != 0) {
        if (std::fabs(h1 - h2) > 180)
            meanHue += meanHue < 360 ? 360 : -360;
        meanHue /= 2;
    }
    const double t = 1 - 0.17 * std::cos(Radians(meanHue - 30)) + 0.24 * std::cos(Radians(2 * meanHue)) +
                     0.32 * std::cos(Radians(3 * meanHue + 6)) - 0.20 * std::cos(Radians(4 * meanHue - 63));
    const double rotation = 30 * std::exp(-std::pow((meanHue - 275) / 25, 2));
    const double rc = 2 * std::sqrt(Seventh(meanC) / (Seventh(meanC) + Seventh(25)));
    const double sl = 1 + 0.015 * std::pow(meanL - 50, 2) / std::sqrt(20 + std::pow(meanL - 50, 2));
    const double sc = 1 + 0.045 * meanC;
    const double sh = 1 + 0.015 * meanC * t;
    const double rt = -std::sin(Radians(2 * rotation)) * rc;
    const double l = deltaL / sl, c = deltaC / sc, h = deltaH / sh;
    // rt * c * h is the rotation term. It couples the chroma and hue differences in the blues,
    // around the mean hue of 275 that sets rotation.
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

double ContrastRatio(const PlotColour& first, const PlotColour& second)
{
    const double lighter = std::max(first.Luminance(), second.Luminance());
    const double darker = std::min(first.Luminance(), second.Luminance());
    // Adding 0.05 to each luminance keeps the ratio finite for black. White on black gives 1.05 /
    // 0.05 = 21.
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace teedesk
