#pragma once
// The blur's box passes on the processor: the running sums of blur_box.comp step for step in
// single precision, one line after another, each pass's image held as half floats as the GPU's
// storage image holds it. The images are the same bytes as the compute passes give, at a small
// part of their cost on a software rasteriser.
#include "media/dxgi_format.h"
#include "media/image_buffer.h"

#include <cstddef>
#include <memory>
#include <span>

namespace Media {
class RowsOnUse;
}

namespace Effect {

class BoxBlurRows {
public:
    // One pass along one axis with a radius above 0.
    struct Pass {
        bool vertical;
        int radius;
    };

    // Whether this processor (AVX2 and F16C) and the image's format (half-float RGBA) allow it.
    static bool supported(Media::DxgiFormat format);
    // The passes one after another over a half-float RGBA image, with the edge type of the blur
    // (0: the image grows by 2 x radius along the pass's axis, 1: zero outside, 2: the edges
    // repeated). The passes run on the calling thread in steps of a few rows, each pass taking the
    // rows the one before has just given, so that between two passes only the rows still to be read
    // are kept, in the processor's caches: the source and the result are the only images of the
    // frame's size. On a shared machine the passes are bound by memory, not by the processor, and
    // threads sharing them would only wait on each other and on memory.
    // A source that others hold as well (a still picture's texels, owed to each frame's copy of it)
    // comes again: its blurs are kept while it is held, and the same passes over it answer the kept
    // image, the same bytes, without summing them again.
    static std::shared_ptr<const Media::ImageBuffer> run(std::shared_ptr<const Media::ImageBuffer> source,
                                                         std::span<const Pass> passes, int type);
    // The same over rows made on use (a movie's picture converted as a work image takes it): the
    // first pass has them made a step at a time into a few rows that stay in the processor's caches,
    // so no source image of the frame's size is made. At least one pass.
    static std::shared_ptr<const Media::ImageBuffer> run(const Media::RowsOnUse& source, std::span<const Pass> passes,
                                                         int type);
    // The same passes as rows made on use, for an image that owes them to its first use: uploaded,
    // the passes run band by band beside the upload and no result of the frame's size is made; a
    // reader on the processor has them run then. Holds the source until the rows are given up.
    static std::shared_ptr<const Media::RowsOnUse> rowsOnUse(std::shared_ptr<const Media::RowsOnUse> source,
                                                             std::span<const Pass> passes, int type);
    // When the rows are a blur's made on use: writes the columns [column, column + count) of rows
    // [first, end) at the start of the image's rows from imageRow on, the rest of each image row
    // zero, straight from the last pass's rows; false (nothing written) for other rows or columns
    // beyond them. A crop of the blur taken this way needs no rows of the blur's width of its own.
    static bool writeColumns(const Media::RowsOnUse& rows, Media::ImageBuffer& image, std::uint32_t first,
                             std::uint32_t end, std::uint32_t imageRow, std::uint32_t column, std::uint32_t count);
    // Blurs kept now whose sources are still held elsewhere, for tests.
    static std::size_t keptCount();
    // Whether the passes may take 512-bit vectors where the processor has them (the default). Both
    // paths give the same bytes; tests hold one against the other.
    static void allowWideVectors(bool allow);
};

} // namespace Effect
