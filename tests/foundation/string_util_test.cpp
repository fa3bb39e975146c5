#include "foundation/string_util.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatNumber, TrimsZerosWithoutRegardToTheLocale) {
    struct Case { double value; const char* text; };
    const Case cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.25, "0.25"}, {1e-7, "0"}, {-1e-7, "-0"}, {100.0, "100"}};
    for (const auto& c : cases) EXPECT_EQ(System::formatNumber(c.value), c.text) << c.value;
    TestSupport::CommaDecimalLocale comma;
    if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale installed";
    for (const auto& c : cases) EXPECT_EQ(System::formatNumber(c.value), c.text) << c.value;
    EXPECT_EQ(System::format("%.2f", 12.5), "12.50");
}

} // namespace
