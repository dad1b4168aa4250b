/*
 * Runs the built command-line program as a child process in a temporary folder and checks exit
 * statuses, messages and written files for export, plot and stats. The folder holds a simulated
 * two-session play CSV and an unrelated notes file. Cli splits the arguments at spaces, captures
 * standard output and error together into a separate log folder and normalises line ends. Listed
 * shows the folder's contents, proving a failed command leaves nothing behind. TimeZone sets TZ
 * only around a child's start, and xmllint and gpsbabel add checks when installed.
 */
#include "ChildProgram.h"
#include "DeviceModel.h"
#include "RoundsTestSupport.h"
#include "TempDir.h"
#include "UtcTime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace teedesk;
using namespace teedesk::test;

namespace {

const std::string kCli = TEEDESK_CLI_PATH;
// Cli reports -1 when Wait returns no status within this limit.
constexpr std::chrono::seconds kRunLimit{120};

// The computer's time zone as a program started now sees it.
class TimeZone {
public:
    // The child inherits this process's environment, so TZ set here reaches only programs started
    // while the object lives. On Windows an empty value removes the variable.
    explicit TimeZone(const char* zone)
    {
#ifdef _WIN32
        ::_putenv_s("TZ", zone);
#else
        ::setenv("TZ", zone, 1);
#endif
    }
    ~TimeZone()
    {
#ifdef _WIN32
        ::_putenv_s("TZ", "");
#else
        ::unsetenv("TZ");
#endif
    }
};

class RoundCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // A two-session band-A CSV. The tests rely on exactly two sessions, for example when
        // session 3 or 9 is refused.
        WriteText(folder.File("round.csv"), SimulatedCsv(kModelBandA, 2, 21));
        // Has neither a model tag nor a SESSION line, so every command must refuse it as not a
        // play data file.
        WriteText(folder.File("notes.csv"), "shopping list\n");
    }

    // Runs in the folder, the words of `arguments` split at spaces; the exit status, and
    // standard output and error together in `out` (lines as LF).
    int Cli(const std::string& arguments, std::string* out = nullptr)
    {
        // Splitting at whitespace means no single argument can contain a space.
        std::vector<std::string> words{kCli};
        std::istringstream split(arguments);
        for (std::string word; split >> word;)
            words.push_back(word);
        const std::string said = log.File("said");
        // Both streams go to one file, so out holds them interleaved in the order the program
        // wrote them. Keeping that file in log leaves Listed showing only what the program wrote.
        ChildProgram cli(words, said, said, std::nullopt, folder.path());
        const std::optional<int> status = cli.Wait(kRunLimit);
        if (out) {
            *out = ReadText(said);
            // Only the CR of each CRLF pair is removed; a lone CR stays.
            for (size_t at; (at = out->find("\r\n")) != std::string::npos;)
                out->erase(at, 1);
        }
        return status.value_or(-1);
    }

    // The folder's names, one a line, sorted as ls sorts them here.
    std::string Listed() const
    {
        std::vector<std::string> names;
        // directory_iterator order is unspecified, hence the sort. std::sort compares bytes, so
        // "keep.gpx" comes before "notes.csv".
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const std::string& name : names)
            listed += name + "\n";
        return listed;
    }

    TempDir folder;
    TempDir log; // what the program says, kept out of the folder it writes
};

TEST_F(RoundCommands, ExportWritesEachFormat)
{
    struct Case {
        const char* format;
        const char* start;
    };
    // Every format writes to the same out.txt, overwritten on each pass, and only its opening is
    // checked. "GeoJSON" in mixed case is expected to be accepted.
    for (const Case& c : {Case{"gpx", "<?xml"}, Case{"GeoJSON", "{\"type\":\"FeatureCollection\""}, Case{"kml", "<?xml"}}) {
        std::string out;
        EXPECT_EQ(Cli(std::string("export --format ") + c.format + " round.csv -o out.txt", &out), 0) << out;
        EXPECT_TRUE(ReadText(folder.File("out.txt")).starts_with(c.start)) << c.format;
    }
    std::string out;
    // "-o -" sends the export to standard output, where the KML namespace must appear.
    EXPECT_EQ(Cli("export --format kml round.csv -o -", &out), 0);
    EXPECT_NE(out.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
}

TEST_F(RoundCommands, AFileThatIsNotOursIsRefusedAndNothingIsReplaced)
{
    WriteText(folder.File("keep.gpx"), "earlier export\n");
    std::string out;
    // Exit status 1 marks a data error, against 2 for a usage error. The export is refused before
    // keep.gpx is touched.
    EXPECT_EQ(Cli("export --format gpx notes.csv -o keep.gpx", &out), 1);
    EXPECT_EQ(out, "notes.csv: line 1: not a play data file: expected a model tag or a SESSION line\n");
    EXPECT_EQ(ReadText(folder.File("keep.gpx")), "earlier export\n");
    EXPECT_EQ(Cli("plot notes.csv -o keep.gpx"), 1);
    EXPECT_EQ(Cli("stats missing.csv", &out), 1);
    EXPECT_NE(out.find("cannot open missing.csv"), std::string::npos) << out;
    // Exactly the three input files remain, with no partial output beside keep.gpx.
    EXPECT_EQ(Listed(), "keep.gpx\nnotes.csv\nround.csv\n"); // no temporary file left
}

TEST_F(RoundCommands, PlotDrawsTheChosenSession)
{
    std::string out;
    EXPECT_EQ(Cli("plot round.csv --session 2 -o round.svg", &out), 0) << out;
    const std::string svg = ReadText(folder.File("round.svg"));
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
    EXPECT_NE(svg.find("<path class=\"hole\""), std::string::npos);

    // The message names the valid range from the two fixture sessions. Session 0 gets 2, a usage
    // error, while 9 gets 1, a data error.
    EXPECT_EQ(Cli("plot round.csv --session 9 -o other.svg", &out), 1);
    EXPECT_EQ(out, "round.csv holds no SESSION9 (sessions: 1 to 2)\n");
    EXPECT_EQ(Cli("plot round.csv --session 0 -o other.svg"), 2);
}

TEST_F(RoundCommands, StatsListsHolesAndClubs)
{
    std::string out;
    EXPECT_EQ(Cli("stats round.csv", &out), 0) << out;
    EXPECT_TRUE(out.starts_with("SESSION1  ")) << out.substr(0, 200);
    EXPECT_NE(out.find("\nSESSION2  "), std::string::npos);
    // Pins the club table's heading and column order, with the 1W row first.
    EXPECT_NE(out.find("\nclubs (all sessions)\n  club   count  average m  longest m\n  1W  "), std::string::npos) << out;
    EXPECT_EQ(Cli("stats round.csv --session 2", &out), 0);
    EXPECT_EQ(out.find("SESSION1"), std::string::npos);
    EXPECT_EQ(Cli("stats round.csv --session 3"), 1);
}

// The JSON holds what the table shows: the same sessions, marks and club rows.
TEST_F(RoundCommands, StatsJsonMatchesTheTable)
{
    // Each pass compares the JSON and the table from the same session choice: all sessions first,
    // then session 2 alone.
    for (const char* only : {"", " --session 2"}) {
        SCOPED_TRACE(only);
        std::string table;
        ASSERT_EQ(Cli(std::string("stats round.csv") + only, &table), 0) << table;
        std::string out;
        ASSERT_EQ(Cli(std::string("stats round.csv --json") + only, &out), 0) << out;
        const nlohmann::json stats = nlohmann::json::parse(out);
        std::string rebuilt;
        for (const nlohmann::json& session : stats.at("sessions")) {
            // Each JSON session must match a table heading line: SESSION number, start and course
            // name, separated by two spaces.
            EXPECT_NE(table.find("SESSION" + std::to_string(session.at("session").get<int>()) + "  " +
                                 session.at("start").get<std::string>() + "  " +
                                 session.at("golf_course").get<std::string>() + "\n"),
                      std::string::npos);
            for (const nlohmann::json& hole : session.at("holes"))
                for (const nlohmann::json& mark : hole.at("marks")) {
                    EXPECT_TRUE(mark.at("stroke").is_number_integer());
                    EXPECT_TRUE(mark.at("putt").is_boolean());
                    // A mark without a distance shows as "-". Otherwise the distance is printed
                    // with one decimal and " m", so 12.34 becomes "12.3 m", as the table writes
                    // it.
                    char metres[32] = "-";
                    if (!mark.at("metres").is_null())
                        std::snprintf(metres, sizeof metres, "%.1f m", mark.at("metres").get<double>());
                    rebuilt += std::string(metres) + "\n";
                }
        }
        std::string shown; // the distance column of the table, in order
        // Mark rows begin with four spaces after a newline. The distance is the last run of text
        // within the row's final ten characters. For a row ending "   123.4 m", skipping three
        // spaces gives "123.4 m". The ++at steps past the newline just found.
        for (size_t at = 0; (at = table.find("\n    ", at)) != std::string::npos; ++at) {
            const size_t end = table.find('\n', at + 1);
            const std::string line = table.substr(at + 1, end - at - 1);
            const std::string last = line.substr(line.find_first_not_of(' ', line.size() - 10));
            shown += last + "\n";
        }
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(rebuilt, shown);
        ASSERT_FALSE(stats.at("clubs").empty());
        for (const nlohmann::json& club : stats.at("clubs")) {
            char row[96];
            // Rebuilds a club row at the table's widths: the club left-aligned in 6, the count in
            // 6, and the average and longest in 11 each, with one decimal.
            std::snprintf(row, sizeof row, "\n  %-6s%6d%11.1f%11.1f\n", club.at("club").get<std::string>().c_str(),
                          club.at("count").get<int>(), club.at("average_metres").get<double>(),
                          club.at("longest_metres").get<double>());
            EXPECT_NE(table.find(row), std::string::npos) << row;
        }
    }
}

// The watch's local time less `offset` minutes, as gpsbabel writes a UTC time: "2022/10/25,23:16:08".
std::string UtcOf(const std::string& local, int offset)
{
    std::tm time{};
    std::istringstream(local) >> std::get_time(&time, "%Y-%m-%dT%H:%M:%S");
    // Reading the local fields as if they were UTC and subtracting offset×60 gives the real
    // instant. With offset 540, 2022-10-26T08:16:08 becomes 2022/10/25,23:16:08; with -210,
    // 10:00:00 becomes 13:30:00.
    const std::time_t seconds = UtcTime::Seconds(time) - std::time_t{offset} * 60;
    std::tm utc{};
    UtcTime::Fields(seconds, utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d,%H:%M:%S", &utc);
    return text;
}

// GPX times are UTC: taken from the watch's local times with the computer's time zone or
// --utc-offset; GeoJSON and KML keep the local times and say their offset.
TEST_F(RoundCommands, ExportedTimesCarryTheirZone)
{
    struct Case {
        const char* zone; // TZ
        const char* option;
        int offset;
        const char* text;
        const char* says;
    };
    // TZ uses the POSIX form, where "JST-9" is nine hours ahead of UTC. An explicit --utc-offset
    // wins over TZ, as the last case shows with -03:30 under JST-9.
    const Case cases[] = {
        {"JST-9", "", 540, "+09:00", "UTC+09:00 (this computer's time zone; another with --utc-offset)"},
        {"UTC0", "", 0, "+00:00", "UTC+00:00 (this computer's time zone; another with --utc-offset)"},
        {"UTC0", " --utc-offset +09:00", 540, "+09:00", "UTC+09:00 (--utc-offset)"},
        {"JST-9", " --utc-offset -03:30", -210, "-03:30", "UTC-03:30 (--utc-offset)"},
    };
    // Matches gpsbabel's unicsv rows whose name holds a SESSION label and a local timestamp. It
    // captures that local time and the UTC date and time columns that follow it.
    const std::regex waypoint("\"SESSION\\d+, [^\"]*, (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\",([0-9/]+,[0-9:]+)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone + std::string(c.option));
        // Each format prints the same one-line notice of the offset it used. The files checked
        // below are the ones written in this case.
        for (const char* format : {"gpx", "geojson", "kml"}) {
            std::string said;
            int status = 0;
            {
                const TimeZone zone(c.zone); // the program's only, not the checkers'
                status = Cli(std::string("export --format ") + format + " round.csv -o out." + format + c.option, &said);
            }
            EXPECT_EQ(status, 0) << said;
            EXPECT_EQ(said, std::string("the watch's times taken as ") + c.says + "\n");
        }
        const std::string kml = ReadText(folder.File("out.kml"));
        // KML times end in seconds, then the offset, and no "Z" may appear, so no time is written
        // as UTC.
        EXPECT_NE(kml.find(std::string(":00") + c.text + "</when>"), std::string::npos);
        EXPECT_EQ(kml.find("Z</"), std::string::npos);
        const nlohmann::json geojson = nlohmann::json::parse(ReadText(folder.File("out.geojson")));
        for (const nlohmann::json& feature : geojson.at("features")) {
            const nlohmann::json& properties = feature.at("properties");
            // Each feature carries either a time or a start property, and either must end with the
            // case's offset.
            const std::string time = properties.contains("time") ? properties.at("time") : properties.at("start");
            EXPECT_TRUE(time.ends_with(c.text)) << time;
        }

        // Schema validation and the gpsbabel comparison run only when those tools were found.
        if (!kXmllint.empty()) {
            int status = 0;
            const std::string output = RunShell(kXmllint + " --noout --schema " + kGpxSubsetSchema + " " +
                                                    folder.File("out.gpx") + " 2>&1", &status);
            EXPECT_EQ(status, 0) << output;
        }
        if (kGpsbabel.empty())
            continue;
        const std::string table = RunShell(kGpsbabel + " -w -i gpx -f " + folder.File("out.gpx") + " -o unicsv -F -");
        size_t checked = 0;
        for (std::sregex_iterator row(table.begin(), table.end(), waypoint), end; row != end; ++row, ++checked)
            EXPECT_EQ((*row)[2].str(), UtcOf((*row)[1].str(), c.offset)) << (*row)[0].str();
        // Requiring more than ten matches stops the check from passing when the regex matches
        // nothing.
        EXPECT_GT(checked, 10u) << table.substr(0, 300);
    }
    std::string out;
    // A bare "9", with no sign and no minutes, is a usage error (2); only the message's first line
    // is compared.
    EXPECT_EQ(Cli("export --format gpx round.csv -o bad.gpx --utc-offset 9", &out), 2);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "--utc-offset: '9' is no UTC offset: write it +HH:MM or -HH:MM, from -12:00 to +14:00");
}

TEST_F(RoundCommands, AnUnknownFormatIsAUsageError)
{
    // An unknown format is a usage error, and no output file appears.
    EXPECT_EQ(Cli("export --format shp round.csv -o out.shp"), 2);
    EXPECT_EQ(Listed(), "notes.csv\nround.csv\n");
}

TEST_F(RoundCommands, AFileCutShortIsRefusedByEveryCommand)
{
    const std::string whole = ReadText(folder.File("round.csv"));
    // Dropping the last three bytes ends the file inside its final quoted field. Every command
    // must report this with a line number and leave no output behind.
    WriteText(folder.File("cut.csv"), whole.substr(0, whole.size() - 3)); // inside the last field
    for (const char* command :
         {"export --format gpx cut.csv -o out.gpx", "plot cut.csv --session 1 -o out.svg", "stats cut.csv"}) {
        std::string out;
        EXPECT_EQ(Cli(command, &out), 1) << command;
        EXPECT_TRUE(out.starts_with("cut.csv: line ")) << out;
        EXPECT_TRUE(out.ends_with(": the file ends inside a quoted field: it looks cut short\n")) << out;
    }
    EXPECT_EQ(Listed(), "cut.csv\nnotes.csv\nround.csv\n");
}

} // namespace
