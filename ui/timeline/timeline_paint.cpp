/*
 * Paints the timeline's rows, the time gauge and the lines laid briefly over the window. paintRow
 * works back to front: background, layer ranges, grid, the area past the scene's end, objects,
 * then hover, focus and cursor. It reduces the objects to disjoint pixel spans, which paintObjects
 * draws in phases; waveforms and names meet in an Overlay that reaches the target in one
 * operation. NameImages keeps rendered names between paints. TimelineOverlay saves the pixels
 * under a line before drawing it, so that restore can take the line away without repainting rows.
 */
#include "ui/timeline/timeline_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <cairo.h>
#include <fmt/format.h>
#include <pango/pangocairo.h>

#include "effect/effect_base.h"
#include "media/audio_analysis.h"
#include "media/resource/text_layout.h"
#include "model/layer.h"
#include "model/object.h"
#include "ui/window/brush_set.h"

namespace Component {

namespace {

// Pixels far outside the area are pulled in so that Cairo never sees coordinates that overflow.
int clampPixel(int64_t x, int width) { return static_cast<int>(std::clamp<int64_t>(x, -100000, width + 100000)); }

void fillTriangle(Media::RenderTarget& target, cairo_pattern_t* brush, float x0, float y0, float x1, float y1, float x2,
                  float y2) {
    const std::array<Media::PointF, 3> points{{{x0, y0}, {x1, y1}, {x2, y2}}};
    target.fillPath(points, brush);
}

void paintGrid(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, int top, int height) {
    const GridLines lines = chooseGridLines(row.view, row.grid);
    // A spacing of 0 or less means that no lines are to be drawn. Leaving here also keeps the two
    // divisions below from a zero divisor.
    if (lines.spacing <= 0) {
        return;
    }
    // first and last are line numbers counted from the offset, not frames. With spacing 15, offset
    // 0 and first visible frame 40, 40 / 15 truncates to 2, so the loop starts with the line at
    // frame 30, just before the view.
    const auto first = static_cast<int64_t>(std::trunc((row.view.firstFrame - lines.offset) / lines.spacing));
    const auto last = static_cast<int64_t>(std::trunc((row.lastFrame() - lines.offset) / lines.spacing));
    for (int64_t i = first; i <= last; ++i) {
        const int x = clampPixel(row.view.pixelOfFrame(static_cast<int64_t>(
                                     std::trunc(static_cast<double>(i) * lines.spacing + lines.offset))),
                                 row.width);
        // Bar lines are all strong; among beat lines those whose number divides by the bar length
        // are, so 0, 4 and 8 with four beats. The test for 0 comes first because a remainder by
        // zero is undefined.
        const bool strong = lines.bars || (lines.beatsPerBar != 0 && i % lines.beatsPerBar == 0);
        target.drawLine(x, top + 1, x, top + height, brushes[strong ? TimelineBrush::border : TimelineBrush::guideLine],
                        1, row.dash);
    }
}

void paintLayerRanges(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, int layer, int top,
                      int height) {
    const int lastFrame = row.lastFrame();
    row.scene->forEachLayerRangeObject(layer, row.view.firstFrame, lastFrame, [&](int start, int end, bool lastLayer) {
        const int left = clampPixel(row.view.pixelOfFrame(start), row.width);
        // The end frame belongs to the range, so its right edge is the left edge of the frame
        // after it. The sum is made in 64 bits because end may be the largest int, and then held
        // to the row's last frame.
        const int right = clampPixel(row.view.pixelOfFrame(std::min<int64_t>(int64_t{end} + 1, lastFrame)), row.width);
        target.fillRectangle(left, top, right, top + height, brushes[TimelineBrush::layerRange]);
        target.drawLine(left + 1, top, left + 1, top + height, brushes[TimelineBrush::layerRangeFrame], 2);
        target.drawLine(right - 1, top, right - 1, top + height, brushes[TimelineBrush::layerRangeFrame], 2);
        // Rows without this flag stay open at the bottom, so a range that runs over several rows
        // reads as one frame.
        if (lastLayer) {
            target.drawLine(left + 2, top + height - 1, right - 2, top + height - 1,
                            brushes[TimelineBrush::layerRangeFrame], 2);
        }
    });
}

// The fade of the audio stream of a video source that carries sound.
bool showsAudioStream(const Edit::Object& object) {
    // The test below reads the first two effects, so a shorter chain has to be turned away before
    // it.
    if (object.effects.size() < 2) {
        return false;
    }
    const auto& source = *object.effects[0];
    const auto& second = *object.effects[1];
    return source.role == Effect::EffectRole::Input && source.media == Effect::EffectMedia::VideoAudio &&
           second.media == Effect::EffectMedia::VideoAudio && object.effects[0]->getStreamInfo(0) != 0;
}

void paintMidpointMark(Media::RenderTarget& target, cairo_pattern_t* brush, const RowPaint& row,
                       const Edit::Object& object, std::size_t index, int left, int right, int top) {
    // Midpoints are stored relative to the object's start. With the centre at pixel 50 the
    // triangle spans 46 to 55 and its tip lies at 50.5; near an edge its corners are pulled in to
    // left and right. It ends at top + 6, where the body begins, so the mark stays above the body.
    const int x = clampPixel(row.view.frameCentre(int64_t{object.start} + object.midpoints[index]), row.width);
    fillTriangle(target, brush, static_cast<float>(std::max(left, x - 4)), static_cast<float>(top + 2),
                 static_cast<float>(std::min(x + 5, right)), static_cast<float>(top + 2), static_cast<float>(x) + 0.5f,
                 static_cast<float>(top + 6));
}

// Whether the object shows a waveform: its enabled source plays sound.
bool playsSound(const Edit::Object& object) {
    if (object.effects.empty()) {
        return false;
    }
    const auto& source = *object.effects[0];
    // A disabled source gives no waveform whatever its media, so this comes before the media
    // checks.
    if (source.role != Effect::EffectRole::Input || source.disable) {
        return false;
    }
    // A pure audio source is enough by itself. A source with picture and sound also needs a second
    // effect that carries audio and a non-zero stream info, which the checks below ask for.
    if (source.media == Effect::EffectMedia::Audio) {
        return true;
    }
    if (source.media != Effect::EffectMedia::VideoAudio || object.effects.size() < 2) {
        return false;
    }
    return Effect::carriesAudio(object.effects[1]->media) && object.effects[0]->getStreamInfo(0) != 0;
}

// The bodies of a row's objects in one operation: a strip one pixel high holds every body's colour
// (solid when selected, the family's gradient from its left to its right edge otherwise) and is
// stretched over the body rows. Objects of a layer never share a pixel, so one strip holds them all.
struct Placed {
    // Points at the handle inside the layer's own object list and owns nothing, so a Placed is
    // good only while that list stays unchanged, which here means one paintRow call.
    const std::shared_ptr<Edit::Object>* handle = nullptr;
    // The span runs from left up to but not including right, in pixels of the row. Either end may
    // lie outside the visible width, so users of it clip for themselves.
    int left = 0;
    int right = 0;
};

// Components from 0 to 1, not multiplied by alpha; whoever writes them to an image multiplies
// first.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Reduces a brush to two colours. A gradient gives its first and last stop, and stops between them
// are ignored; for a solid brush the stop query fails and both ends get the one colour.
void brushEnds(cairo_pattern_t* brush, Rgba& first, Rgba& last) {
    int stops = 0;
    if (cairo_pattern_get_color_stop_count(brush, &stops) == CAIRO_STATUS_SUCCESS && stops > 0) {
        double offset = 0;
        cairo_pattern_get_color_stop_rgba(brush, 0, &offset, &first.r, &first.g, &first.b, &first.a);
        cairo_pattern_get_color_stop_rgba(brush, stops - 1, &offset, &last.r, &last.g, &last.b, &last.a);
        return;
    }
    cairo_pattern_get_rgba(brush, &first.r, &first.g, &first.b, &first.a);
    last = first;
}

void paintBodies(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row,
                 const std::vector<Placed>& placed, int top, int height) {
    cairo_t* context = target.context();
    // Bodies start six pixels below the row's top, which leaves room for the midpoint marks, so a
    // row of six pixels or less has no body to paint.
    if (!context || placed.empty() || row.width <= 0 || height <= 6) {
        return;
    }
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, row.width, 1);
    cairo_surface_flush(strip);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(strip));
    std::fill(pixels, pixels + row.width, 0u);
    for (const Placed& p : placed) {
        const Edit::Object& object = **p.handle;
        // A chain that lost its effects still paints, in the control colours.
        const int type = object.effects.empty() ? 7 : object.getObjectType();
        Rgba first;
        Rgba last;
        brushEnds(brushes[objectBodyBrush(type, object.selected)], first, last);
        const int from = std::max(p.left, 0);
        const int to = std::min(p.right, row.width);
        // The span comes from the uncut edges, so the gradient stays fixed to the object while it
        // scrolls. An object from -50 to 150 has span 200, and pixel 0 takes t = 50.5 / 200, about
        // 0.25, rather than the start colour.
        const double span = std::max(1, p.right - p.left);
        for (int x = from; x < to; ++x) {
            // The gradient's value at the pixel's centre.
            const double t = object.selected ? 0.0 : std::clamp((x + 0.5 - p.left) / span, 0.0, 1.0);
            const double a = first.a + (last.a - first.a) * t;
            // ARGB32 holds colours multiplied by alpha, hence the factor a. Full white at half
            // alpha gives 127.5 + 0.5, so 128 in each channel, the same as the alpha byte; the
            // rounding must match there, as a channel above its alpha is not valid.
            const auto channel = [&](double c0, double c1) {
                return static_cast<std::uint32_t>((c0 + (c1 - c0) * t) * a * 255.0 + 0.5);
            };
            pixels[x] = static_cast<std::uint32_t>(a * 255.0 + 0.5) << 24 | channel(first.r, last.r) << 16 |
                        channel(first.g, last.g) << 8 | channel(first.b, last.b);
        }
    }
    // The pixels were written behind Cairo's back, and this call makes it read them again.
    cairo_surface_mark_dirty(strip);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(strip);
    // Repeating turns the single pixel row into as many rows as the body has. The nearest filter
    // keeps neighbouring columns from blending, which would blur the edges between objects.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // A pattern matrix maps target coordinates to pattern coordinates, so the offsets are
    // negative: column 0 of the strip lands on the target's origin and row 0 on the body's first
    // row.
    cairo_matrix_init_translate(&matrix, -target.originX(), -(top + 6 + target.originY()));
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_new_path(context);
    cairo_rectangle(context, target.originX(), top + 6 + target.originY(), row.width, height - 6);
    cairo_set_source(context, pattern);
    cairo_fill(context);
    // The context's source still holds the pattern, and the pattern the strip, so these two calls
    // give up just the references taken here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(strip);
}

void paintFades(Media::RenderTarget& target, Window::BrushSet& brushes, const Edit::Object& object, int left, int right,
                int top, int height) {
    // Selected objects keep their plain colour, without fades.
    if (object.selected) {
        return;
    }
    if (showsAudioStream(object)) {
        // Both fades cover a lower part of the body. In a row 25 high the audio fade fills rows 16
        // to 24 and the clipping fade rows 23 and 24; an object with both gets the second over the
        // first.
        target.fillRectangle(left, top + (height + 5) / 2 + 1, right, top + height,
                             brushes[TimelineBrush::objectAudioFade]);
    }
    if (object.clipping) {
        target.fillRectangle(left, top + (3 * height + 15) / 4 + 1, right, top + height,
                             brushes[TimelineBrush::clippingFade]);
    }
}

// The columns of an object's waveform spanning left..right: for each, its x and the y of its high
// and low level in the row (0 at the row's top).
template <typename Column>
void forEachWaveColumn(const RowPaint& row, const WaveSource& wave, int left, int right, Column column) {
    const int first = std::max(left, 0);
    // A column covers half of pixel x and half of x + 1, so the last one starts two before the
    // edge: an object from 10 to 20 has columns 10 to 18, and the last of them reaches pixel 19.
    const int last = std::min(right, row.width) - 2;
    if (last < first) {
        return;
    }
    const int n = wave.buffer->getPointCount();
    const std::uint8_t* data = wave.buffer->getData();
    // Each point is a pair of bytes, the low level and then the high one. An index past the last
    // point reads as the middle level 0x80, which lets the interpolation below ask for base + 1
    // even at the last point.
    const auto high = [&](int64_t i) { return i < n ? data[i * 2 + 1] : 0x80; };
    const auto low = [&](int64_t i) { return i < n ? data[i * 2] : 0x80; };
    const int height = row.view.layerHeight;
    // Level 0 lies on the row's bottom and 256 would lie at y 6, where the body begins. In a row
    // 26 high, level 128 gives 26 - 128 * 20 / 256 = 16.
    const auto levelY = [&](double v) { return height - v * (height - 6) / 256.0; };
    const double perPixel = row.view.zoom > 0 ? 10000.0 / row.view.zoom : 1.0;
    double frame = static_cast<double>(row.view.frameAtPixel(first)) + row.waveShift;
    // A column spans the points between the previous pixel's position and its own, so the walk is
    // primed with the position one pixel before the first.
    double p = wave.position(frame - perPixel);
    for (int x = first; x <= last; ++x, frame += perPixel) {
        const double q = wave.position(frame);
        const double pp = p;
        p = q;
        // Written as a negated range test so that a NaN position is skipped too. p has already
        // moved on by then, so the next column still starts from its direct predecessor.
        if (!(pp >= 0 && pp <= n - 1 && q >= 0 && q <= n - 1)) {
            continue;
        }
        const auto base = static_cast<int64_t>(std::floor(pp));
        double hi = 0;
        double lo = 0;
        // Less than one point per pixel: the level is interpolated at the column's start. For pp =
        // 4.25 with highs 100 and 140 at points 4 and 5 that gives 110.
        if (std::fabs(pp - q) < 1) {
            const double t = pp - static_cast<double>(base);
            hi = high(base) + (high(base + 1) - high(base)) * t;
            lo = low(base) + (low(base + 1) - low(base)) * t;
        } else {
            // With more points per pixel, four samples stand for the column, whatever the zoom.
            // From pp = 10.2 to q = 18.7 the step is 8 / 4 = 2, so points 10, 12, 14 and 16 are
            // read and 18 is left to the next column. The step is negative when the position runs
            // backwards.
            const double k = static_cast<double>(static_cast<int64_t>(std::floor(q)) - base) / 4.0;
            hi = -1;
            lo = 256;
            for (int j = 0; j < 4; ++j) {
                const int64_t i = base + static_cast<int64_t>(std::round(k * j));
                if (i < 0 || i > n - 1) {
                    continue;
                }
                hi = std::max<double>(hi, high(i));
                lo = std::min<double>(lo, low(i));
            }
            if (hi < 0) {
                continue;
            }
        }
        column(x, levelY(hi), levelY(lo));
    }
}

// The waveforms and names of a row, composed in memory and put over the row in one operation. A
// waveform column is the rectangle from x + 0.5 to x + 1.5 between its levels, so each pixel takes
// half of its own column and half of the one before. Objects of a layer share no pixel, so
// composing them apart and laying the result over the row gives what drawing each would.
class Overlay {
public:
    Overlay(int width, int y0, int rows) : width_(std::max(width, 0)), y0_(y0), rows_(std::max(rows, 0)) {
        // Rows repaint one after another: the buffers stay, and only what a row touched is cleared.
        const std::size_t size = static_cast<std::size_t>(width_) * rows_;
        // Growing fills the buffers with zeros, and one that is large enough is zero already
        // because the destructor clears what was touched. pixels and coverage grow together, so
        // one size check serves for both.
        if (scratch().pixels.size() < size) {
            scratch().pixels.assign(size, 0u);
            for (auto& cover : scratch().coverage) cover.assign(size, 0.0f);
        }
    }
    ~Overlay() {
        // The column range is still empty when nothing was drawn, and there is nothing to clear.
        // Otherwise the touched columns are zeroed in each row; anything left behind would show up
        // in the next row that is painted.
        if (minX_ > maxX_) return;
        for (int r = 0; r < rows_; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * width_;
            std::fill(scratch().pixels.begin() + at + minX_, scratch().pixels.begin() + at + maxX_ + 1, 0u);
            for (auto& cover : scratch().coverage)
                std::fill(cover.begin() + at + minX_, cover.begin() + at + maxX_ + 1, 0.0f);
        }
    }
    // A copy's destructor would clear the shared buffers while the first overlay still uses them.
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    void column(int slot, int x, double yHigh, double yLow) {
        if (x < 0 || x + 1 >= width_) {
            return;
        }
        auto& cover = scratch().coverage[slot];
        // Levels arrive measured from the row's top, while the buffer's first line is y0_.
        yHigh -= y0_;
        yLow -= y0_;
        const int from = std::max(0, static_cast<int>(std::floor(yHigh)));
        const int to = std::min(rows_, static_cast<int>(std::ceil(yLow)));
        // Rows wholly inside take full coverage; only the two end rows need their share worked out.
        const int fullFrom = static_cast<int>(std::ceil(yHigh));
        const int fullTo = static_cast<int>(std::floor(yLow));
        for (int r = from; r < to; ++r) {
            float v = 1.0f;
            if (r < fullFrom || r >= fullTo) {
                // The share of pixel row r that the column covers. Levels 2.25 to 4.5 give row 2 a
                // share of 0.75, row 3 the full 1 and row 4 a share of 0.5; if both ends fall in
                // one row, the difference is the column's height.
                v = static_cast<float>(std::min(yLow, r + 1.0) - std::max(yHigh, static_cast<double>(r)));
                if (v <= 0) continue;
            }
            const std::size_t at = static_cast<std::size_t>(r) * width_ + x;
            // Coverage is summed rather than blended at once, so that the halves of two
            // neighbouring columns add up to a full pixel. Blending half over half would reach
            // just three quarters and leave the wave's inside see-through.
            cover[at] += 0.5f * v;
            cover[at + 1] += 0.5f * v;
        }
        touch(x, x + 1);
        waves_[slot] = true;
    }

    // The weak colour's columns first, then the strong one's, as two fills would lay them.
    void resolveWaves(const Rgba (&colours)[2]) {
        // Coverage becomes pixels here, so this has to run after the last column and before the
        // first name, or the waves would lie over the names.
        for (int slot = 0; slot < 2; ++slot) {
            if (!waves_[slot]) continue;
            const auto& cover = scratch().coverage[slot];
            const Rgba& c = colours[slot];
            // An opaque colour over full coverage simply replaces the pixel.
            const auto solid = static_cast<std::uint32_t>(c.a * 255 + 0.5) << 24 |
                               static_cast<std::uint32_t>(c.r * c.a * 255 + 0.5) << 16 |
                               static_cast<std::uint32_t>(c.g * c.a * 255 + 0.5) << 8 |
                               static_cast<std::uint32_t>(c.b * c.a * 255 + 0.5);
            const bool opaque = c.a >= 1.0;
            for (int r = 0; r < rows_; ++r) {
                const std::size_t at = static_cast<std::size_t>(r) * width_;
                for (int x = minX_; x <= maxX_; ++x) {
                    const float k = cover[at + x];
                    if (k <= 0) continue;
                    if (opaque && k >= 1.0f) {
                        scratch().pixels[at + x] = solid;
                        continue;
                    }
                    const auto a = static_cast<float>(c.a * std::min(1.0f, k));
                    over(scratch().pixels[at + x], a, static_cast<float>(c.r) * a, static_cast<float>(c.g) * a,
                         static_cast<float>(c.b) * a);
                }
            }
        }
    }

    // A name image with its top-left at (x, y) of the row, cut at clipRight.
    void name(cairo_surface_t* image, int x, int y, int clipRight) {
        const int w = cairo_image_surface_get_width(image);
        const int h = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int left = std::max(x, 0);
        // The name ends at the image's edge, the object's right edge or the overlay's, whichever
        // comes first. Since left is not below x either, px - x stays inside the image line.
        const int right = std::min({x + w, clipRight, width_});
        if (right <= left) return;
        for (int iy = 0; iy < h; ++iy) {
            const int r = y + iy - y0_;
            if (r < 0 || r >= rows_) continue;
            const auto* line = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(iy) * stride);
            std::uint32_t* out = scratch().pixels.data() + static_cast<std::size_t>(r) * width_;
            for (int px = left; px < right; ++px) {
                const std::uint32_t s = line[px - x];
                // A pixel of 0 is fully transparent and would leave the one beneath it as it is.
                if (s == 0) continue;
                constexpr float unit = 1.0f / 255.0f;
                // The image's pixels are already multiplied by alpha, as over expects, so they
                // need scaling to 0..1 and nothing else.
                over(out[px], static_cast<float>(s >> 24) * unit, static_cast<float>(s >> 16 & 0xFF) * unit,
                     static_cast<float>(s >> 8 & 0xFF) * unit, static_cast<float>(s & 0xFF) * unit);
            }
        }
        touch(left, right - 1);
    }

    void put(Media::RenderTarget& target, int top) {
        cairo_t* context = target.context();
        if (!context || minX_ > maxX_ || rows_ == 0) return;
        // The surface uses the scratch memory itself instead of a copy, so the fill below has to
        // happen while this overlay is alive. Four bytes a pixel make width_ * 4 the row stride.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(scratch().pixels.data()), CAIRO_FORMAT_ARGB32, width_, rows_, width_ * 4);
        const double x = target.originX();
        const double y = target.originY() + top + y0_;
        cairo_set_source_surface(context, surface, x, y);
        cairo_new_path(context);
        // Only the touched columns are laid over the target; the others are transparent.
        cairo_rectangle(context, x + minX_, y, maxX_ + 1 - minX_, rows_);
        cairo_fill(context);
        cairo_surface_destroy(surface);
    }

private:
    struct Scratch {
        std::vector<std::uint32_t> pixels;
        std::vector<float> coverage[2];
    };
    // One set of buffers per thread, shared by the overlays that follow one another on it. Two
    // living at once would draw into and clear each other's pixels, so an overlay has to end
    // before the next begins.
    static Scratch& scratch() {
        static thread_local Scratch buffers;
        return buffers;
    }
    void touch(int from, int to) {
        minX_ = std::min(minX_, from);
        maxX_ = std::max(maxX_, to);
    }
    // Premultiplied source over the premultiplied pixel.
    static void over(std::uint32_t& pixel, float a, float r, float g, float b) {
        const float keep = 1.0f - a;
        const auto mix = [&](int shift, float source) {
            // The byte keeps what the source's alpha lets through. Half-transparent white over a
            // value of 100 gives 127.5 + 50, rounded to 178. The limit of 255 stops a rounding
            // excess from carrying into the neighbouring channel.
            const float d = static_cast<float>(pixel >> shift & 0xFF);
            return static_cast<std::uint32_t>(std::min(255.0f, source * 255.0f + d * keep) + 0.5f) << shift;
        };
        pixel = mix(24, a) | mix(16, r) | mix(8, g) | mix(0, b);
    }

    int width_;
    int y0_;
    int rows_;
    // Starts as an empty range, with the least column above the greatest. Clearing, resolving and
    // putting go by these two, so whatever writes into the buffers has to report its columns
    // through touch.
    int minX_ = INT32_MAX;
    int maxX_ = -1;
    // Tells resolveWaves which slots got columns, so that an unused one costs no pass over the
    // pixels.
    bool waves_[2] = {false, false};
};

void paintName(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, const Edit::Object& object,
               bool hidden, int left, int right, int top, int height, Overlay* overlay) {
    int x = left + 4;
    // The name of an object that begins left of the view would scroll out with it. With this
    // option it sticks to the view's left edge for as long as the object has room.
    if (row.nameFromHead) {
        x = std::max(x, 1);
    }
    if (right - x <= 0 || object.effects.empty() || !row.font) {
        return;
    }
    const bool enabled = !hidden && object.isActive();
    const std::size_t brushIndex = enabled ? TimelineBrush::text : TimelineBrush::textDisable;
    const std::string name = object.effects.front()->getDisplayName();
    cairo_t* context = target.context();
    if (row.names && overlay) {
        // The image belongs to the cache, and a later get may destroy it, so it is copied into the
        // overlay at once.
        overlay->name(row.names->get(name, row.font, brushes[brushIndex], brushIndex), x, row.nameOffset, right);
        return;
    }
    if (row.names && context) {
        cairo_surface_t* image = row.names->get(name, row.font, brushes[brushIndex], brushIndex);
        const int ox = target.originX() + x;
        const int oy = target.originY() + top + row.nameOffset;
        const int w = std::min(right - x, cairo_image_surface_get_width(image));
        const int h = std::min(height - row.nameOffset, cairo_image_surface_get_height(image));
        if (w > 0 && h > 0) {
            cairo_set_source_surface(context, image, ox, oy);
            cairo_new_path(context);
            cairo_rectangle(context, ox, oy, w, h);
            cairo_fill(context);
        }
        return;
    }
    // Without an image cache the text is laid out anew on each paint, and the draw area cuts it at
    // the object's right edge. The text goes to 0, 0 because the area itself starts at the name's
    // place.
    Media::DrawAreaScope clip;
    target.beginDrawArea(clip, x, top + row.nameOffset, right, top + height, false);
    target.drawText(name, row.font, brushes[brushIndex], 0, 0, 0, 0);
    Media::RenderTarget::endDrawArea(clip);
}

// Objects in phases, each over the whole row: bodies, fades, waveforms, names, midpoint marks.
void paintObjects(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row,
                  const std::vector<Placed>& placed, bool hidden, int top, int height) {
    paintBodies(target, brushes, row, placed, top, height);
    for (const Placed& p : placed) paintFades(target, brushes, **p.handle, p.left, p.right, top, height);
    std::vector<char> nameHidden(placed.size(), 0);
    // Waveforms start at y 6 at the highest, and names at the name offset. The overlay begins at
    // the upper of the two so that both fit in.
    const int y0 = std::min(6, row.nameOffset);
    Overlay overlay(row.width, y0, height - y0);
    if (row.displayWaveform && !hidden && row.waveform) {
        bool any = false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            // Objects of five pixels or less show just their body and fades, here as in the name
            // and midpoint loops below.
            if (p.right - p.left <= 5 || !playsSound(**p.handle)) continue;
            const auto wave = row.waveform(*p.handle);
            if (!wave || !wave->buffer || !wave->position) continue;
            // A strong waveform takes the place of the name, either for the whole row by option or
            // for the hovered object. A weak one stays behind the name.
            const bool strong = row.hideNameOverWaveform || (row.hover && row.hover == *p.handle);
            const int slot = strong ? 1 : 0;
            forEachWaveColumn(row, *wave, p.left, p.right,
                              [&](int x, double yHigh, double yLow) { overlay.column(slot, x, yHigh, yLow); });
            // Set after the columns are drawn, so an object whose waveform could not be had keeps
            // its name.
            nameHidden[i] = strong;
            any = true;
        }
        if (any) {
            Rgba colours[2];
            Rgba unused;
            // Slot 0 is the weak colour and takes the brush after the strong one's. As slot
            // numbers and brushes run in opposite order, the two have to be changed together.
            brushEnds(brushes[TimelineBrush::objectWaveform + 1], colours[0], unused);
            brushEnds(brushes[TimelineBrush::objectWaveform], colours[1], unused);
            overlay.resolveWaves(colours);
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (p.right - p.left <= 5 || nameHidden[i]) continue;
        paintName(target, brushes, row, **p.handle, hidden, p.left, p.right, top, height, &overlay);
    }
    // Waves and names reach the target here, before the midpoint marks, which therefore end up on
    // top.
    overlay.put(target, top);
    for (const Placed& p : placed) {
        const Edit::Object& object = **p.handle;
        if (p.right - p.left <= 5) continue;
        for (std::size_t i = 0; i < object.midpoints.size(); ++i) {
            paintMidpointMark(target, brushes[TimelineBrush::objectSection], row, object, i, p.left, p.right, top);
        }
    }
}

void paintHover(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, int top, int height) {
    const Edit::Object& object = *row.hover;
    const int left = clampPixel(row.view.pixelOfFrame(object.start), row.width);
    const int right = clampPixel(row.view.pixelOfFrame(int64_t{object.end} + 1), row.width);
    // An object narrower than a pixel still gets a one-pixel outline, so that hovering it can be
    // seen.
    const int wideRight = right == left ? right + 1 : right;
    cairo_pattern_t* select = brushes[TimelineBrush::borderSelect];
    // A selected object already stands out by its colour, so it gets no outline but a line at the
    // edge being dragged. The end line sits on the last pixel inside the object, not on the first
    // one after it.
    if (object.selected) {
        if (row.drag == DragKind::startEdge) {
            target.drawLine(left, top + 6, left, top + height, select, 2);
        } else if (row.drag == DragKind::endEdge) {
            const int x = std::max(left, right - 1);
            target.drawLine(x, top + 6, x, top + height, select, 2);
        }
    } else {
        target.drawRectangle(left, top + 6, wideRight, top + height, brushes[TimelineBrush::objectHover], 2);
    }
    // The hovered midpoint counts from 1 and comes from the row's settings, not from the object,
    // so it is checked against the present list before it becomes an index.
    if (row.hoverPart == ObjectPart::midpoint && row.hoverMidpoint >= 1 &&
        row.hoverMidpoint <= static_cast<int>(object.midpoints.size())) {
        const auto index = static_cast<std::size_t>(row.hoverMidpoint - 1);
        if (wideRight - left > 3) {
            paintMidpointMark(target, select, row, object, index, left, wideRight, top);
        }
        if (row.drag == DragKind::midpoint && object.selected) {
            const int x = clampPixel(row.view.frameCentre(int64_t{object.start} + object.midpoints[index]), row.width);
            target.drawLine(x, top + 6, x, top + height, select, 2);
        }
    }
}

} // namespace

NameImages::~NameImages() { clear(); }

void NameImages::clear() {
    // The cache owns its images. Destroying them makes pointers that get handed out earlier
    // invalid.
    for (auto& [key, image] : images_) cairo_surface_destroy(image);
    images_.clear();
}

cairo_surface_t* NameImages::get(const std::string& text, const PangoFontDescription* font, cairo_pattern_t* brush,
                                 std::size_t brushIndex) {
    // The zero byte keeps text and brush number apart: without it, "a1" with brush 2 and "a" with
    // brush 12 would share a key. Font and brush colours are not part of the key, so a change of
    // either shows after clear.
    std::string key = text;
    key += '\0';
    key += std::to_string(brushIndex);
    if (const auto found = images_.find(key); found != images_.end()) {
        return found->second;
    }
    // Names come from effects and scripts: a bound keeps a long session from piling up images.
    if (images_.size() >= 1024) {
        clear();
    }
    const auto layout = Resource::TextLayout::create(font, text);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    // Drawing starts at 0, so the logical offset counts towards the size. At least one pixel
    // remains even for an empty name.
    const int w = std::max(1, logical.x + logical.width);
    const int h = std::max(1, logical.y + logical.height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* context = cairo_create(image);
    cairo_set_source(context, brush);
    pango_cairo_show_layout(context, layout.get());
    cairo_destroy(context);
    // Overlay::name reads the bytes directly, so pending drawing has to be finished first.
    cairo_surface_flush(image);
    images_.emplace(std::move(key), image);
    return image;
}

std::size_t objectBodyBrush(int objectType, bool selected) {
    std::size_t family = TimelineBrush::objectControl;
    switch (objectType) {
    case 1:
    case 3: family = TimelineBrush::objectVideo; break;
    case 2: family = TimelineBrush::objectAudio; break;
    case 4:
    case 6: family = TimelineBrush::objectVideoFilter; break;
    case 5: family = TimelineBrush::objectAudioFilter; break;
    default: break;
    }
    // Relies on the brush order: each family's selected brush comes right after its plain one.
    // Types without a case take the control family.
    return selected ? family + 1 : family;
}

GridLines chooseGridLines(const TimelineView& view, const TempoGrid& grid) {
    GridLines lines;
    if (grid.scale == 0) {
        return lines;
    }
    // p / e is the length of a beat in frames: a rate of 30, scale 1 and 120 beats per minute give
    // 1800 / 120 = 15.
    const double p = static_cast<double>(grid.rate) * 60.0;
    const double e = static_cast<double>(grid.scale) * grid.beatsPerMinute;
    lines.offset = static_cast<double>(grid.rate) * grid.offsetSeconds / grid.scale;
    lines.beatsPerBar = grid.beatsPerBar;
    // Tells whether lines of this spacing lie at least six pixels apart on screen. At zoom 2000
    // beats of 15 frames are 3 pixels apart and fail, while bars of four beats, 60 frames, are 12
    // apart and pass.
    const auto apart = [&](double spacing) {
        return view.pixelOfFrame(static_cast<int64_t>(std::trunc(spacing + lines.offset))) -
                   view.pixelOfFrame(static_cast<int64_t>(std::trunc(lines.offset))) >=
               6;
    };
    if (p > 0 && e > 0 && apart(p / e)) {
        lines.spacing = p / e;
        return lines;
    }
    // A bar of one beat has the spacing that was just found too narrow.
    if (grid.beatsPerBar < 2 || !(p > 0 && e > 0)) {
        return lines;
    }
    const double bar = p * grid.beatsPerBar / e;
    if (apart(bar)) {
        lines.spacing = bar;
        lines.bars = true;
    }
    return lines;
}

int RowPaint::lastFrame() const {
    // The extra frame covers the one cut by the right edge. This is the last frame the row can
    // show, not the scene's, so it may lie past the scene's end.
    const int64_t last = view.firstFrame + view.framesOfPixels(width) + 1;
    return static_cast<int>(std::min<int64_t>(last, INT32_MAX));
}

void paintRow(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, int layer, int top) {
    const int height = row.view.layerHeight;
    const Edit::LayerEntry& entry = row.scene->getLayerEntry(layer);
    const bool hidden = entry.layer && entry.layer->hide;
    std::size_t background = TimelineBrush::layer;
    // The hovered header wins over a hidden layer, so a hidden row lights up as well.
    if (layer == row.headerHoverLayer) {
        background = TimelineBrush::layerHover;
    } else if (hidden) {
        background = TimelineBrush::layerDisable;
    }
    target.fillRectangle(0, top, row.width, top + height, brushes[background]);
    if (row.displayLayerRange) {
        paintLayerRanges(target, brushes, row, layer, top, height);
    }
    if (row.tempoGrid) {
        paintGrid(target, brushes, row, top, height);
    }
    // The left edge of the first frame after the scene. From there on the row is painted over,
    // which also removes grid lines drawn past the end, so this has to follow the grid.
    const int64_t end = row.view.pixelOfFrame(int64_t{row.scene->getLastFrame()} + 1);
    if (end <= row.width) {
        const int x = clampPixel(end, row.width);
        target.fillRectangle(x, top, row.width, top + height, brushes[TimelineBrush::layerDisable]);
        target.drawLine(x, top + 1, x, top + height, brushes[TimelineBrush::guideLine], 1);
    }
    target.drawLine(0, top, row.width, top, brushes[TimelineBrush::border], 1);

    const int firstFrame = row.view.firstFrame;
    const int lastFrame = row.lastFrame();
    // Equals the lowest value clampPixel returns, so the first object is not trimmed.
    int lastPixel = -100000;
    std::vector<Placed> placed;
    for (auto it = Edit::lowerBoundLayerObjectByEnd(entry, firstFrame); it != entry.objects.end(); ++it) {
        const Edit::Object& object = **it;
        if (object.start > lastFrame) {
            break;
        }
        int left = clampPixel(row.view.pixelOfFrame(object.start), row.width);
        int right = clampPixel(row.view.pixelOfFrame(int64_t{object.end} + 1), row.width);
        // An earlier object narrower than a pixel was widened to one and may now cover this one's
        // start. If pixel 10 is taken, lastPixel is 11: an object from 10 to 10 is left out, and
        // one from 10 to 14 is placed from 11 to 14.
        if (left < lastPixel) {
            if (right <= lastPixel) {
                continue;
            }
            left = lastPixel;
        }
        // Only a widened object moves lastPixel, because any other ends where the next can start
        // at the earliest.
        if (right == left) {
            ++right;
            lastPixel = right;
        }
        // From here on spans are at least one pixel wide, run left to right and do not overlap.
        // The shared strip in paintBodies and the single overlay count on that.
        placed.push_back({&*it, left, right});
    }
    paintObjects(target, brushes, row, placed, hidden, top, height);

    if (row.hover && row.hover->layer == layer && row.hover->end >= firstFrame && row.hover->start <= lastFrame) {
        paintHover(target, brushes, row, top, height);
    }
    const auto& focus = row.scene->focusObject;
    // A selected focus object is already marked by its colour, so the dashed outline is kept for
    // one that is not selected.
    if (focus && focus->layer == layer && !focus->selected && focus->end >= firstFrame && focus->start <= lastFrame) {
        const int left = clampPixel(row.view.pixelOfFrame(focus->start), row.width);
        const int right = clampPixel(row.view.pixelOfFrame(int64_t{focus->end} + 1), row.width);
        if (cairo_t* context = target.context()) {
            cairo_new_path(context);
            // The half pixels put the outline's path on pixel centres, inside the body's rows and
            // columns.
            const double x0 = left + 0.5 + target.originX();
            const double y0 = top + 6.5 + target.originY();
            const double x1 = right + (right == left ? 1 : 0) - 0.5 + target.originX();
            const double y1 = top + height - 0.5 + target.originY();
            cairo_rectangle(context, x0, y0, x1 - x0, y1 - y0);
            cairo_set_source(context, brushes[TimelineBrush::borderSelect]);
            Media::applyStrokeStyle(context, 2, row.dashes);
            cairo_stroke(context);
        }
    }
    const int cursor = row.scene->cursorFrame;
    if (cursor >= firstFrame && cursor <= lastFrame) {
        const int a = clampPixel(row.view.pixelOfFrame(cursor), row.width);
        const int b = clampPixel(row.view.pixelOfFrame(int64_t{cursor} + 1), row.width);
        // At low zoom a frame can have no width at all, and a fill would vanish, so a one-pixel
        // line marks the cursor instead. It comes last and lies over the objects.
        if (b - a < 2) {
            target.drawLine(a, top + 1, a, top + height, brushes[TimelineBrush::frameCursor], 1);
        } else {
            target.fillRectangle(a, top, b, top + height, brushes[TimelineBrush::frameCursorWide]);
        }
    }
}

void paintRubberBand(Media::RenderTarget& target, Window::BrushSet& brushes, const Media::StrokeStyle* dash, int left,
                     int top, int right, int bottom) {
    target.drawRectangle(left, top, right, bottom, brushes[TimelineBrush::borderSelect], 2, dash);
}

void TimelineOverlay::restore() {
    // Clearing the flag makes a second call do nothing, so the saved pixels are put back once.
    if (valid_) {
        saved_.drawToWindow();
        valid_ = false;
    }
}

void TimelineOverlay::drawGuideLine(Media::RenderTarget& target, Window::BrushSet& brushes, const TimelineView& view,
                                    int width, int height, int64_t frame) {
    // The former line has to go first, or its pixels would be saved as background. It also goes
    // when the new frame is out of view, which leaves no line at all.
    restore();
    const int64_t last = view.firstFrame + view.framesOfPixels(width) + 1;
    if (frame < view.firstFrame || frame > last || height <= 0) {
        return;
    }
    const int64_t a = view.pixelOfFrame(frame);
    const int x = clampPixel(a + (view.pixelOfFrame(frame + 1) - a) / 2, width);
    // Saves the one column beneath the line, which has to happen before the line is drawn.
    saved_.pushImage(target, x, 1, height);
    valid_ = true;
    target.drawLine(x, 1, x, height, brushes[TimelineBrush::guideLine], 1);
}

void TimelineOverlay::drawPlaybackCursor(Media::RenderTarget& target, Window::BrushSet& brushes,
                                         const TimelineView& view, int width, int height, int64_t frame) {
    // Unlike drawGuideLine this does not restore first, so the caller decides with restore when
    // the previous cursor goes.
    const int64_t last = view.firstFrame + view.framesOfPixels(width) + 1;
    if (frame < view.firstFrame || frame > last || height <= 0) {
        return;
    }
    const int a = clampPixel(view.pixelOfFrame(frame), width);
    const int b = clampPixel(view.pixelOfFrame(frame + 1), width);
    // The extra pixel makes the saved strip at least one wide, enough for the line drawn when a
    // frame has no width.
    saved_.pushImage(target, a, b - a + 1, height);
    valid_ = true;
    if (b - a < 2) {
        target.drawLine(a, 1, a, height, brushes[TimelineBrush::playerCursor], 1);
    } else {
        target.fillRectangle(a, 0, b, height, brushes[TimelineBrush::playerCursor]);
    }
}

} // namespace Component

namespace Component {

// The frames between two ticks, aiming at ten interface pixels: scale 1 at zoom 20000 gives 100000
// / 20000 = 5. The upper limit leaves ten ticks, one labelled step, within an int.
int gaugeTickFrames(float uiScale, int zoom) {
    const auto pixels = static_cast<int64_t>(std::round(static_cast<double>(uiScale) * 10.0));
    // A scale below 1 at the highest zoom would give no frames, and the ticks would never advance.
    return static_cast<int>(std::clamp<int64_t>(zoom > 0 ? pixels * 10000 / zoom : 1, 1, INT32_MAX / 10));
}

std::string gaugeLabel(int64_t frame, int rate, int scale) {
    // Frames times scale over rate are seconds. Frame 100 at 30 / 1 is 3.33 seconds and reads
    // 00:00:03.33; digits are cut, not rounded, so a label does not run ahead of its frame.
    const double t = rate > 0 ? static_cast<double>(frame) * scale / rate : 0.0;
    const auto whole = static_cast<int64_t>(std::trunc(t));
    const auto hundredths = static_cast<int64_t>(std::trunc(t * 100)) % 100;
    return fmt::format("{:02d}:{:02d}:{:02d}.{:02d}", whole / 3600, whole % 3600 / 60, whole % 60, hundredths);
}

void paintTimeGauge(Media::RenderTarget& target, Window::BrushSet& brushes, const GaugePaint& gauge) {
    const int w = gauge.width;
    const int h = gauge.height;
    if (w <= 0 || h <= 0) {
        return;
    }
    target.fillRectangle(0, 0, w, h, brushes[TimelineBrush::background]);
    const int major = static_cast<int>(h * 0.5);
    const int minor = static_cast<int>(h * 0.75);
    const int labelTop = static_cast<int>(std::round(h * 0.5 - gauge.textHeight)) + 1;
    const TimelineView& view = gauge.view;
    // Both ends must be set. The lower half is first painted as outside, and the range then goes
    // over it, up to the left edge of the frame after its last one.
    if (gauge.rangeStart >= 0 && gauge.rangeEnd >= 0) {
        target.fillRectangle(0, major + 1, w, h, brushes[TimelineBrush::frameRangeOutside]);
        target.fillRectangle(clampPixel(view.pixelOfFrame(gauge.rangeStart), w), major + 1,
                             clampPixel(view.pixelOfFrame(int64_t{gauge.rangeEnd} + 1), w), h,
                             brushes[TimelineBrush::frameRangeSelect]);
    }
    const int64_t v = gaugeTickFrames(gauge.uiScale, view.zoom);
    const int64_t first = view.firstFrame;
    // Starts at the labelled tick at or before the view: with v = 5 and first frame 130 that is
    // 100. A label that begins left of the gauge thus still shows the part that reaches into it.
    for (int64_t c = first - first % (10 * v);; c += v) {
        const int64_t x = view.pixelOfFrame(c);
        if (x >= w) {
            break;
        }
        const bool isMajor = c % (10 * v) == 0;
        if (isMajor && gauge.font) {
            target.drawText(gaugeLabel(c, gauge.rate, gauge.scale), gauge.font, brushes[TimelineBrush::text],
                            static_cast<int>(x), labelTop, 0, 0);
        }
        // Labels are drawn from a negative x too, but a tick there would lie outside the gauge.
        if (x >= 0) {
            target.drawLine(static_cast<int>(x), isMajor ? major : minor, static_cast<int>(x), h,
                            brushes[TimelineBrush::border], 1);
        }
    }
    const int64_t a = view.pixelOfFrame(gauge.cursor);
    const int64_t b = view.pixelOfFrame(int64_t{gauge.cursor} + 1);
    // Skips a cursor outside the gauge, which also keeps the casts to int below within range.
    if (b >= 0 && a < w) {
        if (b - a < 2) {
            target.drawLine(static_cast<int>(a), 0, static_cast<int>(a), h, brushes[TimelineBrush::frameCursor], 1);
        } else {
            target.fillRectangle(clampPixel(a, w), 0, clampPixel(b, w), h, brushes[TimelineBrush::frameCursorWide]);
        }
    }
}

} // namespace Component
