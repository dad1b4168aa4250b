/*
 * Turns a loaded RoundFile into text rows for the viewer's tables. Load reads the file once;
 * Distances and Clubs measure the given session again on every call, and Clubs summarises that
 * session alone.
 */
#include "RoundViewerModel.h"

#include "RoundReader.h"
#include "RoundStats.h"

#include <charconv>
#include <span>

namespace teedesk {

namespace {

std::string Metres(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    // A value too long for the 32-byte buffer shows as "?" instead.
    return error == std::errc() ? std::string(text, end) : "?";
}

// A missing or empty value shows as "-".
std::string Shown(const std::optional<std::string>& value) { return value && !value->empty() ? *value : "-"; }

} // namespace

std::optional<RoundViewerModel> RoundViewerModel::Load(const std::string& path)
{
    RoundFile rounds;
    std::string error;
    // The read error is dropped; a file with no session is treated like an unreadable one.
    if (!ReadRoundFile(path, rounds, error) || rounds.sessions.empty())
        return std::nullopt;
    return RoundViewerModel(std::move(rounds));
}

std::vector<SessionRow> RoundViewerModel::Sessions() const
{
    std::vector<SessionRow> rows;
    for (const RoundSession& session : m_rounds.sessions) {
        // Keeps the first 16 characters and puts a space at index 10, the form the SessionRow
        // comment shows.
        std::string when = IsoLocalTime(session.start).substr(0, 16);
        when[10] = ' ';
        rows.push_back({std::move(when), session.golfCourseName, HolesInPlayOrder(session).size()});
    }
    return rows;
}

const RoundSession* RoundViewerModel::Session(int row) const
{
    // Negative and too-large rows both give null.
    const bool valid = row >= 0 && row < static_cast<int>(m_rounds.sessions.size());
    return valid ? &m_rounds.sessions[static_cast<size_t>(row)] : nullptr;
}

std::vector<DistanceRow> RoundViewerModel::Distances(const RoundSession& session) const
{
    std::vector<DistanceRow> rows;
    for (const HoleDistances& hole : MeasureSession(session).holes)
        for (const MarkDistance& distance : hole.marks) {
            const RoundMark& mark = *distance.mark;
            // The stroke reads "P" for a putt, else "S", followed by its additional number.
            rows.push_back({hole.label, (mark.putt ? "P" : "S") + std::to_string(mark.additionalNumber),
                            Shown(mark.club), Shown(mark.lie), distance.metres ? Metres(*distance.metres) : "-"});
        }
    return rows;
}

std::vector<ClubRow> RoundViewerModel::Clubs(const RoundSession& session) const
{
    const SessionDistances distances = MeasureSession(session);
    std::vector<ClubRow> rows;
    // A one-element span makes the club figures cover only this session.
    for (const ClubSummary& club : SummariseClubs(std::span(&distances, 1)))
        rows.push_back({club.club, club.count, Metres(club.averageMetres), Metres(club.longestMetres)});
    return rows;
}

} // namespace teedesk
