// Work images: the format table on the GPU, clamped sides, copies and crops.
#include "foundation/exception.h"
#include "media/shader.h"
#include "media/texture_pool.h"
#include "tests/media/gpu_fixture.h"

#include <cairo.h>

#include <cstring>

namespace MediaTest {
namespace {

using Media::DxgiFormat;

class ResourceBufferTest : public GpuTest {};

TEST_F(ResourceBufferTest, EveryFormatUploadsAndReadsBack) {
    const DxgiFormat formats[] = {DxgiFormat::R16G16B16A16Float, DxgiFormat::R16G16B16A16Unorm,
                                  DxgiFormat::R16G16B16A16Snorm, DxgiFormat::R8G8B8A8Unorm,
                                  DxgiFormat::R32Float,          DxgiFormat::A8Unorm,
                                  DxgiFormat::B8G8R8A8Unorm};
    for (DxgiFormat format : formats) {
        auto image = Media::ImageBuffer::create(format, 3, 2);
        unsigned bytes = Media::ImageBuffer::bytesPerPixel(format, "test");
        // The pattern steps by 7 per byte and 31 per row, modulo 60: row 0 starts with 1, 8, 15
        // and row 1 with 32, 39, 46. Swapped channels or rows therefore change the bytes.
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t i = 0; i < 3 * bytes; ++i) {
                // Small values stay exact in every format (no NaN halves, no -0 snorm).
                image->row(y)[i] = static_cast<std::uint8_t>((y * 31 + i * 7) % 60 + 1);
            }
        }
        auto gpuImage = Media::makeResourceBuffer(3, 2, format);
        gpuImage->upload(*image, "test");
        auto back = gpuImage->readImageBuffer();
        for (std::uint32_t y = 0; y < 2; ++y) {
            // Compares the pixel bytes alone, as a row may be followed by padding that the copy
            // need not preserve.
            EXPECT_EQ(std::memcmp(back->row(y), image->row(y), 3 * bytes), 0) << "format " << static_cast<int>(format);
        }
    }
}

TEST_F(ResourceBufferTest, Yuy2UploadsIntoHalfWidthPairs) {
    auto image = Media::ImageBuffer::create(DxgiFormat::Yuy2, 4, 1);
    // Yuy2 takes 2 bytes per pixel, with two neighbours sharing one group of 4 bytes. The 4 pixels
    // are thus 8 bytes, or two four-channel texels.
    const std::uint8_t bytes[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(image->row(0), bytes, sizeof bytes);
    Media::ResourceBuffer gpuImage(4, 1, DxgiFormat::Yuy2);
    gpuImage.createTexture2D(image.get());
    // Creating the texture changes the image's format to the one the GPU holds. Code that runs
    // after the upload must not expect to find Yuy2 here.
    EXPECT_EQ(gpuImage.format, DxgiFormat::G8R8G8B8Unorm);
    auto back = gpuImage.readImageBuffer();
    EXPECT_EQ(std::memcmp(back->row(0), bytes, sizeof bytes), 0);
}

TEST_F(ResourceBufferTest, RenderableFormatsAreTargetsAndStorageImages) {
    Media::PixelShader solid;
    solid.compile("solid.hlsl",
                  "float4 main(float4 p : SV_Position) : SV_Target { return float4(0.25, 0.5, 0.75, 0.5); }", "main");
    Media::ComputeShader store;
    store.compile("store.hlsl",
                  "RWTexture2D<float4> target : register(u0);\n"
                  "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) { target[id.xy] = float4(0.5, 0.25, "
                  "0.125, 0.25); }",
                  "main");
    // R32Float has a single channel, so it gets a shader that declares its target with one
    // component.
    Media::ComputeShader storeScalar;
    storeScalar.compile("store1.hlsl",
                        "RWTexture2D<float> target : register(u0);\n"
                        "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) { target[id.xy] = 0.25; }",
                        "main");
    // The formats keep different parts of the same output: four halves, alpha alone, or red alone.
    // That is why the checks below branch on the format.
    for (DxgiFormat format : {DxgiFormat::R16G16B16A16Float, DxgiFormat::A8Unorm, DxgiFormat::R32Float}) {
        auto image = Media::makeResourceBuffer(2, 2, format);
        ASSERT_TRUE(image->isRenderable());
        solid.drawNoSource(*image, nullptr, nullptr);
        auto drawn = image->readImageBuffer();
        // This is row 1, so first[1] in the one-byte format and first + 4 in the four-byte format
        // both mean pixel (1, 1).
        auto* first = drawn->row(1);
        if (format == DxgiFormat::R16G16B16A16Float) {
            EXPECT_EQ(pixel(*drawn, 1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
        } else if (format == DxgiFormat::A8Unorm) {
            // 0.5 * 255 = 127.5, rounded up to 128.
            EXPECT_EQ(first[1], 128); // alpha 0.5
        } else {
            float red;
            // Copied out with memcpy because the row is a byte array, and reading it through a
            // float pointer would break the aliasing rules.
            std::memcpy(&red, first + 4, 4);
            EXPECT_FLOAT_EQ(red, 0.25f);
        }
        // Slot 0 matches register(u0) in both shaders and has to be bound before the dispatch.
        // With groups of one thread, dispatch(2, 2, 1) writes each of the four pixels once.
        service->setComputeUnorderedAccessView(0, *image);
        (format == DxgiFormat::R32Float ? storeScalar : store).dispatch(2, 2, 1);
        auto written = image->readImageBuffer();
        if (format == DxgiFormat::R16G16B16A16Float) {
            EXPECT_EQ(pixel(*written, 0, 1), (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.25f}));
        } else if (format == DxgiFormat::A8Unorm) {
            EXPECT_EQ(written->row(0)[0], 64); // alpha 0.25
        } else {
            float red;
            std::memcpy(&red, written->row(0), 4);
            EXPECT_FLOAT_EQ(red, 0.25f);
        }
    }
}

// Pixels made on the processor (a blur's rows): a reader on the processor takes them as they are
// and no texture is made for it; the first use on the GPU makes one holding exactly those pixels.
TEST_F(ResourceBufferTest, AnImageOwingItsPixelsTakesATextureOnlyForAUseOnTheGpu) {
    constexpr std::uint32_t width = 300, height = 200; // large enough for the pool to keep
    auto made = Media::ImageBuffer::create(DxgiFormat::R16G16B16A16Float, width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t i = 0; i < width * 8; i += 2)
            made->row(y)[i] = static_cast<std::uint8_t>((y * 13 + i) % 251);
    // Shared and read-only, so the image can hold on to these pixels without copying them, and the
    // pointer comparison below can prove that it did.
    const std::shared_ptr<const Media::ImageBuffer> pixels = std::move(made);
    Media::TexturePool* pool;
    {
        auto lock = service->lock();
        pool = service->texturePool();
        ASSERT_NE(pool, nullptr);
        // Starts from an empty pool, so the counts below come from this test alone. The lock ends
        // with the block and is taken afresh for each count.
        pool->clear();
    }
    const auto keptNow = [&] {
        auto lock = service->lock();
        return pool->keptCount();
    };
    {
        auto image = Media::ResourceBuffer::owing(pixels, "test");
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        // True although no texture has been made yet, as the pool count after the block shows. It
        // means that the image has content, not that the GPU holds it.
        EXPECT_TRUE(image->hasTexture());
        EXPECT_TRUE(image->heldOnProcessor());
        // Compares the pointers and not the bytes: the reader gets the same buffer back.
        EXPECT_EQ(image->readPixels("test"), pixels);
    }
    // The image is gone by now. A texture made for it would have returned to the pool and been
    // counted.
    EXPECT_EQ(keptNow(), 0u) << "a texture was made";
    {
        auto image = Media::ResourceBuffer::owing(pixels, "test");
        // Unlike readPixels, this read goes through the GPU and so forces the texture to be made
        // and filled.
        const auto back = image->readBack("test");
        for (std::uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(back->row(y), pixels->row(y), std::size_t{width} * 8), 0) << "row " << y;
    }
    EXPECT_EQ(keptNow(), 1u) << "the read on the GPU made the texture";
    const auto eightBit = Media::ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, 4, 4);
    // Pixels can be owed in the half-float format but not in this 8-bit one, which is refused at
    // once and not at the first use.
    EXPECT_THROW(Media::ResourceBuffer::owing(eightBit, "test"), System::Exception);
    auto lock = service->lock();
    // Empties the pool again while the lock is held, so the kept texture does not outlive this
    // test.
    pool->clear();
}

TEST_F(ResourceBufferTest, SidesAreClampedAndEmptyImagesHaveNoTexture) {
    // A side that is too long is cut to 16384, the largest 2D texture side in Direct3D 11, without
    // an error, and the other side keeps its value. Callers must read the size back from the
    // image.
    Media::ResourceBuffer wide(20000, 10);
    EXPECT_EQ(wide.width, 16384u);
    EXPECT_EQ(wide.height, 10u);
    EXPECT_TRUE(wide.hasTexture());
    Media::ResourceBuffer empty(0, 0);
    EXPECT_FALSE(empty.hasTexture());
    // This format can be uploaded and read by shaders but is not among the renderable ones, so
    // asking for a target view raises.
    Media::ResourceBuffer shaderOnly(2, 2, DxgiFormat::R8G8B8A8Unorm);
    EXPECT_THROW(shaderOnly.createRenderTargetView(), System::Exception);
}

// A 4 x 2 image whose pixel (x, y) holds red = x + 1, green = y + 1.
std::unique_ptr<Media::ResourceBuffer> numbered() {
    // Filled row by row: pixel (2, 1) is entry 1 * 4 + 2 = 6 and holds red 3, green 2, so a value
    // read back names the place it came from.
    std::vector<std::array<float, 4>> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            pixels.push_back({float(x + 1), float(y + 1), 0, 1});
        }
    }
    return std::make_unique<Media::ResourceBuffer>(*halfImage(4, 2, pixels));
}

TEST_F(ResourceBufferTest, CroppedCopyPlacesTheImageAtTheOffset) {
    auto source = numbered();
    // The offset says where the source's corner lands in the copy. At -2, source column x goes to
    // x - 2, so columns 0 and 1 are cut off.
    auto left = source->createCroppedCopy(4, 2, -2, 0); // x = -10 in the large, -2 here
    auto cutLeft = left->readImageBuffer();
    EXPECT_EQ(pixel(*cutLeft, 0, 0)[0], 3.0f); // column 2 of the source at column 0
    EXPECT_EQ(pixel(*cutLeft, 1, 1)[0], 4.0f);
    // Would need source column 4, which does not exist. Places without a source are cleared to
    // transparent and do not repeat the edge.
    EXPECT_EQ(pixel(*cutLeft, 2, 0), (std::array<float, 4>{0, 0, 0, 0}));
    auto right = source->createCroppedCopy(4, 2, 2, 0);
    auto moved = right->readImageBuffer();
    EXPECT_EQ(pixel(*moved, 0, 0), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*moved, 2, 0)[0], 1.0f);
    EXPECT_EQ(pixel(*moved, 3, 1)[0], 2.0f); // at most w - 2 columns
}

TEST_F(ResourceBufferTest, CroppedCopyWithTenPixelOffsets) {
    std::vector<std::array<float, 4>> pixels;
    for (int x = 0; x < 32; ++x) {
        pixels.push_back({float(x), 0, 0, 1});
    }
    Media::ResourceBuffer source(*halfImage(32, 1, pixels));
    // Red equals the column number. Shifted by -10, column 0 shows 10 and column 21 shows 31, the
    // last one; column 22 is empty.
    auto cut = source.createCroppedCopy(32, 1, -10, 0)->readImageBuffer();
    EXPECT_EQ(pixel(*cut, 0, 0)[0], 10.0f);
    EXPECT_EQ(pixel(*cut, 21, 0)[0], 31.0f);
    EXPECT_EQ(pixel(*cut, 22, 0)[3], 0.0f);
    auto moved = source.createCroppedCopy(32, 1, 10, 0)->readImageBuffer();
    EXPECT_EQ(pixel(*moved, 9, 0)[3], 0.0f);
    // Source column 0 has red 0, just like an empty pixel. The alpha of 1 checked next tells a
    // copied pixel from a cleared one.
    EXPECT_EQ(pixel(*moved, 10, 0)[0], 0.0f);
    EXPECT_EQ(pixel(*moved, 10, 0)[3], 1.0f);
    EXPECT_EQ(pixel(*moved, 31, 0)[0], 21.0f);
}

TEST_F(ResourceBufferTest, CopyRegionCopiesASmallerRectangle) {
    auto source = numbered();
    Media::ResourceBuffer target(4, 2);
    // Gives the target known contents, so the zeros checked below prove that the copy stayed
    // within its rectangle.
    target.clearUav(0.0f);
    // Takes 2 x 1 pixels from the source at (1, 1) and puts them at the target's corner, so target
    // (0, 0) gets red 2, green 2 and (1, 0) gets red 3, green 2.
    target.copyRegion(*source, 1, 1, 2, 1);
    auto result = target.readImageBuffer();
    EXPECT_EQ(pixel(*result, 0, 0), (std::array<float, 4>{2, 2, 0, 1}));
    EXPECT_EQ(pixel(*result, 1, 0), (std::array<float, 4>{3, 2, 0, 1}));
    EXPECT_EQ(pixel(*result, 2, 0), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*result, 0, 1), (std::array<float, 4>{0, 0, 0, 0}));
}

} // namespace
} // namespace MediaTest

namespace MediaTest {
namespace {

TEST_F(ResourceBufferTest, CairoDrawingIsLaidOverTheImage) {
    Media::ResourceBuffer image(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    image.clear(blue);
    auto surface = image.getSurface();
    cairo_t* cairo = surface->beginDraw();
    cairo_set_source_rgba(cairo, 1, 0, 0, 1);
    // Whole coordinates make the rectangle cover pixels (1, 1) and (2, 1) completely, so exact
    // colours can be expected there.
    cairo_rectangle(cairo, 1, 1, 2, 1);
    cairo_fill(cairo);
    cairo_set_source_rgba(cairo, 1, 0, 0, 0.5);
    cairo_rectangle(cairo, 0, 3, 1, 1);
    cairo_fill(cairo);
    // The drawing has to be ended before the image is read back; this is the step after which the
    // result is looked at.
    surface->endDraw();
    auto result = image.readImageBuffer();
    EXPECT_EQ(pixel(*result, 1, 1), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(*result, 2, 1), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(*result, 1, 2), (std::array<float, 4>{0, 0, 1, 1})); // untouched
    auto half = pixel(*result, 0, 3);
    // Half-opaque red over opaque blue gives 0.5 of each and an alpha of 0.5 + 1 * 0.5 = 1. The
    // tolerance is one 8-bit step, since 0.5 falls between 127 and 128.
    EXPECT_NEAR(half[0], 0.5f, 1.0f / 255);
    EXPECT_NEAR(half[2], 0.5f, 1.0f / 255);
    EXPECT_FLOAT_EQ(half[3], 1.0f);
}

} // namespace
} // namespace MediaTest
