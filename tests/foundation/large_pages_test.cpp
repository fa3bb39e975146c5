/*
 * Checks row by row what largePageTunables makes of a tunables string.
 */
#include "foundation/large_pages.h"

#include <gtest/gtest.h>

namespace {

TEST(LargePages, TheTunableIsAddedOnceAndAUsersChoiceIsKept) {
    struct Case {
        const char* current;
        // With nullopt nothing is to be changed: the string already names the tunable, whatever
        // its value.
        std::optional<std::string> expected;
    };
    // What is already set stays in front, joined by a colon; null and empty give no leading colon.
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", std::nullopt},
        // Only the whole name counts.
        {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(System::largePageTunables(c.current), c.expected) << (c.current ? c.current : "(unset)");
}

} // namespace
