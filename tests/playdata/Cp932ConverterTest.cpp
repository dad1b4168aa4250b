/*
 * Checks the code page 932 converter against a fixture table read line by line, each line a name
 * followed by whitespace-separated values: a "single" line of 256 entries comes first, then one
 * row per lead byte covering trail bytes 0x40 to 0xFC, then "text" lines holding a hex byte string
 * and the code points it must decode to. Small helpers turn hex code lists into UTF-8 and byte
 * lists into strings. Every comparison is made as uppercase hex, so a failure prints the bytes.
 * The free AppendUtf8 encoder, Encode's three results and IsPlain are checked apart from the
 * table.
 */
#include "Cp932Converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace teedesk;

namespace {

// The table Python's own codec gives (fixtures/make-cp932-table.py); "----" is no character.
struct FixtureLine {
    std::string name;
    std::vector<std::string> values;
};

// Every line becomes a FixtureLine, an empty one included; a file that cannot be opened yields an
// empty vector, which SetUp rejects.
std::vector<FixtureLine> ReadFixture()
{
    std::ifstream in(PLAYDATA_FIXTURES "/cp932-table.txt");
    std::vector<FixtureLine> lines;
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        FixtureLine line;
        words >> line.name;
        for (std::string value; words >> value;)
            line.values.push_back(value);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Each entry is a hexadecimal code point, e.g. "3042" becomes 0x3042 and is appended as its UTF-8
// bytes; callers test for "----" first, since stoul cannot read it.
std::string Utf8(const std::vector<std::string>& codes)
{
    std::string out;
    for (const std::string& hex : codes)
        AppendUtf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    return out;
}

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string bytes;
    for (const unsigned value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// Two uppercase digits per byte, high nibble first, e.g. byte 0xE3 gives "E3"; the unsigned char
// cast keeps bytes above 0x7F from sign-extending into a wrong index.
std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// A failed conversion is recorded without stopping the test, and whatever was appended is still
// returned for comparison.
std::string Decoded(const Cp932Converter& converter, const std::string& bytes)
{
    std::string out;
    EXPECT_TRUE(converter.AppendUtf8(bytes, out));
    return out;
}

// The UTF-8 bytes of U+FFFD, the replacement character expected for each invalid lead byte.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Cp932Table : public testing::Test {
protected:
    // Stops the test before any table check when the converter did not open or the fixture is
    // empty, so the later fixture.front() calls always have a line to read.
    void SetUp() override
    {
        ASSERT_TRUE(converter.isOpen());
        fixture = ReadFixture();
        ASSERT_FALSE(fixture.empty()) << "cannot read " PLAYDATA_FIXTURES "/cp932-table.txt";
    }

    Cp932Converter converter;
    std::vector<FixtureLine> fixture;
};

TEST_F(Cp932Table, EverySingleByte)
{
    const FixtureLine& single = fixture.front();
    ASSERT_EQ(single.name, "single");
    ASSERT_EQ(single.values.size(), 256u);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string& code = single.values[byte];
        // A lead byte alone is the one invalid single byte; its replacement comes out alone.
        const std::string expected = code == "----" ? std::string(kReplacement) : Utf8({code});
        // Bytes({byte}) is a one-byte string, so a lead byte here has no trail byte at all.
        EXPECT_EQ(Hex(Decoded(converter, Bytes({byte}))), Hex(expected)) << "byte " << std::hex << byte;
    }
}

// Every pair of every lead byte's row: the character, or the lead byte replaced alone and
// the trail byte read on its own.
TEST_F(Cp932Table, EveryDoubleBytePair)
{
    const FixtureLine& single = fixture.front();
    size_t rows = 0, characters = 0;
    for (const FixtureLine& row : fixture) {
        if (row.name == "single" || row.name == "text")
            continue;
        ++rows;
        // The row name is the lead byte in hex, e.g. "81" gives 0x81; each row holds 189 values,
        // one per trail byte from 0x40 to 0xFC.
        const auto lead = static_cast<unsigned>(std::stoul(row.name, nullptr, 16));
        ASSERT_EQ(row.values.size(), 0xFCu - 0x40u + 1u) << row.name;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string& code = row.values[trail - 0x40];
            std::string expected;
            if (code != "----") {
                expected = Utf8({code});
                ++characters;
            } else {
                const std::string& alone = single.values[trail];
                // Where the pair has no character, the trail byte's own single-byte reading
                // follows the lead byte's replacement, and that reading is itself a replacement
                // when the trail byte is a lead byte too.
                expected = std::string(kReplacement) + (alone == "----" ? std::string(kReplacement) : Utf8({alone}));
            }
            EXPECT_EQ(Hex(Decoded(converter, Bytes({lead, trail}))), Hex(expected))
                << "pair " << std::hex << lead << " " << trail;
        }
    }
    // 31 lead bytes in 0x81-0x9F plus 29 in 0xE0-0xFC make the 60 rows.
    EXPECT_EQ(rows, 60u) << "lead bytes 0x81-0x9F and 0xE0-0xFC";
    EXPECT_GT(characters, 9000u) << "the fixture lost its rows";
}

TEST_F(Cp932Table, BrokenAndMixedTexts)
{
    size_t texts = 0;
    for (const FixtureLine& line : fixture) {
        if (line.name != "text")
            continue;
        ++texts;
        std::string bytes;
        // values[0] is the hex byte string, read two digits at a time; the k + 1 bound drops an
        // odd last digit, and the remaining values are the expected code points.
        for (size_t k = 0; k + 1 < line.values[0].size(); k += 2)
            bytes += static_cast<char>(std::stoul(line.values[0].substr(k, 2), nullptr, 16));
        const std::vector<std::string> codes(line.values.begin() + 1, line.values.end());
        // Starting from "kept:" checks that AppendUtf8 appends after existing text instead of
        // replacing it.
        std::string out = "kept:";
        EXPECT_TRUE(converter.AppendUtf8(bytes, out));
        EXPECT_EQ(Hex(out), Hex("kept:" + Utf8(codes))) << line.values[0];
    }
    EXPECT_GT(texts, 0u);
}

// The fixture's expected texts go through AppendUtf8 too, so it is checked here on its own.
TEST(Utf8, EachLengthAtItsBounds)
{
    // Each code point sits at the edge of a UTF-8 length, e.g. 0x7FF is the last two-byte value
    // and 0x800 the first three-byte one.
    const std::pair<char32_t, std::string_view> cases[] = {
        {0x00, "00"},         {0x7F, "7F"},         {0x80, "C280"},       {0x7FF, "DFBF"},
        {0x800, "E0A080"},    {0xFFFD, "EFBFBD"},   {0xFFFF, "EFBFBF"},   {0x10000, "F0908080"},
        {0x10FFFF, "F48FBFBF"},
    };
    for (const auto& [code, hex] : cases) {
        // The leading "x" (hex 78) shows that AppendUtf8 appends.
        std::string out = "x";
        AppendUtf8(out, code);
        EXPECT_EQ(Hex(out), "78" + std::string(hex)) << std::hex << static_cast<uint32_t>(code);
    }
}

// One Encode input with its expected result; in the failing cases the expected bytes are "kept",
// so out must be left exactly as it was.
struct EncodeCase {
    const char* name;
    std::string utf8;
    Cp932Encoding result;
    std::string bytes; // what `out` holds afterwards
};

class Cp932Encode : public testing::TestWithParam<EncodeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, Cp932Encode,
    testing::Values(EncodeCase{"Empty", "", Cp932Encoding::Done, ""},
                    EncodeCase{"KanjiAndKatakana", "東コース", Cp932Encoding::Done, "\x93\x8C\x83\x52\x81\x5B\x83\x58"},
                    EncodeCase{"HalfWidthKatakana", "ｱﾜ", Cp932Encoding::Done, "\xB1\xDC"},
                    // ICU swaps these three among themselves; the code page does not.
                    EncodeCase{"ControlBytesInPlace", "\x1A\x1C\x7F", Cp932Encoding::Done, "\x1A\x1C\x7F"},
                    EncodeCase{"NoBytesForTheCharacter", "a\xF0\x9F\x98\x80", Cp932Encoding::Unmappable, "kept"},
                    EncodeCase{"BrokenUtf8", "a\xFF", Cp932Encoding::NotUtf8, "kept"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Cp932Encode, EveryCharacterOrNothing)
{
    const EncodeCase& c = GetParam();
    std::string out = "kept";
    EXPECT_EQ(Cp932Converter::Encode(c.utf8, out), c.result);
    EXPECT_EQ(Hex(out), Hex(c.bytes));
    // Only a successful encoding is decoded back, so every Done case must round-trip to its exact
    // input.
    if (c.result == Cp932Encoding::Done) {
        std::string back;
        ASSERT_TRUE(Cp932Converter().AppendUtf8(out, back));
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(Cp932, PlainMeansEveryByteBelow0x80)
{
    EXPECT_TRUE(Cp932Converter::IsPlain(""));
    // The length argument keeps the zero bytes, at which a plain C string would end.
    EXPECT_TRUE(Cp932Converter::IsPlain(std::string("\x00\x1a\x1c\x7f \"x\",\n", 11)));
    EXPECT_FALSE(Cp932Converter::IsPlain("ok\x80"));
    EXPECT_FALSE(Cp932Converter::IsPlain("\xA1"));
}

} // namespace
