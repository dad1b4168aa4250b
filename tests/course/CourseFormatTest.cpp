/*
 * Checks constants of the course file format and the record encoder and decoder. The default area
 * names, read as CP932, must equal the prefecture names in code order, and the course key prefix
 * must be the expected eight bytes. Each record type is decoded from, and encoded back to, a
 * distinct byte pattern and compared with the host's own memory layout. The byte-level comparison
 * runs only on little-endian hosts.
 */
#include "CourseFormat.h"
#include "CourseTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace teedesk;

TEST(DefaultAreaNames, AreThePrefecturesInCodeOrder)
{
    const char* const expected[kPrefectureCount] = {
        "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県", "群馬県",
        "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県", "長野県",
        "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県",
        "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
        "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
    // The failure message numbers areas from 1, so index 0 is reported as area 1.
    for (size_t a = 0; a < kPrefectureCount; ++a) {
        const char* name = kDefaultAreaNames[a];
        // The name must be shorter than its field, so at least one byte of the field is left after
        // it.
        ASSERT_LT(std::strlen(name), kAreaNameSize);
        EXPECT_EQ(test::Cp932ToUtf8(reinterpret_cast<const uint8_t*>(name), kAreaNameSize), expected[a])
            << "area " << a + 1;
    }
}

TEST(CourseKey, PrefixIsEightAsciiBytes)
{
    EXPECT_EQ(std::string(kCourseKeyPrefix.begin(), kCourseKeyPrefix.end()), "LinkoraC");
}

namespace {

// Every record is packed and little-endian: on a little-endian host its decoded struct holds the
// very bytes it came from, so one comparison checks every field's place in the field list.
struct RecordCodecCase {
    const char* name;
    size_t size;
    // Decoding yields the record's in-memory bytes, and encoding yields the bytes EncodeRecord
    // wrote into a buffer one byte larger than the record.
    std::vector<uint8_t> (*decodedInMemory)(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> (*encodedFromMemory)(const std::vector<uint8_t>& bytes);
};

// The lambdas capture nothing, so they convert to the plain function pointers of RecordCodecCase,
// one pair per record type.
template <class Record>
RecordCodecCase Codec(const char* name)
{
    return {name, sizeof(Record),
            [](const std::vector<uint8_t>& bytes) {
                const Record record = DecodeRecord<Record>(bytes.data());
                std::vector<uint8_t> memory(sizeof record);
                std::memcpy(memory.data(), &record, sizeof record);
                return memory;
            },
            [](const std::vector<uint8_t>& bytes) {
                Record record;
                std::memcpy(&record, bytes.data(), sizeof record);
                // The extra byte is pre-filled with 0xEE; if it is still 0xEE afterwards,
                // EncodeRecord wrote nothing past the record.
                std::vector<uint8_t> out(sizeof record + 1, 0xEE);
                EncodeRecord(record, out.data());
                return out;
            }};
}

const RecordCodecCase kRecordCodecs[] = {
    Codec<CourseSourceHeader>("SourceHeader"), Codec<CourseRecord>("CourseRecord"),
    Codec<AreaRecord>("AreaRecord"),           Codec<CourseImageHeader>("ImageHeader"),
    Codec<CourseBoundsEntry>("CourseBounds"),  Codec<CourseNameEntry>("CourseName"),
    Codec<AreaBoundsEntry>("AreaBounds"),      Codec<AreaIndexEntry>("AreaIndex"),
};

class RecordCodec : public testing::TestWithParam<RecordCodecCase> {};

// Each instance is named after its record, so a failure names the record type.
INSTANTIATE_TEST_SUITE_P(Records, RecordCodec, testing::ValuesIn(kRecordCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_P(RecordCodec, EveryFieldAtItsPlaceBothWays)
{
    // On a big-endian host the decoded struct would not hold the source bytes in the same order.
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "compares with the host's own layout";
    const RecordCodecCase& c = GetParam();
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11); // no two neighbours alike, so a swap shows
    EXPECT_EQ(c.decodedInMemory(bytes), bytes);
    std::vector<uint8_t> expected = bytes;
    expected.push_back(0xEE); // and not a byte past the record
    EXPECT_EQ(c.encodedFromMemory(bytes), expected);
}
