/*
 * Fills the decoding rows, and encodes UTF-8 to code page 932, with the Windows conversion
 * functions. Both fail when code page 932 is not installed.
 */
#include "Cp932Converter.h"
#include "Cp932Table.h"

#include <windows.h>

#include <climits>
#include <string>

namespace teedesk {

namespace {

constexpr UINT kCodePage = 932;

} // namespace

bool FillCp932Row(unsigned lead, std::array<char16_t, 256>& row)
{
    if (!IsValidCodePage(kCodePage))
        return false;
    for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t unit[2] = {};
        // MB_ERR_INVALID_CHARS makes an undefined pair return 0 instead of a default character.
        // Only a single non-surrogate unit fills the slot.
        const int count = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, pair, 2, unit, 2);
        if (count == 1 && (unit[0] < 0xD800 || unit[0] > 0xDFFF))
            row[trail] = static_cast<char16_t>(unit[0]);
    }
    return true;
}

Cp932Encoding Cp932Converter::Encode(std::string_view utf8, std::string& out)
{
    // An empty input is answered here: MultiByteToWideChar fails when given zero bytes, and that
    // would read as not UTF-8.
    if (utf8.empty()) {
        out.clear();
        return Cp932Encoding::Done;
    }
    // The UTF-16 length never exceeds the byte count, so this cap keeps the two-bytes-per-unit
    // buffer size within int.
    if (utf8.size() > INT_MAX / 2)
        return Cp932Encoding::Unmappable;
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return Cp932Encoding::NotUtf8;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);

    if (!IsValidCodePage(kCodePage))
        return Cp932Encoding::NoTable;
    // No best fit: a character the code page lacks must not turn into a look-alike.
    std::string bytes(wide.size() * 2, '\0');
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(),
                                            static_cast<int>(bytes.size()), nullptr, &usedDefault);
    // usedDefault is set when any character had to become the default character, which is how an
    // unmappable character shows.
    if (written <= 0 || usedDefault)
        return Cp932Encoding::Unmappable;
    bytes.resize(static_cast<size_t>(written));
    out = std::move(bytes);
    return Cp932Encoding::Done;
}

} // namespace teedesk
