/*
 * Tests the round exporters (GPX, GeoJSON, KML), checking counts, order, local and zoned times,
 * escaping and file validity. The rounds come from CSVs converted from simulated sessions and from
 * hand-built sessions. External tools add checks when their paths are set: xmllint validates and
 * reads values by XPath, gpsbabel counts tracks and waypoints, and GDAL's ogrinfo reads layers and
 * times. A test skips the part that needs a missing tool. SmallRound and MarksOnly build rounds
 * whose exact content the expectations are written against.
 */
#include "DeviceModel.h"
#include "RoundExport.h"
#include "RoundsTestSupport.h"
#include "SessionBuilder.h"
#include "SimulatedWatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>

using namespace teedesk;
using namespace teedesk::test;

namespace {

constexpr std::string_view kCreator = "TeeDesk test";

// Counts non-overlapping matches by resuming the search just past each one, so "aaaa" holds "aa"
// twice.
size_t CountOf(const std::string& text, std::string_view what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Records gpsbabel reads from the file: its unicsv output has a header line and one line each.
// Its checkempty option refuses a file without any, so an empty file is read without it.
size_t GpsbabelCount(const std::string& path, const char* kind, bool expectEmpty = false)
{
    int status = 0;
    const std::string output = RunShell(kGpsbabel + " " + kind + " -i gpx -f " + path + " -x validate" +
                                            (expectEmpty ? "" : ",checkempty") + " -o unicsv -F - 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << output;
    const size_t lines = static_cast<size_t>(std::count(output.begin(), output.end(), '\n'));
    // Subtracts the header line; output with no lines at all counts as zero instead of wrapping
    // below it.
    return lines == 0 ? 0 : lines - 1;
}

void ExpectValidGpx(const std::string& path)
{
    // GTEST_SKIP returns only from this helper. The calling test goes on and is reported as
    // skipped.
    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    int status = 0;
    const std::string output = RunShell(kXmllint + " --noout --schema " + kGpxSubsetSchema + " " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
}

void ExpectWellFormed(const std::string& path)
{
    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    int status = 0;
    const std::string output = RunShell(kXmllint + " --noout " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
}

// The text of the first node an XPath expression names, through xmllint.
std::string XPathText(const std::string& path, std::string expression)
{
    std::replace(expression.begin(), expression.end(), '\'', '"'); // the shell quotes with '
    // string() makes xmllint print the text rather than the node. Errors are discarded, so a
    // missing node yields an empty string.
    std::string text = RunShell(kXmllint + " --xpath 'string(" + expression + ")' " + path + " 2>/dev/null");
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

class ExportEveryModel : public testing::TestWithParam<uint16_t> {};

TEST_P(ExportEveryModel, GpxHoldsEveryFixAndMarkAsGpsbabelReadsIt)
{
    const uint16_t model = GetParam();
    const auto sessions = sim::GenerateSessions(3, 2, model);
    const RoundFile rounds = ReadOrFail(Converted(model, sessions));
    // Counts the fixes and marks the export should hold, taken from the raw sessions rather than
    // from the converted file.
    const WrittenCounts written = CountWritten(sessions);
    TempDir folder;
    const std::string gpx = folder.File("round.gpx");
    WriteText(gpx, ExportGpx(rounds, kCreator));

    ExpectValidGpx(gpx);
    if (kGpsbabel.empty())
        GTEST_SKIP() << "gpsbabel is not installed";
    // unicsv takes one kind of record per run.
    EXPECT_EQ(GpsbabelCount(gpx, "-t"), written.fixes);
    EXPECT_EQ(GpsbabelCount(gpx, "-w"), written.marks);
}

TEST_P(ExportEveryModel, GeoJsonAndKmlHoldEverySessionAndMark)
{
    const uint16_t model = GetParam();
    const auto sessions = sim::GenerateSessions(4, 2, model);
    const RoundFile rounds = ReadOrFail(Converted(model, sessions));
    const WrittenCounts written = CountWritten(sessions);

    const nlohmann::json geojson = nlohmann::json::parse(ExportGeoJson(rounds));
    EXPECT_EQ(geojson["type"], "FeatureCollection");
    // Line features hold a session's fixes as coordinates, and point features hold the marks. Only
    // band-A marks are expected to carry a club.
    size_t lines = 0, points = 0, positions = 0;
    for (const auto& feature : geojson["features"]) {
        if (feature["geometry"]["type"] == "LineString") {
            ++lines;
            positions += feature["geometry"]["coordinates"].size();
        } else if (feature["geometry"]["type"] == "Point") {
            ++points;
            EXPECT_EQ(feature["properties"].contains("club"), model == kModelBandA);
        }
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(points, written.marks);
    EXPECT_EQ(positions, written.fixes);

    TempDir folder;
    const std::string kml = folder.File("round.kml");
    const std::string text = ExportKml(rounds, kCreator);
    WriteText(kml, text);
    ExpectWellFormed(kml);
    EXPECT_EQ(CountOf(text, "<LineString>"), 2u);
    EXPECT_EQ(CountOf(text, "<Point>"), written.marks);
    EXPECT_EQ(CountOf(text, "<Folder>"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Models, ExportEveryModel, testing::Values(kModelPin, kModelBandF, kModelBandA));

// One hand-made round: fixes written out of time order, a name full of markup, a club and lie.
RoundFile SmallRound()
{
    SessionBuilder round;
    round.GolfCourseName("<Tom & Jerry's \"Links\">").CourseName(1, "Out").Bases(83820000, 21394800);
    round.Add({.time = PackTime(2016, 5, 12, 9, 30, 9), .latitudeOffset = 20, .fixMode = 3, .courseId = 1, .hole = 1});
    // Added second but earliest in time, so the GPX test expects it as the first track point.
    round.Add({.time = PackTime(2016, 5, 12, 9, 30, 5), .fixMode = 2, .courseId = 1, .hole = 1});
    round.Add({.time = PackTime(2016, 5, 12, 9, 30, 7), .latitudeOffset = 10, .satellites = 9, .fixMode = 3,
               .courseId = 1, .hole = 1});
    // Club 0 is expected as "1W" with no lie, and club 14 with lie 1 as "7I Fairway". The putt
    // mark below is expected as "PT".
    round.Add({.time = PackTime(2016, 5, 12, 9, 30, 8), .additionalNumber = 1, .club = 0, .lie = 0, .courseId = 1,
               .hole = 1, .type = RecordType::Mark});
    round.Add({.time = PackTime(2016, 5, 12, 9, 31, 8), .latitudeOffset = 10, .additionalNumber = 2, .club = 14,
               .lie = 1, .courseId = 1, .hole = 1, .type = RecordType::Mark});
    round.Add({.time = PackTime(2016, 5, 12, 9, 32, 0), .latitudeOffset = 20, .additionalNumber = 3, .putt = true,
               .club = 21, .courseId = 1, .hole = 1, .type = RecordType::Mark});
    // The readings expect three track points, so this later fix is not exported as one.
    round.AddFix(PackTime(2016, 5, 12, 9, 59, 59));
    return ReadOrFail(Converted(kModelBandA, {round.Bytes()}));
}

TEST(RoundExport, GpxTracksRunInTimeOrderWithLocalTimesAndNamedWaypoints)
{
    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    TempDir folder;
    const std::string gpx = folder.File("round.gpx");
    WriteText(gpx, ExportGpx(SmallRound(), kCreator));
    ExpectValidGpx(gpx);

    const std::string point = "//*[local-name()='trkpt']";
    // Points come back sorted, 09:30:05, 09:30:07, 09:30:09, although they were added as 09:30:09,
    // 09:30:05, 09:30:07. The times are local, with no zone suffix.
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[1]/*[local-name()='time']"), "2016-05-12T09:30:05");
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[2]/*[local-name()='time']"), "2016-05-12T09:30:07");
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[3]/*[local-name()='time']"), "2016-05-12T09:30:09");
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[2]/*[local-name()='fix']"), "3d");
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[2]/*[local-name()='sat']"), "9");
    EXPECT_EQ(XPathText(gpx, "(" + point + ")[2]/@lat"), "35.658017");

    const std::string waypoint = "//*[local-name()='wpt']";
    // Waypoint names join the hole, the stroke (S) or putt (P) number, the club, and the lie when
    // it is set.
    EXPECT_EQ(XPathText(gpx, "(" + waypoint + ")[1]/*[local-name()='name']"), "H1 S1 1W");
    EXPECT_EQ(XPathText(gpx, "(" + waypoint + ")[2]/*[local-name()='name']"), "H1 S2 7I Fairway");
    EXPECT_EQ(XPathText(gpx, "(" + waypoint + ")[3]/*[local-name()='name']"), "H1 P3 PT");
    EXPECT_EQ(XPathText(gpx, "(" + waypoint + ")[3]/*[local-name()='type']"), "putt");
    EXPECT_EQ(XPathText(gpx, "/*/@creator"), "TeeDesk test");
    // XPath returns the unescaped text, so the raw markup showing here proves the writer escaped
    // it in the file.
    EXPECT_EQ(XPathText(gpx, "//*[local-name()='trk']/*[local-name()='name']"),
              "SESSION1 2016-05-12T09:30:09 <Tom & Jerry's \"Links\">");
}

// What GDAL reads from an exported file: each layer with its feature count (`ogrinfo -al -so`),
// and every value of one field, in the order the features come (`ogrinfo -al`).
struct OgrReading {
    std::vector<std::pair<std::string, size_t>> layers;
    std::vector<std::string> values;
};

OgrReading ReadWithOgr(const std::string& path, const std::string& field)
{
    OgrReading reading;
    int status = 0;
    const std::string summary = RunShell(kOgrinfo + " -ro -al -so " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << summary;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Layer name: "))
            reading.layers.emplace_back(line.substr(12), 0);
        else if (line.starts_with("Feature Count: ") && !reading.layers.empty())
            reading.layers.back().second = std::stoul(line.substr(15));
    }
    const std::string features = RunShell(kOgrinfo + " -ro -al " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << features;
    const std::string prefix = "  " + field + " (";
    // The stream is replaced to read the second, per-feature listing, whose lines look like "
    // field (type) = value".
    lines = std::istringstream(features);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix) && line.find(") = ") != std::string::npos)
            reading.values.push_back(line.substr(line.find(") = ") + 4));
    return reading;
}

struct OgrCase {
    const char* name;
    RoundFormat format;
    const char* file;
    std::vector<std::pair<std::string, size_t>> layers; // those the reading must hold
    const char* timeField;
    std::vector<std::string> times;
};

void PrintTo(const OgrCase& test, std::ostream* out) { *out << test.name; }

class ReadByGdal : public testing::TestWithParam<OgrCase> {};

// Written with the watch at UTC+09:00: GPX times come back in UTC, GeoJSON and KML times with
// the offset, each an instant GDAL reads as a date and time rather than as text.
TEST_P(ReadByGdal, LayersFeaturesAndTimesAreWhatWasWritten)
{
    if (kOgrinfo.empty())
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const OgrCase& test = GetParam();
    TempDir folder;
    const std::string path = folder.File(test.file);
    // The offset callback answers 540 minutes for every time, which is UTC+09:00.
    WriteText(path, ExportRounds(SmallRound(), test.format, kCreator, [](const RoundTime&) { return 9 * 60; }));

    const OgrReading reading = ReadWithOgr(path, test.timeField);
    // Only the listed layers are checked; any other layers GDAL reports are allowed.
    for (const auto& [layer, count] : test.layers) {
        const auto found = std::find_if(reading.layers.begin(), reading.layers.end(),
                                        [&](const auto& read) { return read.first == layer; });
        ASSERT_NE(found, reading.layers.end()) << layer;
        EXPECT_EQ(found->second, count) << layer;
    }
    EXPECT_EQ(reading.values, test.times);
}

// GPX comes back in UTC, with the three waypoints first and then the track points, so 09:30:08
// local reads 00:30:08+00. GeoJSON and KML keep +09.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadByGdal,
    testing::Values(
        OgrCase{"Gpx", RoundFormat::Gpx, "round.gpx", {{"waypoints", 3}, {"tracks", 1}, {"track_points", 3}}, "time",
                {"2016/05/12 00:30:08+00", "2016/05/12 00:31:08+00", "2016/05/12 00:32:00+00",
                 "2016/05/12 00:30:05+00", "2016/05/12 00:30:07+00", "2016/05/12 00:30:09+00"}},
        OgrCase{"GeoJson", RoundFormat::GeoJson, "round.geojson", {{"round", 4}}, "time",
                {"2016/05/12 09:30:08+09", "2016/05/12 09:31:08+09", "2016/05/12 09:32:00+09"}},
        OgrCase{"Kml", RoundFormat::Kml, "round.kml", {{"SESSION1 2016-05-12T09:30:09 <Tom & Jerry's \"Links\">", 4}},
                "timestamp", {"2016/05/12 09:30:08+09", "2016/05/12 09:31:08+09", "2016/05/12 09:32:00+09"}}),
    [](const testing::TestParamInfo<OgrCase>& info) { return std::string(info.param.name); });

TEST(RoundExport, MarkupInNamesIsEscapedInEveryFormat)
{
    const RoundFile rounds = SmallRound();
    const std::string name = "<Tom & Jerry's \"Links\">";
    const nlohmann::json geojson = nlohmann::json::parse(ExportGeoJson(rounds));
    // JSON carries the name as a plain string, markup included.
    EXPECT_EQ(geojson["features"][0]["properties"]["golfCourse"], name);

    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    TempDir folder;
    // The creator text holds markup too, and the file must still parse as well-formed XML.
    WriteText(folder.File("round.kml"), ExportKml(rounds, "<creator & co>"));
    ExpectWellFormed(folder.File("round.kml"));
    EXPECT_EQ(XPathText(folder.File("round.kml"), "//*[local-name()='Folder']/*[local-name()='name']"),
              "SESSION1 2016-05-12T09:30:09 " + name);
}

TEST(RoundExport, EscapingDropsWhatXmlCannotHoldAndKeepsUtf8)
{
    // The control byte \x01 is dropped while the tab is kept.
    EXPECT_EQ(XmlEscaped("a\x01" "b\tc"), "ab\tc");
    EXPECT_EQ(XmlEscaped("富士 & <>"), "富士 &amp; &lt;&gt;");
    EXPECT_EQ(XmlEscaped("\xff"), "\xEF\xBF\xBD"); // a stray byte becomes U+FFFD
    EXPECT_EQ(JsonQuoted("a\"b\\c\n\x01富"), "\"a\\\"b\\\\c\\n\\u0001富\"");
}

// Without fixes, marks or sessions every format still comes out whole and valid.
struct EmptyRound {
    const char* name;
    std::string csv;
    size_t sessions;
};

class EmptyRounds : public testing::TestWithParam<EmptyRound> {};

TEST_P(EmptyRounds, GiveValidFilesInEveryFormat)
{
    const RoundFile rounds = ReadOrFail(GetParam().csv);
    ASSERT_EQ(rounds.sessions.size(), GetParam().sessions);

    // Every session still yields one feature, with a null geometry because it has no fixes.
    const nlohmann::json geojson = nlohmann::json::parse(ExportGeoJson(rounds));
    EXPECT_EQ(geojson["type"], "FeatureCollection");
    EXPECT_EQ(geojson["features"].size(), GetParam().sessions);
    for (const auto& feature : geojson["features"])
        EXPECT_TRUE(feature["geometry"].is_null()) << feature.dump();

    if (kXmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    TempDir folder;
    WriteText(folder.File("round.gpx"), ExportGpx(rounds, kCreator));
    ExpectValidGpx(folder.File("round.gpx"));
    WriteText(folder.File("round.kml"), ExportKml(rounds, kCreator));
    ExpectWellFormed(folder.File("round.kml"));
    if (!kGpsbabel.empty()) {
        EXPECT_EQ(GpsbabelCount(folder.File("round.gpx"), "-t", true), 0u);
        EXPECT_EQ(GpsbabelCount(folder.File("round.gpx"), "-w", true), 0u);
    }
}

std::string MarksOnly()
{
    SessionBuilder round;
    round.Add({.time = PackTime(2016, 5, 12, 9, 30, 5), .fixMode = 1, .courseId = 1, .hole = 1}); // not written
    round.AddFix(PackTime(2016, 5, 12, 9, 59, 59));
    return Converted(kModelPin, {round.Bytes()});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyRounds,
    testing::Values(EmptyRound{"NoSessions", "\xEF\xBB\xBF\"bandF\"\n", 0},
                    EmptyRound{"NoRecords", Converted(kModelBandA, {std::vector<uint8_t>(272 + 32, 0)}), 1},
                    EmptyRound{"OnlyUnwrittenFixes", MarksOnly(), 1}),
    [](const testing::TestParamInfo<EmptyRound>& info) { return std::string(info.param.name); });

TEST(RoundExport, PointsNoMapCanHoldAreLeftOut)
{
    RoundFile rounds;
    RoundSession session;
    session.number = 1;
    const auto fix = [](double longitude, double latitude) {
        RoundFix fix;
        fix.longitude = longitude;
        fix.latitude = latitude;
        return fix;
    };
    // The fixes at longitude 180 and at latitude 91 are expected to be dropped, leaving only (10,
    // 10). The mark at longitude 200 is dropped as well.
    session.fixes = {fix(180.0, 10), fix(10, 91), fix(10, 10)};
    RoundMark mark;
    mark.longitude = 200;
    session.marks.push_back(mark);
    rounds.sessions.push_back(session);
    const std::string gpx = ExportGpx(rounds, kCreator);
    EXPECT_EQ(CountOf(gpx, "<trkpt"), 1u);
    EXPECT_EQ(CountOf(gpx, "<wpt"), 0u);
    // The file's zero time (month 1, day 1 of 2014) is a real date; a month 16 is not, and has no time element.
    RoundFile odd = rounds;
    odd.sessions[0].fixes[2].time = {2016, 16, 1, 0, 0, 0};
    EXPECT_EQ(CountOf(ExportGpx(odd, kCreator), "<time>"), 0u);
}

} // namespace
