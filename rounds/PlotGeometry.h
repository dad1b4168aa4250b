#pragma once
// Points and boxes of the round picture, in pixels with y down.

namespace teedesk {

struct PlotPoint {
    double x = 0;
    double y = 0;
};

struct PlotBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    // Boxes that only touch do not overlap.
    bool Overlaps(const PlotBox& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool Contains(const PlotBox& other) const
    {
        return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
    }
    // The area two boxes share; 0 when they do not overlap.
    double OverlapArea(const PlotBox& other) const
    {
        const double width = (right < other.right ? right : other.right) - (left > other.left ? left : other.left);
        const double height = (bottom < other.bottom ? bottom : other.bottom) - (top > other.top ? top : other.top);
        return width > 0 && height > 0 ? width * height : 0;
    }
    static PlotBox Around(PlotPoint centre, double halfWidth, double halfHeight)
    {
        return {centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight};
    }
};

} // namespace teedesk
