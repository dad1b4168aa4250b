#pragma once
// Places text boxes beside the points they belong to so that none covers another or anything
// blocked beforehand (the markers). Each box tries the places around its point nearest first;
// a box with no free place takes the one it overlaps least.

#include "PlotGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace teedesk {

// Box comparisons and grid cells one picture may spend on finding free places. A real round
// needs a few hundred thousand; a file of thousands of marks on one spot would need billions.
inline constexpr uint64_t kLabelPlacementWork = 20'000'000;

class LabelPlacer {
public:
    // Boxes are kept inside `area` where they can be. Once `work` is spent, each further box
    // goes up and right of its point without a search.
    explicit LabelPlacer(PlotBox area, uint64_t work = kLabelPlacementWork);

    // Something no box may cover.
    void Block(const PlotBox& box);

    // A box of this size beside `anchor`, at least `gap` away from it; blocks it for later boxes.
    PlotBox Place(PlotPoint anchor, double width, double height, double gap);

private:
    struct Cells {
        int left, top, right, bottom;
    };
    Cells CellsOf(const PlotBox& box) const;
    void Take(const PlotBox& box);
    // What `box` shares with the boxes taken so far.
    double Covered(const PlotBox& box);

    PlotBox m_area;
    uint64_t m_workLeft;
    int m_columns;
    int m_rows;
    std::vector<PlotBox> m_taken;
    // The boxes that reach into each cell, so a candidate is compared only with its neighbours.
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_seenIn; // the query that last counted each box, as a box spans cells
    uint32_t m_query = 0;
};

// A generous width for a line of text at `size` pixels in a sans-serif face: digits and
// letters by their widest, anything beyond ASCII as a full square.
double TextWidth(std::string_view utf8, double size);

} // namespace teedesk
