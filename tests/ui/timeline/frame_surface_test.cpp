// The preview's shown frame: what the render worker leaves (blue-first rows, padded to 32 bytes)
// and what the movie player leaves (red-first rows) become the same colours on the Cairo surface,
// whatever the frame's width, i.e. whether or not its rows fit Cairo's stride and can be shown
// where they lie. A large frame painted scaled on several threads is Cairo's paint of it.
#include "media/frame_fit.h"
#include "media/image_buffer.h"
#include "ui/timeline/preview_control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t orange = 0xff8020; // red, green, blue: no two alike

// A frame of the width filled with the colour, its bytes in the format's order.
std::shared_ptr<Media::ImageBuffer> filledFrame(Media::DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    auto image = Media::ImageBuffer::create(format, width, height);
    const std::uint8_t red = orange >> 16, green = orange >> 8 & 0xff, blue = orange & 0xff;
    const bool blueFirst = format != Media::DxgiFormat::R8G8B8A8Unorm;
    const std::uint8_t pixel[4] = {blueFirst ? blue : red, green, blueFirst ? red : blue, 0xff};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(image->row(y) + x * 4, pixel, 4);
    return image;
}

// The colour of the surface's pixel, without the unused top byte.
std::uint32_t shown(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    std::uint32_t word;
    std::memcpy(&word,
                cairo_image_surface_get_data(surface) +
                    static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) + x * 4,
                4);
    return word & 0xffffffu;
}

TEST(FrameSurface, AFrameShowsItsOwnColoursAtEveryWidth) {
    // 8 and 16 fit Cairo's stride and are shown in place; 3, 5 and 1279 have rows padded beyond it
    // and are copied. The worker leaves opaque frames (X for the alpha byte); frames with alpha
    // show the same.
    for (const auto format : {Media::DxgiFormat::B8G8R8X8Unorm, Media::DxgiFormat::B8G8R8A8Unorm})
        for (const std::uint32_t width : {3u, 5u, 8u, 16u, 1279u}) {
            SCOPED_TRACE(std::to_string(width) + (format == Media::DxgiFormat::B8G8R8X8Unorm ? " BGRX" : " BGRA"));
            Component::PreviewFrameHolder holder;
            holder.image = filledFrame(format, width, 2);
            holder.fresh = true;
            Component::FrameSurface surface;
            ASSERT_TRUE(surface.take(holder));
            ASSERT_EQ(surface.width(), static_cast<int>(width));
            EXPECT_EQ(shown(surface.get(), 0, 0), orange);
            EXPECT_EQ(shown(surface.get(), static_cast<int>(width) - 1, 1), orange);

            // A played frame, red first, on the same surface.
            surface.copy(*filledFrame(Media::DxgiFormat::R8G8B8A8Unorm, width, 2));
            EXPECT_EQ(shown(surface.get(), static_cast<int>(width) - 1, 1), orange);
        }
}

// Cairo's own paint of the surface into the rectangle, in one piece on this thread.
void paintInOnePiece(cairo_t* context, cairo_surface_t* surface, const Component::PreviewImageRect& rect,
                     cairo_filter_t filter) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_save(context);
    cairo_rectangle(context, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_clip(context);
    cairo_translate(context, rect.left, rect.top);
    cairo_scale(context, (rect.right - rect.left) / width, (rect.bottom - rect.top) / height);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), filter);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_restore(context);
}

// The video control's place in the panels below.
constexpr std::array<int, 2> videoPlace{30, 20};

// Two 1200 x 760 panels of one colour, each painted by one of the painters within the video
// control's place and its 1100 x 700 area: what the preview shows and what it is held to.
std::pair<Component::SurfacePointer, Component::SurfacePointer>
paintedPanels(const std::function<void(cairo_t*)>& shownPaint, const std::function<void(cairo_t*)>& expectedPaint) {
    Component::SurfacePointer shown(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 760));
    Component::SurfacePointer expected(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 760));
    for (cairo_surface_t* panel : {shown.get(), expected.get()}) {
        cairo_t* context = cairo_create(panel);
        cairo_set_source_rgb(context, 0.2, 0.4, 0.6);
        cairo_paint(context);
        cairo_translate(context, videoPlace[0], videoPlace[1]);
        cairo_rectangle(context, 0, 0, 1100, 700);
        cairo_clip(context);
        (panel == shown.get() ? shownPaint : expectedPaint)(context);
        cairo_destroy(context);
        cairo_surface_flush(panel);
    }
    return {std::move(shown), std::move(expected)};
}

// A large frame painted scaled, its rows shared out between threads, is Cairo's paint in one piece
// with the panel's shift and clip, at the fitted size (bilinear) and below half size (the
// multi-sample filter): no seam, no shift, nothing outside the rectangle touched. Rows painted
// apart take their sample positions from the transform afresh where one piece steps to them in
// fixed point, so a colour level may differ by the rounding of those steps.
TEST(FrameSurface, AScaledPaintIsCairosPaintInOnePiece) {
    constexpr int width = 1920, height = 1080;
    Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    auto* bytes = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = (x * 7 + y * 3) % 251 << 16 | (x ^ y) % 256 << 8 | (x * y) % 253;
            std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &word, 4);
        }
    cairo_surface_mark_dirty(frame.get());
    struct Case {
        Component::PreviewImageRect rect;
        cairo_filter_t filter;
    };
    const Case cases[] = {
        {{0, 40.625f, 1100, 659.375f}, CAIRO_FILTER_BILINEAR},
        {{13.5f, 7, 573.5f, 322}, CAIRO_FILTER_GOOD},
    };
    for (const auto& [rect, filter] : cases) {
        SCOPED_TRACE(rect.right - rect.left);
        const auto [shown, expected] =
            paintedPanels([&](cairo_t* context) { Component::paintFrameSurface(context, frame.get(), rect, true); },
                          [&](cairo_t* context) { paintInOnePiece(context, frame.get(), rect, filter); });
        // Inside the rectangle the colour levels may differ by the fixed-point steps (see above);
        // outside it every byte is the same.
        const int stride = cairo_image_surface_get_stride(shown.get());
        const auto* got = cairo_image_surface_get_data(shown.get());
        const auto* want = cairo_image_surface_get_data(expected.get());
        const int left = videoPlace[0] + static_cast<int>(rect.left);
        const int right = videoPlace[0] + static_cast<int>(std::ceil(rect.right));
        const int top = videoPlace[1] + static_cast<int>(rect.top);
        const int bottom = videoPlace[1] + static_cast<int>(std::ceil(rect.bottom));
        int inside = 0, outside = 0;
        for (int y = 0; y < 760; ++y)
            for (int x = 0; x < 1200; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    const int at = y * stride + x * 4 + channel;
                    int& largest = x >= left && x < right && y >= top && y < bottom ? inside : outside;
                    largest = std::max(largest, std::abs(got[at] - want[at]));
                }
        EXPECT_LE(inside, 2);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace

namespace {

// A frame of busy colours (sharp steps in every channel) as an opaque Cairo surface, its top byte
// set as the worker's reads leave it.
Component::SurfacePointer busyFrame(int width, int height) {
    Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    auto* bytes = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = 0xff000000u | (x * 7 + y * 3) % 251 << 16 | (x ^ y) % 256 << 8 | (x * y) % 253;
            std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &word, 4);
        }
    cairo_surface_mark_dirty(frame.get());
    return frame;
}

// A repeatable run of random words from a seed.
class Randoms {
public:
    explicit Randoms(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

// Random opaque bytes over the whole range, in runs of a colour and sharp steps.
Component::SurfacePointer randomFrame(int width, int height, std::uint32_t seed) {
    Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    auto* bytes = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    Randoms next(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = bytes + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            if (x > 0 && next() % 4 == 0)
                std::memcpy(row + x * 4, row + x * 4 - 4, 4);
            else {
                const std::uint32_t word = next() | 0xff000000u;
                std::memcpy(row + x * 4, &word, 4);
            }
    }
    cairo_surface_mark_dirty(frame.get());
    return frame;
}

// The frame fitted into the rectangle as the worker fits it, for a paint whose space starts at
// `origin`, left in a holder as the worker leaves it.
void leaveFitted(Component::PreviewFrameHolder& holder, cairo_surface_t* frame, const Component::PreviewImageRect& rect,
                 std::array<int, 2> origin = {0, 0}, std::optional<Media::FitFilter> filter = std::nullopt) {
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    if (!filter)
        filter = Component::multiSampled(rect, width, height) ? Media::FitFilter::Box : Media::FitFilter::Bilinear;
    const Media::FrameFit fit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rect.left,
                              rect.top, rect.right, rect.bottom, *filter, origin);
    holder.image = std::make_shared<Media::ImageBuffer>();
    holder.image->format = Media::DxgiFormat::B8G8R8X8Unorm;
    holder.image->getDefaultPitchSize(fit.width(), fit.height(), fit.width() * 4);
    const auto* bytes = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    std::uint32_t asked = 0;
    fit.fitRows(0, fit.height(), *holder.image,
                [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                    EXPECT_EQ(top, asked) << "frame rows asked for out of order or twice";
                    asked = top + count;
                    for (std::uint32_t y = 0; y < count; ++y)
                        std::memcpy(out + y * pitch, bytes + static_cast<std::ptrdiff_t>(top + y) * stride,
                                    static_cast<std::size_t>(width) * 4);
                });
    holder.frameWidth = width;
    holder.frameHeight = height;
    holder.fitted = true;
    holder.fitRect = rect;
    holder.fresh = true;
}

// The largest differences of a byte of two panels: in the pixels the rectangle covers whole, in
// those it covers in part (its edges within pixels) and outside it.
struct Differences {
    int covered = 0, edges = 0, outside = 0;
};
Differences differences(cairo_surface_t* got, cairo_surface_t* want, const Component::PreviewImageRect& rect, int x,
                        int y) {
    cairo_surface_flush(got);
    cairo_surface_flush(want);
    const int stride = cairo_image_surface_get_stride(got);
    const auto* a = cairo_image_surface_get_data(got);
    const auto* b = cairo_image_surface_get_data(want);
    const auto within = [](int at, double low, double high) { return at >= std::floor(low) && at < std::ceil(high); };
    const auto wholly = [](int at, double low, double high) { return at >= std::ceil(low) && at < std::floor(high); };
    Differences largest;
    for (int row = 0; row < cairo_image_surface_get_height(got); ++row)
        for (int column = 0; column < cairo_image_surface_get_width(got); ++column)
            for (int channel = 0; channel < 4; ++channel) {
                const int at = row * stride + column * 4 + channel;
                const double left = x + rect.left, right = x + rect.right, top = y + rect.top, bottom = y + rect.bottom;
                int& worst = wholly(column, left, right) && wholly(row, top, bottom)   ? largest.covered
                             : within(column, left, right) && within(row, top, bottom) ? largest.edges
                                                                                       : largest.outside;
                worst = std::max(worst, std::abs(a[at] - b[at]));
            }
    return largest;
}

// The sizes the fits are checked at: edges within pixels, frames of odd sizes, both filters.
struct FitCase {
    int width, height;
    Component::PreviewImageRect rect;
    cairo_filter_t filter;
};
const FitCase fitCases[] = {
    {1920, 1080, Component::previewImageRect(1100, 700, 1920, 1080, 0, 0, 0), CAIRO_FILTER_BILINEAR},
    {1920, 1080, Component::previewImageRect(741, 417, 1920, 1080, 0, 0, 0), CAIRO_FILTER_GOOD},
    {1920, 1080, Component::previewImageRect(1100, 700, 1920, 1080, 50, 0, 0), CAIRO_FILTER_BILINEAR},
    {1279, 719, Component::previewImageRect(1100, 700, 1279, 719, 75, 0, 0), CAIRO_FILTER_BILINEAR},
    {1279, 719, {13.5f, 7, 573.5f, 322}, CAIRO_FILTER_GOOD},
    {1921, 1081, {0.5f, 0.25f, 300.75f, 169.25f}, CAIRO_FILTER_GOOD},
    {37, 23, {3.25f, 2.5f, 32.75f, 20.125f}, CAIRO_FILTER_BILINEAR},
    {640, 480, {1, 1, 119, 89.5f}, CAIRO_FILTER_GOOD},
    {1920, 1080, {2.5f, 3.25f, 122.5f, 70.75f}, CAIRO_FILTER_GOOD}, // 1/16
    {1279, 719, {0.125f, 0.375f, 160, 90.25f}, CAIRO_FILTER_GOOD},
    {1001, 601, {4.5f, 6.25f, 955.45f, 577.2f}, CAIRO_FILTER_BILINEAR}, // near 1
    {999, 333, {1.75f, 0.5f, 501.25f, 167.25f}, CAIRO_FILTER_BILINEAR}, // half
    {720, 1280, Component::previewImageRect(1100, 700, 720, 1280, 0, 0, 0), CAIRO_FILTER_BILINEAR},
    {3, 2, {0.5f, 0.5f, 2.5f, 1.75f}, CAIRO_FILTER_BILINEAR},
};

// The fitted frame the holder holds painted pixel for pixel into a panel, against Cairo's scaled
// paint of the whole frame.
Differences fittedAgainstPaint(Component::PreviewFrameHolder& holder, cairo_surface_t* frame, const FitCase& fitCase) {
    const auto& [width, height, rect, filter] = fitCase;
    Component::FrameSurface surface;
    EXPECT_TRUE(surface.take(holder));
    EXPECT_EQ(surface.width(), width); // the frame's size, for the panel's layout
    EXPECT_EQ(surface.height(), height);
    EXPECT_NE(surface.fitted(), nullptr);
    const auto [shown, expected] =
        paintedPanels([&](cairo_t* context) { Component::paintFrame(context, surface, rect, 0, 0, true); },
                      [&](cairo_t* context) { paintInOnePiece(context, frame, rect, filter); });
    return differences(shown.get(), expected.get(), rect, videoPlace[0], videoPlace[1]);
}

// A frame fitted as it is read and painted pixel for pixel is Cairo's scaled paint of the whole
// frame, byte for byte, with either filter the paint takes, at sizes from a sixteenth to nearly the
// whole, with edges within pixels and frames of odd sizes, on busy and random frames: the same
// sample positions and weights. Pixels the rectangle covers in part are blended by the clip, which
// Cairo rounds a little differently for a scaled source than for one drawn pixel for pixel; nothing
// outside the rectangle differs, and no frame row is read twice.
TEST(FrameSurface, AFittedFrameIsCairosScaledPaint) {
    for (const auto& fitCase : fitCases) {
        const auto& [width, height, rect, filter] = fitCase;
        ASSERT_EQ(Component::multiSampled(rect, width, height), filter == CAIRO_FILTER_GOOD);
        for (std::uint32_t seed = 0; seed <= 2; ++seed) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " into " +
                         std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                         ", frame " + std::to_string(seed));
            const auto frame = seed == 0 ? busyFrame(width, height) : randomFrame(width, height, seed);
            Component::PreviewFrameHolder holder;
            leaveFitted(holder, frame.get(), rect, videoPlace);
            const auto [covered, edges, outside] = fittedAgainstPaint(holder, frame.get(), fitCase);
            EXPECT_EQ(covered, 0);
            EXPECT_LE(edges, 2);
            EXPECT_EQ(outside, 0);
        }
    }
}

// The box above half size, which the preview does not take, is Cairo's "good" paint all the same:
// there a frame pixel's weight may pass 2^15 (a whole pixel's width across, two thirds of one
// down), and its sums are made without the 16-bit multiply-adds.
TEST(FrameSurface, ABoxFitAboveHalfSizeIsCairosGoodPaint) {
    const FitCase fitCase{400, 300, {0.5f, 0.25f, 360.5f, 200.25f}, CAIRO_FILTER_GOOD};
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE("frame " + std::to_string(seed));
        const auto frame = randomFrame(fitCase.width, fitCase.height, seed);
        Component::PreviewFrameHolder holder;
        leaveFitted(holder, frame.get(), fitCase.rect, videoPlace, Media::FitFilter::Box);
        const auto [covered, edges, outside] = fittedAgainstPaint(holder, frame.get(), fitCase);
        EXPECT_EQ(covered, 0);
        EXPECT_LE(edges, 2);
        EXPECT_EQ(outside, 0);
    }
}

// A 16-bit float as a float.
float halfValue(std::uint16_t half) {
    const int exponent = half >> 10 & 0x1f, mantissa = half & 0x3ff;
    const float sign = half & 0x8000 ? -1.0f : 1.0f;
    if (exponent == 0x1f) return mantissa ? std::nanf("") : sign * INFINITY;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Random 16-bit float texels: most in 0..1, some any bits at all (below 0, above 1, infinities,
// not-a-number), in runs of a colour and sharp steps.
std::vector<std::uint16_t> randomHalves(int width, int height, std::uint32_t seed) {
    std::vector<std::uint16_t> halves(static_cast<std::size_t>(width) * height * 4);
    Randoms next(seed);
    for (std::size_t i = 0; i < halves.size(); i += 4) {
        if (i > 0 && next() % 4 == 0) { // the pixel before repeated
            std::copy_n(&halves[i - 4], 4, &halves[i]);
            continue;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            const std::uint32_t bits = next();
            halves[i + c] = bits % 8 == 0 ? static_cast<std::uint16_t>(bits >> 16)
                                          : static_cast<std::uint16_t>((bits >> 8) % 0x3c01); // 0 to 1
        }
    }
    return halves;
}

// A frame fitted from its 16-bit float texels, without their bytes, is the fit of the frame read
// back whole (each channel clamped to 0..1, not-a-number to 0, times 255 rounded to the nearest),
// byte for byte, over random frames with values out of range at every bilinear size; so it is
// Cairo's paint of that read as closely as that fit is (see above).
TEST(FrameSurface, AFrameFittedFromItsFloatsIsTheFitOfItsBytes) {
    for (const auto& fitCase : fitCases) {
        const auto& [width, height, rect, filter] = fitCase;
        if (filter != CAIRO_FILTER_BILINEAR) continue;
        const Media::FrameFit fit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rect.left,
                                  rect.top, rect.right, rect.bottom, Media::FitFilter::Bilinear);
        if (!fit.fitsHalves()) GTEST_SKIP() << "no AVX2, FMA and F16C";
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " into " +
                         std::to_string(rect.right - rect.left) + ", frame " + std::to_string(seed));
            const auto halves = randomHalves(width, height, seed);
            const std::size_t rowHalves = static_cast<std::size_t>(width) * 4;
            Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
            auto* bytes = cairo_image_surface_get_data(frame.get());
            const int stride = cairo_image_surface_get_stride(frame.get());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint16_t* texel = &halves[static_cast<std::size_t>(y) * rowHalves + x * 4];
                    std::uint8_t* pixel = bytes + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
                    for (int c = 0; c < 3; ++c) {
                        const float value = halfValue(texel[c]);
                        pixel[2 - c] = static_cast<std::uint8_t>(
                            std::nearbyint((value > 0 ? std::min(value, 1.0f) : 0.0f) * 255.0f));
                    }
                    pixel[3] = 0xff;
                }
            cairo_surface_mark_dirty(frame.get());
            Component::PreviewFrameHolder holder;
            leaveFitted(holder, frame.get(), rect);
            Media::ImageBuffer fitted;
            fitted.format = Media::DxgiFormat::B8G8R8X8Unorm;
            fitted.getDefaultPitchSize(fit.width(), fit.height(), (fit.width() + 3) * 4);
            // Asked for in bands of a few rows at most, as the reads give them.
            fit.fitHalfRows(0, fit.height(), fitted, 0xff, [&](std::uint32_t top, std::uint32_t count) {
                return Media::FrameFit::HalfRows{&halves[std::size_t{top} * rowHalves], rowHalves, std::min(count, 3u)};
            });
            for (std::uint32_t y = 0; y < fit.height(); ++y)
                ASSERT_EQ(std::memcmp(fitted.row(y), holder.image->row(y), std::size_t{fit.width()} * 4), 0)
                    << "row " << y;
        }
    }
}

// The worker reads the frame fitted only where it is shown whole and scaled down and smoothed;
// at a zoom of 100% or more, or where the scroll bars show a part of it, it reads the frame whole,
// and the panel shows its pixels as they are.
TEST(FrameSurface, AFrameIsFittedOnlyWhenShownWholeAndScaledDown) {
    EXPECT_TRUE(Component::previewFitRect(1100, 700, 1920, 1080, 0));
    EXPECT_TRUE(Component::previewFitRect(1100, 700, 1920, 1080, 50));
    EXPECT_FALSE(Component::previewFitRect(1100, 700, 1920, 1080, 100)); // full pixels
    EXPECT_FALSE(Component::previewFitRect(1100, 700, 1920, 1080, 200));
    EXPECT_FALSE(Component::previewFitRect(800, 500, 1920, 1080, 75)); // a part, scroll bars
    EXPECT_FALSE(Component::previewFitRect(1100, 700, 640, 360, 0)); // fit scales up
    EXPECT_FALSE(Component::previewFitRect(0, 0, 1920, 1080, 0)); // no area yet
    EXPECT_EQ(*Component::previewFitRect(1100, 700, 1920, 1080, 0),
              Component::previewImageRect(1100, 700, 1920, 1080, 0, 0, 0));

    // A whole frame at 100%: its own pixels, one for one.
    const auto frame = busyFrame(64, 48);
    Component::PreviewFrameHolder holder;
    holder.image = Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8X8Unorm, 64, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        std::memcpy(holder.image->row(y),
                    cairo_image_surface_get_data(frame.get()) + y * cairo_image_surface_get_stride(frame.get()),
                    64 * 4);
    holder.fresh = true;
    Component::FrameSurface surface;
    ASSERT_TRUE(surface.take(holder));
    EXPECT_EQ(surface.fitted(), nullptr);
    const auto rect = Component::previewImageRect(100, 80, 64, 48, 100, 0, 0);
    Component::SurfacePointer panel(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 80));
    cairo_t* context = cairo_create(panel.get());
    Component::paintFrame(context, surface, rect, 0, 0, false);
    cairo_destroy(context);
    const int left = static_cast<int>(rect.left), top = static_cast<int>(rect.top);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 47}, {31, 17}, {5, 40}})
        EXPECT_EQ(shown(panel.get(), left + x, top + y), shown(frame.get(), x, y)) << x << "," << y;
}

// A frame fitted for one rectangle and shown in another (the area was resized; a frame read for it
// is on its way) is drawn scaled into the new one: the picture fills it and nothing outside changes.
TEST(FrameSurface, AFrameFittedForAnotherRectangleFillsTheNewOne) {
    Component::SurfacePointer frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 360));
    cairo_t* fill = cairo_create(frame.get());
    cairo_set_source_rgb(fill, 1.0, 0x80 / 255.0, 0x20 / 255.0);
    cairo_paint(fill);
    cairo_destroy(fill);
    Component::PreviewFrameHolder holder;
    leaveFitted(holder, frame.get(), Component::previewImageRect(300, 200, 640, 360, 0, 0, 0));
    Component::FrameSurface surface;
    ASSERT_TRUE(surface.take(holder));
    const auto rect = Component::previewImageRect(500, 400, 640, 360, 0, 0, 0); // 500 x 281.25
    Component::SurfacePointer panel(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 500, 400));
    cairo_t* context = cairo_create(panel.get());
    Component::paintFrame(context, surface, rect, 0, 0, true);
    cairo_destroy(context);
    const int top = static_cast<int>(std::ceil(rect.top)), bottom = static_cast<int>(rect.bottom);
    for (const auto& [x, y] : {std::pair{0, top}, {499, top}, {250, 200}, {0, bottom - 1}, {499, bottom - 1}})
        EXPECT_EQ(shown(panel.get(), x, y), orange) << x << "," << y;
    EXPECT_EQ(shown(panel.get(), 250, top - 2), 0u);
    EXPECT_EQ(shown(panel.get(), 250, bottom + 1), 0u);
}

} // namespace
