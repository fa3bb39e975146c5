// Walking RIFF chunks: every range stays inside its parent and the file, whatever the sizes claim.
#include "io/riff_file.h"

#include "foundation/exception.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Media::fourCC;
using Media::RiffFile;
using TestSupport::littleEndian32;

std::string chunk(const std::string& code, const std::string& body) {
    std::string bytes = code + littleEndian32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2) bytes += '\0';
    return bytes;
}

// A RIFF file of the form type with the body as given and a RIFF size as given.
std::string riff(const std::string& form, const std::string& body, std::uint32_t size) {
    return "RIFF" + littleEndian32(size) + form + body;
}

struct Found {
    std::uint64_t start, size;
    bool operator==(const Found&) const = default;
};

class RiffWalk : public ::testing::Test {
protected:
    RiffFile& open(const std::string& bytes) {
        TestSupport::writeFile(dir.path() / "f.riff", bytes);
        file.open((dir.path() / "f.riff").string());
        return file;
    }
    TestSupport::TempDir dir;
    RiffFile file;
};

TEST_F(RiffWalk, TheRiffRangeIsCutToTheFile) {
    struct Case {
        const char* name;
        std::uint32_t riffSize;
        std::uint64_t size; // of the body range; the body on disk is 20 bytes
    };
    const std::string body = chunk("abcd", std::string(12, 'x'));
    const Case cases[] = {
        {"exact", 4 + 20, 20},        {"short", 4 + 8, 8}, {"four", 4, 0},
        {"below four", 2, 0},         {"zero", 0, 0},      {"past the end", 4 + 1000, 20},
        {"all ones", 0xFFFFFFFF, 20},
    };
    for (const auto& c : cases) {
        RiffFile& riffFile = open(riff("WAVE", body, c.riffSize));
        RiffFile::ChunkRange range;
        ASSERT_TRUE(riffFile.getRiffChunk(fourCC('W', 'A', 'V', 'E'), range)) << c.name;
        EXPECT_EQ(range.start, 12u) << c.name;
        EXPECT_EQ(range.cursor, 12u) << c.name;
        EXPECT_EQ(range.size, c.size) << c.name;
    }
    RiffFile::ChunkRange range;
    EXPECT_FALSE(open(riff("AVI ", body, 24)).getRiffChunk(fourCC('W', 'A', 'V', 'E'), range));
}

TEST_F(RiffWalk, NoRiffHeaderIsAnInvalidRiffFile) {
    for (const std::string& bytes :
         {std::string(), std::string("RIFF"), std::string("RIFX\x10\0\0\0WAVE", 12), std::string(64, '\0')}) {
        TestSupport::CapturedLog log;
        RiffFile::ChunkRange range;
        EXPECT_THROW(open(bytes).getRiffChunk(fourCC('W', 'A', 'V', 'E'), range), System::Exception);
        EXPECT_EQ(log.texts("ERROR"), std::vector<std::string>{"invalid RIFF file. in Media::RiffFile::getRiffChunk()"})
            << bytes.size();
    }
}

TEST_F(RiffWalk, ChunksAreFoundInTurnAndCutToTheirParent) {
    // An odd chunk (padded), a LIST whose child claims more than the list holds, a chunk after it,
    // and a last chunk whose size runs past the end of the file.
    const std::string list =
        "LIST" + littleEndian32(4 + 8 + 6) + "strl" + "strh" + littleEndian32(0x7FFFFFF0) + std::string(6, 's');
    const std::string body = chunk("odd ", "abc") + list + chunk("fmt ", std::string(16, 'f')) + chunk("odd ", "z") +
                             "data" + littleEndian32(0xFFFFFFF0) + std::string(10, 'd');
    RiffFile& riffFile = open(riff("WAVE", body, 0xFFFFFFFF));
    RiffFile::ChunkRange top;
    ASSERT_TRUE(riffFile.getRiffChunk(fourCC('W', 'A', 'V', 'E'), top));
    const std::uint64_t listStart = 12 + 12;

    const auto find = [&](std::uint32_t code, RiffFile::ChunkRange& parent) -> std::optional<Found> {
        RiffFile::ChunkRange result;
        if (!riffFile.findChunk(code, result, parent)) return std::nullopt;
        EXPECT_EQ(result.cursor, result.start);
        return Found{result.start, result.size};
    };
    EXPECT_EQ(find(fourCC('o', 'd', 'd', ' '), top), (Found{20, 3}));
    RiffFile::ChunkRange strl;
    ASSERT_TRUE(riffFile.findChunk(fourCC('s', 't', 'r', 'l'), strl, top));
    EXPECT_EQ((Found{strl.start, strl.size}), (Found{listStart + 12, 14}));
    // The child claims almost 2 GiB: cut to the 6 bytes its list has left.
    EXPECT_EQ(find(fourCC('s', 't', 'r', 'h'), strl), (Found{listStart + 20, 6}));
    EXPECT_FALSE(find(fourCC('s', 't', 'r', 'h'), strl));
    // The parent's cursor went on behind the list.
    EXPECT_EQ(find(fourCC('o', 'd', 'd', ' '), top), (Found{listStart + 26 + 24 + 8, 1}));
    // Runs past the end of the file: cut to the 10 bytes that are there.
    EXPECT_EQ(find(fourCC('d', 'a', 't', 'a'), top), (Found{listStart + 26 + 24 + 10 + 8, 10}));
    EXPECT_FALSE(find(fourCC('d', 'a', 't', 'a'), top));
    // From the start again.
    top.rewind();
    EXPECT_EQ(find(fourCC('f', 'm', 't', ' '), top), (Found{listStart + 26 + 8, 16}));
    top.rewind();
    EXPECT_FALSE(find(fourCC('m', 'i', 's', 's'), top));
}

TEST_F(RiffWalk, AHeaderCutOffAtTheEndEndsTheWalk) {
    const std::string body = chunk("fmt ", std::string(16, 'f')) + "dat";
    RiffFile& riffFile = open(riff("WAVE", body, 0xFFFFFFFF));
    RiffFile::ChunkRange top, result;
    ASSERT_TRUE(riffFile.getRiffChunk(fourCC('W', 'A', 'V', 'E'), top));
    EXPECT_FALSE(riffFile.findChunk(fourCC('d', 'a', 't', 'a'), result, top));
    EXPECT_FALSE(top.hasNext());
}

TEST(RiffFourCC, EqualIgnoresLetterCaseAndTakesDibForRgb) {
    struct Case {
        std::uint32_t a, b;
        bool equal;
    };
    const Case cases[] = {
        {fourCC('v', 'i', 'd', 's'), fourCC('V', 'I', 'D', 'S'), true},
        {fourCC('y', 'u', 'y', '2'), fourCC('Y', 'U', 'Y', '2'), true},
        {fourCC('D', 'I', 'B', ' '), 0, true},
        {fourCC('d', 'i', 'b', ' '), 0, true},
        {0x42494400u, 0, true},
        {fourCC('0', '0', 'd', 'c'), fourCC('0', '0', 'D', 'C'), true},
        {fourCC('0', '0', 'd', 'b'), fourCC('0', '0', 'd', 'c'), false},
        {fourCC('[', '0', '0', '0'), fourCC('{', '0', '0', '0'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RiffFile::equalFourCC(c.a, c.b), c.equal) << std::hex << c.a << " " << c.b;
}

} // namespace
