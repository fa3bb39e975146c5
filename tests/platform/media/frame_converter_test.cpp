/*
 * Checks the conversion of decoded frames into packed rows, using small pictures whose every
 * sample is known. A test allocates a frame, fills its planes, and either hands it to the local
 * `convert` helper, which makes a fresh converter and checks the end of the output buffer, or
 * calls the converter directly when it must serve several frames or scale to another size. The
 * expected bytes are worked out from the stored samples by hand, so no reference images are
 * needed. Separate tables pin down which layout a pixel format is delivered in and how long its
 * rows are.
 */
#include "platform/media/frame_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using Ffmpeg::PixelLayout;

// Format, width and height must be set before the buffer is requested, because libavutil sizes the
// planes from them. Alignment 0 lets the library choose the padding, so a row may be longer than
// its pixels, and the samples hold no defined value until a test fills them.
Ffmpeg::Frame picture(AVPixelFormat format, int width, int height) {
    Ffmpeg::Frame frame = Ffmpeg::makeFrame("test");
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Every sample of a plane of 8-bit samples (or the low byte order of 16-bit ones) set to `value`.
void fillPlane(AVFrame& frame, int plane, int rows, int bytesPerRow, int value, int bytesPerSample = 1) {
    for (int y = 0; y < rows; ++y) {
        // Rows are found through linesize, not bytesPerRow, since padding may lie between them.
        // The cast widens y before the multiplication.
        std::uint8_t* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
        for (int x = 0; x < bytesPerRow; x += bytesPerSample) {
            if (bytesPerSample == 1) {
                row[x] = static_cast<std::uint8_t>(value);
            } else {
                row[x] = static_cast<std::uint8_t>(value & 0xFF); // little-endian 16-bit
                row[x + 1] = static_cast<std::uint8_t>(value >> 8);
            }
        }
    }
}

constexpr std::uint8_t untouched = 0xEE;
constexpr std::size_t guardBytes = 64;

// The frame converted into rows of packedPitch, followed by the trailing bytes and a guard that
// must stay untouched; only the rows are answered.
std::vector<std::uint8_t> convert(const AVFrame& frame, PixelLayout layout) {
    std::size_t pitch = Ffmpeg::packedPitch(layout, frame.width);
    std::size_t rows = pitch * frame.height;
    // Three zones follow each other: the rows, the trailing bytes that the converter may
    // overwrite, and the guard. All start as 0xEE, so a write into the guard shows unless it
    // happens to write that same value.
    std::vector<std::uint8_t> out(rows + Ffmpeg::FrameConverter::trailingBytes + guardBytes, untouched);
    Ffmpeg::FrameConverter converter;
    converter.convert(frame, layout, out.data(), pitch);
    for (std::size_t i = rows + Ffmpeg::FrameConverter::trailingBytes; i < out.size(); ++i)
        EXPECT_EQ(out[i], untouched) << "written past the trailing bytes at " << i;
    // Cutting off the trailing bytes and guard lets callers walk the result to its end as pixels
    // only.
    out.resize(rows);
    return out;
}

// Formats stored as YUV go to Yuy2, whatever their subsampling, depth or alpha, while RGB,
// palette, grey and Bayer formats go to Bgrx32. Hardware surfaces and the absent format have no
// layout, so callers must test the optional before using it.
TEST(FrameConverter, EachDecodedFormatHasOneDeliveredLayout) {
    struct Case {
        AVPixelFormat format;
        std::optional<PixelLayout> layout;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, PixelLayout::Yuy2},
        {AV_PIX_FMT_YUVJ420P, PixelLayout::Yuy2},
        {AV_PIX_FMT_YUV422P10LE, PixelLayout::Yuy2},
        {AV_PIX_FMT_NV12, PixelLayout::Yuy2},
        {AV_PIX_FMT_YUVA420P, PixelLayout::Yuy2},
        {AV_PIX_FMT_YUYV422, PixelLayout::Yuy2},
        {AV_PIX_FMT_RGB24, PixelLayout::Bgrx32},
        {AV_PIX_FMT_RGBA, PixelLayout::Bgrx32},
        {AV_PIX_FMT_GBRP, PixelLayout::Bgrx32},
        {AV_PIX_FMT_RGB48LE, PixelLayout::Bgrx32},
        {AV_PIX_FMT_PAL8, PixelLayout::Bgrx32},
        {AV_PIX_FMT_GRAY8, PixelLayout::Bgrx32},
        {AV_PIX_FMT_YA8, PixelLayout::Bgrx32},
        {AV_PIX_FMT_BAYER_RGGB8, PixelLayout::Bgrx32},
        {AV_PIX_FMT_VAAPI, std::nullopt},
        {AV_PIX_FMT_CUDA, std::nullopt},
        {AV_PIX_FMT_NONE, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Ffmpeg::deliveredLayout(c.format), c.layout) << av_get_pix_fmt_name(c.format);
}

// Flat YUV pictures keep their stored values: no colour matrix, no range change, depth cut to 8 bits.
TEST(FrameConverter, YuvIsRepackedWithoutChangingItsValues) {
    struct Case {
        AVPixelFormat format;
        int bytesPerSample;
        int y, u, v; // stored values
        int chromaShiftX, chromaShiftY;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, 1, 100, 50, 200, 1, 1},
        {AV_PIX_FMT_YUVJ420P, 1, 5, 250, 0, 1, 1}, // full range kept as stored
        {AV_PIX_FMT_YUV444P, 1, 235, 16, 240, 0, 0},
        {AV_PIX_FMT_YUV422P10LE, 2, 400, 200, 800, 1, 0}, // 10 bits: 100, 50, 200
    };
    for (const Case& c : cases) {
        auto frame = picture(c.format, 8, 4);
        // Ten-bit samples lose their two lowest bits: 400 >> 2 is 100 and 800 >> 2 is 200.
        // Eight-bit samples are compared unshifted.
        int shift = c.bytesPerSample == 2 ? 2 : 0;
        fillPlane(*frame, 0, 4, 8 * c.bytesPerSample, c.y, c.bytesPerSample);
        // Chroma planes shrink by the shifts: an 8x4 picture has 4x2 chroma samples in 4:2:0, but
        // 4x4 in 4:2:2. The width is then multiplied by the sample size, giving 8 bytes per row
        // for the 10-bit case.
        fillPlane(*frame, 1, 4 >> c.chromaShiftY, (8 >> c.chromaShiftX) * c.bytesPerSample, c.u, c.bytesPerSample);
        fillPlane(*frame, 2, 4 >> c.chromaShiftY, (8 >> c.chromaShiftX) * c.bytesPerSample, c.v, c.bytesPerSample);
        auto out = convert(*frame, PixelLayout::Yuy2);
        // Four bytes hold two pixels as Y, U, Y, V. A width of 8 gives rows of exactly 16 bytes,
        // so the walk crosses row ends without meeting padding.
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(out[i], c.y >> shift) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 1], c.u >> shift) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 2], c.y >> shift) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 3], c.v >> shift) << av_get_pix_fmt_name(c.format) << " byte " << i;
        }
    }
}

// Each pair of pixels carries its own chroma sample, and each pixel its own luma.
TEST(FrameConverter, YuvPairsKeepTheirOwnSamples) {
    auto frame = picture(AV_PIX_FMT_YUV420P, 8, 2);
    // Luma climbs from 16 to 156 in steps of 20, so a swapped or repeated pixel is noticed. Both
    // rows get the same values; in 4:2:0 they also share the single chroma row filled below.
    for (int x = 0; x < 8; ++x) frame->data[0][x] = frame->data[0][frame->linesize[0] + x] = 16 + x * 20;
    for (int x = 0; x < 4; ++x) {
        frame->data[1][x] = 60 + x;
        frame->data[2][x] = 160 + x;
    }
    auto out = convert(*frame, PixelLayout::Yuy2);
    for (int row = 0; row < 2; ++row) {
        for (int pair = 0; pair < 4; ++pair) {
            const std::uint8_t* p = out.data() + row * 16 + pair * 4;
            // Pair k covers pixels 2k and 2k + 1, so its lumas are 16 + 40k and 20 more. Pair 3,
            // for example, must read 136, 63, 156, 163.
            EXPECT_EQ(p[0], 16 + pair * 40);
            EXPECT_EQ(p[1], 60 + pair);
            EXPECT_EQ(p[2], 16 + pair * 40 + 20);
            EXPECT_EQ(p[3], 160 + pair);
        }
    }
}

// Two pixels share one chroma pair, so an odd width is rounded up: 5 pixels need three pairs, or
// 12 bytes. The BGR layouts need no such rounding, and 5 pixels of Bgr24 take exactly 15 bytes
// with no alignment added.
TEST(FrameConverter, YuvRowsHoldWholePairs) {
    const std::pair<int, std::size_t> cases[] = {{1, 4}, {2, 4}, {5, 12}, {6, 12}, {1920, 3840}};
    for (auto [width, pitch] : cases) EXPECT_EQ(Ffmpeg::packedPitch(PixelLayout::Yuy2, width), pitch) << width;
    EXPECT_EQ(Ffmpeg::packedPitch(PixelLayout::Bgrx32, 5), 20u);
    EXPECT_EQ(Ffmpeg::packedPitch(PixelLayout::Bgr24, 5), 15u);
}

// Every width, with the faster paths of libswscale that write in whole vector blocks: each pixel
// right, and nothing written beyond the trailing bytes.
TEST(FrameConverter, EveryWidthFillsItsRowsAndStaysInItsBuffer) {
    // Every plane byte is 100: alpha and palette included, so X must not take the alpha.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12,
                                     AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24,    AV_PIX_FMT_RGBA,    AV_PIX_FMT_PAL8,
                                     AV_PIX_FMT_GRAY8,   AV_PIX_FMT_YA8};
    for (AVPixelFormat format : formats) {
        auto layout = *Ffmpeg::deliveredLayout(format);
        for (int width = 1; width <= 70; ++width) {
            for (int height : {1, 2, 5}) {
                auto frame = picture(format, width, height);
                // Whole buffers are filled, padding included, so the planes need no separate sizes
                // here. The buf array has empty entries for unused planes, hence the null check.
                for (auto* buffer : frame->buf)
                    if (buffer) std::memset(buffer->data, 100, buffer->size);
                auto out = convert(*frame, layout);
                std::size_t pitch = Ffmpeg::packedPitch(layout, width);
                // For an odd Yuy2 width the last half pair is left unchecked: at width 5 the row
                // has 12 bytes but only the first 10 belong to real pixels.
                std::size_t used = static_cast<std::size_t>(width) * Ffmpeg::bytesPerPixel(layout);
                for (int y = 0; y < height; ++y) {
                    for (std::size_t i = 0; i < used; ++i) {
                        // Grey 100 stays 100 in each colour byte, and equal luma and chroma bytes
                        // make any Yuy2 order match. Only the fourth byte of a Bgrx32 pixel
                        // differs: it must be 255 although the source alpha is 100.
                        int expected = layout == PixelLayout::Bgrx32 && i % 4 == 3 ? 255 : 100;
                        ASSERT_EQ(out[y * pitch + i], expected)
                            << av_get_pix_fmt_name(format) << " " << width << "x" << height << " row " << y;
                    }
                }
            }
        }
    }
}

TEST(FrameConverter, RgbPaletteAndGreyBecomeBgrWithAnOpaqueX) {
    struct Case {
        AVPixelFormat format;
        std::uint8_t b, g, r;
    };
    const Case cases[] = {
        {AV_PIX_FMT_RGB24, 30, 20, 10},    {AV_PIX_FMT_RGBA, 30, 20, 10},    {AV_PIX_FMT_BGR24, 30, 20, 10},
        {AV_PIX_FMT_GBRP, 30, 20, 10},     {AV_PIX_FMT_RGB48LE, 30, 20, 10}, {AV_PIX_FMT_PAL8, 30, 20, 10},
        {AV_PIX_FMT_GRAY8, 128, 128, 128}, {AV_PIX_FMT_YA8, 77, 77, 77},
    };
    for (const Case& c : cases) {
        auto frame = picture(c.format, 6, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) {
                // Address of pixel x of the current row in a plane, where `bytes` is the distance
                // between neighbouring pixels in that plane.
                auto at = [&](int plane, int bytes) {
                    return frame->data[plane] + y * frame->linesize[plane] + x * bytes;
                };
                switch (c.format) {
                case AV_PIX_FMT_RGB24: std::memcpy(at(0, 3), "\x0A\x14\x1E", 3); break;
                case AV_PIX_FMT_RGBA: std::memcpy(at(0, 4), "\x0A\x14\x1E\x00", 4); break; // alpha 0
                case AV_PIX_FMT_BGR24: std::memcpy(at(0, 3), "\x1E\x14\x0A", 3); break;
                // The planes come in the order green, blue, red, so the values 20, 30, 10 are not
                // in the order of the expected b, g, r.
                case AV_PIX_FMT_GBRP:
                    *at(0, 1) = 20;
                    *at(1, 1) = 30;
                    *at(2, 1) = 10;
                    break;
                // Both bytes of a 16-bit sample are equal, so 0x0A0A becomes 10 whether the depth
                // is cut by taking the high byte or by dividing by 257.
                case AV_PIX_FMT_RGB48LE: std::memcpy(at(0, 6), "\x0A\x0A\x14\x14\x1E\x1E", 6); break;
                case AV_PIX_FMT_PAL8: *at(0, 1) = 3; break;
                case AV_PIX_FMT_GRAY8: *at(0, 1) = 128; break;
                case AV_PIX_FMT_YA8: std::memcpy(at(0, 2), "\x4D\x00", 2); break;
                default: break;
                }
            }
        }
        // The second plane of a PAL8 frame holds 256 colours of 32 bits. Every pixel has index 3,
        // and only that entry has the expected colour, so reading another entry or treating the
        // index as grey fails.
        if (c.format == AV_PIX_FMT_PAL8) {
            auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
            for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i); // blue = index
            palette[3] = 0x000A141Eu; // ARGB, alpha 0: r 10, g 20, b 30
        }
        auto out = convert(*frame, PixelLayout::Bgrx32);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(out[i], c.b) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 1], c.g) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 2], c.r) << av_get_pix_fmt_name(c.format) << " byte " << i;
            ASSERT_EQ(out[i + 3], 255) << av_get_pix_fmt_name(c.format) << " byte " << i;
        }
    }
}

// One converter serves frames whose format or size changes midway.
TEST(FrameConverter, AChangedFrameFormatTakesANewScaler) {
    Ffmpeg::FrameConverter converter;
    auto grey = picture(AV_PIX_FMT_GRAY8, 4, 2);
    fillPlane(*grey, 0, 2, 4, 40);
    auto yuv = picture(AV_PIX_FMT_YUV420P, 6, 2);
    fillPlane(*yuv, 0, 2, 6, 50);
    fillPlane(*yuv, 1, 1, 3, 60);
    fillPlane(*yuv, 2, 1, 3, 70);
    // Large enough for either picture: two grey rows take 32 bytes and two Yuy2 rows take 24.
    std::vector<std::uint8_t> out(64 + Ffmpeg::FrameConverter::trailingBytes);
    converter.convert(*grey, PixelLayout::Bgrx32, out.data(), 16);
    EXPECT_EQ(out[0], 40);
    converter.convert(*yuv, PixelLayout::Yuy2, out.data(), 12);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{50, 60, 50, 70}));
    converter.convert(*grey, PixelLayout::Bgrx32, out.data(), 16);
    // Byte 5 is the green of the second grey pixel. The YUV conversion had left its second U
    // there, 60, so 40 proves that the third call wrote again with the first format.
    EXPECT_EQ(out[5], 40);
}

// A stream that changes its size midway keeps the size it was opened with.
TEST(FrameConverter, AFrameOfAnotherSizeIsScaledToTheTargetSize) {
    auto frame = picture(AV_PIX_FMT_YUV420P, 16, 8);
    fillPlane(*frame, 0, 8, 16, 120);
    fillPlane(*frame, 1, 4, 8, 90);
    fillPlane(*frame, 2, 4, 8, 150);
    std::vector<std::uint8_t> out(8 * 2 * 4 + Ffmpeg::FrameConverter::trailingBytes, untouched);
    Ffmpeg::FrameConverter converter;
    // The last two arguments give the target size, 8x4, half the source in each direction; the
    // pitch of 16 belongs to the target width. A flat picture keeps its values under any
    // averaging, so the check does not depend on the scaling filter.
    converter.convert(*frame, PixelLayout::Yuy2, out.data(), 16, 8, 4);
    for (std::size_t i = 0; i < 8 * 2 * 4; i += 4)
        EXPECT_EQ((std::vector<int>{out[i], out[i + 1], out[i + 2], out[i + 3]}), (std::vector<int>{120, 90, 120, 150}))
            << i;
}

} // namespace
