#include "Cp932Converter.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace teedesk {

namespace {

constexpr char16_t kNone = 0xFFFF; // a noncharacter: no byte or pair maps to it
constexpr char16_t kReplacement = 0xFFFD;
constexpr uint8_t kNoRow = 0xFF;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFC;

constexpr bool IsLead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The single bytes as the code page has them. ICU's "windows-932" differs here: it swaps
// 0x1A, 0x1C and 0x7F among themselves and has nothing for 0x80, 0xA0 and 0xFD-0xFF.
constexpr char16_t SingleByte(unsigned byte)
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
    return kNone; // a lead byte
}

void PutUtf8(std::string& out, char16_t code)
{
    // The table holds no surrogates, so three bytes at most.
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

} // namespace

struct Cp932Table {
    std::array<char16_t, 256> single{};
    std::array<uint8_t, 256> rowOf{};
    std::vector<std::array<char16_t, 256>> rows; // by trail byte; kNone where no character

    // Null when ICU has no table for the code page.
    static std::unique_ptr<Cp932Table> Build();
};

std::unique_ptr<Cp932Table> Cp932Table::Build()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-932", &status), ucnv_close);
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;

    auto table = std::make_unique<Cp932Table>();
    table->rowOf.fill(kNoRow);
    for (unsigned byte = 0; byte < 256; ++byte) {
        table->single[byte] = SingleByte(byte);
        if (!IsLead(byte))
            continue;
        table->rowOf[byte] = static_cast<uint8_t>(table->rows.size());
        std::array<char16_t, 256>& row = table->rows.emplace_back();
        row.fill(kNone);
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
            UChar unit[2] = {};
            UErrorCode pairStatus = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter.get());
            const int32_t count = ucnv_toUChars(converter.get(), unit, 2, pair, 2, &pairStatus);
            if (U_SUCCESS(pairStatus) && count == 1 && (unit[0] < 0xD800 || unit[0] > 0xDFFF))
                row[trail] = unit[0];
        }
    }
    return table;
}

Cp932Converter::Cp932Converter()
{
    static const std::unique_ptr<Cp932Table> table = Cp932Table::Build();
    table_ = table.get();
}

bool Cp932Converter::IsPlain(std::string_view text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool Cp932Converter::AppendUtf8(std::string_view text, std::string& out) const
{
    if (!table_)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Runs of ASCII go across whole.
        size_t run = i;
        while (run < size && bytes[run] < 0x80)
            ++run;
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            continue;
        }
        const unsigned byte = bytes[i];
        const uint8_t row = table_->rowOf[byte];
        if (row == kNoRow) {
            PutUtf8(out, table_->single[byte]);
            ++i;
            continue;
        }
        const char16_t code = i + 1 < size ? table_->rows[row][bytes[i + 1]] : kNone;
        if (code != kNone) {
            PutUtf8(out, code);
            i += 2;
        } else {
            PutUtf8(out, kReplacement);
            ++i;
        }
    }
    return true;
}

} // namespace teedesk
