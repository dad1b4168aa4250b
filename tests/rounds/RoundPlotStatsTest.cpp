/*
 * Tests how a round is laid out as a picture and rendered as SVG, how labels are placed, the hole
 * colour palette and the distance statistics. Simulated and hand-built sessions go through
 * LayOutRound into a RoundPicture, which the tests inspect both as structure and as
 * RenderRoundSvg's text. LabelPlacer, the palette functions and MeasureSession with SummariseClubs
 * are also driven on their own with numbers chosen so results can be worked out by hand. The
 * helpers at the top count SVG fragments and check that every placed text box keeps clear of the
 * other texts and of every marker.
 */
#include "DeviceModel.h"
#include "HolePalette.h"
#include "LabelPlacer.h"
#include "RoundPlot.h"
#include "RoundStats.h"
#include "RoundsTestSupport.h"
#include "SimulatedWatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

using namespace teedesk;
using namespace teedesk::test;

namespace {

// Counts non-overlapping occurrences: each search restarts just past the previous match, so "aaa"
// holds "aa" once.
size_t CountOf(const std::string& text, std::string_view what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Pairs a text with its box so an overlap failure can name both texts that clash.
struct TextBox {
    std::string text;
    PlotBox box;
};

// Every shot label and hole number with the box it inks.
std::vector<TextBox> TextBoxes(const RoundPicture& picture)
{
    std::vector<TextBox> boxes;
    for (const PlotMark& mark : picture.marks)
        if (!mark.label.empty())
            boxes.push_back({mark.label, mark.labelBox});
    // Hole numbers get a "hole " prefix so a failure message tells them apart from a shot label
    // with the same text.
    for (const PlotHoleNumber& number : picture.holeNumbers)
        boxes.push_back({"hole " + number.text, number.box});
    return boxes;
}

// Formats a text with its box corners, left-top then right-bottom, for failure messages.
std::string Describe(const TextBox& text)
{
    return text.text + " at (" + std::to_string(text.box.left) + ", " + std::to_string(text.box.top) + ")-(" +
           std::to_string(text.box.right) + ", " + std::to_string(text.box.bottom) + ")";
}

// No label or number covers another, or any marker, and each is inside the map.
void ExpectTextsClear(const RoundPicture& picture)
{
    const std::vector<TextBox> boxes = TextBoxes(picture);
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Starting j at i + 1 checks each pair of texts once and never a box against itself.
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].box.Overlaps(boxes[j].box)) << Describe(boxes[i]) << " and " << Describe(boxes[j]);
        for (const PlotMark& mark : picture.marks) {
            // Putts are drawn as squares of side kPuttSide and shots as circles of radius
            // kShotRadius, so either marker is covered by a square with this half-extent.
            const double half = mark.putt ? RoundPicture::kPuttSide / 2 : RoundPicture::kShotRadius;
            EXPECT_FALSE(boxes[i].box.Overlaps(PlotBox::Around(mark.at, half, half)))
                << Describe(boxes[i]) << " covers the marker at " << mark.at.x << ", " << mark.at.y;
        }
        EXPECT_GE(boxes[i].box.left, 0) << Describe(boxes[i]);
        // With a legend the text must end left of the legend's first entry, otherwise within the
        // picture's width.
        EXPECT_LE(boxes[i].box.right, picture.legend.empty() ? picture.width : picture.legend[0].at.x) << Describe(boxes[i]);
    }
}

// Runs once for each model tag given to INSTANTIATE_TEST_SUITE_P below.
class PlotEveryModel : public testing::TestWithParam<uint16_t> {};

TEST_P(PlotEveryModel, PictureHasOnePathPerHoleAndOneMarkerPerMark)
{
    const uint16_t model = GetParam();
    const RoundFile rounds = ReadOrFail(SimulatedCsv(model, 1, 9));
    const RoundSession& session = rounds.sessions.at(0);
    size_t shots = 0, putts = 0;
    for (const RoundMark& mark : session.marks)
        ++(mark.putt ? putts : shots);
    // The counts below match the exact class attributes RenderRoundSvg writes, so a change to its
    // markup must be made here as well.
    const std::string svg = RenderRoundSvg(LayOutRound(session));

    EXPECT_EQ(CountOf(svg, "<path class=\"hole\""), 18u); // two nines
    EXPECT_EQ(CountOf(svg, "<circle class=\"mark shot\""), shots);
    EXPECT_EQ(CountOf(svg, "<rect class=\"mark putt\""), putts);
    EXPECT_EQ(CountOf(svg, "<line class=\"legend\""), 18u);
    EXPECT_EQ(CountOf(svg, "<text class=\"hole-number\""), 18u);
    // The picture is laid out again to inspect the hole numbers and text boxes as structure rather
    // than as text.
    const RoundPicture picture = LayOutRound(session);
    std::multiset<std::string> numbers;
    for (const PlotHoleNumber& number : picture.holeNumbers)
        numbers.insert(number.text);
    // A multiset is used because each hole number is expected twice.
    for (int hole = 1; hole <= 9; ++hole)
        EXPECT_EQ(numbers.count(std::to_string(hole)), 2u) << hole; // once on each nine
    ExpectTextsClear(picture);
    EXPECT_NE(svg.find("<text class=\"title\""), std::string::npos);
    EXPECT_NE(svg.find(session.golfCourseName), std::string::npos);
    // Club labels are expected only for kModelBandA, the only model whose marks carry a club in
    // the reader tests.
    if (model == kModelBandA) {
        EXPECT_NE(svg.find(">1W</text>"), std::string::npos); // shots carry their club
    }

    // Skipping here still keeps the results of the checks above; only the XML validity check is
    // dropped.
    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    TempDir folder;
    WriteText(folder.File("round.svg"), svg);
    int status = 0;
    // Standard error is merged into the output so a failing status reports xmllint's own
    // complaint.
    const std::string output = RunShell(kXmllint + " --noout " + folder.File("round.svg") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Models, PlotEveryModel, testing::Values(kModelPin, kModelBandF, kModelBandA));

// Builds a mark whose time uses the hole as the minute and the mark number as the second, so a
// hole's marks are in time order by number.
RoundMark MarkAt(int courseId, int hole, int number, double latitude, double longitude, bool putt = false,
                 std::optional<std::string> club = std::nullopt)
{
    RoundMark mark;
    mark.courseId = courseId;
    mark.hole = hole;
    mark.additionalNumber = number;
    mark.latitude = latitude;
    mark.longitude = longitude;
    mark.putt = putt;
    mark.club = std::move(club);
    mark.time = {2016, 5, 12, 9, hole, number};
    return mark;
}

// Builds a fix timed like MarkAt, with the hole as the minute and the given second.
RoundFix FixAt(int courseId, int hole, int second, double latitude, double longitude)
{
    RoundFix fix;
    fix.courseId = courseId;
    fix.hole = hole;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.time = {2016, 5, 12, 9, hole, second};
    return fix;
}

TEST(RoundPlot, NorthIsUpEastIsRightAndTheScaleBarIsRound)
{
    RoundSession session;
    session.golfCourseName = "Links";
    session.start = {2016, 5, 12, 9, 30, 5};
    // The first step goes 0.002° north and the second 0.002° east, so each axis can be checked on
    // its own.
    session.fixes = {FixAt(1, 1, 0, 35.0, 139.0), FixAt(1, 1, 1, 35.002, 139.0), FixAt(1, 1, 2, 35.002, 139.002)};
    const RoundPicture picture = LayOutRound(session, {800, 600});
    ASSERT_EQ(picture.holes.size(), 1u);
    ASSERT_EQ(picture.holes[0].runs.size(), 1u);
    const auto& run = picture.holes[0].runs[0];
    ASSERT_EQ(run.size(), 3u);
    EXPECT_LT(run[1].y, run[0].y); // further north is higher up
    EXPECT_GT(run[2].x, run[1].x); // further east is to the right
    // 0.002° of longitude is cos(35°) of 0.002° of latitude on the ground.
    const double north = run[0].y - run[1].y;
    const double east = run[2].x - run[1].x;
    // The expected ratio uses the cosine at the two fixes' mean latitude, 35.001°.
    EXPECT_NEAR(east / north, std::cos(35.001 * std::numbers::pi / 180), 1e-3);

    const double metres = picture.scale.metres;
    // Splits the scale length into a leading digit and a power of ten, so 200 m gives power 100
    // and leading 2.
    const double power = std::pow(10.0, std::floor(std::log10(metres)));
    const double leading = metres / power;
    EXPECT_TRUE(leading == 1 || leading == 2 || leading == 5) << metres;
    // Pixels per metre come from the northward step, which spans 0.002 × R × π / 180 metres on the
    // mean-radius sphere.
    const double pixelsPerMetre = north / (0.002 * kEarthMeanRadiusMetres * std::numbers::pi / 180);
    EXPECT_NEAR(picture.scale.length, metres * pixelsPerMetre, 1e-6);
    // The label is the whole number of metres followed by " m".
    EXPECT_EQ(picture.scale.label, std::to_string(static_cast<int>(metres)) + " m");
    // The title joins the course name with the start time to the minute, so the start's 5 seconds
    // do not appear.
    EXPECT_EQ(picture.title, "Links 2016-05-12 09:30");
}

TEST(RoundPlot, AHoleLeftAndComeBackToIsOnePathOfSeveralRuns)
{
    RoundSession session;
    // Fixes 0, 1 and 3 belong to hole 1 and fix 2 to hole 2, so in time order hole 1's track is
    // broken by a visit to hole 2.
    session.fixes = {FixAt(1, 1, 0, 35.0, 139.0), FixAt(1, 1, 1, 35.001, 139.0), FixAt(1, 2, 2, 35.002, 139.0),
                     FixAt(1, 1, 3, 35.003, 139.0)};
    // FixAt would time hole 2's fix at minute 2; moving it to 9:01:02 places it between hole 1's
    // second and last fixes.
    session.fixes[2].time = {2016, 5, 12, 9, 1, 2};
    session.fixes[3].time = {2016, 5, 12, 9, 1, 3};
    const std::string svg = RenderRoundSvg(LayOutRound(session));
    EXPECT_EQ(CountOf(svg, "<path class=\"hole\""), 2u);
    const size_t first = svg.find("<path class=\"hole\"");
    // Takes the first hole path element alone, up to its closing "/>", so the count sees only that
    // path.
    const std::string firstPath = svg.substr(first, svg.find("/>", first) - first);
    // Each run starts with its own move-to command, so two runs give two "M".
    EXPECT_EQ(CountOf(firstPath, "M"), 2u) << firstPath;
}

TEST(RoundPlot, ARoundWithoutPositionsStillMakesAPicture)
{
    RoundSession session;
    session.golfCourseName = "Tom & Jerry <Links>";
    // Latitude 95 is beyond the pole, so the mark has no place on the map.
    session.marks.push_back(MarkAt(1, 1, 1, 95, 0)); // not on any map
    const RoundPicture picture = LayOutRound(session);
    EXPECT_TRUE(picture.holes.empty());
    EXPECT_TRUE(picture.marks.empty());
    // The legend still holds one entry even though nothing is drawn.
    EXPECT_EQ(picture.legend.size(), 1u);
    EXPECT_EQ(picture.scale.length, 0);
    const std::string svg = RenderRoundSvg(picture);
    // The course name is escaped for XML: &, < and > become entities.
    EXPECT_NE(svg.find("Tom &amp; Jerry &lt;Links&gt;"), std::string::npos);
    EXPECT_NE(svg.find("No positions recorded"), std::string::npos);
    // A zero scale length leaves the scale bar out entirely.
    EXPECT_EQ(CountOf(svg, "class=\"scale\""), 0u);
}

// Hole 1's green lies a few metres from hole 2's tee: the last putt, the next tee shot and hole
// 2's number all want the same spot.
TEST(RoundPlot, LabelsAtAGreenNextToTheNextTeeDoNotCollide)
{
    RoundSession session;
    session.golfCourseName = "Links";
    const double green = 35.0030, tee = 139.00004; // hole 2's tee, 4 m east of the green
    session.fixes = {FixAt(1, 1, 0, 35.0, 139.0), FixAt(1, 1, 1, 35.0015, 139.0), FixAt(1, 1, 2, green, 139.0),
                     FixAt(1, 2, 0, green, tee), FixAt(1, 2, 1, green, 139.0015), FixAt(1, 2, 2, green, 139.003)};
    // Hole 1 ends with two putts at the green, the second only 0.00001° further north, and hole
    // 2's tee shot is at the tee 4 m east, so three labels compete for one spot.
    session.marks = {MarkAt(1, 1, 1, 35.0, 139.0, false, "1W"),   MarkAt(1, 1, 2, 35.0022, 139.0, false, "9I"),
                     MarkAt(1, 1, 3, green, 139.0, true, "PT"),    MarkAt(1, 1, 4, green + 0.00001, 139.0, true, "PT"),
                     MarkAt(1, 2, 1, green, tee, false, "1W"),     MarkAt(1, 2, 2, green, 139.002, false, "5I"),
                     MarkAt(1, 2, 3, green + 0.00002, 139.003, true, "PT")};
    const RoundPicture picture = LayOutRound(session);

    ASSERT_EQ(picture.marks.size(), 7u);
    // The indexes assume picture.marks keeps the session's mark order, making [2] hole 1's first
    // putt and [4] hole 2's tee shot.
    const PlotMark& putt = picture.marks[2];
    const PlotMark& teeShot = picture.marks[4];
    // The fixture is what it says: two labelled markers closer than one label is wide.
    ASSERT_LT(std::hypot(putt.at.x - teeShot.at.x, putt.at.y - teeShot.at.y), TextWidth("PT", picture.LabelSize()));
    ASSERT_EQ(putt.label, "PT");
    ASSERT_EQ(teeShot.label, "1W");

    ASSERT_EQ(picture.holeNumbers.size(), 2u);
    EXPECT_EQ(picture.holeNumbers[0].text, "1");
    EXPECT_EQ(picture.holeNumbers[1].text, "2");
    ExpectTextsClear(picture);

    // Each text stays by what it belongs to: a label within a few label heights of its marker, a
    // number by its hole's first position; a label moved off its marker has a line back to it.
    const double reach = 5 * 1.25 * picture.LabelSize();
    for (const PlotMark& mark : picture.marks) {
        if (mark.label.empty())
            continue;
        // Clamping the marker into the label box gives the box's nearest point, so the distance is
        // zero when the marker lies inside the box.
        const double dx = std::clamp(mark.at.x, mark.labelBox.left, mark.labelBox.right) - mark.at.x;
        const double dy = std::clamp(mark.at.y, mark.labelBox.top, mark.labelBox.bottom) - mark.at.y;
        EXPECT_LT(std::hypot(dx, dy), reach) << mark.label;
        // Any label further than 10 units from its marker must have a leader line back to it.
        if (std::hypot(dx, dy) > 10) {
            EXPECT_TRUE(mark.leaderTo) << mark.label;
        }
    }
    for (size_t k = 0; k < 2; ++k) {
        // Holes and hole numbers share an index, so number k must sit near the first point of hole
        // k's first run and use that hole's colour.
        const PlotPoint start = picture.holes[k].runs.front().front();
        const PlotBox& box = picture.holeNumbers[k].box;
        const double dx = std::clamp(start.x, box.left, box.right) - start.x;
        const double dy = std::clamp(start.y, box.top, box.bottom) - start.y;
        EXPECT_LT(std::hypot(dx, dy), reach) << k;
        EXPECT_EQ(picture.holeNumbers[k].colour, picture.holes[k].colour);
    }

    const std::string svg = RenderRoundSvg(picture);
    EXPECT_EQ(CountOf(svg, "<text class=\"mark-label\""), 6u); // a hole's later putts go unlabelled
    // Every hole number is drawn with a rectangle behind it.
    EXPECT_EQ(CountOf(svg, "<rect class=\"hole-number\""), 2u);
}

TEST(LabelPlacer, TakesTheLeastCoveredPlaceWhenNoneIsFree)
{
    LabelPlacer placer({0, 0, 100, 100});
    // With the whole area blocked, every candidate place overlaps something, so Place has to
    // choose the least covered one.
    placer.Block({0, 0, 100, 100}); // everything taken
    const PlotBox box = placer.Place({50, 50}, 20, 10, 5);
    EXPECT_NEAR(box.Width(), 20, 1e-9);
    EXPECT_NEAR(box.Height(), 10, 1e-9);
    EXPECT_TRUE(PlotBox({0, 0, 100, 100}).Contains(box)); // covering is better than leaving the map

    LabelPlacer free({0, 0, 100, 100});
    const PlotBox first = free.Place({50, 50}, 20, 10, 5);
    const PlotBox second = free.Place({50, 50}, 20, 10, 5);
    EXPECT_FALSE(first.Overlaps(second));
    // The first choice sits the gap of 5 up and right of the anchor: left 50 + 5 = 55 and, with y
    // growing downward, bottom 50 − 5 = 45.
    EXPECT_EQ(first.left, 55); // up and to the right when that is free
    EXPECT_EQ(first.bottom, 45);
}

// A file of thousands of marks on one spot must not make every label search every other.
TEST(LabelPlacer, StopsSearchingOnceItsWorkIsSpent)
{
    // The work budget of 200 runs out during the 50 placements at one anchor.
    LabelPlacer placer({0, 0, 1000, 1000}, /*work=*/200);
    std::vector<PlotBox> boxes;
    for (int k = 0; k < 50; ++k)
        boxes.push_back(placer.Place({500, 500}, 20, 10, 5));
    EXPECT_FALSE(boxes[0].Overlaps(boxes[1])); // searched while work was left
    const PlotBox& last = boxes.back();
    // Once the work is spent, a label takes the default spot of 505 by 495 even though it overlaps
    // the earlier ones.
    EXPECT_EQ(last.left, 505); // then up and to the right, as a label always went
    EXPECT_EQ(last.bottom, 495);
}

TEST(LabelPlacer, FindsNeighboursAcrossCellsAndBeyondTheArea)
{
    // A wide box blocked across many cells, and one past the area's edge: both still count.
    LabelPlacer placer({0, 0, 400, 400});
    // This block reaches past both side edges of the area and crosses many grid cells, and the
    // anchor at y 120 lies inside it.
    placer.Block({-50, 100, 450, 130});
    const PlotBox below = placer.Place({200, 120}, 30, 10, 5);
    EXPECT_FALSE(below.Overlaps({-50, 100, 450, 130}));
    // This block crosses the area's top and right edges, so part of it lies outside the area.
    placer.Block({390, -40, 460, 10});
    const PlotBox corner = placer.Place({380, 20}, 30, 10, 5);
    EXPECT_FALSE(corner.Overlaps({390, -40, 460, 10}));
}

// One pair of Lab colours with its expected difference.
struct ReferencePair {
    LabColour first;
    LabColour second;
    double difference;
};

TEST(HolePalette, ColourDifferenceAgreesWithTheCiede2000ReferencePairs)
{
    const ReferencePair pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const ReferencePair& pair : pairs) {
        EXPECT_NEAR(ColourDifference(pair.first, pair.second), pair.difference, 1e-4) << pair.difference;
        // Swapping the arguments checks that the difference is the same in both directions.
        EXPECT_NEAR(ColourDifference(pair.second, pair.first), pair.difference, 1e-4) << pair.difference;
    }
    // Black against white gives a contrast ratio of 21.
    EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21, 1e-9);
    // White in Lab has lightness 100 and a and b near zero.
    const LabColour white = PlotColour{255, 255, 255}.Lab();
    EXPECT_NEAR(white.lightness, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-2);
    EXPECT_NEAR(white.b, 0, 1e-2);
}

// The rule the colours are chosen by, measured over the palette itself.
TEST(HolePalette, AFullRoundsHolesAreClearlyApartAndCarryTheirNumbers)
{
    const std::vector<PlotColour>& colours = HolePalette::Colours();
    ASSERT_EQ(colours.size(), HolePalette::kSize);
    // The large starting values are replaced by the first difference measured.
    double leastInRound = 1e9, least = 1e9;
    for (size_t i = 0; i < colours.size(); ++i) {
        for (size_t j = i + 1; j < colours.size(); ++j) {
            const double difference = ColourDifference(colours[i], colours[j]);
            least = std::min(least, difference);
            // Because i < j, j < kRoundHoles means both colours are among the first kRoundHoles,
            // one full round's holes.
            if (j < HolePalette::kRoundHoles)
                leastInRound = std::min(leastInRound, difference);
        }
        const LabColour lab = colours[i].Lab();
        EXPECT_GE(lab.lightness, HolePalette::kDarkest) << colours[i].Hex();
        EXPECT_LE(lab.lightness, HolePalette::kLightest) << colours[i].Hex();
        // Every colour must differ from the background by at least the smallest difference allowed
        // within a round.
        EXPECT_GE(ColourDifference(colours[i], HolePalette::kBackground), HolePalette::kLeastRoundDifference)
            << colours[i].Hex();
        EXPECT_GE(ContrastRatio(colours[i], HolePalette::kNumberInk), 3.0) << colours[i].Hex();
        // Colour wraps around, so index i + kSize gives the same colour as index i.
        EXPECT_EQ(HolePalette::Colour(i + HolePalette::kSize), colours[i]);
    }
    EXPECT_GE(leastInRound, HolePalette::kLeastRoundDifference);
    EXPECT_GE(least, HolePalette::kLeastDifference);
}

// Metres per degree of great-circle arc on a sphere of the mean Earth radius.
constexpr double kMetresPerDegree = kEarthMeanRadiusMetres * std::numbers::pi / 180;

TEST(RoundStats, HaversineAlongAMeridianAndTheEquator)
{
    // Along a meridian, and along the equator, the arc in degrees times metres per degree is the
    // exact distance.
    EXPECT_NEAR(HaversineMetres(35.0, 139.0, 35.001, 139.0), 0.001 * kMetresPerDegree, 1e-6);
    EXPECT_NEAR(HaversineMetres(0, 10, 0, 10.002), 0.002 * kMetresPerDegree, 1e-6);
    EXPECT_NEAR(HaversineMetres(-33.0, 151.0, -33.0, 151.0), 0, 1e-9);
    // Points 180° apart on the equator are half a great circle apart: π × R.
    EXPECT_NEAR(HaversineMetres(0, 0, 0, 180), std::numbers::pi * kEarthMeanRadiusMetres, 1e-3);
}

// Two courses with a hole 1 each; the marks of one hole lie along a meridian at known distances.
TEST(RoundStats, EachMarkToTheNextMarkOfItsHoleAndPerClub)
{
    RoundSession session;
    // The marks of the two courses are interleaved, so MeasureSession must group by course and
    // hole and not by file order.
    session.marks = {
        MarkAt(1, 1, 1, 35.000, 139.0, false, "1W"),
        MarkAt(1, 1, 2, 35.002, 139.0, false, "7I"),
        MarkAt(2, 1, 1, 36.000, 139.0, false, "1W"), // another course's hole 1
        MarkAt(1, 1, 3, 35.0021, 139.0, true, "PT"),
        MarkAt(1, 1, 4, 35.00215, 139.0, true, "PT"),
        MarkAt(2, 1, 2, 36.001, 139.0, false, "1W"),
    };
    // Only course 2's first mark gets a name; its hole is labelled "West 1", while course 1's
    // unnamed hole falls back to "C1 H1".
    session.marks[2].courseName = "West";
    const SessionDistances distances = MeasureSession(session);
    ASSERT_EQ(distances.holes.size(), 2u);
    const HoleDistances& first = distances.holes[0];
    EXPECT_EQ(first.label, "C1 H1");
    ASSERT_EQ(first.marks.size(), 4u);
    // Each mark measures to the next one of its hole: 35.000 to 35.002 is 0.002°, then 0.0001° to
    // the first putt, then 0.00005° to the second.
    EXPECT_NEAR(*first.marks[0].metres, 0.002 * kMetresPerDegree, 1e-3);
    EXPECT_NEAR(*first.marks[1].metres, 0.0001 * kMetresPerDegree, 1e-3);
    EXPECT_NEAR(*first.marks[2].metres, 0.00005 * kMetresPerDegree, 1e-3);
    EXPECT_FALSE(first.marks[3].metres); // a hole's last mark has none
    const HoleDistances& second = distances.holes[1];
    EXPECT_EQ(second.label, "West 1");
    ASSERT_EQ(second.marks.size(), 2u);
    EXPECT_NEAR(*second.marks[0].metres, 0.001 * kMetresPerDegree, 1e-3);
    EXPECT_FALSE(second.marks[1].metres);

    // 1W covers 0.002° on course 1 and 0.001° on course 2, giving an average of 0.0015° and a
    // longest of 0.002°; PT counts once because the last putt has no distance.
    const std::vector<ClubSummary> clubs = SummariseClubs(std::span(&distances, 1));
    ASSERT_EQ(clubs.size(), 3u);
    EXPECT_EQ(clubs[0].club, "1W");
    EXPECT_EQ(clubs[0].count, 2);
    EXPECT_NEAR(clubs[0].averageMetres, 0.0015 * kMetresPerDegree, 1e-3);
    EXPECT_NEAR(clubs[0].longestMetres, 0.002 * kMetresPerDegree, 1e-3);
    EXPECT_EQ(clubs[1].club, "7I"); // in the watch's club order
    EXPECT_EQ(clubs[1].count, 1);
    EXPECT_EQ(clubs[2].club, "PT");
    EXPECT_EQ(clubs[2].count, 1);
}

TEST(RoundStats, ModelsWithoutClubsCountShotsAndPutts)
{
    RoundSession session;
    // Marks without clubs fall into "shot" and "putt"; the second putt is the hole's last mark, so
    // "putt" counts only the first.
    session.marks = {MarkAt(1, 1, 1, 35.000, 139.0), MarkAt(1, 1, 2, 35.001, 139.0, true),
                     MarkAt(1, 1, 3, 35.00101, 139.0, true)};
    const SessionDistances distances = MeasureSession(session);
    const std::vector<ClubSummary> clubs = SummariseClubs(std::span(&distances, 1));
    ASSERT_EQ(clubs.size(), 2u);
    EXPECT_EQ(clubs[0].club, "shot");
    EXPECT_EQ(clubs[1].club, "putt");
    EXPECT_EQ(clubs[1].count, 1);
}

TEST(RoundStats, NoMarksGiveNoHolesAndNoClubs)
{
    // Reads a converted session that holds no records, so there are no marks to measure.
    const RoundSession session = ReadOrFail(Converted(kModelBandA, {std::vector<uint8_t>(272 + 32, 0)})).sessions.at(0);
    const SessionDistances distances = MeasureSession(session);
    EXPECT_TRUE(distances.holes.empty());
    EXPECT_TRUE(SummariseClubs(std::span(&distances, 1)).empty());
}

} // namespace
