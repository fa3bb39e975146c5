// Frames: vertex draws with Direct3D's winding, read-back, YUY2 packing and resolving.
#include "foundation/exception.h"
#include "media/frame_fit.h"
#include "media/image_buffer.h"
#include "media/internal/shared_uploads.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/vertex_buffer_common.h"
#include "platform/gl/context_threads.h"
#include "tests/media/draw_fixture.h"
#include "tests/media/gpu_fixture.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MediaTest {
namespace {

class RenderBufferTest : public GpuTest {};

constexpr const char* colourVertex = R"(
struct Output { float4 position : SV_Position; float4 colour : COLOR0; };
Output main(float3 position : POSITION, float4 colour : COLOR0) {
    Output result;
    result.position = float4(position, 1);
    result.colour = colour;
    return result;
}
)";
constexpr const char* colourPixel = R"(
float4 main(float4 position : SV_Position, float4 colour : COLOR0) : SV_Target { return colour; }
)";

TEST_F(RenderBufferTest, TriangleStripDrawsClockwiseFrontFaces) {
    Media::VertexShader vertexShader;
    vertexShader.loadFromMemory(Media::ShaderCompile::compileFromMemory("v.hlsl", colourVertex, "main", "vs_5_0"));
    Media::PixelShader pixelShader;
    pixelShader.compile("p.hlsl", colourPixel, "main");
    Media::RenderBuffer frame;
    frame.createTexture2D(4, 4);
    const float clear[4] = {0, 0, 0, 0};
    frame.clear(clear);
    Media::RasterizerState cullBack;
    cullBack.cullFace = Media::CullMode::Back;
    // Top-left, top-right, bottom-left: clockwise on screen, so a front face; a fourth vertex
    // beyond the three is never drawn.
    const float clockwise[] = {-1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, -1, -1, 0, 1, 0, 0, 1, 1, -1, 0, 9, 9, 9, 9};
    const float counterClockwise[] = {1, -1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, -1, -1, 0, 0, 1, 0, 1};
    {
        auto lock = service->lock();
        service->setRenderTarget(frame);
        service->setRasterizerState(cullBack);
        service->setBlendState(service->opaqueBlend(), nullptr);
        vertexShader.bind();
        pixelShader.bind();
        service->drawTriangleStrip(clockwise);
        service->drawTriangleStrip(counterClockwise);
    }
    auto image = frame.readImageBuffer();
    EXPECT_EQ(pixel(*image, 0, 0), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pixel(*image, 3, 3), (std::array<float, 4>{0, 0, 0, 0})); // the culled triangle's corner
}

TEST_F(RenderBufferTest, TargetWithStorageImagesFromSlotOne) {
    Media::PixelShader shader;
    shader.compile("depth.hlsl", R"(
RWTexture2D<float> depth : register(u1);
RWTexture2D<float4> normals : register(u2);
float4 main(float4 position : SV_Position) : SV_Target {
    depth[int2(position.xy)] = position.x + 10 * position.y;
    normals[int2(position.xy)] = float4(0, 0, 1, 0);
    return 0.5;
}
)",
                   "main");
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 2);
    Media::ResourceBuffer* views[] = {&frame.getDepthBuffer(), &frame.getFloatBuffer()};
    {
        auto lock = service->lock();
        service->setRenderTargetAndUav(frame, 2, views);
        shader.drawRoutine(shader, nullptr, nullptr);
    }
    auto depth = frame.getDepthBuffer().readImageBuffer();
    float value;
    std::memcpy(&value, depth->row(1) + 4, 4);
    EXPECT_FLOAT_EQ(value, 1.5f + 10 * 1.5f);
    EXPECT_EQ(pixel(*frame.getFloatBuffer().readImageBuffer(), 0, 1), (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(pixel(*frame.readImageBuffer(), 1, 1), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(RenderBufferTest, Yuy2PackingTakesChromaFromTheFirstPixelOfEachPair) {
    auto lock = service->lock();
    Media::RenderBuffer frame;
    frame.format = Media::DxgiFormat::R8G8B8A8Unorm;
    frame.createTexture2D(3, 1);
    auto rgba = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, 3, 1);
    const std::uint8_t pixels[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    std::memcpy(rgba->row(0), pixels, sizeof pixels);
    frame.upload(*rgba, "test");
    auto packed = frame.readYuy2ImageBuffer();
    EXPECT_EQ(packed->format, Media::DxgiFormat::Yuy2);
    EXPECT_EQ(packed->pitch, 32u);
    // The odd last pixel repeats its own luma as the pair's second Y.
    const std::uint8_t expected[] = {10, 20, 40, 30, 70, 80, 70, 90};
    EXPECT_EQ(std::memcmp(packed->row(0), expected, sizeof expected), 0);
}

TEST_F(RenderBufferTest, MultisampledFramesResolveIntoWorkImages) {
    Media::RenderBuffer frame;
    frame.samples = 4;
    frame.createTexture2D(4, 2);
    const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    frame.clear(colour);
    auto resolved = frame.createResourceBuffer(false);
    EXPECT_EQ(pixel(*resolved->readImageBuffer(), 3, 1), (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(pixel(*frame.readImageBuffer(), 0, 0), (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
}

TEST_F(RenderBufferTest, DirectCopyKeepsThePicture) {
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 2);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    frame.clear(colour);
    auto copy = frame.createResourceBuffer(true);
    EXPECT_EQ(pixel(*copy->readImageBuffer(), 1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
}

TEST_F(RenderBufferTest, TheKeptCopyIsReusedUntilTheFrameChangesSize) {
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 2);
    const float first[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    const float second[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    frame.clear(first);
    Media::ResourceBuffer& copy = frame.copyToKeptBuffer();
    EXPECT_EQ(pixel(*copy.readImageBuffer(), 1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
    // The next copy lands in the same image and holds the frame as it is now.
    frame.clear(second);
    EXPECT_EQ(&frame.copyToKeptBuffer(), &copy);
    EXPECT_EQ(pixel(*copy.readImageBuffer(), 0, 0), (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
    frame.createTexture2D(4, 2);
    EXPECT_EQ(frame.copyToKeptBuffer().width, 4u);
}

TEST_F(RenderBufferTest, ARegionOfTheKeptCopyIsBroughtUpToDateAtItsPlace) {
    Media::RenderBuffer frame;
    frame.createTexture2D(4, 2);
    const float first[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    const float second[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    frame.clear(first);
    frame.copyToKeptBuffer();
    frame.clear(second);
    // Columns 2 and 3 of the bottom row; a rectangle reaching past the frame is clipped to it.
    Media::ResourceBuffer& copy = frame.copyToKeptBuffer(2, 1, 5, 3);
    const auto pixels = copy.readImageBuffer();
    EXPECT_EQ(pixel(*pixels, 3, 1), (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(pixel(*pixels, 2, 1), (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(pixel(*pixels, 1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(pixel(*pixels, 3, 0), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
    // Nothing of the frame: nothing copied.
    frame.copyToKeptBuffer(-5, 0, 3, 2);
    EXPECT_EQ(pixel(*copy.readImageBuffer(), 0, 0), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.5f}));
}

// Bytes of two CPU images of one format and size, row by row.
bool sameBytes(const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const std::size_t row = std::size_t{a.width} * Media::ImageBuffer::bytesPerPixel(a.format, "test");
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), row) != 0) return false;
    return true;
}

// Half floats of every kind a frame may hold: from -2 to 4, tiny ones, ones beside the 8-bit
// steps, differing from texel to texel.
std::shared_ptr<Media::ImageBuffer> mixedHalves(std::uint32_t width, std::uint32_t height) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(y));
        for (std::uint32_t i = 0; i < width * 4; ++i)
            row[i] = static_cast<std::uint16_t>((i * 2654435761u + y * 40503u) >> 7);
    }
    return image;
}

// A clear waits for the first use. Read on the processor it gives the halves the GPU's clear
// writes, for colours whose conversion rounds; drawn on, the GPU clears first.
TEST_F(RenderBufferTest, AClearWaitsForItsFirstUseAndIsTheGpusClearOnTheProcessorToo) {
    for (const auto& colour : {std::array<float, 4>{0.1f, 0.7f, 1.0f / 3, 1.0f},
                               std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.3f}, std::array<float, 4>{}}) {
        Media::RenderBuffer frame, reference;
        frame.createTexture2D(7, 5);
        reference.createTexture2D(7, 5);
        frame.clear(colour.data());
        reference.clear(colour.data());
        EXPECT_TRUE(frame.heldOnProcessor());
        const auto onProcessor = frame.readPixels("test");
        EXPECT_TRUE(frame.heldOnProcessor()); // only read
        reference.createRenderTargetView(); // a use on the GPU makes the clear there
        EXPECT_FALSE(reference.heldOnProcessor());
        EXPECT_TRUE(sameBytes(*onProcessor, *reference.readImageBuffer()));
    }
}

// Pixels changed on the processor are the image's own: pixels another image shares are copied
// first, and the image takes its changes to the GPU at its first use there; a use that may write
// the texture lets the processor's copy go.
TEST_F(RenderBufferTest, PixelsChangedOnTheProcessorAreCopiedWhenSharedAndUploadedOnFirstUse) {
    const auto pixels = mixedHalves(6, 4);
    Media::ResourceBuffer owner(6, 4);
    owner.uploadOnFirstUse(pixels, "test");
    Media::RenderBuffer frame;
    frame.createTexture2D(6, 4);
    frame.overwriteWith(owner, "test");
    EXPECT_TRUE(frame.heldOnProcessor());
    Media::ImageBuffer* changed = frame.pixelsToChange("test");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, pixels.get());
    reinterpret_cast<std::uint16_t*>(changed->row(2))[5] = 0x3c00;
    // Changing again changes the same pixels, which no one else holds.
    EXPECT_EQ(frame.pixelsToChange("test"), changed);
    EXPECT_TRUE(sameBytes(*owner.readPixels("test"), *pixels));
    const auto onGpu = frame.readImageBuffer(); // uploaded; a read keeps the pixels as a copy
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(onGpu->row(2))[5], 0x3c00);
    EXPECT_TRUE(frame.heldOnProcessor());
    EXPECT_EQ(frame.pixelsToChange("test"), changed); // the copy is the image's own still
    frame.createRenderTargetView(); // the GPU may write the texture: the copy no longer stands for it
    EXPECT_FALSE(frame.heldOnProcessor());
    EXPECT_EQ(frame.pixelsToChange("test"), nullptr); // its texels are in the texture only now
}

// With the built-in shaders, which the conversion for writers draws its table with.
class HeldFrameTest : public DrawTest {};

// Pixels that images owe to their first use and that something else holds too (a blur kept
// between frames) are uploaded once more, into a texture that the images reading them after the
// first sample instead of taking a copy of their own; it goes with the pixels. A use that may
// write an image still gives it its own copy of the pixels.
TEST_F(HeldFrameTest, PixelsHeldElsewhereAreUploadedOnceForTheImagesThatReadThem) {
    auto pixels = mixedHalves(96, 40);
    auto* uploads = service->sharedUploads();
    ASSERT_TRUE(uploads);
    const std::size_t before = uploads->textureCount();
    std::vector<std::unique_ptr<Media::ResourceBuffer>> images;
    std::vector<Media::ShaderResourceView> views;
    for (int i = 0; i < 3; ++i) {
        images.push_back(std::make_unique<Media::ResourceBuffer>(96, 40));
        images.back()->uploadOnFirstUse(pixels, "test");
        views.push_back(images.back()->createShaderResourceView());
    }
    EXPECT_NE(views[0], views[1]); // seen once: the first uploads into its own texture
    EXPECT_EQ(views[1], views[2]);
    EXPECT_EQ(uploads->textureCount(), before + 1);
    // Each reads as the pixels uploaded into an image of their own do.
    Media::ResourceBuffer uploaded(96, 40);
    uploaded.upload(*pixels, "test");
    const auto copied = [&](Media::ResourceBuffer& source) {
        Media::ResourceBuffer copy(96, 40);
        shaders().image(Shader::Copy).draw(copy, source, nullptr);
        return copy.readBack("test");
    };
    const auto expected = copied(uploaded);
    for (auto& image : images) EXPECT_TRUE(sameBytes(*copied(*image), *expected));
    // Drawn on, the image holds the pixels in its own texture before the draw changes them.
    const float red[4] = {1, 0, 0, 1};
    images[2]->createRenderTargetView();
    EXPECT_TRUE(sameBytes(*images[2]->readBack("test"), *pixels));
    images[2]->clearRenderTarget(red);
    EXPECT_TRUE(sameBytes(*copied(*images[1]), *expected));
    images.clear();
    pixels.reset();
    EXPECT_EQ(uploads->textureCount(), before);
}

// A frame held on the processor is read for writers without the GPU, to the bytes the GPU's read
// gives.
TEST_F(HeldFrameTest, AFrameHeldOnTheProcessorIsReadToTheBytesOfTheGpusRead) {
    const auto pixels = mixedHalves(37, 9);
    Media::RenderBuffer held, uploaded;
    held.createTexture2D(37, 9);
    uploaded.createTexture2D(37, 9);
    held.uploadOnFirstUse(pixels, "test");
    uploaded.upload(*pixels, "test");
    auto fromProcessor = held.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
    auto fromGpu = uploaded.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
    EXPECT_TRUE(held.heldOnProcessor());
    ASSERT_TRUE(fromProcessor && fromGpu);
    EXPECT_TRUE(sameBytes(*fromProcessor, *fromGpu));
    EXPECT_TRUE(sameBytes(*held.createImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true), *fromGpu));
}

// Rows a frame owes, made from an image; `inOrder` as running sums make them, one band after
// another on one thread, else any band on any thread.
class RowsOfImage final : public Media::RowsOnUse {
public:
    RowsOfImage(std::shared_ptr<const Media::ImageBuffer> image, bool inOrder)
        : RowsOnUse(image->format, image->width, image->height), image_(std::move(image)), inOrder_(inOrder) {}
    void writeRows(Media::ImageBuffer& target, std::uint32_t first, std::uint32_t end,
                   std::uint32_t targetRow) const override {
        if (inOrder_) {
            EXPECT_EQ(first, next_) << "rows asked for out of order";
            next_ = end == height ? 0 : end;
        }
        for (std::uint32_t y = first; y < end; ++y, ++targetRow)
            std::memcpy(target.row(targetRow), image_->row(y), std::size_t{width} * 8);
    }
    bool madeInOrder() const override { return inOrder_; }

private:
    std::shared_ptr<const Media::ImageBuffer> image_;
    const bool inOrder_;
    mutable std::uint32_t next_ = 0;
};

// A frame that owes rows is read for writers from them, band by band, to the bytes of the GPU's
// read of the same texels, and goes on owing them; over heights that end in a part of a band.
TEST_F(HeldFrameTest, AFrameOwingRowsIsReadFromThemToTheBytesOfTheGpusRead) {
    for (const std::uint32_t height : {9u, 150u})
        for (const bool inOrder : {true, false}) {
            SCOPED_TRACE(std::to_string(height) + (inOrder ? " rows in order" : " rows in any order"));
            const auto pixels = mixedHalves(301, height);
            Media::RenderBuffer owing, uploaded;
            owing.createTexture2D(301, height);
            uploaded.createTexture2D(301, height);
            owing.uploadOnFirstUse(std::make_shared<RowsOfImage>(pixels, inOrder), "test");
            uploaded.upload(*pixels, "test");
            const auto fromRows = owing.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
            const auto fromGpu = uploaded.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
            ASSERT_TRUE(fromRows && fromGpu);
            EXPECT_TRUE(sameBytes(*fromRows, *fromGpu));
            EXPECT_TRUE(owing.rowsOwed());
            EXPECT_TRUE(sameBytes(*owing.createImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true), *fromGpu));
        }
}

// The kinds of frame a read meets, each made from the pixels: uploaded to the GPU, held on the
// processor, owing its rows (made in order or not) and multisampled (a clear, drawn on the GPU).
struct FrameKind {
    const char* name;
    std::function<void(Media::RenderBuffer&)> make;
};
std::vector<FrameKind> frameKinds(const std::shared_ptr<Media::ImageBuffer>& pixels) {
    return {
        {"on the GPU", [pixels](Media::RenderBuffer& frame) { frame.upload(*pixels, "test"); }},
        {"on the processor", [pixels](Media::RenderBuffer& frame) { frame.uploadOnFirstUse(pixels, "test"); }},
        {"owing rows in order",
         [pixels](Media::RenderBuffer& frame) {
             frame.uploadOnFirstUse(std::make_shared<RowsOfImage>(pixels, true), "test");
         }},
        {"owing rows",
         [pixels](Media::RenderBuffer& frame) {
             frame.uploadOnFirstUse(std::make_shared<RowsOfImage>(pixels, false), "test");
         }},
        {"multisampled",
         [](Media::RenderBuffer& frame) {
             const float colour[4] = {0.3f, 0.55f, 1.5f, 0.5f};
             frame.clear(colour);
         }},
    };
}
// A frame of that kind and size, made.
void makeFrame(Media::RenderBuffer& frame, const FrameKind& kind, std::uint32_t width, std::uint32_t height) {
    if (std::string(kind.name) == "multisampled") frame.samples = 4;
    frame.createTexture2D(width, height);
    kind.make(frame);
}

// The preview's read of a frame into its own image: the colours of the built-in opaque copy drawn
// on the GPU, in blue-first order, for a frame held only on the GPU, one held on the processor, one
// owing rows and a multisampled one (itself drawn through the GPU), into rows padded beyond the
// frame's width. An image of another size is refused.
TEST_F(HeldFrameTest, TheOpaqueReadIntoAnImageIsTheColourOfTheGpusCopy) {
    constexpr std::uint32_t width = 37, height = 9;
    const auto pixels = mixedHalves(width, height);
    const auto drawnCopy = [this](Media::RenderBuffer& frame) {
        auto image = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, frame.width, frame.height);
        frame.drawnCopy(Media::DxgiFormat::R8G8B8A8Unorm, shaders().image(Shader::Opaque))->readEightBitInto(*image);
        return image;
    };
    for (const auto& entry : frameKinds(pixels)) {
        SCOPED_TRACE(entry.name);
        Media::RenderBuffer frame;
        makeFrame(frame, entry, width, height);
        Media::ImageBuffer image;
        image.format = Media::DxgiFormat::B8G8R8X8Unorm;
        image.getDefaultPitchSize(width, height, (width + 3) * 4);
        frame.readOpaqueInto(image);
        const auto expected = drawnCopy(frame);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* got = image.row(y) + x * 4;
                const std::uint8_t* want = expected->row(y) + x * 4;
                ASSERT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}),
                          (std::array<int, 4>{want[2], want[1], want[0], want[3]}))
                    << "at " << x << ", " << y;
            }
    }
    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    Media::ImageBuffer other;
    other.format = Media::DxgiFormat::B8G8R8X8Unorm;
    other.getDefaultPitchSize(width - 1, height, 0);
    EXPECT_NE(thrownText([&] { frame.readOpaqueInto(other); }), "");
}

// The preview's fitted read: each band of frame rows fitted as it is read is the whole frame read
// and then fitted, byte for byte, for every kind of frame (the bilinear fit of texels read on the
// processor made from them without their bytes; mixed bits: not-a-number, infinities, values below
// 0 and above 1 among them), with both filters, at fractional edges and into an image whose rows
// are padded; read on the locking thread alone, beside the frame readers, and beside fitting
// threads of their own. A fit for another frame size is refused.
TEST_F(HeldFrameTest, TheFittedReadIsTheWholeReadFitted) {
    constexpr std::uint32_t width = 301, height = 150;
    const auto pixels = mixedHalves(width, height);
    const Media::FrameFit fits[] = {
        {width, height, 3.5, 10.25, 203.5, 109.75, Media::FitFilter::Bilinear},
        {width, height, 0.25, 0.5, 97.75, 48.5, Media::FitFilter::Box},
    };
    const unsigned frameReaders = service->frameReaderCount(), fitReaders = service->fitReaderCount();
    struct Readers {
        unsigned frame, fit;
        bool ownFitThreads;
    };
    for (const Readers readers : {Readers{0, 0, false}, Readers{2, 2, false}, Readers{2, 5, true}}) {
        service->setFrameReaderCount(readers.frame);
        service->setFitReaderCount(readers.fit);
        {
            auto lock = service->lock();
            auto* threads = service->fitReaders();
            ASSERT_EQ(threads != nullptr, readers.frame > 0);
            if (threads) {
                EXPECT_EQ(threads == service->frameReaders(), !readers.ownFitThreads);
                EXPECT_EQ(threads->size(), readers.fit);
            }
        }
        for (const auto& entry : frameKinds(pixels))
            for (const auto& fit : fits) {
                SCOPED_TRACE(std::string(entry.name) + " into " + std::to_string(fit.width()) + " beside " +
                             std::to_string(readers.fit) + " fitting threads");
                Media::RenderBuffer frame;
                makeFrame(frame, entry, width, height);
                Media::ImageBuffer whole;
                whole.format = Media::DxgiFormat::B8G8R8X8Unorm;
                whole.getDefaultPitchSize(width, height, 0);
                frame.readOpaqueInto(whole);
                Media::ImageBuffer expected, fitted;
                for (auto* image : {&expected, &fitted}) {
                    image->format = Media::DxgiFormat::B8G8R8X8Unorm;
                    image->getDefaultPitchSize(fit.width(), fit.height(), (fit.width() + 5) * 4);
                }
                fit.fitRows(0, fit.height(), expected,
                            [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                                for (std::uint32_t y = 0; y < count; ++y)
                                    std::memcpy(out + y * pitch, whole.row(top + y), std::size_t{width} * 4);
                            });
                frame.readOpaqueFittedInto(fitted, fit);
                for (std::uint32_t y = 0; y < fit.height(); ++y)
                    ASSERT_EQ(std::memcmp(fitted.row(y), expected.row(y), std::size_t{fit.width()} * 4), 0)
                        << "row " << y;
            }
    }
    service->setFrameReaderCount(frameReaders);
    service->setFitReaderCount(fitReaders);
    Media::RenderBuffer other;
    other.createTexture2D(width - 1, height);
    Media::ImageBuffer image;
    image.format = Media::DxgiFormat::B8G8R8X8Unorm;
    image.getDefaultPitchSize(fits[0].width(), fits[0].height(), 0);
    EXPECT_NE(thrownText([&] { other.readOpaqueFittedInto(image, fits[0]); }), "");
}

} // namespace
} // namespace MediaTest
