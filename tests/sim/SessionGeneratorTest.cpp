/*
 * Checks the byte images that GenerateSessions produces for each model: the same seed must give
 * the same rounds, the names must decode as code page 932, and every round must be a header
 * followed by fixed-size slots that end in a zero-time slot. Cp932ToUtf8 and SlotAt read the
 * header text and the slots at the offsets these tests expect.
 */
#include "ByteOrder.h"
#include "Cp932Converter.h"
#include "DeviceModel.h"
#include "SimulatedWatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

using namespace teedesk;
using namespace teedesk::sim;

namespace {

// A round is kHeaderSize header bytes followed by whole kSlotSize slots, so a 20'272-byte round
// holds (20'272 - 272) / 16 = 1'250 slots.
constexpr size_t kHeaderSize = 272;
constexpr size_t kSlotSize = 16;

// Decodes at most room bytes and stops at the first zero byte; a failed conversion returns an
// empty string, which the tests treat the same as an empty name.
std::string Cp932ToUtf8(const uint8_t* text, size_t room)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(text), room);
    std::string out;
    return Cp932Converter().AppendUtf8({reinterpret_cast<const char*>(text), length}, out) ? out : std::string();
}

// Slot fields in the order SlotAt fills them; byte 11 of each slot is not read.
struct Slot {
    uint32_t time;
    int16_t longitudeOffset;
    int16_t latitudeOffset;
    uint8_t additional, marks, lie, fix, courseId, hole, type;
};

Slot SlotAt(const std::vector<uint8_t>& session, size_t j)
{
    // Slot j starts right after the header, for example slot 2 at 272 + 32 = 304; the caller keeps
    // j below the slot count.
    const uint8_t* p = session.data() + kHeaderSize + kSlotSize * j;
    return {ReadU32Le(p), ReadI16Le(p + 4), ReadI16Le(p + 6), p[8], p[9], p[10], p[12], p[13], p[14], p[15]};
}

class GeneratedRounds : public testing::TestWithParam<uint16_t> {};

INSTANTIATE_TEST_SUITE_P(Models, GeneratedRounds, testing::Values(kModelPin, kModelBandF, kModelBandA),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

TEST(GenerateSessions, SameSeedSameBytesOtherSeedOtherBytes)
{
    const auto a = GenerateSessions(42, 3, kModelBandA);
    EXPECT_EQ(a, GenerateSessions(42, 3, kModelBandA));
    EXPECT_NE(a, GenerateSessions(43, 3, kModelBandA));
    // Three rounds asked for give three rounds, and rounds differ even within one seed.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NE(a[0], a[1]);
    // A count of zero yields no rounds.
    EXPECT_TRUE(GenerateSessions(42, 0, kModelBandA).empty());
}

TEST(GenerateSessions, NamesAreCodePage932)
{
    // Over a few rounds every golf course comes up; one of them has "東コース" as course 1.
    const uint8_t east[] = {0x93, 0x8C, 0x83, 0x52, 0x81, 0x5B, 0x83, 0x58, 0x00};
    bool found = false;
    for (const auto& session : GenerateSessions(7, 16, kModelBandA)) {
        // Course names sit from offset 14 in 40-byte fields indexed by course id, so course 1
        // starts at 54.
        found = found || std::memcmp(session.data() + 14 + 40, east, sizeof east) == 0;
        // The golf course name is the 50-byte field from offset 4.
        EXPECT_FALSE(Cp932ToUtf8(session.data() + 4, 50).empty());
    }
    EXPECT_TRUE(found);
}

TEST_P(GeneratedRounds, AreWellFormedRounds)
{
    const uint16_t model = GetParam();
    for (const auto& session : GenerateSessions(2024, 4, model)) {
        ASSERT_GE(session.size(), kHeaderSize + kSlotSize);
        EXPECT_EQ((session.size() - kHeaderSize) % kSlotSize, 0u);
        EXPECT_GE(session.size(), 20'000u);
        EXPECT_LE(session.size(), 64'000u);
        // Includes the terminating zero-time slot, which the loop below leaves out.
        const size_t slots = (session.size() - kHeaderSize) / kSlotSize;

        const std::string golfCourse = Cp932ToUtf8(session.data() + 4, 50);
        EXPECT_FALSE(golfCourse.empty());
        // Slot offsets are added to these bases, and the sum divided by 600000 gives the degrees
        // checked below.
        const int32_t longitudeBase = ReadI32Le(session.data() + 260);
        const int32_t latitudeBase = ReadI32Le(session.data() + 264);
        EXPECT_NE(ReadU16Le(session.data() + 268), 0);

        // The last slot ends the list; every slot before it is a dated record.
        EXPECT_EQ(SlotAt(session, slots - 1).time, 0u);
        std::set<int> types, modes;
        std::set<std::pair<int, int>> holes;
        uint32_t previous = 0;
        // Stops one short of the end so the terminating slot is not checked as a record.
        for (size_t j = 0; j + 1 < slots; ++j) {
            const Slot slot = SlotAt(session, j);
            ASSERT_NE(slot.time, 0u) << "slot " << j;
            // Times never go backwards; equal times are allowed.
            EXPECT_GE(slot.time, previous);
            previous = slot.time;
            EXPECT_GE(slot.time >> 26, 2u); // from 2016 on
            // Bits 22 to 25 must stay below 12, bits 12 to 16 below 24, and bits 6 to 11 and 0 to
            // 5 below 60; bits 17 to 21 are not checked.
            EXPECT_LT(slot.time >> 22 & 0xF, 12u);
            EXPECT_LT(slot.time >> 12 & 0x1F, 24u);
            EXPECT_LT(slot.time >> 6 & 0x3F, 60u);
            EXPECT_LT(slot.time & 0x3F, 60u);

            // For example, a base of 84'000'000 with an offset of 600 gives 84'000'600 / 600000 =
            // 140.001 degrees.
            const double longitude = (longitudeBase + slot.longitudeOffset) / 600000.0;
            const double latitude = (latitudeBase + slot.latitudeOffset) / 600000.0;
            EXPECT_TRUE(longitude > 122 && longitude < 154 && latitude > 20 && latitude < 46);
            EXPECT_LE(slot.type, 2);
            types.insert(slot.type);
            holes.insert({slot.courseId, slot.hole});
            // Every slot's course id must point at a course name that decodes to something.
            EXPECT_FALSE(Cp932ToUtf8(session.data() + 14 + 40 * slot.courseId, 40).empty());
            if (slot.type == 0)
                modes.insert(slot.fix >> 6);
            if (slot.type == 1) {
                // For type 1 slots, bit 1 of marks flags a putt and the bits above it hold a code
                // that, for kModelBandA, stays below 23 and equals 21 exactly on putts.
                const bool putt = slot.marks & 0x02;
                EXPECT_GE(slot.additional, 1);
                if (model == kModelBandA) {
                    EXPECT_LT(slot.marks >> 2, 23);
                    EXPECT_LE(slot.lie, 2);
                    EXPECT_EQ(putt, (slot.marks >> 2) == 21) << "putts and only putts use PT";
                }
            }
        }
        // The distinct pairs of course id and hole must number 18 across the round.
        EXPECT_EQ(holes.size(), 18u);
        EXPECT_TRUE(types.count(0) && types.count(1));
        // Type 2 slots must appear for every model except kModelBandF, and never for it.
        EXPECT_EQ(types.count(2) != 0, model != kModelBandF) << "the LK-Band F has no acceleration events";
        // Modes 0 and 1 may stand in for each other, but both 2 and 3 must be seen.
        EXPECT_TRUE(modes.count(0) || modes.count(1));
        EXPECT_TRUE(modes.count(2) && modes.count(3));
    }
}
