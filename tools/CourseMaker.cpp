/*
 * Builds course files from a JSON description or from a generated one, in plain or enciphered
 * form. ParseCourseDescription turns JSON into a CourseFileDescription, range-checking every
 * number it reads and converting texts to code page 932 through Utf8ToCp932. MakePlainCourseFile
 * lays the file out as a header, a course table, an area table and then one encoded block per
 * course. Where the description gives no bytes for a hole's extra bytes or an item's payload, it
 * fills them with a seeded pattern. EncipherCourseFile reads the plain header and course table and
 * then RC4-enciphers the header tail, both tables and the blocks in place, so it needs a plain
 * file; MakeCourseFile runs both steps, and MakeNationalDescription produces a large, repeatable
 * description from a seed.
 */
#include "CourseMaker.h"

#include "ByteOrder.h"
#include "CourseFormat.h"
#include "Cp932Converter.h"
#include "DeviceModel.h"
#include "Rc4.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace teedesk::tools {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Copies text into a fixed field with no terminator added. A shorter text leaves the field's
// remaining bytes as they were, which every caller has zeroed, and a text of exactly size bytes
// fills the field with no trailing zero.
void PutText(uint8_t* field, size_t size, const std::string& text, const char* what)
{
    if (text.size() > size)
        Fail(std::string(what) + " is longer than " + std::to_string(size) + " bytes in code page 932");
    std::memcpy(field, text.data(), text.size());
}

// Repeatable filler bytes, each the low byte of seed*31 + n*7 + 1: seed 2 gives 63, 70, 77 and so
// on, so different seeds give different contents and the same seed always gives the same ones.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t n = 0; n < length; ++n)
        bytes[n] = static_cast<uint8_t>(seed * 31 + n * 7 + 1);
    return bytes;
}

// Encodes one course block in three parts. A zeroed fixed head holds the course's numbers, texts
// and hole count. Each hole then gets a record whose text fields and item count sit e bytes past
// their base offsets, because the extra bytes come before them. That hole's items follow, each a
// fixed record followed directly by its payload.
std::vector<uint8_t> EncodeBlock(const CourseFileDescription& description, const MakerCourse& course)
{
    using namespace BlockLayout;
    std::vector<uint8_t> block(kSourceHeadSize, 0);
    WriteU16Le(block.data(), course.id);
    PutText(block.data() + kSourceName, kFieldSize, course.name, "a course name");
    PutText(block.data() + kSourceSecondField, kFieldSize, course.secondName, "a course's second name");
    WriteU16Le(block.data() + kSource242, course.field242);
    WriteU32Le(block.data() + kSource456, course.field456);
    WriteU32Le(block.data() + kSource460, course.field460);
    block[kSource464] = course.field464;
    // The count is stored in a single byte, so a course with more than 255 holes cannot be
    // represented.
    if (course.holes.size() > 255)
        Fail("a course has more than 255 holes");
    block[kSourceHoleCount] = static_cast<uint8_t>(course.holes.size());

    // Generated contents use successive seeds starting just after the course id, so a given
    // description always encodes to the same bytes and no two generated runs within one course
    // share a seed.
    uint32_t seed = course.id;
    for (const MakerHole& hole : course.holes) {
        // HoleExtraBytes turns the extra count into a byte length, and extra bytes given
        // explicitly must have exactly that length.
        const size_t e = HoleExtraBytes(hole.extraCount);
        std::vector<uint8_t> extra = hole.extra ? *hole.extra : Pattern(e, ++seed);
        if (extra.size() != e)
            Fail("a hole with extra count " + std::to_string(hole.extraCount) + " needs " + std::to_string(e) +
                 " extra bytes");
        if (hole.items.size() > 255)
            Fail("a hole has more than 255 items");
        const size_t at = block.size();
        // Resizing may move the vector's storage, so record is taken after the resize and is not
        // used once the item loop grows the block again.
        block.resize(at + kSourceHoleFixed + e, 0);
        uint8_t* record = block.data() + at;
        record[0] = hole.byte0;
        record[1] = hole.byte1;
        record[kSourceHoleExtraCount] = hole.extraCount;
        std::copy(extra.begin(), extra.end(), record + kSourceHoleExtra);
        PutText(record + kSourceHoleFields + e, kFieldSize, hole.field1, "a hole's first field");
        PutText(record + kSourceHoleFields + kFieldSize + e, kFieldSize, hole.field2, "a hole's second field");
        record[kSourceHoleItemCount + e] = static_cast<uint8_t>(hole.items.size());

        for (const MakerItem& item : hole.items) {
            std::vector<uint8_t> payload;
            if (item.payload) {
                payload = *item.payload;
            } else {
                // With no explicit payload the length comes from PayloadLengthFor; for item types
                // it cannot size, the description must give the payload bytes.
                const auto length = PayloadLengthFor(description.version, item);
                if (!length)
                    Fail("an item of type " + std::to_string(item.type) + " needs an explicit payload");
                payload = Pattern(*length, ++seed);
            }
            const size_t itemAt = block.size();
            block.resize(itemAt + kSourceItemSize, 0);
            uint8_t* source = block.data() + itemAt;
            source[0] = item.type;
            source[1] = item.byte1;
            std::copy(item.bytes.begin(), item.bytes.end(), source + kSourceItemBytes);
            source[kSourceItemS] = item.s;
            source[kSourceItemP] = item.p;
            source[kSourceItemQ] = item.q;
            for (size_t v = 0; v < item.values.size(); ++v)
                WriteU16Le(source + kSourceItemValues + 2 * v, item.values[v]);
            // The payload follows its item record directly, so each later item record sits at an
            // offset that depends on every earlier payload's length.
            block.insert(block.end(), payload.begin(), payload.end());
        }
    }
    return block;
}

// The value as a T, or an error naming the field: the library's own conversion would wrap
// 65538 into a 16-bit field as 2 and cut 1.5 to 1.
template <typename T> T Whole(const json& value, const std::string& field)
{
    constexpr auto low = std::numeric_limits<T>::min();
    constexpr auto high = std::numeric_limits<T>::max();
    bool fits = false;
    // Unsigned JSON numbers are checked only against the upper bound. Signed ones are checked
    // against both bounds, and the upper check is skipped for negatives so they never reach the
    // cast to uint64_t. Floats, strings and other kinds leave fits false, so 1.5 or "7" fail.
    if (value.is_number_unsigned())
        fits = value.get<uint64_t>() <= static_cast<uint64_t>(high);
    else if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        fits = number >= static_cast<int64_t>(low) &&
               (number < 0 || static_cast<uint64_t>(number) <= static_cast<uint64_t>(high));
    }
    if (!fits)
        Fail("\"" + field + "\" must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
             ", not " + value.dump());
    // Reads the number in the kind it was stored as, so a large unsigned value is never first read
    // as int64_t.
    return value.is_number_unsigned() ? static_cast<T>(value.get<uint64_t>()) : static_cast<T>(value.get<int64_t>());
}

uint8_t Byte(const json& value, const std::string& field) { return Whole<uint8_t>(value, field); }

// Names an array element in error messages: Indexed("bounds", 2) gives "bounds[2]".
std::string Indexed(const char* key, size_t index) { return std::string(key) + "[" + std::to_string(index) + "]"; }

// Parses hex digits of either case into bytes and skips spaces, colons and dashes anywhere, even
// between the two digits of a byte. So "0a:FF" and "0a ff" both give 0x0A 0xFF, and an empty
// string gives no bytes.
std::vector<uint8_t> Hex(const std::string& text, const char* what)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-')
            continue;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            Fail(std::string(what) + " must be hex digits");
        // high holds the pending first digit of a byte, or -1 when no digit is pending.
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        Fail(std::string(what) + " has an odd number of hex digits");
    return bytes;
}

// An absent key leaves out untouched. A shorter hex string fills only the leading bytes and keeps
// the rest of out as it was.
template <size_t N> void HexInto(const json& object, const char* key, std::array<uint8_t, N>& out)
{
    if (!object.contains(key))
        return;
    const std::vector<uint8_t> bytes = Hex(object.at(key).get<std::string>(), key);
    if (bytes.size() > N)
        Fail(std::string(key) + " holds more than " + std::to_string(N) + " bytes");
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// A missing key yields the fallback. A present arithmetic value goes through Whole for its range
// check, and any other type goes through the library's own conversion, which throws a json
// exception when the kind is wrong.
template <typename T> T Get(const json& object, const char* key, T fallback)
{
    if (!object.contains(key))
        return fallback;
    if constexpr (std::is_arithmetic_v<T>)
        return Whole<T>(object.at(key), key);
    else
        return object.at(key).get<T>();
}

// Missing text becomes empty; present text is converted to code page 932 and fails if it holds a
// character that code page cannot encode.
std::string Text(const json& object, const char* key)
{
    return object.contains(key) ? Utf8ToCp932(object.at(key).get<std::string>()) : std::string();
}

// A slot is either a number from 0 to 255 or a text that encodes to exactly one code page 932
// byte.
uint8_t SlotCode(const json& value)
{
    if (value.is_number())
        return Byte(value, "slot");
    const std::string code = Utf8ToCp932(value.get<std::string>());
    if (code.size() != 1)
        Fail("slot must be one half-width katakana");
    return static_cast<uint8_t>(code[0]);
}

// Missing keys keep type 1 and 0 for byte1, s, p and q. bytes must list exactly three numbers and
// values at most eight, with entries past the last one given left as they were; payload is read as
// hex.
MakerItem ParseItem(const json& j)
{
    MakerItem item;
    item.type = Get<uint8_t>(j, "type", 1);
    item.byte1 = Get<uint8_t>(j, "byte1", 0);
    if (j.contains("bytes")) {
        const json& bytes = j.at("bytes");
        if (bytes.size() != 3)
            Fail("an item's bytes are its three carried bytes 2-4");
        for (size_t n = 0; n < 3; ++n)
            item.bytes[n] = Byte(bytes[n], Indexed("bytes", n));
    }
    item.s = Get<uint8_t>(j, "s", 0);
    item.p = Get<uint8_t>(j, "p", 0);
    item.q = Get<uint8_t>(j, "q", 0);
    if (j.contains("values")) {
        const json& values = j.at("values");
        if (values.size() > 8)
            Fail("an item has eight values");
        for (size_t n = 0; n < values.size(); ++n)
            item.values[n] = Whole<uint16_t>(values[n], Indexed("values", n));
    }
    if (j.contains("payload"))
        item.payload = Hex(j.at("payload").get<std::string>(), "payload");
    return item;
}

// bytes must list exactly two numbers and fields at most two texts, each converted to code page
// 932. extra is kept as given and checked against extraCount only when the block is encoded. Items
// are parsed in order, and an absent list means none.
MakerHole ParseHole(const json& j)
{
    MakerHole hole;
    if (j.contains("bytes")) {
        const json& bytes = j.at("bytes");
        if (bytes.size() != 2)
            Fail("a hole's bytes are its two carried bytes 0-1");
        hole.byte0 = Byte(bytes[0], "bytes[0]");
        hole.byte1 = Byte(bytes[1], "bytes[1]");
    }
    hole.extraCount = Get<uint8_t>(j, "extraCount", 0);
    if (j.contains("extra"))
        hole.extra = Hex(j.at("extra").get<std::string>(), "extra");
    if (j.contains("fields")) {
        const json& fields = j.at("fields");
        if (fields.size() > 2)
            Fail("a hole has two text fields");
        if (fields.size() > 0)
            hole.field1 = Utf8ToCp932(fields[0].get<std::string>());
        if (fields.size() > 1)
            hole.field2 = Utf8ToCp932(fields[1].get<std::string>());
    }
    for (const json& item : Get<json>(j, "items", json::array()))
        hole.items.push_back(ParseItem(item));
    return hole;
}

// id and area are required, since at() throws for a missing key; every other key is optional and
// keeps its default.
MakerCourse ParseCourse(const json& j)
{
    MakerCourse course;
    course.id = Whole<uint16_t>(j.at("id"), "id");
    course.area = Byte(j.at("area"), "area");
    if (j.contains("slot"))
        course.slotCode = SlotCode(j.at("slot"));
    if (j.contains("bounds")) {
        const json& b = j.at("bounds");
        if (b.size() != 4)
            Fail("bounds are [upper1, upper2, lower1, lower2]");
        course.upper1 = Whole<int32_t>(b[0], Indexed("bounds", 0));
        course.upper2 = Whole<int32_t>(b[1], Indexed("bounds", 1));
        course.lower1 = Whole<int32_t>(b[2], Indexed("bounds", 2));
        course.lower2 = Whole<int32_t>(b[3], Indexed("bounds", 3));
    }
    course.name = Text(j, "name");
    course.secondName = Text(j, "secondName");
    course.field242 = Get<uint16_t>(j, "field242", 0);
    course.field456 = Get<uint32_t>(j, "field456", 0);
    course.field460 = Get<uint32_t>(j, "field460", 0);
    course.field464 = Get<uint8_t>(j, "field464", 0);
    for (const json& hole : Get<json>(j, "holes", json::array()))
        course.holes.push_back(ParseHole(hole));
    return course;
}

} // namespace

// Each of the p + q points takes six bytes. Version 4 adds 8 bytes per s for type 1 and 10 for
// type 2, and cannot size any other type. With p 3, q 2 and s 1 this gives 30 bytes in other
// versions and 38 or 40 in version 4.
std::optional<size_t> PayloadLengthFor(uint16_t version, const MakerItem& item)
{
    const size_t points = 6u * (size_t{item.p} + item.q);
    if (version != 4)
        return points;
    if (item.type == 1)
        return 8u * item.s + points;
    if (item.type == 2)
        return 10u * item.s + points;
    return std::nullopt;
}

// Blocks are encoded first because their sizes fix the total length. A course record's blockOffset
// is relative to blockBase, so with 2 courses and 1 area the area table starts at
// kSourceHeaderSize + 2 * kCourseRecordSize and the blocks follow right after it.
std::vector<uint8_t> MakePlainCourseFile(const CourseFileDescription& d, CourseFileLayout* layout)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (const MakerCourse& course : d.courses)
        blocks.push_back(EncodeBlock(d, course));

    const uint32_t courseTable = kSourceHeaderSize;
    const uint32_t areaTable = courseTable + static_cast<uint32_t>(d.courses.size() * kCourseRecordSize);
    const uint32_t blockBase = areaTable + static_cast<uint32_t>(d.areas.size() * kAreaRecordSize);
    size_t total = blockBase;
    for (const auto& block : blocks)
        total += block.size();
    std::vector<uint8_t> file(total, 0);

    CourseSourceHeader header{};
    std::copy(d.salt.begin(), d.salt.end(), header.keySalt);
    std::copy(d.bytes8.begin(), d.bytes8.end(), header.carried8);
    header.formatVersion = d.version;
    header.fileKind = d.fileKind;
    std::copy(d.bytes16.begin(), d.bytes16.end(), header.carried16);
    header.courseCount = static_cast<uint32_t>(d.courses.size());
    // The header carries the description's record sizes as given, while this function lays the
    // tables out with kCourseRecordSize and kAreaRecordSize.
    header.courseRecordSize = d.courseRecordSize;
    header.courseTableOffset = courseTable;
    header.blockBase = blockBase;
    std::copy(d.bytes36.begin(), d.bytes36.end(), header.carried36);
    header.areaCount = static_cast<uint32_t>(d.areas.size());
    header.areaRecordSize = d.areaRecordSize;
    header.areaTableOffset = areaTable;
    std::copy(d.bytes56.begin(), d.bytes56.end(), header.carried56);
    EncodeRecord(header, file.data());

    // The layout reports each block at its absolute offset, blockBase plus the record's relative
    // offset, together with its length.
    CourseFileLayout result{courseTable, areaTable, blockBase, {}, {}};
    uint32_t offset = 0;
    for (size_t k = 0; k < d.courses.size(); ++k) {
        const MakerCourse& c = d.courses[k];
        CourseRecord record{};
        record.upper1 = c.upper1;
        record.upper2 = c.upper2;
        record.lower1 = c.lower1;
        record.lower2 = c.lower2;
        record.courseId = c.id;
        record.areaNumber = c.area;
        record.slotCode = c.slotCode;
        record.blockOffset = offset;
        record.blockLength = static_cast<uint32_t>(blocks[k].size());
        EncodeRecord(record, file.data() + courseTable + k * kCourseRecordSize);
        std::copy(blocks[k].begin(), blocks[k].end(), file.begin() + blockBase + offset);
        result.blockOffsets.push_back(blockBase + offset);
        result.blockLengths.push_back(record.blockLength);
        offset += record.blockLength;
    }
    for (size_t a = 0; a < d.areas.size(); ++a) {
        AreaRecord record{};
        // The name must leave at least one zero byte at the end of the zeroed field.
        if (d.areas[a].name.size() > kAreaNameSize - 1)
            Fail("an area name is longer than 49 bytes in code page 932");
        std::memcpy(record.name, d.areas[a].name.data(), d.areas[a].name.size());
        record.areaNumber = d.areas[a].number;
        record.areaValue = d.areas[a].value;
        EncodeRecord(record, file.data() + areaTable + a * kAreaRecordSize);
    }
    // layout may be null, which skips the report.
    if (layout)
        *layout = std::move(result);
    return file;
}

// A file shorter than the header is left unchanged. Offsets and counts are read from the file
// itself and every range is clamped to the file's size, so an offset past the end gives an empty
// range and a long length is cut short.
void EncipherCourseFile(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kSourceHeaderSize)
        return;
    const CourseSourceHeader header = DecodeRecord<CourseSourceHeader>(bytes.data());
    const uint64_t size = bytes.size();
    auto clamp = [size](uint64_t offset, uint64_t length) -> uint64_t {
        return offset >= size ? 0 : std::min(length, size - offset);
    };

    // Gather the block regions from the plain course table before it is enciphered.
    std::map<uint64_t, uint64_t> blocks; // offset -> longest length; a shared block only once
    for (uint64_t k = 0; k < header.courseCount; ++k) {
        const uint64_t at = uint64_t{header.courseTableOffset} + k * kCourseRecordSize;
        // A course record cut off by the end of the file ends the scan, and any records after it
        // are not looked at.
        if (clamp(at, kCourseRecordSize) < kCourseRecordSize)
            break;
        const CourseRecord record = DecodeRecord<CourseRecord>(bytes.data() + at);
        const uint64_t offset = uint64_t{header.blockBase} + record.blockOffset;
        // Several courses may point at one block. That block is enciphered once, with the longest
        // length any of them gives and never shorter than kCourseHeadSize, because enciphering it
        // twice would XOR the same keystream again and restore the plain bytes.
        uint64_t& length = blocks[offset];
        length = std::max<uint64_t>({length, record.blockLength, kCourseHeadSize});
    }

    std::array<uint8_t, kRc4KeySize> key{};
    std::copy(kCourseKeyPrefix.begin(), kCourseKeyPrefix.end(), key.begin());
    // The key is kCourseKeyPrefix followed by the file's first eight bytes, read before any byte
    // is enciphered.
    std::copy_n(bytes.begin(), 8, key.begin() + 8);
    Rc4State state;
    Rc4Init(state, key.data());
    // One keystream runs through the header after its first kSourcePlainBytes and continues into
    // the course table. The area table and each block restart the stream from the same key, so
    // each of them can be deciphered on its own.
    Rc4Crypt(state, bytes.data() + kSourcePlainBytes, kSourceHeaderSize - kSourcePlainBytes);
    Rc4Crypt(state, bytes.data() + std::min<uint64_t>(header.courseTableOffset, size),
             clamp(header.courseTableOffset, uint64_t{header.courseCount} * kCourseRecordSize));
    Rc4Init(state, key.data());
    Rc4Crypt(state, bytes.data() + std::min<uint64_t>(header.areaTableOffset, size),
             clamp(header.areaTableOffset, uint64_t{header.areaCount} * kAreaRecordSize));
    for (const auto& [offset, length] : blocks) {
        Rc4Init(state, key.data());
        Rc4Crypt(state, bytes.data() + std::min(offset, size), clamp(offset, length));
    }
}

std::vector<uint8_t> MakeCourseFile(const CourseFileDescription& description)
{
    // The file is made plain first because EncipherCourseFile reads the table offsets and the
    // course records from plain bytes.
    std::vector<uint8_t> file = MakePlainCourseFile(description);
    EncipherCourseFile(file);
    return file;
}

CourseFileDescription ParseCourseDescription(const json& j)
{
    try {
        CourseFileDescription d;
        // Missing keys give version 2, fileKind 2 and record sizes 32 and 64; a salt, when given,
        // must be exactly eight bytes.
        d.version = Get<uint16_t>(j, "version", 2);
        if (j.contains("salt")) {
            const std::vector<uint8_t> salt = Hex(j.at("salt").get<std::string>(), "salt");
            if (salt.size() != 8)
                Fail("salt must be 8 bytes");
            std::copy(salt.begin(), salt.end(), d.salt.begin());
        }
        const json header = Get<json>(j, "header", json::object());
        HexInto(header, "bytes8", d.bytes8);
        HexInto(header, "bytes16", d.bytes16);
        HexInto(header, "bytes36", d.bytes36);
        HexInto(header, "bytes56", d.bytes56);
        d.fileKind = Get<uint32_t>(header, "fileKind", 2);
        d.courseRecordSize = Get<uint32_t>(header, "courseRecordSize", 32);
        d.areaRecordSize = Get<uint32_t>(header, "areaRecordSize", 64);
        for (const json& area : Get<json>(j, "areas", json::array()))
            d.areas.push_back({Byte(area.at("number"), "number"), Text(area, "name"),
                               Get<uint16_t>(area, "value", 0)});
        for (const json& course : Get<json>(j, "courses", json::array()))
            d.courses.push_back(ParseCourse(course));
        return d;
    } catch (const json::exception& error) {
        // Library exceptions, such as a missing required key or a string where a number belongs,
        // become a runtime_error with context. Errors raised by Fail are already runtime_error and
        // pass through this handler unchanged.
        Fail(std::string("bad course description: ") + error.what());
    }
}

// Generates 2500 courses of 18 holes with 4 items each, all derived from seed, so a given seed
// always yields the same description. It adds no area records.
CourseFileDescription MakeNationalDescription(uint16_t version, uint32_t seed)
{
    constexpr int kCourses = 2500;
    constexpr int kHoles = 18;
    constexpr int kItems = 4;
    static const char* const kWords[] = {"カントリー倶楽部", "ゴルフクラブ", "ゴルフ場", "カントリークラブ", "ゴルフリンクス"};
    std::vector<std::string> words;
    for (const char* word : kWords)
        words.push_back(Utf8ToCp932(word));
    const std::string course932 = Utf8ToCp932("コース");

    // A linear congruential step. next drops the low 8 bits, whose periods are short, and returns
    // the upper 24, so each value is below 2^24.
    uint32_t random = seed * 2654435761u + 1;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };

    CourseFileDescription d;
    d.version = version;
    d.courses.reserve(kCourses);
    for (int k = 0; k < kCourses; ++k) {
        MakerCourse c;
        c.id = static_cast<uint16_t>(1000 + k);
        // Areas run from 1 to 47 in runs of consecutive courses: k 0 gives 1, and k 2499 gives 1 +
        // 117453 / 2500 = 47.
        c.area = static_cast<uint8_t>(1 + k * 47 / kCourses);
        // k * 47 % 2500 scatters courses over the slot range, and since that remainder is below
        // 2500 the index stays below kSlotCount, counted from kFirstSlotCode.
        c.slotCode = static_cast<uint8_t>(kFirstSlotCode + (k * 47 % kCourses) * kSlotCount / kCourses);
        // Each area's corner lies further north and east, plus a random offset of up to 199999.
        // The bounds form a square 9000 units wide above that lower corner.
        const int32_t north = 24000000 + static_cast<int32_t>(c.area) * 450000 + static_cast<int32_t>(next() % 200000);
        const int32_t east = 123000000 + static_cast<int32_t>(c.area) * 420000 + static_cast<int32_t>(next() % 200000);
        c.upper1 = north + 9000;
        c.upper2 = east + 9000;
        c.lower1 = north;
        c.lower2 = east;
        c.name = words[k % words.size()] + " No." + std::to_string(k + 1);
        c.secondName = course932 + " " + std::to_string(k % 3 + 1);
        c.field242 = static_cast<uint16_t>(next());
        c.field456 = next();
        c.field460 = next();
        c.field464 = static_cast<uint8_t>(next());
        for (int h = 0; h < kHoles; ++h) {
            MakerHole hole;
            hole.byte0 = static_cast<uint8_t>(h + 1);
            // byte1 is 3, 4 or 5 and is also written out in field2.
            hole.byte1 = static_cast<uint8_t>(3 + next() % 3);
            hole.extraCount = 2;
            hole.field1 = "HOLE " + std::to_string(h + 1);
            hole.field2 = "PAR " + std::to_string(hole.byte1);
            for (int n = 0; n < kItems; ++n) {
                MakerItem item;
                // Items alternate between types 1 and 2, and s is 1 only for version 4. So every
                // item gets a generated payload of 38 or 40 bytes in version 4 and 30 bytes in
                // other versions.
                item.type = static_cast<uint8_t>(1 + n % 2);
                item.bytes = {static_cast<uint8_t>(n), static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
                item.s = version == 4 ? 1 : 0;
                item.p = 3;
                item.q = 2;
                for (uint16_t& value : item.values)
                    value = static_cast<uint16_t>(next());
                hole.items.push_back(item);
            }
            c.holes.push_back(std::move(hole));
        }
        d.courses.push_back(std::move(c));
    }
    return d;
}

// Fail never returns, so the three failure cases need no break, and each of them throws instead of
// returning partial output.
std::string Utf8ToCp932(std::string_view utf8)
{
    std::string out;
    switch (Cp932Converter::Encode(utf8, out)) {
    case Cp932Encoding::Done:
        break;
    case Cp932Encoding::NotUtf8:
        Fail("text is not UTF-8");
    case Cp932Encoding::Unmappable:
        Fail("\"" + std::string(utf8) + "\" has a character that code page 932 cannot hold");
    case Cp932Encoding::NoTable:
        Fail("no code page 932 converter");
    }
    return out;
}

} // namespace teedesk::tools
