#pragma once
// The decoding table of code page 932 the converter walks. The single bytes are the code
// page's own; the double-byte rows are filled once per process from the platform's converter
// (Cp932Icu.cpp on Linux, Cp932Windows.cpp on Windows), which also does the encoding.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace teedesk {

inline constexpr char16_t kCp932None = 0xFFFF; // a noncharacter: no byte or pair maps to it
inline constexpr uint8_t kCp932NoRow = 0xFF;
inline constexpr unsigned kCp932FirstTrail = 0x40;
inline constexpr unsigned kCp932LastTrail = 0xFC;

constexpr bool IsCp932Lead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The single bytes as the code page has them. ICU's "windows-932" differs here: it swaps
// 0x1A, 0x1C and 0x7F among themselves and has nothing for 0x80, 0xA0 and 0xFD-0xFF.
constexpr char16_t Cp932SingleByte(unsigned byte)
{
    if (byte < 0x80)
        return static_cast<char16_t>(byte);
    if (byte == 0x80)
        return 0x0080;
    if (byte == 0xA0)
        return 0xF8F0;
    if (byte >= 0xA1 && byte <= 0xDF)
        return static_cast<char16_t>(0xFF61 + (byte - 0xA1)); // half-width katakana
    if (byte >= 0xFD)
        return static_cast<char16_t>(0xF8F1 + (byte - 0xFD));
    return kCp932None; // a lead byte
}

struct Cp932Table {
    std::array<char16_t, 256> single{};
    std::array<uint8_t, 256> rowOf{};
    std::vector<std::array<char16_t, 256>> rows; // by trail byte; kCp932None where no character

    // Null when the platform has no table for the code page.
    static std::unique_ptr<Cp932Table> Build();
};

// Fills `row` (by trail byte) with what the platform's converter makes of each pair that starts
// with `lead`, leaving kCp932None where it has no single character. False when the platform has
// no code page 932 table.
bool FillCp932Row(unsigned lead, std::array<char16_t, 256>& row);

} // namespace teedesk
