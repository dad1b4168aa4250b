// Checks that the system's code page 932 converter uses Microsoft's table, which the watch's
// texts follow: the bytes JIS leaves undefined and the NEC and IBM extensions map as Windows maps them.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Case {
    const char* bytes;
    unsigned expected;
};

const Case cases[] = {
    {"\x80", 0x0080},     // single byte Windows passes through
    {"\xA0", 0xF8F0},     // single byte Windows maps to the private use area
    {"\x5C", 0x005C},     // backslash, not the yen sign
    {"\xA1", 0xFF61},     // half-width katakana
    {"\x82\xA0", 0x3042}, // hiragana a
    {"\x81\x60", 0xFF5E}, // wave dash as Windows maps it (fullwidth tilde)
    {"\x81\x7C", 0xFF0D}, // minus sign as Windows maps it (fullwidth hyphen-minus)
    {"\x87\x40", 0x2460}, // NEC row 13: circled digit one
    {"\xFA\x40", 0x2170}, // IBM extension: small roman numeral one
};

} // namespace

int main()
{
    int failures = 0;
    for (const Case& c : cases) {
        const int length = static_cast<int>(std::string(c.bytes).size());
        wchar_t out[4] = {};
        const int n = MultiByteToWideChar(932, 0, c.bytes, length, out, 4);
        const bool ok = n == 1 && static_cast<unsigned>(out[0]) == c.expected;
        std::printf("%-8s", ok ? "ok" : "WRONG");
        for (int i = 0; i < length; ++i)
            std::printf("%02X", static_cast<unsigned char>(c.bytes[i]));
        std::printf(" -> U+%04X (want U+%04X)\n", n == 1 ? static_cast<unsigned>(out[0]) : 0u,
                    c.expected);
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
