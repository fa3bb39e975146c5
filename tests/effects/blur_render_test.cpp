// The blur filters drawing on the GPU, against references computed in double from their
// definitions: the blur as one convolution with the tent of its two boxes, the gathers by their
// sample positions.
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "effects/lens_gather_rows.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::pattern;
using FilterTest::Rgba;
using MediaTest::matches;

class BlurRender : public FilterTest::GpuFilter {};

// One box pass along one axis as the blur defines it (type 2: indices held inside the source).
FloatImage boxPass(const FloatImage& source, bool vertical, int r, int type) {
    if (r == 0) return source;
    const int width = source.width + (type == 0 && !vertical ? 2 * r : 0);
    const int height = source.height + (type == 0 && vertical ? 2 * r : 0);
    return FloatImage(width, height, [&](int x, int y) {
        std::array<double, 4> sum{};
        const int from = type == 0 ? -2 * r : -r, to = type == 0 ? 0 : r;
        for (int i = from; i <= to; ++i) {
            const int sx = vertical ? x : x + i, sy = vertical ? y + i : y;
            const Rgba t = type == 2 ? source.clamped(sx, sy) : source.at(sx, sy);
            for (std::size_t c = 0; c < 4; ++c) sum[c] += t[c];
        }
        Rgba out{};
        for (std::size_t c = 0; c < 4; ++c) out[c] = static_cast<float>(sum[c] / (2 * r + 1));
        return out;
    });
}

// The blur of sizes h and v: growing, one 2-D convolution with the tents, shifted into the grown
// image; keeping the size, pass by pass, since each pass drops (type 1) or holds (type 2) what
// lies outside the image before the next one reads it.
std::function<Rgba(int, int)> blurReference(const FloatImage& source, int h, int v, int type) {
    if (type != 0) {
        FloatImage image = boxPass(source, true, v - v / 2, type);
        image = boxPass(image, false, h - h / 2, type);
        image = boxPass(image, true, v / 2, type);
        image = boxPass(image, false, h / 2, type);
        return [image](int x, int y) { return image.at(x, y); };
    }
    const auto reader = [&source](int x, int y) { return source.at(x, y); };
    return FilterTest::convolve(reader, FilterTest::tentKernel(h - h / 2, h / 2),
                                FilterTest::tentKernel(v - v / 2, v / 2), type == 0 ? h : 0, type == 0 ? v : 0);
}

struct BlurCase {
    int horizontal;
    int vertical;
    int type;
};

class BlurPaths : public BlurRender, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(BlurPaths, BothPathsMatchTheTentConvolution) {
    const auto [h, v, type] = GetParam();
    const FloatImage source(9, 7, pattern);
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    for (bool compute : {false, true}) {
        SCOPED_TRACE(compute ? "compute" : "pixel");
        auto result = blur->blurSizes(source.upload(), h, v, type, compute);
        const int grow = type == 0 ? 1 : 0;
        ASSERT_EQ(result->width, static_cast<std::uint32_t>(9 + 2 * h * grow));
        ASSERT_EQ(result->height, static_cast<std::uint32_t>(7 + 2 * v * grow));
        EXPECT_TRUE(matches(read(*result), blurReference(source, h, v, type), 4e-3f));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BlurPaths,
                         ::testing::Values(BlurCase{3, 2, 0}, BlurCase{3, 2, 1}, BlurCase{3, 2, 2}, BlurCase{1, 0, 0},
                                           BlurCase{0, 5, 2}, BlurCase{12, 9, 0}, BlurCase{12, 9, 1},
                                           BlurCase{12, 9, 2}));

// Exact half floats of both signs from -1 to 2, with a few below the smallest normal one, that
// differ from texel to texel without a pattern the sums could hide in.
FloatImage scattered(int width, int height) {
    return FloatImage(width, height, [](int x, int y) {
        Rgba texel{};
        for (std::size_t c = 0; c < 4; ++c) {
            std::uint32_t h = static_cast<std::uint32_t>(x * 73856093) ^ static_cast<std::uint32_t>(y * 19349663) ^
                              static_cast<std::uint32_t>(c * 83492791);
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            h ^= h >> 15;
            const int k = static_cast<int>(h % 3072) - 1024;
            texel[c] = h % 17 == 0 ? static_cast<float>(k % 8) * 0x1p-24f : static_cast<float>(k) / 1024.0f;
        }
        return texel;
    });
}

// The bytes of two half-float images, row by row; the message names the first texel that differs.
::testing::AssertionResult sameHalves(Media::ResourceBuffer& a, Media::ResourceBuffer& b) {
    const auto left = a.readImageBuffer(), right = b.readImageBuffer();
    if (left->width != right->width || left->height != right->height)
        return ::testing::AssertionFailure()
               << left->width << " x " << left->height << " against " << right->width << " x " << right->height;
    for (std::uint32_t y = 0; y < left->height; ++y) {
        const auto* l = reinterpret_cast<const std::uint16_t*>(left->row(y));
        const auto* r = reinterpret_cast<const std::uint16_t*>(right->row(y));
        for (std::uint32_t i = 0; i < left->width * 4; ++i)
            if (l[i] != r[i])
                return ::testing::AssertionFailure() << "texel (" << i / 4 << ", " << y << ") channel " << i % 4 << ": "
                                                     << std::hex << l[i] << " against " << r[i];
    }
    return ::testing::AssertionSuccess();
}

// Puts the blur's sums back on the processor when a test that ran them as compute passes ends,
// also when it fails.
struct BackOnProcessor {
    BokashiFilter& blur;
    ~BackOnProcessor() { blur.onCpu = true; }
};

// Rows made on use from an image, as a movie's picture converts them; counts how often each row
// is made.
class RowsFromImage final : public Media::RowsOnUse {
public:
    explicit RowsFromImage(std::shared_ptr<const Media::ImageBuffer> image)
        : RowsOnUse(image->format, image->width, image->height), image_(std::move(image)), made_(image_->height) {}

    void writeRows(Media::ImageBuffer& target, std::uint32_t first, std::uint32_t end,
                   std::uint32_t targetRow) const override {
        for (std::uint32_t y = first; y < end; ++y, ++targetRow) {
            std::copy_n(image_->row(y), std::size_t{width} * 8, target.row(targetRow));
            ++made_[y];
        }
    }
    bool eachRowMadeOnce() const {
        return std::all_of(made_.begin(), made_.end(), [](const std::atomic<int>& count) { return count == 1; });
    }

private:
    std::shared_ptr<const Media::ImageBuffer> image_;
    mutable std::vector<std::atomic<int>> made_;
};

struct CpuCase {
    int width, height, horizontal, vertical, type;
};

class BlurOnCpu : public BlurRender, public ::testing::WithParamInterface<CpuCase> {};

TEST_P(BlurOnCpu, TheProcessorsSumsAreTheComputePassesBytes) {
    if (!BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2 and F16C";
    const auto [width, height, h, v, type] = GetParam();
    const FloatImage source = scattered(width, height);
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    const BackOnProcessor restore{*blur};
    blur->onCpu = false;
    auto gpu = blur->blurSizes(source.upload(), h, v, type, true);
    auto gpuBox = blur->boxBlur(source.upload(), h);
    blur->onCpu = true;
    EXPECT_TRUE(sameHalves(*gpu, *blur->blurSizes(source.upload(), h, v, type, true)));
    EXPECT_TRUE(sameHalves(*gpuBox, *blur->boxBlur(source.upload(), h)));
    // A source that still owes its pixels is read without a round trip, to the same result.
    auto owing = createWorkImage(width, height, "test");
    owing->uploadOnFirstUse(source.toImage(), "test");
    EXPECT_TRUE(sameHalves(*gpu, *blur->blurSizes(std::move(owing), h, v, type, true)));
    // A source whose rows are made on use (a movie's picture) has each made once, as the first pass
    // reaches it, to the same result.
    for (const bool box : {false, true}) {
        auto rows = std::make_shared<RowsFromImage>(source.toImage());
        auto onUse = createWorkImage(width, height, "test");
        onUse->uploadOnFirstUse(std::shared_ptr<const Media::RowsOnUse>(rows), "test");
        EXPECT_TRUE(box ? sameHalves(*gpuBox, *blur->boxBlur(std::move(onUse), h))
                        : sameHalves(*gpu, *blur->blurSizes(std::move(onUse), h, v, type, true)));
        EXPECT_TRUE(rows->eachRowMadeOnce() || h == 0) << (box ? "box" : "blur");
    }
}

// The tall ones take the passes in many steps of rows: the rows kept between two passes wrap
// around many times, a box reaches further back than a step (150), two vertical passes follow each
// other (a blur without width), and bands of columns end inside a row (300 wide).
INSTANTIATE_TEST_SUITE_P(Table, BlurOnCpu,
                         ::testing::Values(CpuCase{9, 7, 3, 2, 0}, CpuCase{9, 7, 3, 2, 1}, CpuCase{9, 7, 3, 2, 2},
                                           CpuCase{9, 7, 12, 9, 0}, CpuCase{9, 7, 12, 9, 1}, CpuCase{9, 7, 12, 9, 2},
                                           CpuCase{131, 70, 20, 20, 0}, CpuCase{131, 70, 20, 20, 1},
                                           CpuCase{131, 70, 20, 20, 2}, CpuCase{67, 5, 1, 0, 0},
                                           CpuCase{3, 90, 0, 7, 2}, CpuCase{200, 130, 41, 3, 0},
                                           CpuCase{300, 451, 20, 20, 0}, CpuCase{300, 451, 20, 20, 1},
                                           CpuCase{300, 451, 20, 20, 2}, CpuCase{37, 400, 3, 150, 0},
                                           CpuCase{37, 400, 3, 150, 1}, CpuCase{37, 400, 3, 150, 2},
                                           CpuCase{21, 333, 0, 41, 2}, CpuCase{50, 200, 9, 0, 0}));

// A movie picture's blur owes its rows to its first use: uploaded, the passes run band by band into
// the texture, each source row made once, and the texture holds the bytes of the whole result
// uploaded at once and of the compute passes. Tall ones wrap the rows kept between passes often.
TEST_F(BlurRender, ABlurUploadedBandByBandIsTheWholeResultsTexture) {
    if (!BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2 and F16C";
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    const BackOnProcessor restore{*blur};
    for (const CpuCase& c : {CpuCase{131, 70, 20, 20, 0}, CpuCase{300, 451, 20, 20, 0}, CpuCase{300, 451, 20, 20, 1},
                             CpuCase{37, 400, 3, 150, 2}, CpuCase{50, 200, 9, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " type " << c.type);
        const FloatImage source = scattered(c.width, c.height);
        const auto blurred = [&](std::shared_ptr<RowsFromImage> rows) {
            auto onUse = createWorkImage(c.width, c.height, "test");
            onUse->uploadOnFirstUse(std::shared_ptr<const Media::RowsOnUse>(std::move(rows)), "test");
            return blur->blurSizes(std::move(onUse), c.horizontal, c.vertical, c.type, true);
        };
        blur->onCpu = false;
        const auto gpu = blur->blurSizes(source.upload(), c.horizontal, c.vertical, c.type, true)->readBack("test");
        blur->onCpu = true;
        auto rows = std::make_shared<RowsFromImage>(source.toImage());
        const auto streamed = blurred(rows)->readBack("test");
        EXPECT_TRUE(rows->eachRowMadeOnce());
        const auto pixels = blurred(std::make_shared<RowsFromImage>(source.toImage()))->readPixels("test");
        auto whole = createWorkImage(pixels->width, pixels->height, "test");
        whole->upload(*pixels, "test");
        const auto uploaded = whole->readBack("test");
        ASSERT_EQ(streamed->width, uploaded->width);
        ASSERT_EQ(streamed->height, uploaded->height);
        ASSERT_EQ(streamed->width, gpu->width);
        ASSERT_EQ(streamed->height, gpu->height);
        for (std::uint32_t y = 0; y < streamed->height; ++y) {
            const std::size_t bytes = std::size_t{streamed->width} * 8;
            ASSERT_TRUE(std::equal(streamed->row(y), streamed->row(y) + bytes, uploaded->row(y))) << "row " << y;
            ASSERT_TRUE(std::equal(streamed->row(y), streamed->row(y) + bytes, gpu->row(y))) << "row " << y;
        }
    }
}

// A crop of a blur's rows made on use is copied straight from the last pass's rows: the columns
// asked for, band by band, are those of the whole rows, the rest of each image row is zero, and
// columns beyond the rows (or rows that are no blur's) are left to the caller.
TEST_F(BlurRender, ACropOfABlursRowsIsTheWholeRowsColumns) {
    if (!BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2 and F16C";
    const FloatImage source = scattered(61, 90);
    const BoxBlurRows::Pass passes[] = {{false, 4}, {true, 4}, {false, 3}, {true, 3}};
    const auto blurred = [&] {
        return BoxBlurRows::rowsOnUse(std::make_shared<RowsFromImage>(source.toImage()), passes, 0);
    };
    const auto rows = blurred();
    auto whole = Media::ImageBuffer::create(rows->format, rows->width, rows->height);
    rows->writeRows(*whole, 0, rows->height, 0);
    struct Case {
        std::uint32_t column, count, first, end, band;
    };
    for (const Case& c : {Case{0, rows->width, 0, rows->height, 16}, Case{14, 61, 14, 104, 7}, Case{1, 5, 50, 51, 1},
                          Case{rows->width - 3, 3, 0, rows->height, 64}}) {
        SCOPED_TRACE(testing::Message() << "columns " << c.column << " + " << c.count << " rows " << c.first);
        const auto crop = blurred();
        // Wider than the crop, so that the zeroed rest of each row shows.
        auto image = Media::ImageBuffer::create(crop->format, c.count + 5, c.end - c.first);
        std::fill_n(image->data.data(), std::size_t{image->pitch} * image->height, std::uint8_t{0xAB});
        for (std::uint32_t y = c.first; y < c.end; y += c.band)
            ASSERT_TRUE(BoxBlurRows::writeColumns(*crop, *image, y, std::min(c.end, y + c.band), y - c.first, c.column,
                                                  c.count));
        const std::size_t bytes = std::size_t{c.count} * 8;
        for (std::uint32_t y = c.first; y < c.end; ++y) {
            const std::uint8_t* row = image->row(y - c.first);
            ASSERT_TRUE(std::equal(row, row + bytes, whole->row(y) + std::size_t{c.column} * 8)) << "row " << y;
            ASSERT_TRUE(std::all_of(row + bytes, row + image->pitch, [](std::uint8_t b) { return b == 0; }))
                << "row " << y;
        }
    }
    auto image = Media::ImageBuffer::create(rows->format, 8, 4);
    EXPECT_FALSE(BoxBlurRows::writeColumns(*rows, *image, 0, 4, 0, rows->width - 2, 3));
    EXPECT_FALSE(BoxBlurRows::writeColumns(RowsFromImage(source.toImage()), *image, 0, 4, 0, 0, 8));
}

// Leaves the passes free to take 512-bit vectors when a test that held them back ends.
struct WideVectorsBack {
    ~WideVectorsBack() { BoxBlurRows::allowWideVectors(true); }
};

// The passes on 512-bit vectors (where the processor has them) and on 256-bit ones give the same
// bytes: widths around the bands of 64 pixels and the blocks of four, heights that leave groups of
// 16, 8 and 4 rows and single ones, boxes reaching past the positions turned at once, every edge
// type; whole and as rows made on use, given in bands, whole or cropped.
TEST_F(BlurRender, TheWideAndTheNarrowVectorsGiveTheSameBytes) {
    if (!BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2 and F16C";
    const WideVectorsBack restore;
    using Passes = std::vector<BoxBlurRows::Pass>;
    struct Case {
        int width, height;
        Passes passes;
        std::uint32_t band;
    };
    const Passes blur10{{true, 10}, {false, 10}, {true, 10}, {false, 10}};
    const std::vector<Case> cases{{1, 1, {{true, 1}, {false, 1}}, 1},
                                  {3, 29, {{true, 2}, {false, 3}, {true, 1}, {false, 2}}, 5},
                                  {63, 37, blur10, 8},
                                  {65, 45, blur10, 16},
                                  {131, 70, blur10, 7},
                                  {200, 93, {{false, 41}, {true, 3}}, 64},
                                  {129, 150, {{true, 20}, {false, 20}}, 9},
                                  {67, 23, {{false, 5}}, 4},
                                  {70, 61, {{true, 7}}, 3}};
    for (const Case& c : cases)
        for (const int type : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " type " << type);
            const FloatImage source = scattered(c.width, c.height);
            BoxBlurRows::allowWideVectors(false);
            const auto narrow = BoxBlurRows::run(source.toImage(), c.passes, type);
            BoxBlurRows::allowWideVectors(true);
            const auto wide = BoxBlurRows::run(source.toImage(), c.passes, type);
            ASSERT_EQ(narrow->width, wide->width);
            ASSERT_EQ(narrow->height, wide->height);
            const std::size_t bytes = std::size_t{wide->width} * 8;
            for (std::uint32_t y = 0; y < wide->height; ++y)
                ASSERT_TRUE(std::equal(wide->row(y), wide->row(y) + bytes, narrow->row(y))) << "row " << y;
            const auto rows = BoxBlurRows::rowsOnUse(std::make_shared<RowsFromImage>(source.toImage()), c.passes, type);
            auto image = Media::ImageBuffer::create(rows->format, rows->width, c.band);
            for (std::uint32_t first = 0; first < rows->height; first += c.band) {
                const std::uint32_t end = std::min(rows->height, first + c.band);
                rows->writeRows(*image, first, end, 0);
                for (std::uint32_t y = first; y < end; ++y)
                    ASSERT_TRUE(std::equal(image->row(y - first), image->row(y - first) + bytes, narrow->row(y)))
                        << "band row " << y;
            }
            // A crop from a few rows down, as a grown blur is cut back to its picture, in the same bands.
            const std::uint32_t column = std::min<std::uint32_t>(rows->width - 1, 5);
            const std::uint32_t count = std::min((rows->width + 1) / 2, rows->width - column);
            const auto crop = BoxBlurRows::rowsOnUse(std::make_shared<RowsFromImage>(source.toImage()), c.passes, type);
            auto cropped = Media::ImageBuffer::create(rows->format, count + 3, c.band);
            const std::uint32_t top = std::min<std::uint32_t>(rows->height - 1, 3);
            for (std::uint32_t first = top; first < rows->height; first += c.band) {
                const std::uint32_t end = std::min(rows->height, first + c.band);
                ASSERT_TRUE(BoxBlurRows::writeColumns(*crop, *cropped, first, end, 0, column, count));
                for (std::uint32_t y = first; y < end; ++y) {
                    const std::uint8_t* row = cropped->row(y - first);
                    ASSERT_TRUE(std::equal(row, row + std::size_t{count} * 8, narrow->row(y) + std::size_t{column} * 8))
                        << "crop row " << y;
                    ASSERT_TRUE(std::all_of(row + std::size_t{count} * 8, row + cropped->pitch,
                                            [](std::uint8_t b) { return b == 0; }))
                        << "crop row " << y;
                }
            }
        }
}

// Pixels that others hold too (a still's texels, owed to each frame's copy) are blurred once for
// the same passes; a copy whose pixels change on the processor, or other passes, are blurred anew,
// and every answer is the compute passes' bytes.
TEST_F(BlurRender, APictureThatStaysIsBlurredOnceWhileItIsHeld) {
    if (!BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2 and F16C";
    const FloatImage source = scattered(61, 37);
    std::shared_ptr<const Media::ImageBuffer> texels = source.toImage();
    const auto owing = [&] {
        auto image = createWorkImage(61, 37, "test");
        image->uploadOnFirstUse(texels, "test");
        return image;
    };
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    const BackOnProcessor restore{*blur};
    blur->onCpu = false;
    auto gpu = blur->blurSizes(source.upload(), 6, 4, 0, true);
    auto gpuOther = blur->blurSizes(source.upload(), 6, 5, 0, true);
    blur->onCpu = true;

    const std::size_t before = BoxBlurRows::keptCount();
    auto first = blur->blurSizes(owing(), 6, 4, 0, true);
    EXPECT_EQ(BoxBlurRows::keptCount(), before + 1);
    auto second = blur->blurSizes(owing(), 6, 4, 0, true);
    EXPECT_EQ(BoxBlurRows::keptCount(), before + 1);
    EXPECT_EQ(first->readPixels("test"), second->readPixels("test")) << "summed again";
    EXPECT_TRUE(sameHalves(*gpu, *first));
    EXPECT_TRUE(sameHalves(*gpu, *second));
    EXPECT_TRUE(sameHalves(*gpuOther, *blur->blurSizes(owing(), 6, 5, 0, true)));

    // A copy changed on the processor changes its own pixels, not the kept ones.
    auto changed = owing();
    auto* pixels = changed->pixelsToChange("test");
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(pixels, texels.get());
    std::fill_n(reinterpret_cast<std::uint16_t*>(pixels->row(10)), 61 * 4, std::uint16_t{0x3c00});
    auto changedCopy = createWorkImage(61, 37, "test");
    changedCopy->uploadOnFirstUse(changed->readPixels("test"), "test");
    blur->onCpu = false;
    auto gpuChanged = blur->blurSizes(std::move(changedCopy), 6, 4, 0, true);
    blur->onCpu = true;
    EXPECT_FALSE(sameHalves(*gpu, *gpuChanged));
    EXPECT_TRUE(sameHalves(*gpuChanged, *blur->blurSizes(std::move(changed), 6, 4, 0, true)));
    EXPECT_TRUE(sameHalves(*gpu, *blur->blurSizes(owing(), 6, 4, 0, true)));

    EXPECT_EQ(BoxBlurRows::keptCount(), before + 2);

    // Held by nobody else, the pixels can never come again: their blurs go.
    texels.reset();
    EXPECT_EQ(BoxBlurRows::keptCount(), before);
}

TEST_F(BlurRender, TheFilterSizesFollowRangeAndAspect) {
    struct Case {
        double aspect;
        bool fixed;
        std::uint32_t width, height;
    };
    for (const Case& c :
         {Case{0, false, 110, 60}, Case{100, false, 110, 50}, Case{-100, false, 100, 60}, Case{50, true, 100, 50}}) {
        SCOPED_TRACE(c.aspect);
        auto filter = create<BokashiFilter>("ぼかし");
        set(*filter, "範囲", 5);
        set(*filter, "縦横比", c.aspect);
        set(*filter, "サイズ固定", c.fixed);
        auto result = filter->filterVideo(context, upload(FloatImage(100, 50, pattern)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, c.width);
        EXPECT_EQ(result->height, c.height);
    }
    // Range 0 hands the same image object on.
    auto filter = create<BokashiFilter>("ぼかし");
    set(*filter, "範囲", 0);
    auto image = upload(FloatImage(4, 4, pattern));
    auto* given = image.get();
    EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), given);
}

TEST_F(BlurRender, EveryBlurWithASizeTakesTheRunningSums) {
    EXPECT_TRUE(BokashiFilter::usesComputePath(100, 100));
    EXPECT_TRUE(BokashiFilter::usesComputePath(100, 99));
    EXPECT_TRUE(BokashiFilter::usesComputePath(10, 10));
    EXPECT_TRUE(BokashiFilter::usesComputePath(1, 0));
    EXPECT_TRUE(BokashiFilter::usesComputePath(0, 1));
    EXPECT_FALSE(BokashiFilter::usesComputePath(0, 0));
}

TEST_F(BlurRender, GrowingKeepsEachChannelsTotalAndFixedKeepsAnOpaqueBorderOpaque) {
    const FloatImage source(9, 7, pattern);
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    const FloatImage grown = read(*blur->blur(source.upload(), 4, 0, 0));
    std::array<double, 4> before{}, after{};
    for (const auto& p : source.pixels)
        for (std::size_t c = 0; c < 4; ++c) before[c] += p[c];
    for (const auto& p : grown.pixels)
        for (std::size_t c = 0; c < 4; ++c) after[c] += p[c];
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(after[c], before[c], 4e-3 * before[c]) << c;

    const FloatImage opaque(9, 7, [](int x, int y) { return Rgba{x / 8.0f, y / 8.0f, 0.5f, 1}; });
    const FloatImage fixed = read(*blur->blur(opaque.upload(), 6, 0, 2));
    for (const auto& p : fixed.pixels) EXPECT_NEAR(p[3], 1.0f, 1e-3f);
}

TEST_F(BlurRender, LightStrengthBelowOneHalfIsThePlainBlurAndTheWeightingNeverGoesNegative) {
    const FloatImage source(9, 7, [](int x, int y) {
        return x == 4 && y == 3 ? Rgba{1, 1, 1, 1} : Rgba{0.25f, 0.125f, 0.5f, 1};
    });
    auto plain = create<BokashiFilter>("ぼかし");
    set(*plain, "範囲", 3);
    auto weak = create<BokashiFilter>("ぼかし");
    set(*weak, "範囲", 3);
    set(*weak, "光の強さ", 0.4);
    const FloatImage expected = read(*plain->filterVideo(context, source.upload()));
    EXPECT_TRUE(
        matches(read(*weak->filterVideo(context, source.upload())), [&](int x, int y) { return expected.at(x, y); }));

    // At the rim of the grown image the averages are small: ln of them would go below 0.
    auto strong = create<BokashiFilter>("ぼかし");
    set(*strong, "範囲", 3);
    set(*strong, "光の強さ", 40);
    const FloatImage result = read(*strong->filterVideo(context, source.upload()));
    for (const auto& p : result.pixels)
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_FALSE(std::isnan(p[c]));
            EXPECT_GE(p[c], 0.0f);
        }
    // The highlight spreads: the pixel beside it is brighter than the plain blur's.
    EXPECT_GT(result.at(8, 6)[0], expected.at(8, 6)[0]);
}

TEST_F(BlurRender, GrowthBeyondTheWorkImageLimitFailsNamingTheSize) {
    const FloatImage wide(16380, 1, [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
    auto blur = registry->getDefaultEffect<BokashiFilter>();
    auto direction = create<BlurDirectionFilter>("方向ブラー");
    auto bokeh = create<BokehFilter>("レンズブラー");
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* size;
    };
    const Case cases[] = {
        {"blur", [&] { blur->blur(wide.upload(), 5, 0, 0); }, "16390 x 11"},
        {"box", [&] { blur->boxBlur(wide.upload(), 3); }, "16386 x 7"},
        // cos of 90 degrees in single precision is not quite 0: one row more on each side.
        {"directional", [&] { direction->directionalBlur(*wide.upload(), 5, 90, 1, false); }, "16390 x 3"},
        {"lens", [&] { bokeh->bokehBlur(wide.upload(), 1, 5, false); }, "16390 x 11"},
    };
    for (const Case& c : cases) {
        const std::string text = MediaTest::thrownText(c.call);
        EXPECT_NE(text.find("image size too large."), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.size), std::string::npos) << c.name << ": " << text;
    }
    // Fixed sizes do not grow.
    EXPECT_EQ(blur->blur(wide.upload(), 5, 0, 2)->width, 16380u);
}

TEST_F(BlurRender, TheLensBlurReducesKernelsWiderThan80) {
    EXPECT_EQ(BokehFilter::kernelPlan(39).reduction, 1);
    EXPECT_EQ(BokehFilter::kernelPlan(39).samples, 79);
    EXPECT_EQ(BokehFilter::kernelPlan(40).reduction, 2);
    EXPECT_EQ(BokehFilter::kernelPlan(40).samples, 41);
}

TEST_F(BlurRender, ALensBlurPointSpreadsIntoTheUprightShape) {
    const FloatImage point(5, 5, [](int x, int y) { return x == 2 && y == 2 ? Rgba{1, 1, 1, 1} : Rgba{}; });
    auto bokeh = create<BokehFilter>("レンズブラー");
    const FloatImage result = read(*bokeh->bokehBlur(point.upload(), 3, 3, false)); // "三角形", kernel 7
    ASSERT_EQ(result.width, 11);
    const auto litInRow = [&](int y) {
        int count = 0;
        for (int x = 0; x < result.width; ++x) count += result.at(x, y)[3] > 0.01f;
        return count;
    };
    // The kernel stands on rows 2 to 8 around the point at (5, 5); the apex is at the top.
    EXPECT_EQ(litInRow(1), 0);
    EXPECT_EQ(litInRow(9), 0);
    EXPECT_LT(litInRow(3), litInRow(7));
    EXPECT_GT(litInRow(7), 3);
    // A shape that gives no mask leaves the image as it was.
    auto image = point.upload();
    auto* given = image.get();
    EXPECT_EQ(bokeh->bokehBlur(std::move(image), 999, 3, false).get(), given);
}

TEST_F(BlurRender, AFullResolutionGatherAveragesItsWindow) {
    // "四角形" fills the whole kernel: a plain box of side 2a + 1, clamped when fixed.
    const FloatImage source(9, 7, pattern);
    auto bokeh = create<BokehFilter>("レンズブラー");
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        const int a = 2, shift = fixed ? 0 : a;
        EXPECT_TRUE(matches(
            read(*bokeh->bokehBlur(source.upload(), 2, a, fixed)),
            [&](int x, int y) {
                std::array<double, 4> sum{};
                for (int j = -a; j <= a; ++j)
                    for (int i = -a; i <= a; ++i) {
                        const Rgba t = fixed ? source.clamped(x + i, y + j) : source.at(x - shift + i, y - shift + j);
                        for (std::size_t c = 0; c < 4; ++c) sum[c] += t[c];
                    }
                Rgba out{};
                for (std::size_t c = 0; c < 4; ++c) out[c] = static_cast<float>(sum[c] / ((2 * a + 1) * (2 * a + 1)));
                return out;
            },
            2e-3f));
    }
}

TEST_F(BlurRender, TheRadialBlurGrowsEvenlyAroundItsCentreOrMovesThePlacement) {
    const FloatImage source(100, 100, [](int x, int y) { return Rgba{x / 128.0f, y / 128.0f, 0, 1}; });
    auto radial = registry->getDefaultEffect<BlurFilter>();
    Effect::ObjectTransformContext placement;
    auto grown = radial->radialBlur(*source.upload(), placement, 80, 0, 0, false);
    EXPECT_EQ(grown->width, 500u);
    EXPECT_EQ(grown->height, 500u);
    EXPECT_EQ(placement.centerX, 0);
    EXPECT_EQ(placement.centerY, 0);
    radial->radialBlur(*source.upload(), placement, 80, 10, 0, false);
    EXPECT_EQ(placement.centerX, 40);
    EXPECT_EQ(placement.centerY, 0);
    auto fixed = radial->radialBlur(*source.upload(), placement, 80, 10, 0, true);
    EXPECT_EQ(fixed->width, 100u);
    EXPECT_EQ(placement.centerX, 40);
    // Range 0: a fresh copy.
    auto original = source.upload();
    auto copy = radial->radialBlur(*original, placement, 0, 0, 0, false);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(matches(read(*copy), [&](int x, int y) { return source.at(x, y); }));
}

TEST_F(BlurRender, TheRadialGatherAveragesTowardTheCentre) {
    const FloatImage source(9, 7, pattern);
    auto radial = registry->getDefaultEffect<BlurFilter>();
    Effect::ObjectTransformContext placement;
    const float range = 30;
    auto result = radial->radialBlur(*source.upload(), placement, range, 1, 0, true);
    const double cx = 4.5 + 1, cy = 3.5;
    const int n = 10; // the extent is small: the least count
    EXPECT_TRUE(matches(
        read(*result),
        [&](int x, int y) {
            std::array<double, 4> sum{};
            const double px = x + 0.5, py = y + 0.5;
            for (int i = 0; i < n; ++i) {
                const double f = range * 0.01 / n * i;
                const Rgba t = source.at(static_cast<int>(std::trunc(px + (cx - px) * f)),
                                         static_cast<int>(std::trunc(py + (cy - py) * f)));
                for (std::size_t c = 0; c < 4; ++c) sum[c] += t[c];
            }
            Rgba out{};
            for (std::size_t c = 0; c < 4; ++c) out[c] = static_cast<float>(sum[c] / n);
            return out;
        },
        2e-3f));
}

TEST_F(BlurRender, TheDirectionalBlurFollowsItsAngle) {
    const FloatImage dot(9, 9, [](int x, int y) { return x == 4 && y == 4 ? Rgba{1, 1, 1, 1} : Rgba{}; });
    auto direction = create<BlurDirectionFilter>("方向ブラー");
    for (const auto& [angle, vertical] : {std::pair{0.0f, true}, std::pair{90.0f, false}}) {
        SCOPED_TRACE(angle);
        const FloatImage result = read(*direction->directionalBlur(*dot.upload(), 3, angle, 1, true));
        // Lit only along the axis through the dot, on both sides of it.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool onAxis = vertical ? x == 4 : y == 4;
                if (!onAxis) {
                    EXPECT_EQ(result.at(x, y)[3], 0.0f) << x << "," << y;
                }
            }
        EXPECT_GT(vertical ? result.at(4, 2)[3] : result.at(2, 4)[3], 0.0f);
        EXPECT_GT(vertical ? result.at(4, 6)[3] : result.at(6, 4)[3], 0.0f);
    }
    auto original = dot.upload();
    auto copy = direction->directionalBlur(*original, 0, 0, 1, false);
    EXPECT_NE(copy.get(), original.get());
}

TEST_F(BlurRender, TheBorderBlurOfRangeZeroStillFadesHalfTransparentPixels) {
    const FloatImage source(4, 3, [](int x, int) {
        return x < 2 ? Rgba{0.5f, 0.25f, 0.75f, 0.75f} : Rgba{0.25f, 0.25f, 0.25f, 0.5f};
    });
    auto border = create<BorderBlurFilter>("境界ぼかし");
    set(*border, "範囲", 0);
    set(*border, "透明度の境界をぼかす", 1);
    auto image = source.upload();
    auto* given = image.get();
    auto result = border->filterVideo(context, std::move(image));
    EXPECT_NE(result.get(), given); // always a new image
    EXPECT_TRUE(matches(
        read(*result),
        [&](int x, int y) {
            const Rgba s = source.at(x, y);
            const float factor = static_cast<float>(FilterTest::saturate(2.0 * s[3] * s[3] - 1));
            return Rgba{s[0] * factor, s[1] * factor, s[2] * factor, s[3] * factor};
        },
        2e-3f));
}

TEST_F(BlurRender, TheBorderBlurFadesTheEdges) {
    const FloatImage source(9, 7, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto border = create<BorderBlurFilter>("境界ぼかし");
    set(*border, "範囲", 3);
    EXPECT_TRUE(matches(
        read(*border->filterVideo(context, source.upload())),
        [&](int x, int y) {
            const auto u = [](double q, double size) {
                return 1 - FilterTest::smoothUnit(FilterTest::saturate(std::min(q, size - q) / 3));
            };
            const double ux = u(x + 0.5, 9), uy = u(y + 0.5, 7);
            const auto f = static_cast<float>(std::max(0.0, 1 - std::sqrt(ux * ux + uy * uy)));
            return Rgba{f, f, f, f};
        },
        2e-3f));
}

TEST_F(BlurRender, ShadersAreCompiledOncePerProcess) {
    // Shaders are compiled when first drawn with: a border blur compiles its passes.
    const FloatImage source(9, 7, [](int, int) { return Rgba{1, 1, 1, 1}; });
    const auto drawBorderBlur = [&] {
        auto border = create<BorderBlurFilter>("境界ぼかし");
        set(*border, "範囲", 3);
        border->filterVideo(context, source.upload());
    };
    drawBorderBlur();
    const int before = filterShaderCompileCount();
    // Building the registry again loads every shader from the bytecode already compiled.
    registry.reset();
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    registry = RegistryTest::acquireRegistry(phases);
    drawBorderBlur();
    EXPECT_EQ(filterShaderCompileCount(), before);
    EXPECT_GT(before, 0);
}

} // namespace

namespace {

// Kernels wider than 80 texels: the source reduced by t (columns first, indices clamped), then
// n x n bilinear samples at the gather's explicit positions, from a row below the pixel upwards,
// each weighted by the mask's texel (i, j): "四角形" weighs them all alike, "三角形" shows which
// weight goes with which sample.
TEST_F(BlurRender, AWideLensBlurGathersBilinearlyFromAReducedCopy) {
    const FloatImage source(30, 20, pattern);
    const int a = 40, t = 2, n = 41;
    ASSERT_EQ(BokehFilter::kernelPlan(a).reduction, t);
    const auto reduceRows = [&](const FloatImage& image) {
        return FloatImage(image.width, (image.height + t - 1) / t, [&](int x, int y) {
            Rgba sum{};
            for (int k = 0; k < t; ++k)
                for (std::size_t c = 0; c < 4; ++c) sum[c] += image.clamped(x, y * t + k)[c] / t;
            return sum;
        });
    };
    const FloatImage columns = reduceRows(source);
    const FloatImage reduced((columns.width + t - 1) / t, columns.height, [&](int x, int y) {
        Rgba sum{};
        for (int k = 0; k < t; ++k)
            for (std::size_t c = 0; c < 4; ++c) sum[c] += columns.clamped(x * t + k, y)[c] / t;
        return sum;
    });
    auto bokeh = create<BokehFilter>("レンズブラー");
    for (int shape : {2, 3}) {
        const FloatImage mask = read(
            *maskAsPicture(Resource::createFigureMask(Resource::ResourceService::get().figures, shape, n, n), "test"));
        for (bool fixed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << (fixed ? " fixed" : " growing"));
            const double w = 30, h = 20;
            const int targetWidth = fixed ? 30 : 30 + 2 * a, targetHeight = fixed ? 20 : 20 + 2 * a;
            const double u = (30 - targetWidth) / 2, v = (20 - targetHeight) / 2;
            const double offsetX = u / w - t * (n - 1) / (2 * w), offsetY = t * (n + 1) / (2 * h) + v / h;
            auto result = bokeh->bokehBlur(source.upload(), shape, a, fixed);
            ASSERT_EQ(result->width, static_cast<std::uint32_t>(targetWidth));
            const auto address = fixed ? FilterTest::Address::Clamp : FilterTest::Address::Border;
            EXPECT_TRUE(matches(
                read(*result),
                [&](int x, int y) {
                    std::array<double, 4> sum{};
                    double weights = 0;
                    const double ux = (x + 0.5) / w + offsetX, uy = (y + 0.5) / h + offsetY;
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) {
                            const double weight = mask.at(i, j)[3];
                            const Rgba s = FilterTest::bilinear(reduced, (ux + i * t / w) * reduced.width,
                                                                (uy - (j + 1) * t / h) * reduced.height, address);
                            for (std::size_t c = 0; c < 4; ++c) sum[c] += weight * s[c];
                            weights += weight;
                        }
                    Rgba out{};
                    for (std::size_t c = 0; c < 4; ++c) out[c] = static_cast<float>(sum[c] / weights);
                    return out;
                },
                4e-3f));
        }
    }
}

// The reduced gather of an A8 mask made on the processor gives the shader's bytes: reductions
// of 2 to 4 and sample counts from 41 to 80, shapes full, hard-edged and broken into runs along
// a row, clamped and border edges, pictures narrower and wider than the gather (the pixels whose
// samples all lie inside go two at once), colours of many magnitudes whose taps round apart.
TEST_F(BlurRender, TheReducedLensGatherOnTheProcessorGivesTheShadersBytes) {
    if (!LensGatherRows::supported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2, F16C and FMA";
    const auto colours = [](int x, int y) {
        const auto hash = [&](int c) {
            const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^
                                    (static_cast<std::uint32_t>(y) * 19349663u) ^
                                    (static_cast<std::uint32_t>(c) * 83492791u);
            return static_cast<float>((h * 2654435761u) >> 8) / 16777216.0f;
        };
        // From thousandths to a few hundred, as colours weighted for the highlights are.
        return Rgba{hash(0) * 300.0f, std::exp2(hash(1) * 20.0f - 10.0f), hash(2), 0.25f + hash(3)};
    };
    struct Case {
        int width, height, size, shape;
    };
    const Case cases[] = {{30, 20, 40, 1},  {203, 131, 40, 1}, {204, 130, 41, 3},
                          {151, 97, 60, 6}, {160, 90, 80, 7},  {261, 143, 120, 2}};
    auto bokeh = create<BokehFilter>("レンズブラー");
    for (const auto& [width, height, size, shape] : cases) {
        const auto n = static_cast<std::uint32_t>(BokehFilter::kernelPlan(size).samples);
        ASSERT_GT(BokehFilter::kernelPlan(size).reduction, 1);
        ASSERT_EQ(Resource::createFigureMask(Resource::ResourceService::get().figures, shape, n, n)->format,
                  Media::DxgiFormat::A8Unorm);
        const FloatImage source(width, height, colours);
        for (bool fixed : {true, false}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << " size " << size << " shape " << shape
                                            << (fixed ? " fixed" : " growing"));
            std::shared_ptr<Media::ImageBuffer> made[2];
            for (bool cpu : {true, false}) {
                bokeh->onCpu = cpu;
                made[cpu ? 0 : 1] = bokeh->bokehBlur(source.upload(), shape, size, fixed)->readImageBuffer();
            }
            bokeh->onCpu = true;
            ASSERT_EQ(made[0]->width, made[1]->width);
            ASSERT_EQ(made[0]->height, made[1]->height);
            int differing = 0;
            for (std::uint32_t y = 0; y < made[0]->height; ++y)
                for (std::uint32_t x = 0; x < made[0]->width; ++x)
                    differing += std::memcmp(made[0]->row(y) + 8 * x, made[1]->row(y) + 8 * x, 8) != 0;
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
