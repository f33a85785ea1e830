#include "platform/os/ToolOptions.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ToolOptions, BoundedIntegerTakesPlainDecimalsInsideTheBounds) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::int64_t min, max;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"3", 1, 10, 3},
        {"-4", -10, 10, -4},
        {"0", 0, 0, 0},
        {"007", 0, 10, 7},
        {"10", 1, 10, 10},
        {"11", 1, 10, std::nullopt},
        {"0", 1, 10, std::nullopt},
        {" 3", 0, 10, std::nullopt},
        {"3 ", 0, 10, std::nullopt},
        {"+3", 0, 10, std::nullopt},
        {"3x", 0, 10, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"-", -10, 10, std::nullopt},
        {"--3", -10, 10, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"9223372036854775807", lo, hi, hi},
        {"-9223372036854775808", lo, hi, lo},
        {"9223372036854775808", lo, hi, std::nullopt},
        {"2147483648", 0, 2147483647, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::bounded_integer(c.text, c.min, c.max), c.want) << '"' << c.text << '"';
}
