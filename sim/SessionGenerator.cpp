// Realistic rounds for the simulated watch, in the byte layout the watch sends: a header (names
// in code page 932, coordinate bases, GCID) and record slots ending in a zero time word.

#include "SimulatedWatch.h"

#include "ByteOrder.h"
#include "Cp932Converter.h"
#include "DeviceModel.h"
#include "SessionLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string_view>

namespace teedesk::sim {

namespace {

// Club codes stored in a mark record; only these values are produced by the generator.
constexpr uint8_t kClubDriver = 0, kClub3W = 1, kClub5W = 2, kClub4U = 7, kClub5U = 8, kClub5I = 12, kClub6I = 13,
                  kClub7I = 14, kClub8I = 15, kClub9I = 16, kClubPW = 17, kClubAW = 18, kClubSW = 19, kClubPT = 21;
// A tee shot gets kLieNone, and later shots get fairway or rough.
constexpr uint8_t kLieNone = 0, kLieFairway = 1, kLieRough = 2;

struct GolfCourse {
    const char* name;      // UTF-8 here, code page 932 in the header
    const char* courses[3]; // course ids 1, 2, 3
    // The base is in the header's coordinate units. latitudeBase divided by kUnitsPerDegree gives
    // the degrees at which the metre scale of longitude is taken.
    int32_t longitudeBase;
    int32_t latitudeBase;
    uint16_t gcid;
};

// GenerateRound picks one of these four courses per round with the round's dice.
constexpr GolfCourse kGolfCourses[] = {
    {"富士見ヶ丘カントリー倶楽部", {"東コース", "西コース", "南コース"}, 83358000, 21210000, 1203},
    {"さくら台ゴルフクラブ", {"桜コース", "紅葉コース", "銀杏コース"}, 84060000, 21432000, 2417},
    {"琵琶湖レイクサイドゴルフ場", {"レイクコース", "ヒルコース", "森林コース"}, 81630000, 21030000, 3088},
    {"阿蘇高原ゴルフリゾート", {"ＯＵＴ", "ＩＮ", "高原コース"}, 78660000, 19734000, 4552},
};

// Pars for course ids 1 to 3, nine holes each; each row adds up to 36.
constexpr int kParsOfNine[3][9] = {
    {4, 4, 3, 5, 4, 4, 3, 4, 5},
    {4, 5, 4, 3, 4, 4, 5, 3, 4},
    {5, 4, 3, 4, 4, 3, 4, 5, 4},
};

// The names are our own constants; one the code page cannot hold shows as "?" in the round
// rather than as a name left empty without a word.
std::string EncodeCp932(std::string_view utf8)
{
    std::string out;
    if (Cp932Converter::Encode(utf8, out) != Cp932Encoding::Done)
        return "?";
    return out;
}

// Whole-number draws from the raw generator, so the bytes do not depend on the library's
// distributions.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    // Inclusive on both ends. For example, Between(1, 3) takes the draw modulo 3, which gives 0 to
    // 2, and adds 1.
    int Between(int low, int high) { return low + static_cast<int>(engine_() % static_cast<uint32_t>(high - low + 1)); }
    // True for 30 of the 100 values 0 to 99 when percent is 30.
    bool Chance(int percent) { return Between(0, 99) < percent; }
    // Divides a 32-bit draw by 2^32, so the result lies in [low, high).
    double Uniform(double low, double high) { return low + (high - low) * (engine_() / 4294967296.0); }

private:
    // The standard fixes mt19937's output for a given seed, so the same seed gives the same round.
    std::mt19937 engine_;
};

struct Point {
    double east = 0; // metres from the course's base point
    double north = 0;
};

// Heading 0 is north and 90 is east, hence sine for east and cosine for north. For example,
// heading 90 and 100 m adds 100 to east.
Point Toward(Point from, double headingDegrees, double metres)
{
    const double radians = headingDegrees * std::numbers::pi / 180.0;
    return {from.east + metres * std::sin(radians), from.north + metres * std::cos(radians)};
}

double Distance(Point a, Point b) { return std::hypot(a.east - b.east, a.north - b.north); }

// t = 0 gives a, and t = 1 gives b.
Point Lerp(Point a, Point b, double t) { return {a.east + (b.east - a.east) * t, a.north + (b.north - a.north) * t}; }

struct Hole {
    int par;
    Point tee;
    Point green;
};

// The same course is laid out the same way in every round.
std::vector<Hole> LayOut(const GolfCourse& golfCourse, int courseId)
{
    // The seed depends only on the course. For example, gcid 1203 and course 2 give 1203 × 31 + 2
    // = 37295, so a nine's layout is the same in every round.
    Dice dice(golfCourse.gcid * 31u + static_cast<uint32_t>(courseId));
    std::vector<Hole> holes;
    // The three nines start 60 m from the base point at headings 0, 120 and 240 degrees, so they
    // spread out in different directions.
    Point position = Toward({}, (courseId - 1) * 120.0, 60);
    double heading = (courseId - 1) * 120.0 + 60.0;
    for (int h = 0; h < 9; ++h) {
        const int par = kParsOfNine[courseId - 1][h];
        // Hole length comes from the par: 130 to 190 m for par 3, 300 to 410 m for par 4, and 440
        // to 530 m otherwise.
        const double length = par == 3 ? dice.Between(130, 190) : par == 4 ? dice.Between(300, 410) : dice.Between(440, 530);
        const Point tee = Toward(position, heading, dice.Between(30, 60));
        // The green lies up to 15 degrees either side of the current heading.
        const Point green = Toward(tee, heading + dice.Between(-15, 15), length);
        holes.push_back({par, tee, green});
        position = green;
        // Nine turns of 40 degrees make a full 360.
        heading += 40.0; // nine holes loop back towards the clubhouse
    }
    return holes;
}

// Picks the club for the distance to the shot's target. For example, 150 m is not over 150 but is
// over 140, so it gives the 7 iron. The driver comes only from PlayHole's tee-shot rule.
uint8_t ClubFor(double metres)
{
    if (metres > 230) return kClub3W;
    if (metres > 205) return kClub5W;
    if (metres > 185) return kClub4U;
    if (metres > 170) return kClub5U;
    if (metres > 160) return kClub5I;
    if (metres > 150) return kClub6I;
    if (metres > 140) return kClub7I;
    if (metres > 128) return kClub8I;
    if (metres > 115) return kClub9I;
    if (metres > 95) return kClubPW;
    if (metres > 65) return kClubAW;
    return kClubSW;
}

class RoundWriter {
public:
    RoundWriter(Dice& dice, const GolfCourse& golfCourse, uint16_t modelIndex)
        : dice_(dice), golfCourse_(golfCourse), modelIndex_(modelIndex),
          metresToLongitude_(kUnitsPerDegree / (111320.0 * std::cos(golfCourse.latitudeBase / kUnitsPerDegree *
                                                                      std::numbers::pi / 180.0))),
          metresToLatitude_(kUnitsPerDegree / 111320.0)
    {
    }

    void StartAt(int year, int month, int day, int secondsOfDay)
    {
        year_ = year;
        month_ = month;
        day_ = day;
        secondsOfDay_ = secondsOfDay;
        // The first seconds over 3 record no fix, and the last 3 record a weak one (see NextFix).
        acquiring_ = dice_.Between(5, 9); // the receiver needs a few seconds after the round starts
    }

    void PlayHole(const Hole& hole, uint8_t courseId, uint8_t holeNumber)
    {
        courseId_ = courseId;
        holeNumber_ = holeNumber;
        // Shots to reach the green are par − 2 plus an offset drawn from the table. For example,
        // par 4 with offset 0 takes 2 shots. Par 3 with −1 would be 0, so it is raised to 1.
        int toGreen = std::max(1, hole.par - 2 + std::array{-1, 0, 0, 0, 1, 1, 2}[dice_.Between(0, 6)]);
        // Two putts in three of the five slots, one and three putts in one each.
        const int putts = std::array{1, 2, 2, 2, 3}[dice_.Between(0, 4)];
        Point ball = hole.tee;
        int stroke = 0;
        for (int shot = 0; shot < toGreen; ++shot) {
            const bool last = shot + 1 == toGreen;
            // The last shot lands within 8 m of the green point. Each earlier shot aims at
            // 1/(shots left) of the remaining way, so the shots left share the distance evenly,
            // with up to 18 m of scatter.
            const Point target = last ? Toward(hole.green, dice_.Between(0, 359), dice_.Between(0, 8))
                                      : Toward(Lerp(ball, hole.green, 1.0 / (toGreen - shot)), dice_.Between(0, 359),
                                               dice_.Between(0, 18));
            // The distance to the green, not to the target, decides whether a practice swing may
            // happen (over 60 m only).
            const double distance = Distance(ball, hole.green);
            uint8_t club = ClubFor(Distance(ball, target));
            // On par 4 and 5 the tee shot ignores ClubFor: the driver in 85 of 100 cases,
            // otherwise the 3 wood.
            if (shot == 0 && hole.par >= 4)
                club = dice_.Chance(85) ? kClubDriver : kClub3W;
            const uint8_t lie = shot == 0 ? kLieNone : dice_.Chance(65) ? kLieFairway : kLieRough;
            Stand(ball, dice_.Between(8, 14), ++stroke, false, club, lie, distance > 60 && dice_.Chance(30));
            Walk(ball, target, dice_.Uniform(3.5, 4.5));
            ball = target;
        }
        for (int putt = 0; putt < putts; ++putt) {
            Stand(ball, dice_.Between(8, 12), ++stroke, true, kClubPT, kLieNone, false);
            // Each putt but the last covers 85% of the gap that is left, and the last one reaches
            // the green point.
            const Point next = putt + 1 == putts ? hole.green : Lerp(ball, hole.green, 0.85);
            Walk(ball, next, 1.2);
            ball = next;
        }
        // Stroke 0 stands a few seconds after holing out without recording a mark.
        Stand(ball, dice_.Between(5, 10), 0, false, 0, 0, false);
    }

    // Between holes the watch records nothing; the clock runs on.
    void Pause(int seconds) { secondsOfDay_ = std::min(secondsOfDay_ + seconds, 24 * 3600 - 1); }

    std::vector<uint8_t> Finish()
    {
        using Header = SessionHeader;
        // The header is zero-filled, so a name shorter than its room ends in NUL bytes.
        std::vector<uint8_t> bytes(Header::kSize, 0);
        // Course id 0 is never used, so the golf course name may run on up to course 1's name.
        PutText(bytes, Header::kGolfCourseNameOffset, EncodeCp932(golfCourse_.name),
                Header::kCourseNamesOffset + Header::kCourseNameStride - Header::kGolfCourseNameOffset - 1);
        // Course c's name goes at kCourseNamesOffset + c × stride; slot 0 is left empty.
        for (int c = 1; c <= 3; ++c) {
            const size_t offset = Header::kCourseNamesOffset + Header::kCourseNameStride * static_cast<size_t>(c);
            PutText(bytes, offset, EncodeCp932(golfCourse_.courses[c - 1]), Header::kCourseNameStride - 1);
        }
        WriteI32Le(bytes.data() + Header::kLongitudeBaseOffset, golfCourse_.longitudeBase);
        WriteI32Le(bytes.data() + Header::kLatitudeBaseOffset, golfCourse_.latitudeBase);
        WriteU16Le(bytes.data() + Header::kGolfCourseIdOffset, golfCourse_.gcid);
        bytes.insert(bytes.end(), records_.begin(), records_.end());
        bytes.resize(bytes.size() + SessionRecord::kSize, 0); // the last slot: time word 0 ends the list
        return bytes;
    }

private:
    static void PutText(std::vector<uint8_t>& bytes, size_t offset, const std::string& text, size_t room)
    {
        // Copies at most `room` bytes, so a longer name is cut short, and the zero fill supplies
        // its end.
        std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), room));
    }

    uint32_t PackedTime() const
    {
        // For example, 30645 seconds gives 8:30:45.
        const int hour = secondsOfDay_ / 3600, minute = secondsOfDay_ / 60 % 60, second = secondsOfDay_ % 60;
        return PackedDateTime::Pack(year_, month_, day_, hour, minute, second).word;
    }

    // Fix quality: no fix at the start, short stretches under trees, 3D fixes otherwise.
    void NextFix()
    {
        int mode, satellites;
        if (acquiring_ > 0) {
            // During acquisition, the early seconds have no fix with 0 to 2 satellites, and the
            // last 3 have mode 1 with 3 satellites.
            mode = acquiring_ > 3 ? 0 : 1;
            satellites = acquiring_ > 3 ? dice_.Between(0, 2) : 3;
            --acquiring_;
        } else if (shaded_ > 0) {
            mode = dice_.Chance(60) ? 1 : 2;
            satellites = dice_.Between(3, 4);
            --shaded_;
        } else {
            // A shaded stretch of 3 to 8 seconds starts in about 1 second of 100 with a good fix.
            if (dice_.Chance(1))
                shaded_ = dice_.Between(3, 8);
            mode = dice_.Chance(85) ? 3 : 2;
            satellites = mode == 3 ? dice_.Between(6, 12) : dice_.Between(4, 6);
        }
        // With a 2D or 3D fix the type is 2 in 20 of 100 cases and 1 otherwise. Without such a fix
        // it is 0.
        fix_.fixType = static_cast<uint8_t>(mode >= 2 ? (dice_.Chance(20) ? 2 : 1) : 0);
        fix_.fixMode = static_cast<uint8_t>(mode);
        fix_.satellites = static_cast<uint8_t>(satellites);
    }

    // A shot's club, putt flag and lie go in `shot`; the rest comes from the writer's state.
    void Record(Point at, RecordType type, uint8_t additional, RecordFields shot = {})
    {
        RecordFields fields = shot;
        fields.time = PackedTime();
        // Offsets are metres from the base point converted to coordinate units. ToUnits then
        // rounds them and clamps them to the 16-bit field.
        fields.longitudeOffset = ToUnits(at.east * metresToLongitude_);
        fields.latitudeOffset = ToUnits(at.north * metresToLatitude_);
        fields.additionalNumber = additional;
        fields.satellites = fix_.satellites;
        fields.fixType = fix_.fixType;
        fields.fixMode = fix_.fixMode;
        fields.courseId = courseId_;
        fields.hole = holeNumber_;
        fields.type = type;
        uint8_t slot[SessionRecord::kSize];
        fields.EncodeTo(slot);
        records_.insert(records_.end(), slot, slot + sizeof slot);
    }

    // Rounds to the nearest whole number and clamps to ±32767. For example, 40000.4 becomes 32767.
    static int16_t ToUnits(double value) { return static_cast<int16_t>(std::clamp(std::lround(value), -32767L, 32767L)); }

    void Fix(Point at)
    {
        NextFix();
        // Scatter is ±1.5 m with a 2D or 3D fix, and ±12 m otherwise.
        const double spread = fix_.fixMode >= 2 ? 1.5 : 12.0;
        Record({at.east + dice_.Uniform(-spread, spread), at.north + dice_.Uniform(-spread, spread)},
               RecordType::GpsFix, 0);
    }

    void Tick() { secondsOfDay_ = std::min(secondsOfDay_ + 1, 24 * 3600 - 1); }

    // Address the ball for a while, then play it: the swing's acceleration event and the mark
    // fall on the last second. A stroke of 0 stands without playing.
    void Stand(Point at, int seconds, int stroke, bool putt, uint8_t club, uint8_t lie, bool practiceSwing)
    {
        // The Band F records no accelerometer events.
        const bool hasAccelerometer = modelIndex_ != kModelBandF;
        for (int s = 0; s < seconds; ++s) {
            Fix(at);
            // A practice swing is recorded halfway through the stand.
            if (hasAccelerometer && practiceSwing && s == seconds / 2)
                Record(at, RecordType::AccEvent, 0);
            // The mark falls on the stand's last second, numbered by the stroke: 1 for the tee
            // shot, and so on.
            if (stroke > 0 && s + 1 == seconds) {
                if (hasAccelerometer && !putt)
                    Record(at, RecordType::AccEvent, 0);
                // Only the LK-Band A stores club and lie.
                const bool detailed = modelIndex_ == kModelBandA;
                Record(at, RecordType::Mark, static_cast<uint8_t>(stroke),
                       {.putt = putt, .club = detailed ? club : uint8_t{0}, .lie = detailed ? lie : uint8_t{0}});
            }
            Tick();
        }
    }

    void Walk(Point from, Point to, double metresPerSecond)
    {
        // At least one fix per walk. For example, 40 m at 4 m/s gives 10 fixes, the last one at
        // the destination.
        const int seconds = std::max(1, static_cast<int>(Distance(from, to) / metresPerSecond));
        for (int s = 1; s <= seconds; ++s) {
            Fix(Lerp(from, to, static_cast<double>(s) / seconds));
            Tick();
        }
    }

    Dice& dice_;
    const GolfCourse& golfCourse_;
    const uint16_t modelIndex_;
    const double metresToLongitude_;
    const double metresToLatitude_;
    std::vector<uint8_t> records_;
    int year_ = 2016, month_ = 1, day_ = 1, secondsOfDay_ = 0;
    int acquiring_ = 0;
    int shaded_ = 0;
    RecordFields fix_; // the fix quality of the latest second
    uint8_t courseId_ = 0;
    uint8_t holeNumber_ = 0;
};

std::vector<uint8_t> GenerateRound(uint32_t seed, uint16_t modelIndex)
{
    Dice dice(seed);
    // With four courses this is Between(0, 3).
    const GolfCourse& golfCourse = kGolfCourses[dice.Between(0, std::size(kGolfCourses) - 1)];
    const int front = dice.Between(1, 3);
    // The back nine is the next course id in turn: 1 gives 2, 2 gives 3, and 3 gives 1, so the two
    // nines always differ.
    const int back = front % 3 + 1;
    RoundWriter round(dice, golfCourse, modelIndex);
    // Days go up to 28 only, so every drawn date exists in every month. Start times run from 7:00
    // to 9:59.
    round.StartAt(dice.Between(2016, 2024), dice.Between(1, 12), dice.Between(1, 28),
                  dice.Between(7, 9) * 3600 + dice.Between(0, 59) * 60);
    for (const int courseId : {front, back}) {
        const std::vector<Hole> holes = LayOut(golfCourse, courseId);
        for (size_t h = 0; h < holes.size(); ++h) {
            round.PlayHole(holes[h], static_cast<uint8_t>(courseId), static_cast<uint8_t>(h + 1));
            round.Pause(dice.Between(60, 180));
        }
        // Pauses add no records, they only move the clock.
        round.Pause(dice.Between(40, 60) * 60); // lunch between the nines
    }
    return round.Finish();
}

} // namespace

std::vector<std::vector<uint8_t>> GenerateSessions(uint32_t seed, int count, uint16_t modelIndex)
{
    std::vector<std::vector<uint8_t>> sessions;
    for (int i = 0; i < count; ++i)
        sessions.push_back(GenerateRound(seed * 2654435761u + static_cast<uint32_t>(i), modelIndex));
    return sessions;
}

} // namespace teedesk::sim
