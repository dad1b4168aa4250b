/*
 * Measures how far the ball went between consecutive marks of each hole and sums those distances
 * per club. MeasureSession groups a session's marks by hole in play order and stores, on each mark
 * but the last of its hole, the great-circle distance to the next one. SummariseClubs then counts
 * and averages those distances across any number of measured sessions. Results hold pointers into
 * the session, so it must outlive them.
 */
#include "RoundStats.h"

#include "SessionLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace teedesk {

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Sorting rank: the watch's clubs in their own order, then any other name, then the
// models without clubs.
std::pair<int, std::string> ClubRank(const std::string& club)
{
    // Clubs found in kClubNames rank by their index; any other name ranks 1000 and sorts by name,
    // ahead of "shot" at 1001 and "putt" at 1002.
    for (size_t k = 0; k < kClubNames.size(); ++k)
        if (club == kClubNames[k])
            return {static_cast<int>(k), {}};
    if (club == "shot")
        return {1001, {}};
    if (club == "putt")
        return {1002, {}};
    return {1000, club};
}

} // namespace

double HaversineMetres(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double phi1 = Radians(latitude1);
    const double phi2 = Radians(latitude2);
    const double sinHalfLatitude = std::sin((phi2 - phi1) / 2);
    const double sinHalfLongitude = std::sin(Radians(longitude2 - longitude1) / 2);
    const double h = sinHalfLatitude * sinHalfLatitude + std::cos(phi1) * std::cos(phi2) * sinHalfLongitude * sinHalfLongitude;
    // Clamping h at 1 keeps rounding error from pushing asin's argument past 1, which would give
    // NaN for near-antipodal points.
    return 2 * kEarthMeanRadiusMetres * std::asin(std::sqrt(std::min(1.0, h)));
}

std::string ClubKey(const RoundMark& mark)
{
    // An empty club string counts as no club, so the mark falls back to "putt" or "shot".
    if (mark.club && !mark.club->empty())
        return *mark.club;
    return mark.putt ? "putt" : "shot";
}

SessionDistances MeasureSession(const RoundSession& session)
{
    SessionDistances result;
    result.session = &session;
    for (const HoleKey& key : HolesInPlayOrder(session)) {
        HoleDistances hole;
        hole.hole = key;
        hole.label = HoleLabel(session, key);
        // Every mark is scanned for every hole, so each hole keeps its marks in recorded order.
        for (const RoundMark& mark : session.marks)
            if (HoleKey{mark.courseId, mark.hole} == key)
                hole.marks.push_back({&mark, std::nullopt});
        // A hole without marks gets no entry in the result.
        if (hole.marks.empty())
            continue;
        // Each mark gets the distance to its successor; the last stays empty, so three marks give
        // two distances.
        for (size_t k = 0; k + 1 < hole.marks.size(); ++k) {
            const RoundMark& from = *hole.marks[k].mark;
            const RoundMark& to = *hole.marks[k + 1].mark;
            if (IsMappable(from.latitude, from.longitude) && IsMappable(to.latitude, to.longitude))
                hole.marks[k].metres = HaversineMetres(from.latitude, from.longitude, to.latitude, to.longitude);
        }
        result.holes.push_back(std::move(hole));
    }
    return result;
}

std::vector<ClubSummary> SummariseClubs(std::span<const SessionDistances> sessions)
{
    std::map<std::string, ClubSummary> clubs;
    for (const SessionDistances& session : sessions)
        for (const HoleDistances& hole : session.holes)
            for (const MarkDistance& distance : hole.marks) {
                // Marks without a distance, such as a hole's last or an unmappable one, are not
                // counted.
                if (!distance.metres)
                    continue;
                const std::string key = ClubKey(*distance.mark);
                ClubSummary& summary = clubs[key];
                summary.club = key;
                ++summary.count;
                summary.averageMetres += *distance.metres; // the sum until the end
                summary.longestMetres = std::max(summary.longestMetres, *distance.metres);
            }
    std::vector<ClubSummary> result;
    for (auto& [key, summary] : clubs) {
        // Count is at least 1, since an entry exists only after a counted distance; 150 and 170
        // metres average to 160.
        summary.averageMetres /= summary.count;
        result.push_back(summary);
    }
    std::sort(result.begin(), result.end(),
              [](const ClubSummary& a, const ClubSummary& b) { return ClubRank(a.club) < ClubRank(b.club); });
    return result;
}

} // namespace teedesk
