/*
 * Checks the CSV number formatters against snprintf: AppendDecimal with a minimum digit count,
 * AppendFixed6 with six decimals, and Degrees, which turns a base and an offset into degrees. A
 * numpunct facet built in the test and installed as the global locale shows that the formatters
 * keep a decimal point and no grouping while streams print a comma and dots. The Field variants
 * give the same digits inside double quotes.
 */
#include "CsvFormat.h"
#include "SessionLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

using namespace teedesk;

namespace {

// snprintf cuts anything past 399 characters to fit the buffer, so the reference text is always
// terminated.
std::string Printf(const char* format, auto value)
{
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(CsvFormat, DecimalsMatchPrintf)
{
    // INT_MIN has no positive counterpart in int, so it tests the negative path at its limit; a
    // sign counts toward the width, e.g. -5 with %04d gives "-005".
    const int values[] = {0, 5, 9, 10, 99, 100, 2016, 65535, -5, -123, std::numeric_limits<int>::min()};
    for (const int value : values) {
        for (const auto& [digits, format] : {std::pair{1, "%d"}, {2, "%02d"}, {4, "%04d"}}) {
            std::string out;
            AppendDecimal(out, value, digits);
            EXPECT_EQ(out, Printf(format, value)) << format << " " << value;
        }
    }
}

TEST(CsvFormat, FixedSixMatchesPrintfInTheCLocale)
{
    // 0.0000005 and 0.0000015 are halfway cases in decimal but not exactly in binary, so they test
    // that rounding follows printf; -0.0000004 must print as "-0.000000".
    const double values[] = {0.0, 139.699, 35.658, -139.699, 1.0 / 3.0, 0.0000005, 0.0000015, 3579.139411, -0.0000004};
    for (const double value : values) {
        std::string out;
        AppendFixed6(out, value);
        EXPECT_EQ(out, Printf("%lf", value)) << value;
    }
}

TEST(CsvFormat, CoordinateFromBaseAndOffset)
{
    std::string out;
    // 83820000 / 600000 is 139.7 and -600 / 600000 is -0.001, giving 139.699.
    AppendFixed6(out, Degrees(83820000, -600));
    EXPECT_EQ(out, "139.699000");
    out.clear();
    // The sum wraps as a 32-bit value rather than overflowing.
    AppendFixed6(out, Degrees(std::numeric_limits<int32_t>::max(), 1));
    EXPECT_EQ(out, Printf("%lf", std::numeric_limits<int32_t>::min() / 600000.0));
}

// A decimal comma and grouped thousands in the global locale, built here, so the test needs
// no installed locale.
class CommaNumpunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CsvFormat, DecimalPointWhateverTheLocale)
{
    // locale::global returns the old locale, restored before any assertion so that a failure
    // cannot leave the comma locale in force for later tests.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    std::ostringstream printed; // takes the global locale
    printed << std::fixed << std::setprecision(6) << 1234.5;
    std::string out;
    AppendFixed6(out, Degrees(83820000, -600));
    out += ' ';
    AppendFixed6Field(out, -35.658);
    out += ' ';
    AppendDecimalField(out, 65535);
    std::locale::global(previous);

    ASSERT_EQ(printed.str(), "1.234,500000") << "the comma locale is not in force";
    // The Field variants wrap the number in double quotes and keep the point with no grouping.
    EXPECT_EQ(out, "139.699000 \"-35.658000\" \"65535\"");
}

} // namespace
