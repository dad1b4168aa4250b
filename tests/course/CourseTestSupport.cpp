/*
 * Builds small course descriptions for the course tests and reads the tables of a built course
 * image. Course fills one course with fixed bounds and one hole holding one item, and OneCourse
 * wraps a single such course at a chosen version. BuildFromBytes feeds file bytes held in memory
 * to CourseImage::Build. ImageView finds each table through the offsets in the image header, which
 * it decodes afresh on every call.
 */
#include "CourseTestSupport.h"

#include "Cp932Converter.h"
#include "MemoryCourseSource.h"

#include <cstring>

namespace teedesk::test {

// Only the id, area and slot code vary. Every course gets the same four bound values and the name
// "COURSE " plus its id, so id 102 is named "COURSE 102".
tools::MakerCourse Course(uint16_t id, uint8_t area, uint8_t slotCode)
{
    tools::MakerCourse course;
    course.id = id;
    course.area = area;
    course.slotCode = slotCode;
    course.upper1 = 35700000;
    course.upper2 = 139800000;
    course.lower1 = 35690000;
    course.lower2 = 139790000;
    course.name = "COURSE " + std::to_string(id);
    tools::MakerHole hole;
    hole.byte0 = 1;
    hole.byte1 = 4;
    hole.extraCount = 2;
    hole.field1 = "FIRST";
    hole.field2 = "SECOND";
    tools::MakerItem item;
    item.type = 1;
    item.bytes = {0x21, 0x22, 0x23};
    item.p = 1;
    // Eight values, the last of which does not fit in a byte.
    item.values = {1, 2, 3, 4, 5, 6, 7, 0xABCD};
    hole.items.push_back(item);
    course.holes.push_back(hole);
    return course;
}

tools::CourseFileDescription OneCourse(uint16_t version)
{
    tools::CourseFileDescription description;
    description.version = version;
    description.courses.push_back(Course(101, 13));
    return description;
}

bool BuildFromBytes(const std::vector<uint8_t>& file, uint16_t modelIndex, CourseImage& image)
{
    MemoryCourseSource source(file);
    return image.Build(source, modelIndex);
}

std::string Cp932ToUtf8(const uint8_t* text, size_t room)
{
    // The field may fill its room with no terminator. strnlen stops at room, so no byte past the
    // field is read. If conversion fails, the result is "?".
    const size_t length = strnlen(reinterpret_cast<const char*>(text), room);
    std::string out;
    return Cp932Converter().AppendUtf8({reinterpret_cast<const char*>(text), length}, out) ? out : "?";
}

CourseBoundsEntry ImageView::CourseBounds(size_t k) const
{
    // Entry k lies k whole entry sizes past the table offset held in the header. The caller must
    // keep k below the number of courses in the image.
    return DecodeRecord<CourseBoundsEntry>(bytes + Header().courseBoundsOffset + sizeof(CourseBoundsEntry) * k);
}

CourseNameEntry ImageView::CourseName(size_t k) const
{
    return DecodeRecord<CourseNameEntry>(bytes + Header().courseNameOffset + sizeof(CourseNameEntry) * k);
}

AreaBoundsEntry ImageView::AreaBounds(size_t a) const
{
    return DecodeRecord<AreaBoundsEntry>(bytes + Header().areaBoundsOffset + sizeof(AreaBoundsEntry) * a);
}

AreaIndexEntry ImageView::AreaIndex(size_t a) const { return DecodeRecord<AreaIndexEntry>(bytes + Header().areaIndexOffset + sizeof(AreaIndexEntry) * a); }

// The bounds entry's data offset is relative to the header's data offset, so both are added to the
// image base.
const uint8_t* ImageView::Data(size_t k) const { return bytes + Header().dataOffset + CourseBounds(k).dataOffset; }

} // namespace teedesk::test
