#include "LabelPlacer.h"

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

PlotBox Candidate(PlotPoint anchor, double width, double height, double distance, int dx, int dy)
{
    const double left = dx > 0 ? anchor.x + distance : dx < 0 ? anchor.x - distance - width : anchor.x - width / 2;
    const double top = dy > 0 ? anchor.y + distance : dy < 0 ? anchor.y - distance - height : anchor.y - height / 2;
    return {left, top, left + width, top + height};
}

} // namespace

PlotBox LabelPlacer::Place(PlotPoint anchor, double width, double height, double gap)
{
    PlotBox best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int ring = 0; ring < kRings; ++ring) {
        const double distance = gap + ring * height / 2;
        for (const auto [dx, dy] : kDirections) {
            const PlotBox box = Candidate(anchor, width, height, distance, dx, dy);
            double cost = 0;
            for (const PlotBox& taken : m_taken)
                cost += box.OverlapArea(taken);
            // Out of the area counts like covering something as large as the box.
            if (!m_area.Contains(box))
                cost += width * height;
            if (cost == 0) {
                m_taken.push_back(box);
                return box;
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = box;
            }
        }
    }
    m_taken.push_back(best);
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
