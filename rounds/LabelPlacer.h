#pragma once
// Places text boxes beside the points they belong to so that none covers another or anything
// blocked beforehand (the markers). Each box tries the places around its point nearest first;
// a box with no free place takes the one it overlaps least.

#include "PlotGeometry.h"

#include <string_view>
#include <vector>

namespace teedesk {

class LabelPlacer {
public:
    // Boxes are kept inside `area` where they can be.
    explicit LabelPlacer(PlotBox area) : m_area(area) {}

    // Something no box may cover.
    void Block(const PlotBox& box) { m_taken.push_back(box); }

    // A box of this size beside `anchor`, at least `gap` away from it; blocks it for later boxes.
    PlotBox Place(PlotPoint anchor, double width, double height, double gap);

private:
    PlotBox m_area;
    std::vector<PlotBox> m_taken;
};

// A generous width for a line of text at `size` pixels in a sans-serif face: digits and
// letters by their widest, anything beyond ASCII as a full square.
double TextWidth(std::string_view utf8, double size);

} // namespace teedesk
