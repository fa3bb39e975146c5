#pragma once
// A frame drawn scaled down into a rectangle, made on the processor from rows of opaque blue-first
// bytes as they are read, instead of the whole frame read first and painted scaled after: the
// preview's fitted picture. The samples are those of a Cairo paint of the frame scaled into the
// rectangle (extend pad) with its bilinear filter or the box filter of its "good" one: the same
// positions in 16.16 fixed point, from the transform the painter derives and stepped as it steps,
// and the same weights and sums, so the fitted pixels are the painted ones byte for byte (for a
// paint at `origin`, below). The fitted image covers every whole pixel the rectangle touches; its
// pixels at a fractional edge are samples at their centres, which a paint clipped to the rectangle
// blends as a scaled paint does.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Media {

class ImageBuffer;

enum class FitFilter {
    Bilinear, // Cairo's bilinear filter
    Box, // Cairo's "good" filter below half size: a box as wide as a pixel of the fitted image
};

class FrameFit {
public:
    // A frame of frameWidth × frameHeight drawn into [left, right) × [top, bottom), whose space
    // starts at whole pixel `origin` of the surface painted: Cairo rounds its sample positions about
    // the middle of the pixels it paints, after moving its transform by whole pixels towards the
    // surface's start, so the same rectangle painted elsewhere samples a little differently.
    FrameFit(std::uint32_t frameWidth, std::uint32_t frameHeight, double left, double top, double right, double bottom,
             FitFilter filter, std::array<int, 2> origin = {0, 0});

    // The fitted image, from whole pixel (left, top) of the rectangle's space.
    std::uint32_t width() const { return static_cast<std::uint32_t>(x_.count); }
    std::uint32_t height() const { return static_cast<std::uint32_t>(y_.count); }
    int left() const { return x_.first; }
    int top() const { return y_.first; }
    std::uint32_t frameWidth() const { return frameWidth_; }
    std::uint32_t frameHeight() const { return frameHeight_; }

    // The frame rows [first, end) that fitted rows [first, end) read.
    std::pair<std::uint32_t, std::uint32_t> frameRows(std::uint32_t first, std::uint32_t end) const;

    // Writes `count` frame rows from `first` as opaque blue-first bytes, row k at out + k * pitch.
    using FrameRows =
        std::function<void(std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t pitch)>;
    // Fitted rows [first, end) into the image (B8G8R8X8 of the fitted size), the frame rows they
    // read asked for in order, a band at a time; a band's rows are worked while they are in the
    // cache. A row that two bands read is asked for once.
    void fitRows(std::uint32_t first, std::uint32_t end, ImageBuffer& image, const FrameRows& rows) const;

    // Frame rows of 16-bit float RGBA from a row on: where the first lies, the distance between
    // rows in 16-bit values (0: every row is the one texel at `first`) and how many there are.
    struct HalfRows {
        const std::uint16_t* first = nullptr;
        std::size_t pitch = 0;
        std::uint32_t count = 0;
    };
    // Gives at least one frame row from `first` and at most `count`, kept until the next call.
    using FrameHalves = std::function<HalfRows(std::uint32_t first, std::uint32_t count)>;
    // Whether fitHalfRows can fit this frame: the bilinear filter, on a processor with AVX2, FMA and
    // F16C, the frame two pixels wide or more.
    bool fitsHalves() const;
    // Fitted rows [first, end) from the frame's 16-bit float texels, the same pixels as fitRows
    // gives from the frame read as opaque bytes (each channel clamped to 0..1, not-a-number to 0,
    // times 255 rounded to the nearest, blue first, the fourth byte `opaque`), without the bytes:
    // the frame's rows are each blended horizontally once, as floats that hold the bytes' blend
    // exactly, and packed only as fitted pixels, far fewer than the frame's.
    void fitHalfRows(std::uint32_t first, std::uint32_t end, ImageBuffer& image, std::uint8_t opaque,
                     const FrameHalves& rows) const;

private:
    // One axis: for each fitted pixel the frame pixels it reads (clamped to the frame) and their
    // weights, `taps` apiece.
    struct Axis {
        int first = 0; // the fitted image's first pixel in the rectangle's space
        int count = 0;
        int taps = 0;
        std::vector<std::int32_t> index;
        std::vector<std::int32_t> weight;
        // Bilinear: the left of the two pixels (-1 to size - 1, the edge pixel beside the frame)
        // and the two weights in one word.
        std::vector<std::int32_t> pair;
        std::vector<std::int32_t> word;
        // The box: each fitted pixel's phase within its pixel and its leftmost tap (not clamped),
        // and how far the taps reach beyond the frame.
        std::vector<std::int32_t> phase;
        std::vector<std::int32_t> leftmost;
        std::vector<std::int32_t> quadWeights; // per phase, each group of four taps' 0 1 0 1 2 3 2 3
        std::int32_t largest = 0; // the largest weight
        int before = 0, after = 0;
        // Bilinear on 16-bit floats, in pairs of fitted pixels (the last repeated where the count
        // is odd): the left pixel of each one's two, kept within the frame (an edge pixel's blend
        // with itself is the pixel), and per pair the left weights four apiece, then the right.
        std::vector<std::int32_t> left;
        std::vector<float> pairWeights;
    };
    // Whether the box's weights of a frame pixel fit 16-bit multiply-adds, and the processor has them.
    bool boxFitsPairs() const;
    static Axis axis(std::uint32_t size, double low, double high, FitFilter filter, double inverse, std::int32_t step,
                     std::int32_t start);

    std::uint32_t frameWidth_, frameHeight_;
    FitFilter filter_;
    Axis x_, y_;
};

} // namespace Media
