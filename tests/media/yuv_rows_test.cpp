// YUY2 pictures converted on the processor against the conversion shader: the same half floats,
// bit for bit, for every colour setting, range and width the conversion meets.
#include "media/resource_convert.h"
#include "media/yuv_rows.h"
#include "tests/media/draw_fixture.h"

#include <immintrin.h>

#include <cstring>
#include <random>

namespace MediaTest {
namespace {

using Media::DxgiFormat;

// What the conversion shader draws from the picture: its pairs as the GPU form of YUY2, drawn
// through the shader with the setting's block.
std::shared_ptr<Media::ImageBuffer> shaderConverted(const Media::ImageBuffer& picture,
                                                    const Media::YuvConversionBlock& block,
                                                    Shader::BuiltinShaderSet& shaders) {
    auto source = Media::makeResourceBuffer(picture.width, picture.height, DxgiFormat::Yuy2);
    source->upload(picture, "test");
    Media::ResourceBuffer target(picture.width, picture.height);
    Media::ConstantBufferCommon constants;
    constants.create(&block, sizeof(Media::YuvConversionBlock));
    shaders.packedYuvToRgb().drawSourceWithConstants(target, *source, &constants, nullptr);
    return target.readImageBuffer();
}

std::shared_ptr<Media::ImageBuffer> shaderConverted(const Media::ImageBuffer& picture, Media::YuvColorSetting setting,
                                                    Shader::BuiltinShaderSet& shaders) {
    return shaderConverted(picture, Media::YUVformat::inputBlock(setting, picture.height, false), shaders);
}

std::shared_ptr<Media::ImageBuffer> processorConverted(const Media::ImageBuffer& picture,
                                                       Media::YuvColorSetting setting) {
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(picture, work, setting);
    return work.readImageBuffer();
}

// The rows made on the processor through the given vector width.
std::shared_ptr<Media::ImageBuffer> rowsConverted(const Media::ImageBuffer& picture,
                                                  const Media::YuvConversionBlock& block,
                                                  Media::YuvRows::Vectors vectors) {
    auto rows = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, picture.width, picture.height);
    Media::YuvRows::convertRows(picture, block, *rows, 0, picture.height, 0, vectors);
    return rows;
}

// The first texels that differ, as text; "" when every texel of the w x h pixels is the same.
std::string firstDifferences(const Media::ImageBuffer& expected, const Media::ImageBuffer& actual) {
    std::string text;
    int shown = 0;
    for (std::uint32_t y = 0; y < expected.height && shown < 5; ++y) {
        const auto* a = reinterpret_cast<const std::uint16_t*>(expected.row(y));
        const auto* b = reinterpret_cast<const std::uint16_t*>(actual.row(y));
        for (std::uint32_t i = 0; i < expected.width * 4 && shown < 5; ++i) {
            if (a[i] == b[i]) continue;
            text += "(" + std::to_string(i / 4) + "," + std::to_string(y) + ") channel " + std::to_string(i % 4) +
                    ": expected " + std::to_string(a[i]) + ", got " + std::to_string(b[i]) + "\n";
            ++shown;
        }
    }
    return text;
}

// Half floats with the largest exponent are infinities or not numbers.
bool allFinite(const Media::ImageBuffer& image) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const auto* texels = reinterpret_cast<const std::uint16_t*>(image.row(y));
        for (std::uint32_t i = 0; i < image.width * 4; ++i)
            if ((texels[i] & 0x7c00) == 0x7c00) return false;
    }
    return true;
}

enum class Fill {
    EveryValue, // Y 0..255 along x both ways, U 0..255 down, V mixed: every value of each
    Extremes, // every mix of the range limits and the ends of a byte
    Scattered, // a hash of the position
    Random, // a fixed-seed random byte stream
};

void fill(Media::ImageBuffer& picture, Fill kind) {
    std::mt19937 random(picture.width * 7919u + picture.height);
    constexpr std::uint8_t limits[] = {0, 1, 16, 127, 128, 129, 235, 240, 254, 255};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* row = picture.row(y);
        const std::uint32_t rowBytes = std::min(picture.pitch, (picture.width + 1) / 2 * 4);
        for (std::uint32_t i = 0; i < rowBytes; ++i) {
            const std::uint32_t pair = i / 4, lane = i % 4;
            std::uint32_t value = 0;
            switch (kind) {
            case Fill::EveryValue:
                value = lane == 0 ? pair : lane == 1 ? y : lane == 2 ? 255 - pair : pair * 7 + y * 13;
                break;
            case Fill::Extremes: {
                const std::uint32_t n = y * (picture.width / 2 + 1) + pair;
                value = limits[lane == 3 ? n / 100 % 10 : lane == 1 ? n / 10 % 10 : n % 10];
                if (lane == 2) value = limits[(n + 3) % 10];
                break;
            }
            case Fill::Scattered: value = (i * 2654435761u + y * 40503u) >> 13; break;
            case Fill::Random: value = random() >> 24; break;
            }
            row[i] = static_cast<std::uint8_t>(value);
        }
    }
}

class YuvRowsTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        useStandardYuvTables();
    }
};

TEST_F(YuvRowsTest, ProcessorRowsEqualTheShaderBitForBit) {
    struct Case {
        const char* name;
        std::uint32_t width, height, pitch; // pitch 0: the default
        Fill fill;
        Media::YuvColorSetting setting;
    };
    const Case cases[] = {
        {"BT.601 limited, every value", 512, 256, 0, Fill::EveryValue, {1, 0}},
        {"BT.601 full, every value", 512, 256, 0, Fill::EveryValue, {1, 1}},
        {"BT.709 limited, every value", 512, 256, 0, Fill::EveryValue, {2, 0}},
        {"BT.709 full, every value", 512, 256, 0, Fill::EveryValue, {2, 1}},
        {"automatic by height (BT.709 from 720 lines)", 64, 720, 0, Fill::Scattered, {0, 0}},
        {"automatic by height (BT.601 below)", 64, 719, 0, Fill::Scattered, {0, 1}},
        {"extremes, limited", 40, 30, 0, Fill::Extremes, {1, 0}},
        {"extremes, full", 40, 30, 0, Fill::Extremes, {2, 1}},
        {"one pixel", 1, 1, 0, Fill::Scattered, {1, 0}},
        {"odd width 3", 3, 5, 0, Fill::Scattered, {1, 0}},
        {"odd width 9, rows of 16 bytes", 9, 17, 0, Fill::Scattered, {2, 0}},
        {"odd width 17", 17, 9, 0, Fill::Scattered, {1, 1}},
        {"width 15, the last pixel past the vector rows", 15, 4, 0, Fill::Scattered, {1, 0}},
        {"1918 wide (no multiple of 8)", 1918, 20, 0, Fill::Scattered, {1, 0}},
        {"rows wider than the pairs", 6, 3, 64, Fill::Scattered, {1, 0}},
        // Sixteen pixels a step where the processor has the wide vectors, then eight, then the rest.
        {"width 7", 7, 3, 0, Fill::Random, {1, 0}},
        {"width 8", 8, 3, 0, Fill::Random, {2, 0}},
        {"width 16", 16, 3, 0, Fill::Random, {1, 1}},
        {"width 24", 24, 3, 0, Fill::Random, {2, 1}},
        {"width 31", 31, 3, 0, Fill::Random, {1, 0}},
        {"width 32", 32, 3, 0, Fill::Random, {2, 0}},
        {"width 33", 33, 3, 0, Fill::Random, {1, 0}},
        {"width 47", 47, 3, 0, Fill::Random, {2, 1}},
        {"width 57", 57, 3, 0, Fill::Random, {1, 1}},
        {"1920 wide", 1920, 4, 0, Fill::Random, {0, 0}},
        {"1921 wide", 1921, 3, 0, Fill::Random, {2, 0}},
        {"width 40, rows of 96 bytes", 40, 3, 96, Fill::Random, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Media::ImageBuffer::create(DxgiFormat::Yuy2, c.width, c.height);
        if (c.pitch != 0) picture->getDefaultPitchSize(c.width, c.height, c.pitch);
        fill(*picture, c.fill);
        auto expected = shaderConverted(*picture, c.setting, shaders());
        auto actual = processorConverted(*picture, c.setting);
        ASSERT_EQ(actual->width, c.width);
        ASSERT_EQ(actual->height, c.height);
        EXPECT_EQ(firstDifferences(*expected, *actual), "");
        EXPECT_TRUE(allFinite(*actual));
    }
}

TEST_F(YuvRowsTest, RowsWithoutTheLastChromaTakeNeutralChroma) {
    // Odd widths packed in width x 2 bytes a row: the lone last pixel has its U but no V stored.
    // 7 ends in the eight-pixel tail; 33 and 47 after sixteen-pixel steps; 1921 after many.
    for (const std::uint32_t width : {7u, 33u, 47u, 1921u}) {
        SCOPED_TRACE(width);
        auto tight = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, 3);
        tight->getDefaultPitchSize(width, 3, width * 2);
        fill(*tight, Fill::Scattered);
        // The shader reads the same pixels from whole pairs whose missing V is 128.
        auto whole = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, 3);
        for (std::uint32_t y = 0; y < 3; ++y) {
            std::memcpy(whole->row(y), tight->row(y), width * 2);
            whole->row(y)[width * 2] = whole->row(y)[width * 2 - 2];
            whole->row(y)[width * 2 + 1] = 128;
        }
        for (const Media::YuvColorSetting setting : {Media::YuvColorSetting{1, 0}, Media::YuvColorSetting{2, 1}}) {
            auto expected = shaderConverted(*whole, setting, shaders());
            EXPECT_EQ(firstDifferences(*expected, *processorConverted(*tight, setting)), "");
        }
    }
}

// A pixel's channels one rounding at a time, in the rasteriser's order: unorm8 times 1/255 plus
// the offset, then ((Y y + V v) + U u) + the fourth column's product, cut to a half toward zero.
// Whole pairs only.
__attribute__((target("f16c"))) std::shared_ptr<Media::ImageBuffer>
referenceConverted(const Media::ImageBuffer& picture, const Media::YuvConversionBlock& block) {
    auto rows = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, picture.width, picture.height);
    const auto& t = block.transform;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto* out = reinterpret_cast<std::uint16_t*>(rows->row(y));
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pair = picture.row(y) + x / 2 * 4;
            const float u = pair[1] * (1.0f / 255.0f) + block.offset[0];
            const float luma = pair[x % 2 * 2] * (1.0f / 255.0f) + block.offset[1];
            const float v = pair[3] * (1.0f / 255.0f) + block.offset[2];
            const float w = 1.0f + block.offset[3];
            for (int c = 0; c < 4; ++c) {
                float sum = t[c][1] * luma + t[c][2] * v;
                sum = sum + t[c][0] * u;
                sum = sum + t[c][3] * w;
                out[x * 4 + c] = _cvtss_sh(sum, _MM_FROUND_TO_ZERO);
            }
        }
    }
    return rows;
}

// Blocks beyond the colour tables: channels that take every product, channels that take none,
// and fourth columns whose product is a negative zero, where the sign of each pixel's zero sums
// shows in the halves.
struct UnusualBlock {
    const char* name;
    Media::YuvConversionBlock block;
};

Media::YuvConversionBlock bt601Limited() { return Media::YUVformat::inputBlock({1, 0}, 480, false); }

std::vector<UnusualBlock> unusualBlocks() {
    std::vector<UnusualBlock> blocks;
    auto add = [&](const char* name, auto change) {
        Media::YuvConversionBlock block = bt601Limited();
        change(block);
        blocks.push_back({name, block});
    };
    add("alpha from every column", [](Media::YuvConversionBlock& b) {
        b.transform[3][0] = 0.25f;
        b.transform[3][1] = 0.5f;
        b.transform[3][2] = -0.125f;
    });
    add("alpha from Y alone", [](Media::YuvConversionBlock& b) { b.transform[3][1] = 1.0f; });
    add("alpha a constant zero", [](Media::YuvConversionBlock& b) { b.transform[3][3] = 0.0f; });
    add("alpha a negative zero column", [](Media::YuvConversionBlock& b) {
        b.transform[3][3] = 0.0f;
        b.offset[3] = -2.0f; // the fourth column's product is 0 x -1
    });
    add("every column a negative zero", [](Media::YuvConversionBlock& b) { b.offset[3] = -2.0f; });
    add("red minus Y, with zero chroma products of either sign", [](Media::YuvConversionBlock& b) {
        // Y 0 makes -0 from -Y; V below 128 makes -0 from its zero product, U +0 from its own.
        b.offset[0] = b.offset[1] = 0.0f;
        b.offset[3] = -2.0f;
        b.transform[0][0] = b.transform[0][2] = 0.0f;
        b.transform[0][1] = -1.0f;
    });
    add("red with U, blue with V", [](Media::YuvConversionBlock& b) {
        b.transform[0][0] = 0.0625f;
        b.transform[2][2] = -0.0625f;
    });
    add("blue with V only", [](Media::YuvConversionBlock& b) { b.transform[2][2] = 0.5f; });
    add("constant red and blue", [](Media::YuvConversionBlock& b) {
        for (int c : {0, 2})
            for (int column = 0; column < 3; ++column) b.transform[c][column] = 0.0f;
        b.transform[0][3] = 0.75f;
    });
    return blocks;
}

// The shortcuts of the usual blocks (one alpha for all, no zero chroma products) must not reach
// a block they would change. For some blocks outside the tables (alpha from Y and V, for one) the
// rasteriser's sums differ from the rows' in the last bit of a few halves, so the reference here
// is the rows' own order of sums.
TEST_F(YuvRowsTest, UnusualBlocksKeepEverySumOfThePixel) {
    if (!Media::YuvRows::available()) GTEST_SKIP() << "no AVX2 and F16C";
    for (const UnusualBlock& unusual : unusualBlocks()) {
        SCOPED_TRACE(unusual.name);
        for (const std::uint32_t width : {7u, 33u, 64u}) {
            SCOPED_TRACE(width);
            auto picture = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, 40);
            fill(*picture, Fill::EveryValue);
            auto expected = referenceConverted(*picture, unusual.block);
            for (const auto vectors : {Media::YuvRows::Vectors::Bits256, Media::YuvRows::widest()})
                EXPECT_EQ(firstDifferences(*expected, *rowsConverted(*picture, unusual.block, vectors)), "");
        }
    }
}

TEST_F(YuvRowsTest, WideAndNarrowVectorsGiveTheSameBytes) {
    if (Media::YuvRows::widest() != Media::YuvRows::Vectors::Bits512) GTEST_SKIP() << "no AVX-512";
    std::vector<UnusualBlock> blocks = unusualBlocks();
    blocks.push_back({"BT.601 limited", bt601Limited()});
    blocks.push_back({"BT.709 full", Media::YUVformat::inputBlock({2, 1}, 1080, false)});
    for (const UnusualBlock& block : blocks) {
        SCOPED_TRACE(block.name);
        for (std::uint32_t width = 1; width <= 70; ++width) {
            for (const bool tight : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << width << (tight ? ", tight rows" : ""));
                auto picture = Media::ImageBuffer::create(DxgiFormat::Yuy2, width, 5);
                if (tight) picture->getDefaultPitchSize(width, 5, width * 2);
                fill(*picture, Fill::Random);
                auto wide = rowsConverted(*picture, block.block, Media::YuvRows::Vectors::Bits512);
                auto narrow = rowsConverted(*picture, block.block, Media::YuvRows::Vectors::Bits256);
                ASSERT_EQ(firstDifferences(*narrow, *wide), "");
            }
        }
        auto frame = Media::ImageBuffer::create(DxgiFormat::Yuy2, 1920, 16);
        fill(*frame, Fill::Random);
        EXPECT_EQ(firstDifferences(*rowsConverted(*frame, block.block, Media::YuvRows::Vectors::Bits256),
                                   *rowsConverted(*frame, block.block, Media::YuvRows::Vectors::Bits512)),
                  "");
    }
}

// Rows [3, 7) written from a target row on: the same bytes as those rows of the whole
// conversion, and nothing else written.
TEST_F(YuvRowsTest, RowRangesWriteOnlyTheirRows) {
    auto picture = Media::ImageBuffer::create(DxgiFormat::Yuy2, 24, 10);
    fill(*picture, Fill::Scattered);
    const auto& block = Media::YUVformat::inputBlock({1, 0}, 10, false);
    if (!Media::YuvRows::available()) GTEST_SKIP() << "no AVX2 and F16C";
    auto whole = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 24, 10);
    Media::YuvRows::convert(*picture, block, *whole);
    const struct {
        std::uint32_t targetRow;
        std::uint32_t targetHeight;
    } cases[] = {{3, 10}, {0, 4}, {2, 6}};
    for (const auto& c : cases) {
        auto parts = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 24, c.targetHeight);
        std::memset(parts->data.data(), 0xff, parts->data.size());
        Media::YuvRows::convertRows(*picture, block, *parts, 3, 7, c.targetRow);
        for (std::uint32_t y = 0; y < c.targetHeight; ++y) {
            const bool inside = y >= c.targetRow && y < c.targetRow + 4;
            for (std::uint32_t i = 0; i < 24 * 8; ++i) {
                const std::uint8_t want = inside ? whole->row(y - c.targetRow + 3)[i] : 0xff;
                ASSERT_EQ(parts->row(y)[i], want) << "target row " << c.targetRow << ": row " << y << " byte " << i;
            }
        }
    }
}

} // namespace
} // namespace MediaTest
