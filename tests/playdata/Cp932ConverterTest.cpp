#include "Cp932Converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace teedesk;

namespace {

// The table Python's own codec gives (fixtures/make-cp932-table.py); "----" is no character.
struct FixtureLine {
    std::string name;
    std::vector<std::string> values;
};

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

std::string Utf8(const std::vector<std::string>& codes)
{
    std::string out;
    for (const std::string& hex : codes) {
        const auto code = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string bytes;
    for (const unsigned value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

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

std::string Decoded(const Cp932Converter& converter, const std::string& bytes)
{
    std::string out;
    EXPECT_TRUE(converter.AppendUtf8(bytes, out));
    return out;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Cp932Table : public testing::Test {
protected:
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
                expected = std::string(kReplacement) + (alone == "----" ? std::string(kReplacement) : Utf8({alone}));
            }
            EXPECT_EQ(Hex(Decoded(converter, Bytes({lead, trail}))), Hex(expected))
                << "pair " << std::hex << lead << " " << trail;
        }
    }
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
        for (size_t k = 0; k + 1 < line.values[0].size(); k += 2)
            bytes += static_cast<char>(std::stoul(line.values[0].substr(k, 2), nullptr, 16));
        const std::vector<std::string> codes(line.values.begin() + 1, line.values.end());
        std::string out = "kept:";
        EXPECT_TRUE(converter.AppendUtf8(bytes, out));
        EXPECT_EQ(Hex(out), Hex("kept:" + Utf8(codes))) << line.values[0];
    }
    EXPECT_GT(texts, 0u);
}

TEST(Cp932, PlainMeansEveryByteBelow0x80)
{
    EXPECT_TRUE(Cp932Converter::IsPlain(""));
    EXPECT_TRUE(Cp932Converter::IsPlain(std::string("\x00\x1a\x1c\x7f \"x\",\n", 11)));
    EXPECT_FALSE(Cp932Converter::IsPlain("ok\x80"));
    EXPECT_FALSE(Cp932Converter::IsPlain("\xA1"));
}

} // namespace
