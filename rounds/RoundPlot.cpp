/*
 * Lays out one session as a map picture and writes it as SVG. LayOutRound projects fixes and
 * mappable marks from latitude and longitude into pixels. It fits them into the space left over by
 * the title band, the legend column and the scale band, and fills a RoundPicture: a track per hole
 * split into runs, a marker per mark, a legend row per hole, a scale bar and a north arrow.
 * PlaceTexts then positions the hole numbers and shot labels with a LabelPlacer, which must be
 * told about the markers before any text. RenderRoundSvg only reads the finished picture and draws
 * tracks, markers, labels, numbers and legend in that order, so later items sit on top. Colours
 * come from HolePalette by play-order index, which HoleIndex looks up.
 */
#include "RoundPlot.h"

#include "CsvFormat.h"
#include "HolePalette.h"
#include "LabelPlacer.h"
#include "RoundExport.h"
#include "RoundStats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace teedesk {

namespace {

constexpr double kMargin = 16;
constexpr double kTitleBand = 44;
constexpr double kLegendWidth = 190;
constexpr double kScaleBand = 34;
constexpr double kLegendRow = 19;
constexpr double kTitleSize = 18;
constexpr double kTextSize = 12;
constexpr double kNorthBand = 60; // under the legend
constexpr double kSmallestExtentMetres = 60; // a round of one spot still gets a sensible scale
constexpr double kTextGap = 6;        // from a point to its text, clear of a shot marker on the point
constexpr double kNumberPadding = 3;  // around the number, inside its box
constexpr double kMarkerClearance = 1; // the markers' white outline

// 1, 2 or 5 times a power of ten, not above `metres`.
double RoundScale(double metres)
{
    // Zero, negative or NaN gives 0, which gives a scale bar of zero length that RenderRoundSvg
    // leaves out.
    if (!(metres > 0))
        return 0;
    const double power = std::pow(10.0, std::floor(std::log10(metres)));
    // Takes the largest of 5, 2 and 1 times the power of ten that does not exceed metres: 370 m
    // has power 100 and gives 200.
    for (const double step : {5.0, 2.0, 1.0})
        if (step * power <= metres)
            return step * power;
    return power;
}

std::string Number(double value)
{
    char text[64];
    // Fixed notation with one decimal: 12.345 gives "12.3". A failed conversion gives "0".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::string WholeNumber(double value) { return std::to_string(std::llround(value)); }

bool Recorded(const std::optional<std::string>& value) { return value && !value->empty() && *value != "-"; }

// Each hole's place in play order, looked up once per fix and mark: a file may name thousands.
class HoleIndex {
public:
    explicit HoleIndex(const std::vector<HoleKey>& holes)
    {
        // If a key repeats, emplace keeps its first index; HolesInPlayOrder lists each hole only
        // once.
        for (size_t k = 0; k < holes.size(); ++k)
            m_index.emplace(holes[k], k);
    }
    // Every hole of the session is in play order, so the lookup always finds it.
    size_t operator()(HoleKey key) const { return m_index.at(key); }

private:
    std::unordered_map<HoleKey, size_t, HoleKeyHash> m_index;
};

// Where each hole's number goes: the start of its track, else its first mark.
std::vector<std::optional<PlotPoint>> HoleStarts(const RoundPicture& picture, const RoundSession& session,
                                                 const HoleIndex& holeIndex, size_t holeCount)
{
    std::vector<std::optional<PlotPoint>> starts(holeCount);
    for (const PlotHole& hole : picture.holes) {
        // picture.holes keeps only holes with a fix, so the slot comes from the hole's key and not
        // from its position in that vector.
        std::optional<PlotPoint>& start = starts[holeIndex(hole.hole)];
        // The first point of the first run is the hole's earliest mappable fix, because fixes were
        // added in time order.
        if (!start && !hole.runs.empty() && !hole.runs.front().empty())
            start = hole.runs.front().front();
    }
    // markIndex counts only mappable marks, matching the one PlotMark that LayOutRound pushed for
    // each of them. So picture.marks[markIndex] is this mark's marker.
    size_t markIndex = 0;
    for (const RoundMark& mark : session.marks) {
        if (!IsMappable(mark.latitude, mark.longitude))
            continue;
        std::optional<PlotPoint>& start = starts[holeIndex({mark.courseId, mark.hole})];
        if (!start)
            start = picture.marks[markIndex].at;
        ++markIndex;
    }
    return starts;
}

// The markers first, as nothing may cover them; then each hole's number beside its start, then
// the shot labels around what is already there, so a green next to the following tee keeps both
// legible.
void PlaceTexts(RoundPicture& picture, const RoundSession& session, const std::vector<HoleKey>& holes,
                const HoleIndex& holeIndex, PlotBox map)
{
    LabelPlacer placer(map);
    for (const PlotMark& mark : picture.marks) {
        // The blocked area is a square: a shot's radius or half a putt's side, plus the white
        // outline.
        const double half = (mark.putt ? RoundPicture::kPuttSide / 2 : RoundPicture::kShotRadius) + kMarkerClearance;
        placer.Block(PlotBox::Around(mark.at, half, half));
    }

    // Each number gets a box with padding on every side, and the box is what the placer must keep
    // clear.
    const double numberHeight = RoundPicture::kNumberSize + 2 * kNumberPadding;
    const std::vector<std::optional<PlotPoint>> starts = HoleStarts(picture, session, holeIndex, holes.size());
    for (size_t k = 0; k < holes.size(); ++k) {
        const std::optional<PlotPoint>& start = starts[k];
        if (!start)
            continue;
        // Colour by play-order index k, the same index as the hole's track and legend row.
        PlotHoleNumber number{std::to_string(holes[k].hole), HolePalette::Colour(k), {}, {}};
        const double width = TextWidth(number.text, RoundPicture::kNumberSize) + 2 * kNumberPadding;
        number.box = placer.Place(*start, width, numberHeight, kTextGap);
        // The number is centred across its box, with its baseline raised by the padding plus a
        // fifth of the font size above the box bottom.
        number.at = {(number.box.left + number.box.right) / 2, number.box.bottom - kNumberPadding - 0.2 * RoundPicture::kNumberSize};
        picture.holeNumbers.push_back(std::move(number));
    }

    const double size = picture.LabelSize();
    for (PlotMark& mark : picture.marks) {
        if (mark.label.empty())
            continue;
        // The label box is 1.25 font sizes high and its baseline sits 0.3 font sizes above the
        // bottom, leaving room for descenders.
        mark.labelBox = placer.Place(mark.at, TextWidth(mark.label, size), 1.25 * size, kTextGap);
        mark.labelAt = {mark.labelBox.left, mark.labelBox.bottom - 0.3 * size};
        // Beyond the nearest ring the label could pass for a neighbour's: a line says whose it is.
        const double nearestX = std::clamp(mark.at.x, mark.labelBox.left, mark.labelBox.right);
        const double nearestY = std::clamp(mark.at.y, mark.labelBox.top, mark.labelBox.bottom);
        // The threshold is the diagonal of a box set kTextGap off on both axes, plus half a pixel:
        // 6 × 1.414 + 0.5 ≈ 8.99 px.
        if (std::hypot(nearestX - mark.at.x, nearestY - mark.at.y) > kTextGap * std::numbers::sqrt2 + 0.5)
            mark.leaderTo = PlotPoint{nearestX, nearestY};
    }
}

} // namespace

std::string RoundTitle(const RoundSession& session)
{
    // Keeps the date and the minute, "2016-05-12T08:30", and then replaces the T at index 10 with
    // a space.
    std::string date = IsoLocalTime(session.start).substr(0, 16);
    date[10] = ' ';
    return session.golfCourseName.empty() ? date : session.golfCourseName + " " + date;
}

RoundPicture LayOutRound(const RoundSession& session, PlotSize size)
{
    RoundPicture picture;
    // These minimums leave the map area at least 132 px wide and 116 px tall, whatever size was
    // asked for.
    picture.width = std::max(size.width, kLegendWidth + 4 * kMargin + 100);
    picture.height = std::max(size.height, kTitleBand + kScaleBand + 2 * kMargin + 100);
    picture.title = RoundTitle(session);
    picture.titleAt = {kMargin, kMargin + kTitleSize};
    picture.titleSize = kTitleSize;
    picture.textSize = kTextSize;

    const double mapLeft = kMargin;
    const double mapTop = kTitleBand;
    const double mapRight = picture.width - kLegendWidth - kMargin;
    const double mapBottom = picture.height - kScaleBand - kMargin;

    std::vector<const RoundFix*> fixes;
    for (const RoundFix& fix : session.fixes)
        if (IsMappable(fix.latitude, fix.longitude))
            fixes.push_back(&fix);
    // Same filter and stable time order as the exporters, so the track follows the order of play.
    std::stable_sort(fixes.begin(), fixes.end(), [](const RoundFix* a, const RoundFix* b) { return a->time < b->time; });

    // The bounds start crossed at plus and minus infinity and stay crossed if no point is
    // mappable, which the test below catches.
    double minLatitude = std::numeric_limits<double>::infinity(), maxLatitude = -minLatitude;
    double minLongitude = minLatitude, maxLongitude = -minLatitude;
    const auto extend = [&](double latitude, double longitude) {
        minLatitude = std::min(minLatitude, latitude);
        maxLatitude = std::max(maxLatitude, latitude);
        minLongitude = std::min(minLongitude, longitude);
        maxLongitude = std::max(maxLongitude, longitude);
    };
    for (const RoundFix* fix : fixes)
        extend(fix->latitude, fix->longitude);
    for (const RoundMark& mark : session.marks)
        if (IsMappable(mark.latitude, mark.longitude))
            extend(mark.latitude, mark.longitude);

    const std::vector<HoleKey> holes = HolesInPlayOrder(session);
    const HoleIndex holeIndex(holes);

    // Legend: every hole the round reaches, in play order, rows shrunk to fit.
    const double legendLeft = picture.width - kLegendWidth;
    // Rows shrink so every hole fits between the map top and the north-arrow band: 36 holes in a
    // 400 px map get (400 - 60) / 36 ≈ 9.4 px each.
    const double legendRow =
        holes.empty() ? kLegendRow
                      : std::min(kLegendRow, (mapBottom - mapTop - kNorthBand) / static_cast<double>(holes.size()));
    for (size_t k = 0; k < holes.size(); ++k)
        picture.legend.push_back({{legendLeft, mapTop + legendRow * static_cast<double>(k + 1) - 4},
                                  HoleLabel(session, holes[k]), HolePalette::Colour(k)});

    // The legend is already filled, so a round with no mappable point still lists the holes its
    // fixes and marks name.
    if (!(minLatitude <= maxLatitude)) {
        picture.emptyText = "No positions recorded";
        picture.emptyAt = {(mapLeft + mapRight) / 2, (mapTop + mapBottom) / 2};
        return picture;
    }

    // Metres east and north of the south-west corner.
    const double metresPerDegree = kEarthMeanRadiusMetres * std::numbers::pi / 180.0;
    // East metres per degree shrink with the cosine of the mean latitude. At 35 degrees a degree
    // of longitude is about 0.82 of a degree of latitude.
    const double eastScale = std::cos((minLatitude + maxLatitude) / 2 * std::numbers::pi / 180.0) * metresPerDegree;
    // Spreads smaller than 60 m are raised to 60 m. A single spot would otherwise give zero extent
    // and divide by zero below.
    const double extentEast = std::max((maxLongitude - minLongitude) * eastScale, kSmallestExtentMetres);
    const double extentNorth = std::max((maxLatitude - minLatitude) * metresPerDegree, kSmallestExtentMetres);
    // One scale serves both axes, taken from the tighter fit, so east and north distances keep the
    // same proportion.
    const double pixelsPerMetre = std::min((mapRight - mapLeft) / extentEast, (mapBottom - mapTop) / extentNorth);
    // The offsets centre the real spread inside the map area. y is measured up from mapBottom,
    // because north is up while pixels count downward.
    const double offsetX = mapLeft + ((mapRight - mapLeft) - (maxLongitude - minLongitude) * eastScale * pixelsPerMetre) / 2;
    const double offsetY = mapBottom - ((mapBottom - mapTop) - (maxLatitude - minLatitude) * metresPerDegree * pixelsPerMetre) / 2;
    const auto project = [&](double latitude, double longitude) {
        return PlotPoint{offsetX + (longitude - minLongitude) * eastScale * pixelsPerMetre,
                         offsetY - (latitude - minLatitude) * metresPerDegree * pixelsPerMetre};
    };

    picture.holes.resize(holes.size());
    for (size_t k = 0; k < holes.size(); ++k)
        picture.holes[k] = {holes[k], picture.legend[k].label, picture.legend[k].colour, {}};
    // previous starts at an index that no hole has, so the first fix always opens a run.
    size_t previous = holes.size();
    for (const RoundFix* fix : fixes) {
        const size_t index = holeIndex({fix->courseId, fix->hole});
        std::vector<std::vector<PlotPoint>>& runs = picture.holes[index].runs;
        // A new run starts each time play comes back to a hole, so its track is not drawn across
        // another hole's fixes.
        if (index != previous || runs.empty())
            runs.emplace_back();
        runs.back().push_back(project(fix->latitude, fix->longitude));
        previous = index;
    }
    // Holes without a fix have nothing to draw as a track; their marks still show.
    std::erase_if(picture.holes, [](const PlotHole& hole) { return hole.runs.empty(); });

    // Putts lie a few metres apart: only a hole's first one is labelled, or the labels pile up.
    std::unordered_set<HoleKey, HoleKeyHash> puttLabelled;
    for (const RoundMark& mark : session.marks) {
        if (!IsMappable(mark.latitude, mark.longitude))
            continue;
        const HoleKey key{mark.courseId, mark.hole};
        std::string label;
        // The label is the club where recorded, otherwise the stroke number, with a P in front for
        // putts: a second shot with no club gives "2" and a first putt gives "P1". Later putts on
        // the same hole get an empty label.
        if (!mark.putt || !puttLabelled.contains(key))
            label = Recorded(mark.club) ? *mark.club : (mark.putt ? "P" : "") + std::to_string(mark.additionalNumber);
        if (mark.putt)
            puttLabelled.insert(key);
        // Each mappable mark gets exactly one PlotMark, in session order, and HoleStarts depends
        // on that one-to-one order.
        picture.marks.push_back({project(mark.latitude, mark.longitude), mark.putt, std::move(label),
                                 HolePalette::Colour(holeIndex(key)), {}, {}, std::nullopt});
    }

    PlaceTexts(picture, session, holes, holeIndex, {mapLeft, mapTop, mapRight, mapBottom});

    // The scale bar covers about a quarter of the map width, rounded down to 1, 2 or 5 times a
    // power of ten.
    const double metres = RoundScale((mapRight - mapLeft) / 4 / pixelsPerMetre);
    picture.scale = {{mapLeft, picture.height - kMargin - 10}, metres * pixelsPerMetre, metres, WholeNumber(metres) + " m"};
    picture.northAt = {legendLeft + 12, mapBottom - kNorthBand + 10};
    picture.northLength = 24;
    return picture;
}

std::string RenderRoundSvg(const RoundPicture& picture)
{
    // Font sizes are written as whole numbers; any fraction is dropped.
    const std::string text = std::to_string(static_cast<int>(picture.textSize));
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(picture.width) + "\" height=\"" +
                      Number(picture.height) + "\" viewBox=\"0 0 " + Number(picture.width) + " " +
                      Number(picture.height) + "\" font-family=\"sans-serif\">\n";
    out += "<title>" + XmlEscaped(picture.title) + "</title>\n";
    out += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" + Number(picture.width) + "\" height=\"" +
           Number(picture.height) + "\" fill=\"" + HolePalette::kBackground.Hex() + "\"/>\n";
    out += "<text class=\"title\" x=\"" + Number(picture.titleAt.x) + "\" y=\"" + Number(picture.titleAt.y) +
           "\" font-size=\"" + std::to_string(static_cast<int>(picture.titleSize)) + "\" font-weight=\"bold\">" +
           XmlEscaped(picture.title) + "</text>\n";

    for (const PlotHole& hole : picture.holes) {
        std::string d;
        for (const std::vector<PlotPoint>& run : hole.runs)
            for (size_t k = 0; k < run.size(); ++k)
                d += (d.empty() ? "" : " ") + std::string(k == 0 ? "M" : "L") + Number(run[k].x) + " " + Number(run[k].y);
        out += "<path class=\"hole\" data-hole=\"" + XmlEscaped(hole.label) + "\" fill=\"none\" stroke=\"" +
               hole.colour.Hex() + "\" stroke-width=\"" + Number(RoundPicture::kTrackWidth) +
               "\" stroke-linejoin=\"round\" d=\"" + d + "\"/>\n";
    }

    // Markers come after every track, so no track line covers a marker.
    for (const PlotMark& mark : picture.marks) {
        if (mark.putt) {
            const double half = RoundPicture::kPuttSide / 2;
            out += "<rect class=\"mark putt\" x=\"" + Number(mark.at.x - half) + "\" y=\"" + Number(mark.at.y - half) +
                   "\" width=\"" + Number(RoundPicture::kPuttSide) + "\" height=\"" + Number(RoundPicture::kPuttSide) +
                   "\" fill=\"" + mark.colour.Hex() + "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
        } else {
            out += "<circle class=\"mark shot\" cx=\"" + Number(mark.at.x) + "\" cy=\"" + Number(mark.at.y) + "\" r=\"" +
                   Number(RoundPicture::kShotRadius) + "\" fill=\"" + mark.colour.Hex() +
                   "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
        }
    }
    // Labels over every marker, so a neighbour's marker never hides one.
    for (const PlotMark& mark : picture.marks) {
        if (mark.label.empty())
            continue;
        if (mark.leaderTo)
            out += "<line class=\"leader\" x1=\"" + Number(mark.at.x) + "\" y1=\"" + Number(mark.at.y) + "\" x2=\"" +
                   Number(mark.leaderTo->x) + "\" y2=\"" + Number(mark.leaderTo->y) +
                   "\" stroke=\"#808080\" stroke-width=\"0.8\"/>\n";
        // The text starts at the left edge of its placed box, since no text-anchor is set.
        out += "<text class=\"mark-label\" x=\"" + Number(mark.labelAt.x) + "\" y=\"" + Number(mark.labelAt.y) +
               "\" font-size=\"" + std::to_string(static_cast<int>(picture.LabelSize())) + "\" fill=\"#202020\">" +
               XmlEscaped(mark.label) + "</text>\n";
    }
    // Hole numbers are drawn after the labels, so they sit on top of everything on the map.
    for (const PlotHoleNumber& number : picture.holeNumbers) {
        out += "<rect class=\"hole-number\" x=\"" + Number(number.box.left) + "\" y=\"" + Number(number.box.top) +
               "\" width=\"" + Number(number.box.Width()) + "\" height=\"" + Number(number.box.Height()) +
               "\" rx=\"3\" fill=\"" + number.colour.Hex() + "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
        out += "<text class=\"hole-number\" x=\"" + Number(number.at.x) + "\" y=\"" + Number(number.at.y) +
               "\" font-size=\"" + std::to_string(static_cast<int>(RoundPicture::kNumberSize)) +
               "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"" + HolePalette::kNumberInk.Hex() + "\">" +
               XmlEscaped(number.text) + "</text>\n";
    }

    for (const PlotLegendEntry& entry : picture.legend) {
        out += "<line class=\"legend\" x1=\"" + Number(entry.at.x) + "\" y1=\"" + Number(entry.at.y - 4) + "\" x2=\"" +
               Number(entry.at.x + RoundPicture::kSwatchLength) + "\" y2=\"" + Number(entry.at.y - 4) + "\" stroke=\"" +
               entry.colour.Hex() + "\" stroke-width=\"4\"/>\n";
        out += "<text x=\"" + Number(entry.at.x + RoundPicture::kSwatchLength + 6) + "\" y=\"" + Number(entry.at.y) +
               "\" font-size=\"" + text + "\">" + XmlEscaped(entry.label) + "</text>\n";
    }

    // Skipped when the length is zero, as when RoundScale returns 0.
    if (picture.scale.length > 0) {
        const PlotScaleBar& scale = picture.scale;
        out += "<path class=\"scale\" fill=\"none\" stroke=\"#202020\" stroke-width=\"2\" d=\"M" + Number(scale.start.x) +
               " " + Number(scale.start.y - 5) + " L" + Number(scale.start.x) + " " + Number(scale.start.y) + " L" +
               Number(scale.start.x + scale.length) + " " + Number(scale.start.y) + " L" +
               Number(scale.start.x + scale.length) + " " + Number(scale.start.y - 5) + "\"/>\n";
        out += "<text class=\"scale-label\" x=\"" + Number(scale.start.x + scale.length + 6) + "\" y=\"" +
               Number(scale.start.y) + "\" font-size=\"" + text + "\">" + XmlEscaped(scale.label) + "</text>\n";
    }
    if (picture.northLength > 0) {
        const PlotPoint tip = picture.northAt;
        const double length = picture.northLength;
        // The arrow has its tip at northAt, two barbs 6 px to either side at the bottom, and a
        // notch 6 px up between them.
        out += "<path class=\"north\" fill=\"#202020\" d=\"M" + Number(tip.x) + " " + Number(tip.y) + " L" +
               Number(tip.x + 6) + " " + Number(tip.y + length) + " L" + Number(tip.x) + " " +
               Number(tip.y + length - 6) + " L" + Number(tip.x - 6) + " " + Number(tip.y + length) + " Z\"/>\n";
        out += "<text x=\"" + Number(tip.x) + "\" y=\"" + Number(tip.y + length + picture.textSize + 2) +
               "\" font-size=\"" + text + "\" text-anchor=\"middle\">N</text>\n";
    }
    // Set only by the early return in LayOutRound, when no position could be mapped.
    if (!picture.emptyText.empty())
        out += "<text class=\"empty\" x=\"" + Number(picture.emptyAt.x) + "\" y=\"" + Number(picture.emptyAt.y) +
               "\" font-size=\"" + text + "\" text-anchor=\"middle\" fill=\"#606060\">" + XmlEscaped(picture.emptyText) +
               "</text>\n";
    out += "</svg>\n";
    return out;
}

} // namespace teedesk
