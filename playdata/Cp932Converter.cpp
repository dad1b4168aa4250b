/*
 * Turns code page 932 bytes into UTF-8 by walking a table built once per process and shared by
 * every converter. A non-lead byte maps straight through `single`; a lead byte picks a row,
 * indexed by the trail byte; the free AppendUtf8 encodes each resulting code point. Build fills
 * the rows through FillCp932Row. If that fails, every converter is left without a table and its
 * AppendUtf8 returns false.
 */
#include "Cp932Converter.h"

#include "Cp932Table.h"

#include <memory>

namespace teedesk {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

} // namespace

// The byte count follows the code point's size. For example, U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6)
// and 0xA9 (0x80 | 0x29), and U+FF61 gives EF BD A1.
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

std::unique_ptr<Cp932Table> Cp932Table::Build()
{
    auto table = std::make_unique<Cp932Table>();
    table->rowOf.fill(kCp932NoRow);
    for (unsigned byte = 0; byte < 256; ++byte) {
        table->single[byte] = Cp932SingleByte(byte);
        if (!IsCp932Lead(byte))
            continue;
        // Rows are appended in byte order, so the 60 lead bytes get indices 0 to 59 and never
        // reach kCp932NoRow.
        table->rowOf[byte] = static_cast<uint8_t>(table->rows.size());
        std::array<char16_t, 256>& row = table->rows.emplace_back();
        row.fill(kCp932None);
        if (!FillCp932Row(byte, row))
            return nullptr;
    }
    return table;
}

Cp932Converter::Cp932Converter()
{
    // A function-local static is built once, on the first construction, and C++ makes that
    // initialisation thread-safe.
    static const std::unique_ptr<Cp932Table> table = Cp932Table::Build();
    table_ = table.get();
}

bool Cp932Converter::IsPlain(std::string_view text)
{
    // ORing every byte leaves the top bit set exactly when some byte is 0x80 or above.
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
        // Every byte that is not a lead has a character in `single`, so this path never appends
        // kCp932None.
        if (row == kCp932NoRow) {
            teedesk::AppendUtf8(out, table_->single[byte]);
            ++i;
            continue;
        }
        const char16_t code = i + 1 < size ? table_->rows[row][bytes[i + 1]] : kCp932None;
        if (code != kCp932None) {
            teedesk::AppendUtf8(out, code);
            i += 2;
        } else {
            teedesk::AppendUtf8(out, kReplacement);
            ++i;
        }
    }
    return true;
}

} // namespace teedesk
