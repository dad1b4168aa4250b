/*
 * Registers the export, plot and stats subcommands, which each read a play data CSV file or
 * standard input into a RoundFile through Read. export turns the rounds into GPX, GeoJSON or KML,
 * reading the watch's times at a fixed offset or the computer's zone. plot lays out one session
 * and renders it as SVG. stats measures each chosen session's mark distances and prints them per
 * hole and per club, as an aligned table or as JSON. Output goes through OutputFile::WriteWhole
 * with "-" for standard output, and each callback only stores a closure in run that reads the
 * option struct later.
 */
#include "Commands.h"
#include "OutputFile.h"
#include "RoundExport.h"
#include "RoundPlot.h"
#include "RoundReader.h"
#include "RoundStats.h"
#include "StandardInput.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace teedesk::cli {

namespace {

// Passed to ExportRounds as the creator text: "TeeDesk " followed by the version the build
// defines.
constexpr const char* kCreator = "TeeDesk " TEEDESK_VERSION;

struct ExportOptions {
    std::string format;
    std::string csvPath;
    std::string outPath;
    std::optional<int> utcOffset; // minutes; none: the computer's time zone
};

// Offsets east of UTC reach +14:00, west -12:00.
constexpr int kMaxUtcOffsetMinutes = 14 * 60;

// "+09:00" or "-03:30"; none when it is no offset.
std::optional<int> ParseUtcOffset(const std::string& text)
{
    // Sign and colon must sit in fixed places in exactly six characters, so "+9:00" and
    // "+09:00:00" are refused.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    int hours = 0, minutes = 0;
    const char* start = text.data();
    // Each field must use both its digits: "+0a:00" stops early and fails. Hours are not bounded
    // here, but the range check below refuses "+15:00" (900 > 840).
    if (std::from_chars(start + 1, start + 3, hours).ptr != start + 3 ||
        std::from_chars(start + 4, start + 6, minutes).ptr != start + 6 || minutes > 59)
        return std::nullopt;
    // "-03:30" gives -(3 * 60 + 30) = -210 minutes.
    const int offset = (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    if (offset > kMaxUtcOffsetMinutes || offset < -12 * 60)
        return std::nullopt;
    return offset;
}

struct PlotOptions {
    std::string csvPath;
    int session = 0; // 0: the first one
    std::string outPath;
    double width = PlotSize{}.width;
    double height = PlotSize{}.height;
};

struct StatsOptions {
    std::string csvPath;
    int session = 0; // 0: every session
    bool json = false;
};

// Bounds said as a person writes them: CLI11's own range check prints every digit of a double.
CLI::Validator Between(int min, int max)
{
    // Built once and kept in the lambda, so every message names the bounds in whole numbers, e.g.
    // "300 to 8000".
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // strtod must use the whole text, and the negated test also refuses NaN, where both
            // comparisons are false; with min 300, "299.5" fails and "300" passes. An empty result
            // means accepted.
            if (text.empty() || *end != 0 || !(value >= min && value <= max))
                return "'" + text + "' is not a number from " + range;
            return {};
        },
        "from " + range);
}

CLI::Validator SessionNumber()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int value = 0;
            // The whole text must be an integer of at least 1: "0", "-1" and "2x" are refused, and
            // so is a value beyond int's range, through the error code.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1)
                return "'" + text + "' is no session number: they count from 1 (SESSION1)";
            return {};
        },
        "from 1");
}

int WriteOutput(const std::string& path, const std::string& content)
{
    return OutputFile::WriteWhole(path, content.data(), content.size()) ? kExitOk : kExitFailed;
}

bool Read(const std::string& csvPath, RoundFile& rounds)
{
    StandardInput input;
    // An empty path means Resolve refused the input, e.g. beyond kMaxRoundFileBytes.
    const std::string path = input.Resolve(csvPath, kMaxRoundFileBytes);
    if (path.empty())
        return false;
    std::string error;
    if (ReadRoundFile(path, rounds, error))
        return true;
    // The copy's name means nothing to the user.
    for (size_t at; path != csvPath && (at = error.find(path)) != std::string::npos;)
        error.replace(at, path.size(), input.Shown(path));
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

const RoundSession* FindSession(const RoundFile& rounds, int number, const std::string& path)
{
    // On a miss, the message names the file's first and last stored session numbers, or says it
    // holds none.
    if (const RoundSession* session = rounds.Find(number))
        return session;
    if (rounds.sessions.empty())
        std::fprintf(stderr, "%s holds no session\n", path.c_str());
    else
        std::fprintf(stderr, "%s holds no SESSION%d (sessions: %d to %d)\n", path.c_str(), number,
                     rounds.sessions.front().number, rounds.sessions.back().number);
    return nullptr;
}

int Export(const ExportOptions& options)
{
    // Checked before anything is read, so an export never replaces its own input.
    if (OutputFile::IsInput(options.outPath, options.csvPath))
        return kExitFailed;
    RoundFile rounds;
    if (!Read(options.csvPath, rounds))
        return kExitFailed;
    const std::optional<RoundFormat> format = ParseRoundFormat(options.format);
    // CLI11 has already limited the text to gpx, geojson or kml; a failure here still counts as a
    // usage error.
    if (!format)
        return kExitUsage;
    std::set<int> used;
    // ExportRounds calls this for each time. The set collects every offset used, sorted and once
    // each, so a computer zone that changes within the file lists all its offsets.
    const UtcOffsetOf offset = [&](const RoundTime& time) {
        const std::optional<int> minutes = options.utcOffset ? options.utcOffset : ComputerUtcOffset(time);
        if (minutes)
            used.insert(*minutes);
        return minutes;
    };
    const int status = WriteOutput(options.outPath, ExportRounds(rounds, *format, kCreator, offset));
    // Printed only after a successful write and only when some offset was used; it goes to stderr,
    // so standard output holds only the export.
    if (status == kExitOk && !used.empty()) {
        std::string offsets;
        for (const int minutes : used)
            offsets += (offsets.empty() ? "" : ", ") + UtcOffsetText(minutes);
        std::fprintf(stderr, "the watch's times taken as UTC%s (%s)\n", offsets.c_str(),
                     options.utcOffset ? "--utc-offset" : "this computer's time zone; another with --utc-offset");
    }
    return status;
}

int Plot(const PlotOptions& options)
{
    if (OutputFile::IsInput(options.outPath, options.csvPath))
        return kExitFailed;
    RoundFile rounds;
    if (!Read(options.csvPath, rounds))
        return kExitFailed;
    const RoundSession* session = nullptr;
    // Without --session, the first stored session is taken whatever its number; on an empty file
    // FindSession is asked for 1 so its "holds no session" message is printed.
    if (options.session == 0 && !rounds.sessions.empty())
        session = &rounds.sessions.front();
    else
        session = FindSession(rounds, options.session == 0 ? 1 : options.session, options.csvPath);
    if (!session)
        return kExitFailed;
    return WriteOutput(options.outPath, RenderRoundSvg(LayOutRound(*session, {options.width, options.height})));
}

std::string Metres(double value)
{
    char text[32];
    // One decimal, fixed; "?" only if the text does not fit.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text, end) : "?";
}

// Pads ASCII columns; names that may hold wide characters come last on their lines.
std::string Left(const std::string& text, size_t width) { return text.size() >= width ? text : text + std::string(width - text.size(), ' '); }
// Text already as wide as the column comes back whole, so a long value shifts the row rather than
// being cut.
std::string Right(const std::string& text, size_t width) { return text.size() >= width ? text : std::string(width - text.size(), ' ') + text; }

// A missing value and an empty one are both shown as "-".
std::string Shown(const std::optional<std::string>& value) { return value && !value->empty() ? *value : "-"; }

// To the decimetre, as the table shows them.
nlohmann::json Decimetres(std::optional<double> metres)
{
    // Missing or non-finite distances become JSON null; others are rounded to one decimal, e.g.
    // 123.46 becomes 123.5.
    if (!metres || !std::isfinite(*metres))
        return nullptr;
    return std::round(*metres * 10) / 10;
}

nlohmann::json Optional(const std::optional<std::string>& value)
{
    // An empty string becomes null, as a missing one does.
    return value && !value->empty() ? nlohmann::json(*value) : nullptr;
}

// One object: sessions holding holes holding marks, plus a per-club summary; session.session and
// distance.mark point into the RoundFile that Stats keeps alive while this runs.
nlohmann::json StatsJson(const std::vector<SessionDistances>& measured, const std::vector<ClubSummary>& clubs)
{
    nlohmann::json sessions = nlohmann::json::array();
    for (const SessionDistances& session : measured) {
        nlohmann::json holes = nlohmann::json::array();
        for (const HoleDistances& hole : session.holes) {
            nlohmann::json marks = nlohmann::json::array();
            for (const MarkDistance& distance : hole.marks)
                marks.push_back({{"putt", distance.mark->putt},
                                 {"stroke", distance.mark->additionalNumber},
                                 {"club", Optional(distance.mark->club)},
                                 {"lie", Optional(distance.mark->lie)},
                                 {"metres", Decimetres(distance.metres)}});
            holes.push_back({{"label", hole.label},
                             {"course_id", hole.hole.courseId},
                             {"hole", hole.hole.hole},
                             {"marks", std::move(marks)}});
        }
        sessions.push_back({{"session", session.session->number},
                            {"start", IsoLocalTime(session.session->start)},
                            {"golf_course", session.session->golfCourseName},
                            {"holes", std::move(holes)}});
    }
    nlohmann::json summaries = nlohmann::json::array();
    for (const ClubSummary& club : clubs)
        summaries.push_back({{"club", club.club},
                             {"count", club.count},
                             {"average_metres", Decimetres(club.averageMetres)},
                             {"longest_metres", Decimetres(club.longestMetres)}});
    return {{"sessions", std::move(sessions)}, {"clubs", std::move(summaries)}};
}

int Stats(const StatsOptions& options)
{
    RoundFile rounds;
    if (!Read(options.csvPath, rounds))
        return kExitFailed;
    std::vector<const RoundSession*> chosen;
    // A session number measures just that session; 0 measures every session in the order stored.
    if (options.session != 0) {
        const RoundSession* session = FindSession(rounds, options.session, options.csvPath);
        if (!session)
            return kExitFailed;
        chosen.push_back(session);
    } else {
        for (const RoundSession& session : rounds.sessions)
            chosen.push_back(&session);
    }

    std::vector<SessionDistances> measured;
    for (const RoundSession* session : chosen)
        measured.push_back(MeasureSession(*session));

    // The table and the JSON take the club summary from the same measured sessions.
    if (options.json) {
        PrintJson(StatsJson(measured, SummariseClubs(measured)));
        return kExitOk;
    }
    std::string out;
    for (const SessionDistances& session : measured) {
        out += "SESSION" + std::to_string(session.session->number) + "  " + IsoLocalTime(session.session->start) + "  " +
               session.session->golfCourseName + "\n";
        if (session.holes.empty())
            out += "  no marks\n";
        for (const HoleDistances& hole : session.holes) {
            out += "  " + hole.label + "\n";
            for (const MarkDistance& distance : hole.marks) {
                const RoundMark& mark = *distance.mark;
                // A stroke mark numbered 2 with club 7I, lie FW and 150.0 m gives "S2", "7I" and
                // "FW" padded to 5, 5 and 9 bytes, then "150.0 m" right-aligned in 10.
                out += "    " + Left(std::string(mark.putt ? "P" : "S") + std::to_string(mark.additionalNumber), 5) +
                       Left(Shown(mark.club), 5) + Left(Shown(mark.lie), 9) +
                       Right(distance.metres ? Metres(*distance.metres) + " m" : "-", 10) + "\n";
            }
        }
    }
    const std::vector<ClubSummary> clubs = SummariseClubs(measured);
    // The heading says whether the club summary covers one session or all of them.
    out += options.session != 0 ? "clubs\n" : "clubs (all sessions)\n";
    out += "  " + Left("club", 6) + Right("count", 6) + Right("average m", 11) + Right("longest m", 11) + "\n";
    for (const ClubSummary& club : clubs)
        out += "  " + Left(club.club, 6) + Right(std::to_string(club.count), 6) + Right(Metres(club.averageMetres), 11) +
               Right(Metres(club.longestMetres), 11) + "\n";
    // The table takes the same WriteWhole path as the other outputs, with "-" for standard output.
    return WriteOutput("-", out);
}

} // namespace

void AddRoundCommands(CLI::App& app, CommandRunner& run)
{
    auto exporting = std::make_shared<ExportOptions>();
    CLI::App* exportCommand = app.add_subcommand("export", "write the rounds of a play data CSV file as GPX, GeoJSON or KML");
    // With ignore_case the transform hands on the listed spelling, so "GPX" reaches
    // ParseRoundFormat as "gpx".
    exportCommand->add_option("--format", exporting->format, "gpx, geojson or kml")
        ->required()
        ->transform(CLI::IsMember({"gpx", "geojson", "kml"}, CLI::ignore_case));
    exportCommand->add_option("CSV", exporting->csvPath, "a play data CSV file (- for standard input)")->required();
    exportCommand->add_option("-o", exporting->outPath, "the file to write (- for standard output)")
        ->type_name("OUT")
        ->required();
    exportCommand
        ->add_option_function<std::string>(
            "--utc-offset",
            [exporting](const std::string& text) {
                // The offset is parsed while the command line is read; a bad one throws
                // ValidationError, so the run never starts.
                exporting->utcOffset = ParseUtcOffset(text);
                if (!exporting->utcOffset)
                    throw CLI::ValidationError("--utc-offset", "'" + text + "' is no UTC offset: write it +HH:MM or "
                                                                           "-HH:MM, from -12:00 to +14:00");
            },
            "the watch's UTC offset, +HH:MM or -HH:MM (default: this computer's time zone)")
        ->type_name("OFFSET");
    exportCommand->callback([&run, exporting] { run = [exporting](CliContext&) { return Export(*exporting); }; });

    auto plot = std::make_shared<PlotOptions>();
    CLI::App* plotCommand = app.add_subcommand("plot", "draw one round of a play data CSV file as SVG");
    plotCommand->add_option("CSV", plot->csvPath, "a play data CSV file (- for standard input)")->required();
    // The validator allows only 1 and up, so session 0 (the first one) is reached only by leaving
    // the option out.
    plotCommand->add_option("--session", plot->session, "the session number N of SESSIONN (default: the first)")
        ->type_name("N")
        ->check(SessionNumber());
    // Defaults come from PlotSize; the bounds apply only to values given on the command line.
    plotCommand->add_option("--width", plot->width, "picture width in pixels")->check(Between(300, 8000));
    plotCommand->add_option("--height", plot->height, "picture height in pixels")->check(Between(200, 8000));
    plotCommand->add_option("-o", plot->outPath, "the SVG file to write (- for standard output)")
        ->type_name("OUT")
        ->required();
    plotCommand->callback([&run, plot] { run = [plot](CliContext&) { return Plot(*plot); }; });

    auto stats = std::make_shared<StatsOptions>();
    CLI::App* statsCommand = app.add_subcommand("stats", "print shot distances per hole and per club");
    statsCommand->add_option("CSV", stats->csvPath, "a play data CSV file (- for standard input)")->required();
    statsCommand->add_option("--session", stats->session, "only session N (default: every session)")
        ->type_name("N")
        ->check(SessionNumber());
    statsCommand->add_flag("--json", stats->json, "print the distances as one JSON object (see the manual)");
    statsCommand->callback([&run, stats] { run = [stats](CliContext&) { return Stats(*stats); }; });
}

} // namespace teedesk::cli
