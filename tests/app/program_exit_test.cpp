#include "tests/app/program_process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

// A start that cannot open its window fails: the reason goes out and the exit code says so.
TEST(ProgramExit, AFailedStartExitsNonZero) {
    TestSupport::TempDir temp;
    TestSupport::ProgramProcess editor(temp.path() / "data", false);
    EXPECT_EQ(editor.wait(20000), 1);
    const std::string errors = editor.errorOutput();
    EXPECT_EQ(TestSupport::countOccurrences(errors, "lumora2: cannot open the display."), 1) << errors;
    // Nothing was built, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "data" / "lumora2.ini"));
}

} // namespace
