// An object section's frame list reads the same whether it is the writer's plain form or any
// other text the general number reading takes, and refuses the same lists.
#include "foundation/ini_file.h"
#include "model/object_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Edit {
namespace {

std::vector<int> readText(const std::string& text) {
    System::IniFile document;
    document.getOrCreateValue("7", "layer").text = "0";
    document.getOrCreateValue("7", "frame").text = text;
    return readFrameList(document.getSection("7"), "test");
}

TEST(FrameList, ReadsEveryFormTheNumberReadingTakes) {
    const struct {
        std::string text;
        std::vector<int> frames;
    } cases[] = {
        {"0,45,89", {0, 45, 89}},
        {"10,20", {10, 20}},
        {"-0,5", {0, 5}},
        {"0,999999999", {0, 999999999}},
        {"1234567890,1234567891", {1234567890, 1234567891}}, // past the plain form's nine digits
        {" 5,10", {5, 10}},
        {"+5,10", {5, 10}},
        {"5px,10", {5, 10}},
        {"5,7,7,10", {5, 7, 7, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(readText(c.text), c.frames) << c.text;
}

TEST(FrameList, RefusesWhatItRefusedBefore) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "not enough frame number list."},
        {"5", "not enough frame number list."},
        {"10,5", "invalid frame number list."},
        {"-5,10", "invalid frame number list."},
        {"5,,10", ""}, // an empty frame is no number
        {"5,x,10", ""}, // nor is a word
        {"99999999999,5", ""}, // nor one past the range
    };
    for (const auto& c : cases) {
        std::optional<std::string> thrown;
        try {
            readText(c.text);
        } catch (const std::exception& error) {
            thrown = error.what();
        }
        ASSERT_TRUE(thrown.has_value()) << c.text;
        if (!c.message.empty()) {
            EXPECT_NE(thrown->find(c.message), std::string::npos) << c.text << ": " << *thrown;
        }
    }
}

} // namespace
} // namespace Edit
