// YUY2 pictures converted on the processor against the conversion shader: the same half floats,
// bit for bit, for every colour setting, range and width the conversion meets.
#include "media/resource_convert.h"
#include "media/yuv_rows.h"
#include "tests/media/draw_fixture.h"

#include <cstring>

namespace MediaTest {
namespace {

using Media::DxgiFormat;

// What the conversion shader draws from the picture: its pairs as the GPU form of YUY2, drawn
// through the shader with the setting's block.
std::shared_ptr<Media::ImageBuffer> shaderConverted(const Media::ImageBuffer& picture, Media::YuvColorSetting setting,
                                                    Shader::BuiltinShaderSet& shaders) {
    auto source = Media::makeResourceBuffer(picture.width, picture.height, DxgiFormat::Yuy2);
    source->upload(picture, "test");
    Media::ResourceBuffer target(picture.width, picture.height);
    Media::ConstantBufferCommon constants;
    constants.create(&Media::YUVformat::inputBlock(setting, picture.height, false), sizeof(Media::YuvConversionBlock));
    shaders.packedYuvToRgb().drawSourceWithConstants(target, *source, &constants, nullptr);
    return target.readImageBuffer();
}

std::shared_ptr<Media::ImageBuffer> processorConverted(const Media::ImageBuffer& picture,
                                                       Media::YuvColorSetting setting) {
    Media::ResourceBuffer work(0, 0);
    Media::ResourceConvert().convert(picture, work, setting);
    return work.readImageBuffer();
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
                    ": shader " + std::to_string(a[i]) + ", processor " + std::to_string(b[i]) + "\n";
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
};

void fill(Media::ImageBuffer& picture, Fill kind) {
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
    // Width 7 packed in 14 bytes a row: the lone last pixel has its U but no V stored.
    auto tight = Media::ImageBuffer::create(DxgiFormat::Yuy2, 7, 3);
    tight->getDefaultPitchSize(7, 3, 14);
    fill(*tight, Fill::Scattered);
    // The shader reads the same pixels from whole pairs whose missing V is 128.
    auto whole = Media::ImageBuffer::create(DxgiFormat::Yuy2, 7, 3);
    for (std::uint32_t y = 0; y < 3; ++y) {
        std::memcpy(whole->row(y), tight->row(y), 14);
        whole->row(y)[14] = whole->row(y)[12];
        whole->row(y)[15] = 128;
    }
    for (const Media::YuvColorSetting setting : {Media::YuvColorSetting{1, 0}, Media::YuvColorSetting{2, 1}}) {
        auto expected = shaderConverted(*whole, setting, shaders());
        EXPECT_EQ(firstDifferences(*expected, *processorConverted(*tight, setting)), "");
    }
}

TEST_F(YuvRowsTest, RowRangesWriteOnlyTheirRows) {
    auto picture = Media::ImageBuffer::create(DxgiFormat::Yuy2, 24, 10);
    fill(*picture, Fill::Scattered);
    const auto& block = Media::YUVformat::inputBlock({1, 0}, 10, false);
    if (!Media::YuvRows::available()) GTEST_SKIP() << "no AVX2 and F16C";
    auto whole = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 24, 10);
    Media::YuvRows::convert(*picture, block, *whole);
    auto parts = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, 24, 10);
    std::memset(parts->data.data(), 0xff, parts->data.size());
    Media::YuvRows::convertRows(*picture, block, *parts, 3, 7);
    for (std::uint32_t y = 0; y < 10; ++y) {
        const bool inside = y >= 3 && y < 7;
        for (std::uint32_t i = 0; i < 24 * 8; ++i) {
            const std::uint8_t want = inside ? whole->row(y)[i] : 0xff;
            ASSERT_EQ(parts->row(y)[i], want) << "row " << y << " byte " << i;
        }
    }
}

} // namespace
} // namespace MediaTest
