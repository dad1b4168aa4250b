#pragma once
// Code page 932 bytes to UTF-8. The double-byte rows come from the platform's converter (ICU on
// Linux, the system's own on Windows) once per process; the single bytes are the code page's
// own. Decoding is a table walk, so a converter is cheap to make and may be used from any
// thread. Encoding, for the simulator and the course maker, goes through the platform's
// converter at each call.

#include <string>
#include <string_view>

namespace teedesk {

struct Cp932Table;

// Appends `code` as one to four bytes of UTF-8.
void AppendUtf8(std::string& out, char32_t code);

enum class Cp932Encoding {
    Done,
    NotUtf8,
    Unmappable, // a character the code page has no bytes for
    NoTable,    // the platform has no code page 932 table
};

class Cp932Converter {
public:
    Cp932Converter();

    // False when the platform has no code page 932 table.
    bool isOpen() const { return table_ != nullptr; }

    // True when the UTF-8 form of `text` is `text` itself (every byte below 0x80).
    static bool IsPlain(std::string_view text);

    // Appends the UTF-8 form of `text`. A byte that is not valid in code page 932 becomes
    // U+FFFD: a lead byte whose next byte does not complete a defined pair is replaced
    // alone, and that next byte is read on its own, so a quote, comma or line feed after a
    // broken name is never swallowed.
    bool AppendUtf8(std::string_view text, std::string& out) const;

    // UTF-8 to code page 932, every character or nothing: `out` is set only on Done.
    static Cp932Encoding Encode(std::string_view utf8, std::string& out);

private:
    const Cp932Table* table_;
};

} // namespace teedesk
