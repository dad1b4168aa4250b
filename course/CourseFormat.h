#pragma once
// Byte layouts of the course source file and of the course image the watch receives. All
// fields are little-endian. Each record's field list, in byte order, follows its struct: the
// decoder and the encoder both walk that one list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

namespace teedesk {

// The first half of every course file's RC4 key; the file's first 8 bytes are the second half.
inline constexpr std::array<uint8_t, 8> kCourseKeyPrefix = {'L', 'i', 'n', 'k', 'o', 'r', 'a', 'C'};

constexpr uint32_t kCourseFileKind = 2;
constexpr uint32_t kCourseRecordSize = 32;
constexpr uint32_t kAreaRecordSize = 64;
constexpr size_t kSourceHeaderSize = 128;
constexpr size_t kSourcePlainBytes = 16; // header bytes stored without encipherment
constexpr size_t kCourseHeadSize = 58;
constexpr size_t kMaxBlockLength = 8192;

constexpr uint32_t kPrefectureCount = 47;
constexpr uint32_t kSlotCount = 44;
constexpr uint8_t kFirstSlotCode = 0xB1; // half-width katakana A
constexpr uint8_t kLastSlotCode = 0xDC;  // half-width katakana WA
constexpr size_t kAreaNameSize = 50;
constexpr size_t kCourseNameSize = 50;

constexpr uint32_t kImageSignature = 0x476F6C66; // the bytes 66 6C 6F 47
constexpr size_t kImageHeaderSize = 128;

// The format version a course file must carry for a model; 0 for an unknown model.
uint16_t RequiredFormatVersion(uint16_t modelIndex);

// A record's fields in byte order, as pointers to members; specialised after each record.
template <class Record>
inline constexpr std::tuple<> kFieldsOf{};

struct CourseSourceHeader {
    uint8_t keySalt[8];
    uint8_t carried8[2];
    uint16_t formatVersion;
    uint32_t fileKind;
    uint8_t carried16[4];
    uint32_t courseCount;
    uint32_t courseRecordSize;
    uint32_t courseTableOffset;
    uint32_t blockBase;
    uint8_t carried36[8];
    uint32_t areaCount;
    uint32_t areaRecordSize;
    uint32_t areaTableOffset;
    uint8_t carried56[72];
};
static_assert(sizeof(CourseSourceHeader) == kSourceHeaderSize);
static_assert(offsetof(CourseSourceHeader, formatVersion) == 10);
static_assert(offsetof(CourseSourceHeader, fileKind) == 12);
static_assert(offsetof(CourseSourceHeader, courseCount) == 20);
static_assert(offsetof(CourseSourceHeader, courseRecordSize) == 24);
static_assert(offsetof(CourseSourceHeader, courseTableOffset) == 28);
static_assert(offsetof(CourseSourceHeader, blockBase) == 32);
static_assert(offsetof(CourseSourceHeader, areaCount) == 44);
static_assert(offsetof(CourseSourceHeader, areaRecordSize) == 48);
static_assert(offsetof(CourseSourceHeader, areaTableOffset) == 52);
static_assert(offsetof(CourseSourceHeader, carried56) == 56);

// The first 56 bytes of both headers: the image keeps the file's, with the offsets at 32 and 52
// pointed at its data.
template <class Header>
constexpr auto HeaderStartFields(auto at32, auto at52)
{
    return std::tuple{&Header::keySalt,          &Header::carried8,          &Header::formatVersion,
                      &Header::fileKind,         &Header::carried16,         &Header::courseCount,
                      &Header::courseRecordSize, &Header::courseTableOffset, at32,
                      &Header::carried36,        &Header::areaCount,         &Header::areaRecordSize,
                      at52,                      &Header::carried56};
}

template <>
inline constexpr auto kFieldsOf<CourseSourceHeader> =
    HeaderStartFields<CourseSourceHeader>(&CourseSourceHeader::blockBase, &CourseSourceHeader::areaTableOffset);

struct CourseRecord {
    int32_t upper1; // upper bound of the first coordinate
    int32_t upper2;
    int32_t lower1;
    int32_t lower2;
    uint16_t courseId;
    uint8_t areaNumber; // 1-based
    uint8_t slotCode;   // 0xB1..0xDC
    uint32_t blockOffset; // relative to the header's block base
    uint32_t blockLength;
    uint8_t reserved[4];
};
static_assert(sizeof(CourseRecord) == kCourseRecordSize);
static_assert(offsetof(CourseRecord, courseId) == 16);
static_assert(offsetof(CourseRecord, areaNumber) == 18);
static_assert(offsetof(CourseRecord, slotCode) == 19);
static_assert(offsetof(CourseRecord, blockOffset) == 20);
static_assert(offsetof(CourseRecord, blockLength) == 24);

// The bounds that lead a course record and both bounds tables.
template <class Record>
constexpr auto BoundsFields()
{
    return std::tuple{&Record::upper1, &Record::upper2, &Record::lower1, &Record::lower2};
}

template <>
inline constexpr auto kFieldsOf<CourseRecord> =
    std::tuple_cat(BoundsFields<CourseRecord>(),
                   std::tuple{&CourseRecord::courseId, &CourseRecord::areaNumber, &CourseRecord::slotCode,
                              &CourseRecord::blockOffset, &CourseRecord::blockLength, &CourseRecord::reserved});

struct AreaRecord {
    uint8_t name[53]; // NUL-terminated, code page 932
    uint8_t areaNumber;
    uint16_t areaValue;
    uint8_t reserved[8];
};
static_assert(sizeof(AreaRecord) == kAreaRecordSize);
static_assert(offsetof(AreaRecord, areaNumber) == 53);
static_assert(offsetof(AreaRecord, areaValue) == 54);
template <>
inline constexpr auto kFieldsOf<AreaRecord> = std::tuple{
    &AreaRecord::name, &AreaRecord::areaNumber, &AreaRecord::areaValue, &AreaRecord::reserved,
};

struct CourseImageHeader {
    uint8_t keySalt[8];
    uint8_t carried8[2];
    uint16_t formatVersion;
    uint32_t fileKind;
    uint8_t carried16[4];
    uint32_t courseCount;
    uint32_t courseRecordSize;
    uint32_t courseTableOffset;
    uint32_t dataOffset; // D, in place of the block base
    uint8_t carried36[8];
    uint32_t areaCount;
    uint32_t areaRecordSize;
    uint32_t dataOffsetAgain; // D, in place of the area table offset
    uint8_t carried56[4];
    uint32_t signature;
    uint32_t imageSize;
    uint16_t crc;
    uint8_t carried70[34];
    uint32_t courseBoundsOffset;
    uint32_t courseNameOffset;
    uint32_t areaSlotCount; // N
    uint32_t areaBoundsOffset;
    uint32_t areaIndexOffset;
    uint8_t carried124[4];
};
static_assert(sizeof(CourseImageHeader) == kImageHeaderSize);
static_assert(offsetof(CourseImageHeader, dataOffset) == 32);
static_assert(offsetof(CourseImageHeader, dataOffsetAgain) == 52);
static_assert(offsetof(CourseImageHeader, signature) == 60);
static_assert(offsetof(CourseImageHeader, imageSize) == 64);
static_assert(offsetof(CourseImageHeader, crc) == 68);
static_assert(offsetof(CourseImageHeader, courseBoundsOffset) == 104);
static_assert(offsetof(CourseImageHeader, courseNameOffset) == 108);
static_assert(offsetof(CourseImageHeader, areaSlotCount) == 112);
static_assert(offsetof(CourseImageHeader, areaBoundsOffset) == 116);
static_assert(offsetof(CourseImageHeader, areaIndexOffset) == 120);
template <>
inline constexpr auto kFieldsOf<CourseImageHeader> = std::tuple_cat(
    HeaderStartFields<CourseImageHeader>(&CourseImageHeader::dataOffset, &CourseImageHeader::dataOffsetAgain),
    std::tuple{&CourseImageHeader::signature, &CourseImageHeader::imageSize, &CourseImageHeader::crc,
               &CourseImageHeader::carried70, &CourseImageHeader::courseBoundsOffset,
               &CourseImageHeader::courseNameOffset, &CourseImageHeader::areaSlotCount,
               &CourseImageHeader::areaBoundsOffset, &CourseImageHeader::areaIndexOffset,
               &CourseImageHeader::carried124});

struct CourseBoundsEntry {
    int32_t upper1;
    int32_t upper2;
    int32_t lower1;
    int32_t lower2;
    uint32_t dataOffset; // relative to D
    uint32_t dataLength;
};
static_assert(sizeof(CourseBoundsEntry) == 24);
static_assert(offsetof(CourseBoundsEntry, dataOffset) == 16);
template <>
inline constexpr auto kFieldsOf<CourseBoundsEntry> = std::tuple_cat(
    BoundsFields<CourseBoundsEntry>(), std::tuple{&CourseBoundsEntry::dataOffset, &CourseBoundsEntry::dataLength});

struct CourseNameEntry {
    uint16_t courseId;
    uint8_t name[kCourseNameSize];
    uint32_t dataOffset;
    uint32_t dataLength;
};
static_assert(sizeof(CourseNameEntry) == 60);
static_assert(offsetof(CourseNameEntry, dataOffset) == 52);
static_assert(offsetof(CourseNameEntry, dataLength) == 56);
template <>
inline constexpr auto kFieldsOf<CourseNameEntry> = std::tuple{
    &CourseNameEntry::courseId, &CourseNameEntry::name, &CourseNameEntry::dataOffset, &CourseNameEntry::dataLength,
};

struct AreaBoundsEntry {
    int32_t upper1;
    int32_t upper2;
    int32_t lower1;
    int32_t lower2;
    uint16_t firstCourse; // index in the course bounds table
    uint16_t courseCount;
};
static_assert(sizeof(AreaBoundsEntry) == 20);
static_assert(offsetof(AreaBoundsEntry, firstCourse) == 16);
template <>
inline constexpr auto kFieldsOf<AreaBoundsEntry> = std::tuple_cat(
    BoundsFields<AreaBoundsEntry>(), std::tuple{&AreaBoundsEntry::firstCourse, &AreaBoundsEntry::courseCount});

struct AreaSlot {
    uint16_t firstCourse; // index in the course name table
    uint16_t courseCount;
};
static_assert(sizeof(AreaSlot) == 4);
template <>
inline constexpr auto kFieldsOf<AreaSlot> = std::tuple{&AreaSlot::firstCourse, &AreaSlot::courseCount};

struct AreaIndexEntry {
    uint8_t name[kAreaNameSize];
    uint16_t areaValue;
    uint8_t zero52[4];
    AreaSlot slots[kSlotCount];
    uint8_t zero232[24];
};
static_assert(sizeof(AreaIndexEntry) == 256);
static_assert(offsetof(AreaIndexEntry, areaValue) == 50);
static_assert(offsetof(AreaIndexEntry, slots) == 56);
static_assert(offsetof(AreaIndexEntry, zero232) == 232);
template <>
inline constexpr auto kFieldsOf<AreaIndexEntry> = std::tuple{
    &AreaIndexEntry::name, &AreaIndexEntry::areaValue, &AreaIndexEntry::zero52, &AreaIndexEntry::slots,
    &AreaIndexEntry::zero232,
};

// The image's tables follow the header in this order, then the course data at D.
constexpr uint64_t kImageBytesPerCourse = sizeof(CourseBoundsEntry) + sizeof(CourseNameEntry);
constexpr uint64_t kImageBytesPerAreaSlot = sizeof(AreaBoundsEntry) + sizeof(AreaIndexEntry);

struct ImageTableOffsets {
    uint64_t courseBounds;
    uint64_t courseNames;
    uint64_t areaBounds;
    uint64_t areaIndex;
    uint64_t data; // D
};

// In 64 bits, so that a caller can refuse a D beyond 32 bits.
constexpr ImageTableOffsets ImageTablesFor(uint64_t courseCount, uint64_t areaSlotCount)
{
    const uint64_t courseNames = kImageHeaderSize + sizeof(CourseBoundsEntry) * courseCount;
    const uint64_t areaBounds = kImageHeaderSize + kImageBytesPerCourse * courseCount;
    const uint64_t areaIndex = areaBounds + sizeof(AreaBoundsEntry) * areaSlotCount;
    return {kImageHeaderSize, courseNames, areaBounds, areaIndex, areaBounds + kImageBytesPerAreaSlot * areaSlotCount};
}

// Offsets inside a source course data block and its converted form.
namespace BlockLayout {
constexpr size_t kSourceHeadSize = 466;
constexpr size_t kSourceName = 2;
constexpr size_t kSourceSecondField = 102;
constexpr size_t kSource242 = 242;
constexpr size_t kSource456 = 456;
constexpr size_t kSource460 = 460;
constexpr size_t kSource464 = 464;
constexpr size_t kSourceHoleCount = 465;
constexpr size_t kImageSecondField = 52; // the identifier and the name stay where they were
constexpr size_t kImage242 = 102;
constexpr size_t kImage456 = 104;
constexpr size_t kImage460 = 108;
constexpr size_t kImage464 = 112;
constexpr size_t kImageHoleCount = 113;
constexpr size_t kImageHeadSize = 114;
// A source hole: two bytes, the extra count k, the extra bytes, two fields, the item count.
constexpr size_t kSourceHoleExtraCount = 2;
constexpr size_t kSourceHoleExtra = 3;
constexpr size_t kSourceHoleFields = 3;      // plus the extra bytes
constexpr size_t kSourceHoleItemCount = 103; // plus the extra bytes
constexpr size_t kSourceHoleFixed = 104;     // plus the extra bytes
// A converted hole: two bytes, the item count, k, two fields, the extra bytes.
constexpr size_t kImageHoleItemCount = 2;
constexpr size_t kImageHoleExtraCount = 3;
constexpr size_t kImageHoleFields = 4;
constexpr size_t kImageHoleExtra = 104;
constexpr size_t kImageHoleFixed = 104;
// A source item: type, a byte the watch does not take, three bytes, s, p, q, the values, the payload.
constexpr size_t kSourceItemBytes = 2;
constexpr size_t kSourceItemS = 5;
constexpr size_t kSourceItemP = 6;
constexpr size_t kSourceItemQ = 7;
constexpr size_t kSourceItemValues = 8;
constexpr size_t kItemValuesSize = 16;
constexpr size_t kSourceItemSize = 24;
constexpr size_t kImageItemSizeShort = 22; // LKR-Pin, LK-Band F
constexpr size_t kImageItemSizeLong = 23;  // LK-Band A
constexpr size_t kFieldSize = 50;
} // namespace BlockLayout

// Number of extra bytes a hole record holds for extra count k.
constexpr size_t HoleExtraBytes(uint8_t k) { return k < 4 ? k : 4; }

// Any record above, through its field list; `bytes` holds sizeof(Record) bytes.
template <class Record>
Record DecodeRecord(const uint8_t* bytes);
template <class Record>
void EncodeRecord(const Record& record, uint8_t* bytes);

// The 47 prefectures in JIS X 0401 order, code page 932, NUL-terminated: entry a is area a + 1.
extern const std::array<const char*, kPrefectureCount> kDefaultAreaNames;

} // namespace teedesk
