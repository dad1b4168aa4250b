#include "Cp932Converter.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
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

} // namespace

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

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
            teedesk::AppendUtf8(out, table_->single[byte]);
            ++i;
            continue;
        }
        const char16_t code = i + 1 < size ? table_->rows[row][bytes[i + 1]] : kNone;
        if (code != kNone) {
            teedesk::AppendUtf8(out, code);
            i += 2;
        } else {
            teedesk::AppendUtf8(out, kReplacement);
            ++i;
        }
    }
    return true;
}

Cp932Encoding Cp932Converter::Encode(std::string_view utf8, std::string& out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return Cp932Encoding::NotUtf8;
    status = U_ZERO_ERROR;
    std::u16string wide(static_cast<size_t>(length), u'\0');
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), length, nullptr, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return Cp932Encoding::NotUtf8;

    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-932", &status), ucnv_close);
    if (U_FAILURE(status))
        return Cp932Encoding::NoTable;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string bytes(wide.size() * 2 + 2, '\0');
    const int32_t written = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                            reinterpret_cast<const UChar*>(wide.data()),
                                            static_cast<int32_t>(wide.size()), &status);
    if (U_FAILURE(status))
        return Cp932Encoding::Unmappable;
    bytes.resize(static_cast<size_t>(written));
    // ICU's table swaps these three control bytes among themselves; the code page keeps each
    // in its place. None of them can be a trail byte, so each is a character of its own.
    for (char& c : bytes) {
        if (c == 0x7F)
            c = 0x1A;
        else if (c == 0x1A)
            c = 0x1C;
        else if (c == 0x1C)
            c = 0x7F;
    }
    out = std::move(bytes);
    return Cp932Encoding::Done;
}

} // namespace teedesk
