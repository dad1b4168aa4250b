#include "LabelPlacer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace teedesk {

namespace {

// Up right first, as a label was always placed, then the other corners and sides.
constexpr struct {
    int x, y;
} kDirections[] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
// Further rings, half a label height apart, when every place next to the point is taken: three
// label heights out at most, or the label no longer reads as its point's.
constexpr int kRings = 7;
// About two label heights: a candidate box meets a handful of cells.
constexpr double kCellSize = 32;
constexpr int kMostCellsAcross = 512; // pictures are at most 8000 pixels wide

int CellCount(double extent)
{
    return std::isfinite(extent) && extent > 0 ? std::clamp(static_cast<int>(std::ceil(extent / kCellSize)), 1, kMostCellsAcross)
                                               : 1;
}

int CellAt(double position, double origin, int count)
{
    const double cell = std::floor((position - origin) / kCellSize);
    if (!(cell > 0)) // also NaN
        return 0;
    return cell >= count - 1 ? count - 1 : static_cast<int>(cell);
}

PlotBox Candidate(PlotPoint anchor, double width, double height, double distance, int dx, int dy)
{
    const double left = dx > 0 ? anchor.x + distance : dx < 0 ? anchor.x - distance - width : anchor.x - width / 2;
    const double top = dy > 0 ? anchor.y + distance : dy < 0 ? anchor.y - distance - height : anchor.y - height / 2;
    return {left, top, left + width, top + height};
}

} // namespace

LabelPlacer::LabelPlacer(PlotBox area, uint64_t work)
    : m_area(area), m_workLeft(work), m_columns(CellCount(area.Width())), m_rows(CellCount(area.Height())),
      m_cells(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows))
{
}

// Boxes beyond the area fall into its edge cells, where candidates beyond it look too.
LabelPlacer::Cells LabelPlacer::CellsOf(const PlotBox& box) const
{
    return {CellAt(box.left, m_area.left, m_columns), CellAt(box.top, m_area.top, m_rows),
            CellAt(box.right, m_area.left, m_columns), CellAt(box.bottom, m_area.top, m_rows)};
}

void LabelPlacer::Block(const PlotBox& box)
{
    if (m_workLeft > 0)
        Take(box);
}

void LabelPlacer::Take(const PlotBox& box)
{
    const auto index = static_cast<uint32_t>(m_taken.size());
    m_taken.push_back(box);
    m_seenIn.push_back(0);
    const Cells cells = CellsOf(box);
    for (int row = cells.top; row <= cells.bottom; ++row)
        for (int column = cells.left; column <= cells.right; ++column)
            m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)].push_back(index);
    const uint64_t spent = uint64_t(cells.bottom - cells.top + 1) * uint64_t(cells.right - cells.left + 1);
    m_workLeft -= std::min(m_workLeft, spent);
}

double LabelPlacer::Covered(const PlotBox& box)
{
    ++m_query;
    double covered = 0;
    uint64_t spent = 0;
    const Cells cells = CellsOf(box);
    for (int row = cells.top; row <= cells.bottom; ++row) {
        for (int column = cells.left; column <= cells.right; ++column) {
            const auto& inCell = m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)];
            spent += 1 + inCell.size();
            for (const uint32_t index : inCell) {
                if (m_seenIn[index] == m_query)
                    continue;
                m_seenIn[index] = m_query;
                covered += box.OverlapArea(m_taken[index]);
            }
        }
    }
    m_workLeft -= std::min(m_workLeft, spent);
    return covered;
}

PlotBox LabelPlacer::Place(PlotPoint anchor, double width, double height, double gap)
{
    const auto [firstX, firstY] = kDirections[0];
    if (m_workLeft == 0)
        return Candidate(anchor, width, height, gap, firstX, firstY);

    PlotBox best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int ring = 0; ring < kRings; ++ring) {
        const double distance = gap + ring * height / 2;
        for (const auto [dx, dy] : kDirections) {
            const PlotBox box = Candidate(anchor, width, height, distance, dx, dy);
            double cost = Covered(box);
            // Out of the area counts like covering something as large as the box.
            if (!m_area.Contains(box))
                cost += width * height;
            if (cost == 0) {
                Take(box);
                return box;
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = box;
            }
        }
    }
    // Nothing finite to compare (a NaN size): the first place, as a label always went.
    if (!(bestCost < std::numeric_limits<double>::infinity()))
        best = Candidate(anchor, width, height, gap, firstX, firstY);
    Take(best);
    return best;
}

double TextWidth(std::string_view utf8, double size)
{
    double ems = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // within a character already counted
        if (byte >= 0x80)
            ems += 1.0;
        else if (byte == ' ')
            ems += 0.32;
        else if (byte == 'W' || byte == 'M' || byte == 'm' || byte == 'w')
            ems += 1.0;
        else if (byte >= 'A' && byte <= 'Z')
            ems += 0.76;
        else
            ems += 0.64;
    }
    return ems * size;
}

} // namespace teedesk
