/*
 * Tests the course description parser and the UTF-8 to CP932 text conversion of the course maker.
 * A small valid JSON description is the base. Each parameterised case replaces one value through a
 * JSON pointer with something out of its field's range. ParseCourseDescription must then throw a
 * runtime_error whose text contains the expected part naming the field. Another test sets values
 * at the very ends of their ranges and reads them back from the parsed result. The last test
 * converts texts to CP932 and reads them back through Cp932Converter.
 */
#include "CourseMaker.h"
#include "Cp932Converter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using namespace teedesk;
using nlohmann::json;

namespace {

// One area, one course, one hole and one item, so every pointer in the cases below finds a place
// to change.
json SmallDescription()
{
    return json::parse(R"({
        "version": 2,
        "header": { "fileKind": 2 },
        "areas": [ { "number": 13, "name": "東京都", "value": 7 } ],
        "courses": [ { "id": 101, "area": 13, "bounds": [1, 2, 3, 4], "field456": 5,
                       "holes": [ { "bytes": [1, 4], "extraCount": 2,
                                    "items": [ { "type": 1, "bytes": [0, 1, 2], "p": 1, "values": [1, 2, 3] } ] } ] } ]
    })");
}

// pointer is a JSON pointer into the description; value replaces what is there.
struct OutOfRange {
    const char* pointer;
    json value;
    std::string message; // part of the refusal
};

class MakerRefusesOutOfRange : public testing::TestWithParam<OutOfRange> {};

// Each value used to wrap or be cut silently into its field.
TEST_P(MakerRefusesOutOfRange, NamingTheField)
{
    json description = SmallDescription();
    // On a non-const json, a pointer to a field the description lacks, such as field242, adds it,
    // so absent fields are tested too.
    description[json::json_pointer(GetParam().pointer)] = GetParam().value;
    try {
        tools::ParseCourseDescription(description);
        // Reached only if parsing accepted the value; ADD_FAILURE records that and lets the
        // remaining checks run.
        ADD_FAILURE() << GetParam().pointer << " = " << GetParam().value.dump() << " was taken";
    } catch (const std::runtime_error& error) {
        // Only a substring is required, so a case may give just the quoted field name.
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// Each bad value is one past its range or not a whole number: 65538 and -1 for the 0 to 65535
// version, 4294967296 one past the largest unsigned 32-bit value, 2147483648 one past the largest
// signed 32-bit value, and 2.5 with a fraction.
INSTANTIATE_TEST_SUITE_P(
    Fields, MakerRefusesOutOfRange,
    testing::Values(OutOfRange{"/version", 65538, "\"version\" must be a whole number from 0 to 65535, not 65538"},
                    OutOfRange{"/version", -1, "\"version\" must be a whole number from 0 to 65535, not -1"},
                    OutOfRange{"/version", 2.5, "\"version\" must be a whole number"},
                    OutOfRange{"/header/fileKind", 4294967296ull, "\"fileKind\" must be a whole number from 0 to 4294967295"},
                    OutOfRange{"/areas/0/number", 256, "\"number\" must be a whole number from 0 to 255"},
                    OutOfRange{"/areas/0/value", 70000, "\"value\""},
                    OutOfRange{"/courses/0/id", 65536, "\"id\""},
                    OutOfRange{"/courses/0/area", 4294967296ull, "\"area\""},
                    OutOfRange{"/courses/0/bounds/2", 2147483648ll, "\"bounds[2]\" must be a whole number from -2147483648 to 2147483647"},
                    OutOfRange{"/courses/0/field456", -1, "\"field456\""},
                    OutOfRange{"/courses/0/field242", 1e10, "\"field242\""},
                    OutOfRange{"/courses/0/holes/0/bytes/1", 4294967297ull, "\"bytes[1]\""},
                    OutOfRange{"/courses/0/holes/0/extraCount", 256, "\"extraCount\""},
                    OutOfRange{"/courses/0/holes/0/items/0/type", 300, "\"type\""},
                    OutOfRange{"/courses/0/holes/0/items/0/bytes/2", -1, "\"bytes[2]\""},
                    OutOfRange{"/courses/0/holes/0/items/0/values/2", 65536, "\"values[2]\""}));

TEST(CourseMaker, TakesTheEndsOfEachRange)
{
    json description = SmallDescription();
    description["version"] = 65535;
    // The bounds hold the smallest and largest signed 32-bit values, 0 and -1; the checks below
    // read bounds[0] back as upper1 and bounds[3] as lower2.
    description["courses"][0]["bounds"] = {-2147483648ll, 2147483647, 0, -1};
    description["courses"][0]["field456"] = 4294967295u;
    description["courses"][0]["holes"][0]["items"][0]["values"][0] = 65535;
    const tools::CourseFileDescription parsed = tools::ParseCourseDescription(description);
    EXPECT_EQ(parsed.version, 65535);
    ASSERT_EQ(parsed.courses.size(), 1u);
    EXPECT_EQ(parsed.courses[0].upper1, -2147483648ll);
    EXPECT_EQ(parsed.courses[0].lower2, -1);
    EXPECT_EQ(parsed.courses[0].field456, 4294967295u);
    EXPECT_EQ(parsed.courses[0].holes[0].items[0].values[0], 65535);
}

// The maker's texts read back the same through the converter the program reads them with.
TEST(CourseMaker, TextsComeBackThroughTheConverter)
{
    // Kanji with half-width kana, ASCII control bytes between letters, and symbol characters, each
    // of which must convert both ways unchanged.
    for (const std::string& text : {std::string("東京都 ｱｲｳ"), std::string("a\x1A" "b\x1C" "c\x7F" "d"), std::string("①Ⅰ№㈱∵")}) {
        const std::string bytes = tools::Utf8ToCp932(text);
        std::string back;
        // ASSERT stops the test at the first text the converter cannot read back.
        ASSERT_TRUE(Cp932Converter().AppendUtf8(bytes, back));
        EXPECT_EQ(back, text);
    }
}

} // namespace
