/*
 * Turns a course source into the image the watch receives, held in one owned buffer. Build either
 * opens a file or takes a source, runs BuildFrom, and releases the buffer on any refusal or
 * allocation failure, so a failed build leaves no image behind. BuildFrom reads and deciphers the
 * source through CourseSourceReader and sorts course indices by area, and by area and slot. It
 * then fills the bounds tables and the name and area-slot tables in two passes, converts each
 * block straight into the data region at D, and points the entries at it. The header is written
 * last, taken from the source header bytes with the image offsets filled in.
 */
#include "CourseImage.h"

#include "ByteOrder.h"
#include "CommandPacket.h"
#include "CourseBlockConverter.h"
#include "CourseFormat.h"
#include "CourseSourceReader.h"
#include "FileCourseSource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

namespace teedesk {

namespace {

constexpr uint64_t kU16Max = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
// Marks an identifier that no name entry carries in entryOfId.
constexpr int32_t kNoEntry = -1;

// A slot counts only with a non-empty name; slots that CollectAreas leaves zeroed are skipped by
// both table passes but still written as zeros.
bool IsNamed(const AreaIndexEntry& area) { return area.name[0] != 0; }

// Widens the area's box to take in the course: uppers grow by max and lowers shrink by min. The
// first course's bounds are copied, since the zero-initialised entry would otherwise pull every
// box toward 0. Example: area upper1 100 and lower1 40, with a course of 120 and 50, gives 120 and
// 40.
void Merge(AreaBoundsEntry& area, const CourseRecord& course)
{
    if (area.courseCount == 0) {
        area.upper1 = course.upper1;
        area.upper2 = course.upper2;
        area.lower1 = course.lower1;
        area.lower2 = course.lower2;
        return;
    }
    area.upper1 = std::max(area.upper1, course.upper1);
    area.upper2 = std::max(area.upper2, course.upper2);
    area.lower1 = std::min(area.lower1, course.lower1);
    area.lower2 = std::min(area.lower2, course.lower2);
}

} // namespace

void CourseImage::Release()
{
    // Every Build starts here, and every failed build ends here.
    buffer_.reset();
    bufferSize_ = 0;
    size_ = 0;
}

bool CourseImage::Build(const std::string& path, uint16_t modelIndex)
{
    // Releasing before the open means a file that fails to open leaves no earlier image.
    Release();
    FileCourseSource file;
    if (file.Open(path) != FileOpenStatus::Opened)
        return false;
    return Build(file, modelIndex);
}

bool CourseImage::Build(CourseSource& source, uint16_t modelIndex)
{
    Release();
    bool built = false;
    // An allocation failure anywhere in BuildFrom, including the image buffer, becomes a plain
    // refusal.
    try {
        built = BuildFrom(source, modelIndex);
    } catch (const std::bad_alloc&) {
        built = false;
    }
    // BuildFrom can refuse after buffer_ is allocated; releasing here drops the half-built image.
    if (!built)
        Release();
    return built;
}

bool CourseImage::BuildFrom(CourseSource& source, uint16_t modelIndex)
{
    CourseSourceReader reader(source);
    // The order matters: CheckHeader needs the deciphered header, and ReadTables continues the
    // keystream that ReadHeader left.
    if (!reader.ReadHeader() || !reader.CheckHeader(modelIndex) || !reader.ReadTables())
        return false;
    const CourseSourceHeader& header = reader.header();
    const std::vector<CourseRecord>& courses = reader.courses();
    const uint64_t courseCount = courses.size();

    std::vector<AreaIndexEntry> areaIndex;
    if (!CollectAreas(reader.areas(), areaIndex))
        return false;
    const uint64_t slotCount = areaIndex.size(); // N
    const ImageTableOffsets tables = ImageTablesFor(courseCount, slotCount);
    const uint64_t dataStart = tables.data; // D
    // D is written to 32-bit header fields.
    if (dataStart > kU32Max)
        return false;

    // Courses of one area in table order, and of one area and slot in table order.
    std::vector<uint32_t> byArea(courseCount);
    std::iota(byArea.begin(), byArea.end(), 0u);
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&](uint32_t x, uint32_t y) { return courses[x].areaNumber < courses[y].areaNumber; });
    // Sorting the by-area order by slot, then stably by area again, gives area, then slot, then
    // table order. Example: records 0 (area 2, B2), 1 (area 1, B3) and 2 (area 2, B1) come out as
    // 1, 2, 0.
    std::vector<uint32_t> bySlot = byArea;
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [&](uint32_t x, uint32_t y) { return courses[x].slotCode < courses[y].slotCode; });
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [&](uint32_t x, uint32_t y) { return courses[x].areaNumber < courses[y].areaNumber; });

    // Bounds pass.
    std::vector<CourseBoundsEntry> courseBounds(courseCount);
    std::vector<AreaBoundsEntry> areaBounds(slotCount);
    uint64_t r = 0;
    auto nextByArea = byArea.begin();
    for (uint64_t a = 0; a < slotCount; ++a) {
        // Skips courses of lower area numbers, including area 0 and any courses of an unnamed area
        // passed over earlier, so those courses get no bounds entry.
        while (nextByArea != byArea.end() && courses[*nextByArea].areaNumber < a + 1)
            ++nextByArea;
        if (!IsNamed(areaIndex[a]))
            continue;
        // firstCourse is 16 bits, so an r above 65535 can't be stored.
        if (r > kU16Max)
            return false;
        AreaBoundsEntry& area = areaBounds[a];
        area.firstCourse = static_cast<uint16_t>(r);
        for (; nextByArea != byArea.end() && courses[*nextByArea].areaNumber == a + 1; ++nextByArea) {
            const CourseRecord& course = courses[*nextByArea];
            if (area.courseCount == kU16Max)
                return false;
            courseBounds[r] = {course.upper1, course.upper2, course.lower1, course.lower2, course.blockOffset,
                               course.blockLength};
            Merge(area, course);
            ++area.courseCount;
            ++r;
        }
    }

    // Name pass.
    std::vector<CourseNameEntry> courseNames(courseCount);
    uint64_t p = 0;
    uint8_t head[kCourseHeadSize];
    auto nextBySlot = bySlot.begin();
    for (uint64_t a = 0; a < slotCount; ++a) {
        if (!IsNamed(areaIndex[a]))
            continue;
        // Each named area gets all 44 slots; an empty slot keeps count 0, with firstCourse at the
        // current p.
        for (uint32_t j = 0; j < kSlotCount; ++j) {
            const uint8_t code = static_cast<uint8_t>(kFirstSlotCode + j);
            // Also skips courses whose slot code lies outside 0xB1..0xDC, which then never get a
            // name entry.
            while (nextBySlot != bySlot.end() &&
                   (courses[*nextBySlot].areaNumber < a + 1 ||
                    (courses[*nextBySlot].areaNumber == a + 1 && courses[*nextBySlot].slotCode < code)))
                ++nextBySlot;
            if (p > kU16Max)
                return false;
            AreaSlot& slot = areaIndex[a].slots[j];
            slot.firstCourse = static_cast<uint16_t>(p);
            for (; nextBySlot != bySlot.end() && courses[*nextBySlot].areaNumber == a + 1 &&
                   courses[*nextBySlot].slotCode == code;
                 ++nextBySlot) {
                const CourseRecord& course = courses[*nextBySlot];
                // ReadHead deciphers the block's first 58 bytes; the name is taken from offset 2.
                if (slot.courseCount == kU16Max || !reader.ReadHead(course, head))
                    return false;
                CourseNameEntry& entry = courseNames[p];
                entry.courseId = course.courseId;
                // A name that fills the field is cut to 49 bytes rather than left unterminated.
                std::memcpy(entry.name, head + 2, kCourseNameSize - 1);
                entry.name[kCourseNameSize - 1] = 0;
                // These are source offsets for now; the placement pass replaces them with offsets
                // from D.
                entry.dataOffset = course.blockOffset;
                entry.dataLength = course.blockLength;
                ++slot.courseCount;
                ++p;
            }
        }
    }
    // A course without a name entry (its area unnamed or its slot code out of range) would
    // have its block match nothing.
    if (p != courseCount)
        return false;

    // The bound B: the tables plus at most the file's bytes, since no converted block is longer
    // than its source block.
    const uint64_t positive =
        kImageBytesPerAreaSlot * slotCount + (kImageBytesPerCourse - kCourseRecordSize) * courseCount + reader.fileSize();
    // B exceeds D by the file size less the header, the course table and areaRecordSize times
    // areaCount. Example: 2 courses, 47 slots and a 10000-byte file with no areas give D = 128 +
    // 2*84 + 47*276 = 13268 and B = 12972 + 104 + 10000 = 23076, which leaves 9808 bytes for
    // blocks.
    const uint64_t negative = uint64_t{header.areaRecordSize} * header.areaCount;
    if (negative > positive)
        return false;
    const uint64_t bound = positive - negative;
    // A B below D means the file is smaller than its header and tables together.
    if (bound < dataStart || bound > kU32Max)
        return false;
    // Every byte below D + m is written below; the rest is zeroed once the data is placed.
    bufferSize_ = static_cast<size_t>(bound) + kBlockSize;
    buffer_.reset(new uint8_t[bufferSize_]);

    // First name entry of each identifier; a second block with the same identifier is refused,
    // since it would leave another entry pointing at source offsets.
    std::vector<int32_t> entryOfId(size_t{kU16Max} + 1, kNoEntry);
    // Walking from the back leaves the lowest index for each identifier.
    for (uint64_t i = courseCount; i-- > 0;)
        entryOfId[courseNames[i].courseId] = static_cast<int32_t>(i);
    std::vector<bool> placed(courseCount, false);

    // Placement pass.
    // Blocks are converted straight into place: the image's free room serves as the staging
    // buffer, which saves a copy of every block.
    std::unique_ptr<uint8_t[]> block(new uint8_t[kMaxBlockLength]);
    uint64_t m = 0;
    // Blocks are placed in source table order, so the data follows the course table rather than
    // name order.
    for (const CourseRecord& course : courses) {
        if (!reader.ReadBlock(course, block.get()))
            return false;
        uint8_t* target = buffer_.get() + dataStart + m;
        // Each length is at most the room it was given, so m stays within B - D and this
        // difference never wraps.
        const size_t room = static_cast<size_t>(std::min<uint64_t>(kMaxBlockLength, bound - dataStart - m));
        // Overlapping regions would outgrow the bound: then the room runs out.
        const auto length = ConvertCourseBlock(block.get(), course.blockLength, modelIndex, target, room);
        if (!length)
            return false;
        // The block is matched by the first two bytes of the deciphered source block,
        // little-endian, not by the record's courseId.
        const int32_t found = entryOfId[ReadU16Le(block.get())];
        if (found == kNoEntry || placed[static_cast<size_t>(found)])
            return false;
        const auto i = static_cast<size_t>(found);
        placed[i] = true;
        // Offsets here are relative to D.
        courseNames[i].dataOffset = courseBounds[i].dataOffset = static_cast<uint32_t>(m);
        courseNames[i].dataLength = courseBounds[i].dataLength = static_cast<uint32_t>(*length);
        m += *length;
    }

    std::memset(buffer_.get() + dataStart + m, 0, bufferSize_ - dataStart - m);

    // Header and tables.
    uint8_t* image = buffer_.get();
    // Any field not set below keeps the deciphered source header's bytes at its offset.
    CourseImageHeader imageHeader = DecodeRecord<CourseImageHeader>(reader.headerBytes().data());
    imageHeader.dataOffset = static_cast<uint32_t>(dataStart);
    imageHeader.dataOffsetAgain = static_cast<uint32_t>(dataStart);
    imageHeader.courseBoundsOffset = static_cast<uint32_t>(tables.courseBounds);
    imageHeader.courseNameOffset = static_cast<uint32_t>(tables.courseNames);
    imageHeader.areaSlotCount = static_cast<uint32_t>(slotCount);
    imageHeader.areaBoundsOffset = static_cast<uint32_t>(tables.areaBounds);
    imageHeader.areaIndexOffset = static_cast<uint32_t>(tables.areaIndex);
    EncodeRecord(imageHeader, image);
    for (uint64_t k = 0; k < courseCount; ++k) {
        EncodeRecord(courseBounds[k], image + tables.courseBounds + sizeof(CourseBoundsEntry) * k);
        EncodeRecord(courseNames[k], image + tables.courseNames + sizeof(CourseNameEntry) * k);
    }
    for (uint64_t a = 0; a < slotCount; ++a) {
        EncodeRecord(areaBounds[a], image + tables.areaBounds + sizeof(AreaBoundsEntry) * a);
        EncodeRecord(areaIndex[a], image + tables.areaIndex + sizeof(AreaIndexEntry) * a);
    }

    // The last course's entry ends the image; without courses the image ends at D.
    uint64_t size = dataStart;
    if (courseCount != 0)
        size += uint64_t{courseBounds.back().dataOffset} + courseBounds.back().dataLength;
    size_ = static_cast<uint32_t>(size);
    return true;
}

} // namespace teedesk
