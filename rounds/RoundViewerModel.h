#pragma once
// What the round viewer shows, as text, without the window: the list of sessions and, for the
// chosen one, every mark's distance and each club's figures. The window puts these rows in its
// tables and draws the picture LayOutRound makes.

#include "Round.h"

#include <optional>
#include <string>
#include <vector>

namespace teedesk {

struct SessionRow {
    std::string when; // "2016-05-12 08:30"
    std::string golfCourse;
    size_t holes = 0;
};

struct DistanceRow {
    std::string hole;   // as HoleLabel gives it
    std::string stroke; // "S2", "P1"
    std::string club;   // "-" where none is recorded
    std::string lie;
    std::string metres; // "123.4", or "-" where none can be measured
};

struct ClubRow {
    std::string club;
    int count = 0;
    std::string averageMetres;
    std::string longestMetres;
};

class RoundViewerModel {
public:
    explicit RoundViewerModel(RoundFile rounds) : m_rounds(std::move(rounds)) {}

    // The rounds of the file at `path`; none when it cannot be read or holds no session,
    // as then there is nothing to show.
    static std::optional<RoundViewerModel> Load(const std::string& path);

    const RoundFile& rounds() const { return m_rounds; }
    std::vector<SessionRow> Sessions() const;
    // The session of a list row; null for a row that is not one.
    const RoundSession* Session(int row) const;
    std::vector<DistanceRow> Distances(const RoundSession& session) const;
    std::vector<ClubRow> Clubs(const RoundSession& session) const;

private:
    RoundFile m_rounds;
};

} // namespace teedesk
