#include "TerminalHost.h"

#include <gtest/gtest.h>

using teedesk::cli::TerminalHost;

namespace {

// The time left is for the whole import: later rounds are not free, and a new round does not
// start the estimate again.
TEST(TerminalHost, TimeLeftIsForTheWholeTransfer)
{
    struct Case {
        const char* name;
        double elapsed;
        uint32_t index, count;
        uint64_t done, total;
        std::optional<double> left;
    };
    const Case cases[] = {
        {"one transfer half done", 10, 0, 1, 500, 1000, 10.0},
        {"first of four rounds half done", 10, 0, 4, 500, 1000, 70.0},
        {"third of four rounds begun", 30, 2, 4, 0, 1000, 30.0},
        {"last round half done", 35, 3, 4, 50, 100, 5.0},
        {"nothing read yet", 1, 0, 3, 0, 1000, std::nullopt},
        {"all read", 9, 2, 3, 1000, 1000, std::nullopt},
        {"no byte count yet", 9, 1, 3, 0, 0, std::nullopt},
        {"more bytes than the count", 20, 1, 2, 2000, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> left = TerminalHost::SecondsLeft(c.elapsed, c.index, c.count, c.done, c.total);
        ASSERT_EQ(left.has_value(), c.left.has_value()) << c.name;
        if (left) {
            EXPECT_NEAR(*left, *c.left, 1e-9) << c.name;
        }
    }
}

} // namespace
