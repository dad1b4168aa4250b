/*
 * Fills the decoding rows, and encodes UTF-8 to code page 932, through ICU's "windows-932"
 * converter. A converter is opened and closed within each call rather than kept between calls.
 */
#include "Cp932Converter.h"
#include "Cp932Table.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <utility>

namespace teedesk {

bool FillCp932Row(unsigned lead, std::array<char16_t, 256>& row)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-932", &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    // The stop callback turns an undefined pair into an error instead of a substitute character,
    // which is what leaves that slot at kCp932None.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        UChar unit[2] = {};
        UErrorCode pairStatus = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const int32_t count = ucnv_toUChars(converter.get(), unit, 2, pair, 2, &pairStatus);
        // A pair counts only if it becomes exactly one UTF-16 unit outside the surrogate range. A
        // pair read as two characters, or as half of a surrogate pair, stays kCp932None.
        if (U_SUCCESS(pairStatus) && count == 1 && (unit[0] < 0xD800 || unit[0] > 0xDFFF))
            row[trail] = unit[0];
    }
    return true;
}

Cp932Encoding Cp932Converter::Encode(std::string_view utf8, std::string& out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A first call with no buffer only measures: ICU reports the needed length with
    // U_BUFFER_OVERFLOW_ERROR, and any other failure means the input is not valid UTF-8.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return Cp932Encoding::NotUtf8;
    // ICU functions return at once when handed a failing status, so the overflow error must be
    // cleared before the real conversion.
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
    // A code page 932 character takes at most two bytes per UTF-16 unit, so this buffer cannot run
    // short for mappable text.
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
    // `out` is assigned only here, after every character has converted.
    out = std::move(bytes);
    return Cp932Encoding::Done;
}

} // namespace teedesk
