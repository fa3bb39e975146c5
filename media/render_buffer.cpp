#include "media/render_buffer.h"

#include "foundation/exception.h"
#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/frame_fit.h"
#include "media/image_store.h"
#include "media/internal/gl_access.h"
#include "media/internal/gl_format.h"
#include "media/resource_convert.h"
#include "media/shader.h"
#include "media/shader_compile.h"
#include "media/shader_variants.h"
#include "media/texture_pool.h"
#include "platform/gl/context_threads.h"
#include "platform/gl/gl_calls.h"
#include "platform/gl/program.h"
#include "platform/gl/spirv_module.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include <immintrin.h>

namespace Media {
namespace {

constexpr float farDepth[4] = {1e10f, 1e10f, 1e10f, 1e10f};
constexpr float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float noNormal[4] = {0.0f, 0.0f, 0.0f, -1.0f};

// Red and blue of a texture's reads trade places while it lives. A shader that treats the colour
// channels alike then writes B, G, R, A into an RGBA image, whose bytes read back as they are are
// the blue-first layout: no reordering of every pixel on the CPU.
class SwappedRedBlue {
public:
    explicit SwappedRedBlue(ShaderResourceView view) : texture_(GlAccess::name(view)) {
        static constexpr GLint swapped[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};
        glTextureParameteriv(texture_, GL_TEXTURE_SWIZZLE_RGBA, swapped);
    }
    ~SwappedRedBlue() {
        static constexpr GLint straight[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        glTextureParameteriv(texture_, GL_TEXTURE_SWIZZLE_RGBA, straight);
    }
    SwappedRedBlue(const SwappedRedBlue&) = delete;
    SwappedRedBlue& operator=(const SwappedRedBlue&) = delete;

private:
    GLuint texture_;
};

bool blueFirst(DxgiFormat format) { return format == DxgiFormat::B8G8R8A8Unorm || format == DxgiFormat::B8G8R8X8Unorm; }

// What the opaque 8-bit copy (the built-in opaque shader drawn into an 8-bit image) makes of each
// 16-bit float channel value, indexed by the value's bits. The copy converts every colour channel
// alike and by its value alone, so a frame read back as it is and looked up here gives the same
// bytes as the copy, without the full-frame pass on the rasteriser. Built once by drawing all
// 65536 values through that copy, so it holds whatever rounding the driver applies. GPU lock.
class OpaqueByteTable {
public:
    static const std::array<std::uint8_t, 65536>& get() {
        static const std::array<std::uint8_t, 65536> table = build();
        return table;
    }

private:
    static std::array<std::uint8_t, 65536> build() {
        constexpr std::uint32_t side = 256;
        auto values = ImageBuffer::create(DxgiFormat::R16G16B16A16Float, side, side);
        for (std::uint32_t y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(values->row(y));
            for (std::uint32_t x = 0; x < side; ++x) {
                const auto bits = static_cast<std::uint16_t>(y * side + x);
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = bits;
                row[x * 4 + 3] = 0x3c00; // 1.0
            }
        }
        RenderBuffer frame;
        frame.format = DxgiFormat::R16G16B16A16Float;
        frame.samples = 1;
        frame.createTextureToOverwrite(side, side);
        frame.upload(*values, "Media::RenderBuffer::createImageBuffer");
        auto copy = frame.drawnCopy(DxgiFormat::B8G8R8X8Unorm, DrawResources::get().shaders.image(Shader::Opaque));
        auto bytes = ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, side, side);
        copy->readEightBitInto(*bytes);
        std::array<std::uint8_t, 65536> table{};
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) table[y * side + x] = bytes->row(y)[x * 4 + 1];
        return table;
    }
};

// Two pixels of 16-bit float RGBA as 32-bit integers: each channel clamped to 0..1 (not-a-number to
// 0) and times 255, converted rounding to the nearest.
__attribute__((target("avx2,f16c"), always_inline)) inline __m256i opaqueChannels(__m128i halves) {
    const __m256 clamped =
        _mm256_min_ps(_mm256_max_ps(_mm256_cvtph_ps(halves), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvtps_epi32(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)));
}

// Pixels of 16-bit float RGBA (a multiple of four) into opaque blue-first bytes, eight at a time:
// each colour channel clamped to 0..1 (not-a-number to 0), times 255, rounded to the nearest (ties
// to even), which is how the rasteriser stores a float into an 8-bit channel. Used only after it
// has been seen to give the table's byte for every 16-bit value.
__attribute__((target("avx2,f16c"))) void opaqueBytesVector(const std::uint16_t* in, std::uint8_t* out,
                                                            std::uint32_t pixels, std::uint8_t opaque) {
    // R, G, B, A of each pixel into B, G, R, 0 within each 128-bit lane; the alpha byte comes from
    // `alpha`.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128, 2, 1, 0,
                                           -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(std::uint32_t{opaque} << 24));
    // The packs work within 128-bit lanes: pixels 0-7 come out as 0, 2, 4, 6 | 1, 3, 5, 7.
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8, in += 32, out += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
        const __m256i words0 = _mm256_packus_epi32(opaqueChannels(_mm256_castsi256_si128(first)),
                                                   opaqueChannels(_mm256_extracti128_si256(first, 1)));
        const __m256i words1 = _mm256_packus_epi32(opaqueChannels(_mm256_castsi256_si128(second)),
                                                   opaqueChannels(_mm256_extracti128_si256(second, 1)));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words0, words1), inOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(_mm256_shuffle_epi8(bytes, order), alpha));
    }
    if (i + 4 <= pixels) { // the last four: pixels 0, 2 | 1, 3
        const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i words = _mm256_packus_epi32(opaqueChannels(_mm256_castsi256_si128(halves)),
                                                  opaqueChannels(_mm256_extracti128_si256(halves, 1)));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), inOrder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm256_castsi256_si128(_mm256_or_si256(_mm256_shuffle_epi8(bytes, order), alpha)));
    }
}

// A row of `count` pixels, each the same 4 bytes: 32 bytes a store, where the compiler's own loop
// stores 4.
__attribute__((target("avx2"))) void fillPixels(std::uint8_t* row, std::uint32_t count, std::uint32_t pixel) {
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(pixel));
    std::uint32_t x = 0;
    for (; x + 8 <= count; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x), eight);
    for (; x < count; ++x) std::memcpy(row + 4 * x, &pixel, 4);
}

// Whether the vector conversion gives the table's bytes for every 16-bit value in every colour
// channel (each value once in each of red, green and blue).
bool vectorMatchesTable(const std::array<std::uint8_t, 65536>& table) {
    if (!__builtin_cpu_supports("avx2") || !System::processorHasF16c()) return false;
    constexpr std::uint32_t pixels = 65536;
    std::vector<std::uint16_t> values(std::size_t{pixels} * 4);
    for (std::uint32_t i = 0; i < pixels; ++i) {
        values[i * 4 + 0] = static_cast<std::uint16_t>(i);
        values[i * 4 + 1] = static_cast<std::uint16_t>(i * 7 + 3);
        values[i * 4 + 2] = static_cast<std::uint16_t>(65535 - i);
        values[i * 4 + 3] = 0x3c00;
    }
    std::vector<std::uint8_t> bytes(std::size_t{pixels} * 4);
    // The last four pixels alone, as a row whose width leaves four after the eights.
    opaqueBytesVector(values.data(), bytes.data(), pixels - 4, table[0x3c00]);
    opaqueBytesVector(&values[(pixels - 4) * 4], &bytes[(pixels - 4) * 4], 4, table[0x3c00]);
    for (std::uint32_t i = 0; i < pixels; ++i) {
        const std::uint16_t* in = &values[i * 4];
        const std::uint8_t* out = &bytes[i * 4];
        if (out[0] != table[in[2]] || out[1] != table[in[1]] || out[2] != table[in[0]] || out[3] != table[0x3c00])
            return false;
    }
    return true;
}

// The byte table and whether the vector conversion gives its bytes: made under the GPU lock the
// first time (the table draws), read-only after that, so rows convert on any thread without it.
class OpaqueConversion {
public:
    static const OpaqueConversion& get() {
        static const OpaqueConversion conversion;
        return conversion;
    }

    // One row of 16-bit float RGBA into opaque blue-first bytes.
    void row(const std::uint16_t* in, std::uint8_t* out, std::uint32_t width) const {
        std::uint32_t x = 0;
        if (vector_) {
            x = width / 4 * 4;
            opaqueBytesVector(in, out, x, opaque_);
            in += std::size_t{x} * 4;
            out += std::size_t{x} * 4;
        }
        for (; x < width; ++x, in += 4, out += 4) {
            out[0] = table_[in[2]];
            out[1] = table_[in[1]];
            out[2] = table_[in[0]];
            out[3] = opaque_;
        }
    }

    // Whether rows convert as the vector conversion does (clamped, times 255, rounded to the
    // nearest), which a fit blending the 16-bit floats before they are made bytes follows.
    bool blendsHalves() const { return vector_; }
    std::uint8_t opaque() const { return opaque_; }

private:
    OpaqueConversion() : table_(OpaqueByteTable::get()), vector_(vectorMatchesTable(table_)), opaque_(table_[0x3c00]) {}

    const std::array<std::uint8_t, 65536>& table_;
    const bool vector_;
    const std::uint8_t opaque_;
};

// The 16-bit float texels as opaque blue-first bytes in the image of their size, rows converted on
// several threads at once.
void opaqueBytesOf(const ImageBuffer& halves, ImageBuffer& image) {
    const auto& conversion = OpaqueConversion::get();
    Worker::inParallelRowRanges(static_cast<int>(halves.height), 8, [&](int first, int end) {
        for (auto y = static_cast<std::uint32_t>(first); y < static_cast<std::uint32_t>(end); ++y)
            conversion.row(reinterpret_cast<const std::uint16_t*>(halves.row(y)), image.row(y), halves.width);
    });
}
std::shared_ptr<ImageBuffer> opaqueBytesOf(const ImageBuffer& halves) {
    auto image = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, halves.width, halves.height);
    opaqueBytesOf(halves, *image);
    return image;
}

// Owed rows of 16-bit float texels as opaque blue-first bytes, made in bands that stay in the cache
// between the making and the look-ups, instead of a whole frame of texels that goes out to memory
// and comes back. Rows made in order are made on this thread, one band after another.
void opaqueBytesOfRows(const RowsOnUse& rows, ImageBuffer& image) {
    const auto& conversion = OpaqueConversion::get();
    constexpr std::uint32_t bandBytes = 1 << 17;
    const int bandRows = static_cast<int>(std::clamp<std::uint32_t>(bandBytes / std::max(rows.width * 8, 1u), 1, 64));
    const auto convert = [&](int first, int end) {
        // Kept for the next frame's read on this thread.
        thread_local std::shared_ptr<ImageBuffer> band;
        for (int top = first; top < end; top += bandRows) {
            const auto count = static_cast<std::uint32_t>(std::min(bandRows, end - top));
            if (!band || band->width != rows.width || band->height < count)
                band = ImageBuffer::create(DxgiFormat::R16G16B16A16Float, rows.width,
                                           static_cast<std::uint32_t>(bandRows));
            const auto y0 = static_cast<std::uint32_t>(top);
            // Rows of one texel (a clear nothing is drawn over there) take its bytes, converted once.
            if (const auto texel = rows.oneTexel(y0, y0 + count)) {
                std::uint64_t texels[4];
                std::fill_n(texels, 4, *texel);
                std::uint32_t bytes[4];
                conversion.row(reinterpret_cast<const std::uint16_t*>(texels), reinterpret_cast<std::uint8_t*>(bytes),
                               4);
                for (std::uint32_t y = 0; y < count; ++y) fillPixels(image.row(y0 + y), rows.width, bytes[0]);
                continue;
            }
            rows.writeRows(*band, y0, y0 + count, 0);
            for (std::uint32_t y = 0; y < count; ++y)
                conversion.row(reinterpret_cast<const std::uint16_t*>(band->row(y)), image.row(y0 + y), rows.width);
        }
    };
    if (rows.madeInOrder())
        convert(0, static_cast<int>(rows.height));
    else
        Worker::inParallelRowRanges(static_cast<int>(rows.height), 16, convert);
}
std::shared_ptr<ImageBuffer> opaqueBytesOfRows(const RowsOnUse& rows) {
    auto image = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, rows.width, rows.height);
    opaqueBytesOfRows(rows, *image);
    return image;
}

// Rows of a single-sampled 16-bit float frame as they are, read in whatever context is current on
// the calling thread. A reading thread's own context reads through a framebuffer of its own: the
// driver reads a texture for one context at a time, but framebuffers side by side.
class HalfRowReader {
public:
    HalfRowReader(GLuint texture, std::uint32_t width, bool throughFramebuffer, const char* place)
        : texture_(texture), width_(width), throughFramebuffer_(throughFramebuffer), place_(place) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (!throughFramebuffer) return;
        if (!framebuffer()) glCreateFramebuffers(1, &framebuffer());
        glNamedFramebufferTexture(framebuffer(), GL_COLOR_ATTACHMENT0, texture, 0);
        glNamedFramebufferReadBuffer(framebuffer(), GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer());
        Gl::checkError("glBindFramebuffer", place);
    }
    // The texture is let go after the read: an attachment would keep a texture that the frame's
    // context deletes alive.
    ~HalfRowReader() {
        if (throughFramebuffer_) glNamedFramebufferTexture(framebuffer(), GL_COLOR_ATTACHMENT0, 0, 0);
    }
    HalfRowReader(const HalfRowReader&) = delete;
    HalfRowReader& operator=(const HalfRowReader&) = delete;

    // Rows top .. top + count, packed, into out.
    void read(std::uint32_t top, std::uint32_t count, std::uint16_t* out) const {
        if (throughFramebuffer_) {
            // Row 0 of a framebuffer's reads is the texture's first row.
            glReadPixels(0, static_cast<GLint>(top), static_cast<GLsizei>(width_), static_cast<GLsizei>(count), GL_RGBA,
                         GL_HALF_FLOAT, out);
            Gl::checkError("glReadPixels", place_);
        } else {
            glGetTextureSubImage(texture_, 0, 0, static_cast<GLint>(top), 0, static_cast<GLsizei>(width_),
                                 static_cast<GLsizei>(count), 1, GL_RGBA, GL_HALF_FLOAT,
                                 static_cast<GLsizei>(std::size_t{width_} * count * 8), out);
            Gl::checkError("glGetTextureSubImage", place_);
        }
    }

private:
    // Made in the reading thread's context, and gone with it.
    static GLuint& framebuffer() {
        thread_local GLuint name = 0;
        return name;
    }

    GLuint texture_;
    std::uint32_t width_;
    bool throughFramebuffer_;
    const char* place_;
};

// Rows top .. top + rows of a single-sampled 16-bit float frame as opaque blue-first bytes in the
// image, in whatever context is current on the calling thread. Read in bands that stay in the
// cache between the read and the look-ups, instead of a whole frame that goes out to memory and
// comes back.
template <typename NextRows>
void readOpaqueRows(GLuint texture, std::uint32_t width, ImageBuffer& image, bool throughFramebuffer, const char* place,
                    const NextRows& nextRows) {
    const auto& conversion = OpaqueConversion::get();
    constexpr std::uint32_t bandBytes = 1 << 18;
    const std::uint32_t bandRows = std::max<std::uint32_t>(bandBytes / std::max(width * 8, 1u), 1);
    thread_local std::vector<std::uint16_t> band; // kept for the next frame's read on this thread
    const HalfRowReader reader(texture, width, throughFramebuffer, place);
    std::uint32_t top = 0, end = 0;
    while (nextRows(top, end)) {
        for (std::uint32_t row = top; row < end; row += bandRows) {
            const std::uint32_t count = std::min(bandRows, end - row);
            if (band.size() < std::size_t{width} * count * 4) band.resize(std::size_t{width} * count * 4);
            reader.read(row, count, band.data());
            for (std::uint32_t y = 0; y < count; ++y)
                conversion.row(band.data() + std::size_t{y} * width * 4, image.row(row + y), width);
        }
    }
}

// Waits on this thread's context until the draws before the fence, made in another context, are
// done: a sharing context sees them only then.
void waitFor(GLsync fence, const char* place) {
    for (;;) {
        switch (glClientWaitSync(fence, 0, 1'000'000'000)) {
        case GL_ALREADY_SIGNALED:
        case GL_CONDITION_SATISFIED: return;
        case GL_TIMEOUT_EXPIRED: continue;
        default:
            Gl::checkError("glClientWaitSync", place);
            throw System::buildLibraryErrorException("glClientWaitSync", place, GL_WAIT_FAILED, "the wait failed");
        }
    }
}

// The fewest frame rows a reading thread takes at a time: about one band of its reads.
constexpr std::uint32_t readRowsPerTake = 16;

// A frame's rows dealt out to threads that read them at once, each taking the next rows when it
// comes free. The threads start apart (waking one takes from tens of microseconds to milliseconds
// on a virtual machine): fixed shares would leave the frame waiting for the last thread woken, while
// here the first ones take more. The takes shrink towards the end, so that the threads end
// together.
class RowDealer {
public:
    RowDealer(std::uint32_t rows, unsigned threads, std::uint32_t fewest)
        : rows_(rows), parts_(2 * std::max(threads, 1u)), fewest_(std::max(fewest, 1u)) {}

    // The next rows [top, end); false when every row is taken.
    bool operator()(std::uint32_t& top, std::uint32_t& end) const {
        std::uint32_t next = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (next >= rows_) return false;
            const std::uint32_t left = rows_ - next;
            const std::uint32_t count = std::min(left, std::max(fewest_, left / parts_));
            if (next_.compare_exchange_weak(next, next + count, std::memory_order_relaxed)) {
                top = next;
                end = next + count;
                return true;
            }
        }
    }
    // Whether rows are left to take.
    bool left() const { return next_.load(std::memory_order_relaxed) < rows_; }

private:
    mutable std::atomic<std::uint32_t> next_{0};
    const std::uint32_t rows_;
    const std::uint32_t parts_;
    const std::uint32_t fewest_;
};

// A fence after the draws so far, sent on its way: other contexts see the draws once it is done.
GLsync fenceAfterDraws(const char* place) {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    Gl::checkError("glFenceSync", place);
    glFlush(); // the other contexts wait for the fence, which only a flush sends on its way
    return fence;
}

// The same over the whole frame, its rows shared out between the calling thread (which holds the
// frame's context) and the readers, so that the driver's copies run side by side.
void readOpaqueRowsInParallel(Gl::ContextThreads& readers, GLuint texture, std::uint32_t width, std::uint32_t height,
                              ImageBuffer& image, const char* place) {
    struct Deleted {
        GLsync fence;
        ~Deleted() { glDeleteSync(fence); }
    } deleted{fenceAfterDraws(place)};
    RowDealer dealer(height, readers.size() + 1, readRowsPerTake);
    readers.run([&](unsigned index) {
        if (!dealer.left()) return;
        if (index != 0) waitFor(deleted.fence, place);
        readOpaqueRows(texture, width, image, index != 0, place, dealer);
    });
}

// Fitted rows a take of the processor's threads: few enough hand-offs that waking them pays.
constexpr int fittedRowsPerTake = 16;

// The fitted image of 16-bit float texels held on the processor, its rows shared out between the
// row helpers: each converts the frame rows its fitted rows read, a band at a time.
void fitOpaqueBytesOf(const ImageBuffer& halves, const FrameFit& fit, ImageBuffer& image) {
    const auto& conversion = OpaqueConversion::get();
    if (conversion.blendsHalves() && fit.fitsHalves()) {
        Worker::inParallelRowRanges(static_cast<int>(fit.height()), fittedRowsPerTake, [&](int first, int end) {
            fit.fitHalfRows(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end), image,
                            conversion.opaque(), [&](std::uint32_t top, std::uint32_t) {
                                return FrameFit::HalfRows{reinterpret_cast<const std::uint16_t*>(halves.row(top)),
                                                          halves.pitch / 2, halves.height - top};
                            });
        });
        return;
    }
    Worker::inParallelRowRanges(static_cast<int>(fit.height()), fittedRowsPerTake, [&](int first, int end) {
        fit.fitRows(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end), image,
                    [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                        for (std::uint32_t y = 0; y < count; ++y)
                            conversion.row(reinterpret_cast<const std::uint16_t*>(halves.row(top + y)), out + y * pitch,
                                           halves.width);
                    });
    });
}

// The same for owed rows, made a band at a time as the fitted rows read them.
void fitOpaqueBytesOfRows(const RowsOnUse& rows, const FrameFit& fit, ImageBuffer& image) {
    const auto& conversion = OpaqueConversion::get();
    const bool halves = conversion.blendsHalves() && fit.fitsHalves();
    const auto fitRange = [&](int first, int end) {
        thread_local std::shared_ptr<ImageBuffer> band; // kept for the next frame's read on this thread
        if (halves) {
            std::uint64_t texel = 0;
            fit.fitHalfRows(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end), image,
                            conversion.opaque(), [&](std::uint32_t top, std::uint32_t count) {
                                if (const auto one = rows.oneTexel(top, top + count)) {
                                    texel = *one;
                                    return FrameFit::HalfRows{reinterpret_cast<const std::uint16_t*>(&texel), 0, count};
                                }
                                if (!band || band->width != rows.width || band->height < count)
                                    band = ImageBuffer::create(DxgiFormat::R16G16B16A16Float, rows.width,
                                                               std::max(count, 16u));
                                rows.writeRows(*band, top, top + count, 0);
                                return FrameFit::HalfRows{reinterpret_cast<const std::uint16_t*>(band->row(0)),
                                                          band->pitch / 2, count};
                            });
            return;
        }
        fit.fitRows(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end), image,
                    [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                        if (const auto texel = rows.oneTexel(top, top + count)) {
                            std::uint64_t texels[4];
                            std::fill_n(texels, 4, *texel);
                            std::uint32_t bytes[4];
                            conversion.row(reinterpret_cast<const std::uint16_t*>(texels),
                                           reinterpret_cast<std::uint8_t*>(bytes), 4);
                            for (std::uint32_t y = 0; y < count; ++y) fillPixels(out + y * pitch, rows.width, bytes[0]);
                            return;
                        }
                        if (!band || band->width != rows.width || band->height < count)
                            band = ImageBuffer::create(DxgiFormat::R16G16B16A16Float, rows.width, std::max(count, 16u));
                        rows.writeRows(*band, top, top + count, 0);
                        for (std::uint32_t y = 0; y < count; ++y)
                            conversion.row(reinterpret_cast<const std::uint16_t*>(band->row(y)), out + y * pitch,
                                           rows.width);
                    });
    };
    if (rows.madeInOrder())
        fitRange(0, static_cast<int>(fit.height()));
    else
        Worker::inParallelRowRanges(static_cast<int>(fit.height()), fittedRowsPerTake, fitRange);
}

// The same for a frame in its texture: the fitted rows shared out between the calling thread and
// the readers, each reading the frame rows its share reads.
void fitOpaqueRows(Gl::ContextThreads* readers, GLuint texture, const FrameFit& fit, ImageBuffer& image,
                   const char* place) {
    const auto& conversion = OpaqueConversion::get();
    const std::uint32_t width = fit.frameWidth();
    // Fitted rows as nextRows deals them out.
    const auto fitTakes = [&](bool throughFramebuffer, const auto& nextRows) {
        thread_local std::vector<std::uint16_t> band; // kept for the next frame's read on this thread
        const HalfRowReader reader(texture, width, throughFramebuffer, place);
        const bool halves = conversion.blendsHalves() && fit.fitsHalves();
        std::uint32_t first = 0, end = 0;
        while (nextRows(first, end)) {
            if (halves) {
                fit.fitHalfRows(first, end, image, conversion.opaque(), [&](std::uint32_t top, std::uint32_t count) {
                    if (band.size() < std::size_t{width} * count * 4) band.resize(std::size_t{width} * count * 4);
                    reader.read(top, count, band.data());
                    return FrameFit::HalfRows{band.data(), std::size_t{width} * 4, count};
                });
                continue;
            }
            fit.fitRows(first, end, image,
                        [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                            band.resize(std::size_t{width} * count * 4);
                            reader.read(top, count, band.data());
                            for (std::uint32_t y = 0; y < count; ++y)
                                conversion.row(band.data() + std::size_t{y} * width * 4, out + y * pitch, width);
                        });
        }
    };
    if (!readers) {
        RowDealer whole(fit.height(), 1, fit.height());
        return fitTakes(false, whole);
    }
    struct Deleted {
        GLsync fence;
        ~Deleted() { glDeleteSync(fence); }
    } deleted{fenceAfterDraws(place)};
    // A take of fitted rows starts its two frame rows afresh: not too small a take.
    RowDealer dealer(fit.height(), readers->size() + 1, fittedRowsPerTake / 2);
    readers->run([&](unsigned index) {
        if (!dealer.left()) return;
        if (index != 0) waitFor(deleted.fence, place);
        fitTakes(index != 0, dealer);
    });
}

} // namespace

RenderBuffer::RenderBuffer() : TextureImage(Direct3DService::get()) {
    format = service_.pixelFormat;
    samples = service_.sampleDesc.count;
}

RenderBuffer::~RenderBuffer() {
    auto lock = service_.lock();
    dropHelpers();
    lights.clear();
    releaseTexture();
}

void RenderBuffer::createTexture2D(std::uint32_t newWidth, std::uint32_t newHeight) {
    if (newWidth == width && newHeight == height && (hasTexture() || newWidth == 0 || newHeight == 0)) {
        return;
    }
    auto lock = service_.lock();
    dropHelpers();
    // A frame composed on the processor and read from there takes no texture at all.
    allocateClearedOnFirstUse(newWidth, newHeight, format, samples, true, "Media::RenderBuffer::createTexture2D");
}

void RenderBuffer::createTextureToOverwrite(std::uint32_t newWidth, std::uint32_t newHeight) {
    if (newWidth == width && newHeight == height && (hasTexture() || newWidth == 0 || newHeight == 0)) {
        return;
    }
    auto lock = service_.lock();
    dropHelpers();
    allocate(newWidth, newHeight, format, samples, true, "Media::RenderBuffer::createTextureToOverwrite");
}

UnorderedAccessView RenderBuffer::createUnorderedAccessView() {
    if (unorderedAccess_ && unorderedAccessGeneration_ == generation() && hasTexture()) return unorderedAccess_;
    constexpr const char* place = "Media::RenderBuffer::createUnorderedAccessView";
    auto lock = service_.lock();
    if (samples > 1) {
        // Image load and store on a multisampled texture would address single samples, not pixels.
        throw System::buildLibraryErrorException("glBindImageTexture", place, GL_INVALID_OPERATION,
                                                 "a multisampled frame cannot be an unordered-access view");
    }
    if (!hasTexture() || !isRenderable()) {
        throw System::buildLibraryErrorException("glBindImageTexture", place, GL_INVALID_OPERATION,
                                                 "the image is not an unordered-access view");
    }
    unorderedAccess_ = GlAccess::unorderedAccessView(GlAccess::texture(*this));
    unorderedAccessGeneration_ = generation();
    return unorderedAccess_;
}

void RenderBuffer::dropHelpers() {
    keptCopy_.reset();
    depthBuffer_.reset();
    depthBuffer2_.reset();
    tempBuffer_.reset();
    floatBuffer_.reset();
    floatBuffer2_.reset();
}

bool RenderBuffer::hasHelperImages() const {
    return depthBuffer_ || depthBuffer2_ || tempBuffer_ || floatBuffer_ || floatBuffer2_;
}

ResourceBuffer& RenderBuffer::helper(std::unique_ptr<ResourceBuffer>& slot, DxgiFormat helperFormat,
                                     const float clearValue[4]) {
    if (!slot) {
        slot = makeResourceBuffer(width, height, helperFormat);
        slot->clear(clearValue);
    }
    return *slot;
}

ResourceBuffer& RenderBuffer::getDepthBuffer() { return helper(depthBuffer_, DxgiFormat::R32Float, farDepth); }
ResourceBuffer& RenderBuffer::getDepthBuffer2() { return helper(depthBuffer2_, DxgiFormat::R32Float, farDepth); }
ResourceBuffer& RenderBuffer::getTempBuffer() { return helper(tempBuffer_, format, transparent); }
ResourceBuffer& RenderBuffer::getFloatBuffer() { return helper(floatBuffer_, DxgiFormat::R16G16B16A16Float, noNormal); }
ResourceBuffer& RenderBuffer::getFloatBuffer2() {
    return helper(floatBuffer2_, DxgiFormat::R16G16B16A16Float, noNormal);
}

std::unique_ptr<ResourceBuffer> RenderBuffer::createResourceBuffer(bool copyDirectly) {
    auto lock = service_.lock();
    auto image = makeResourceBuffer(width, height, service_.pixelFormat);
    copyInto(*image, copyDirectly);
    return image;
}

ResourceBuffer& RenderBuffer::copyToKeptBuffer() {
    return copyToKeptBuffer(0, 0, static_cast<int>(width), static_cast<int>(height));
}

ResourceBuffer& RenderBuffer::copyToKeptBuffer(int x, int y, int regionWidth, int regionHeight) {
    auto lock = service_.lock();
    if (!keptCopy_) keptCopy_ = makeResourceBuffer(width, height, service_.pixelFormat);
    copyRegionInto(*keptCopy_, x, y, regionWidth, regionHeight);
    return *keptCopy_;
}

void RenderBuffer::copyRegionInto(ResourceBuffer& image, int x, int y, int regionWidth, int regionHeight) {
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + regionWidth, static_cast<int>(width));
    const int bottom = std::min(y + regionHeight, static_cast<int>(height));
    if (!hasTexture() || right <= left || bottom <= top) return;
    if (samples > 1) {
        GLuint target = GlAccess::name(image.createRenderTargetView());
        glBlitNamedFramebuffer(GlAccess::name(createRenderTargetView()), target, left, top, right, bottom, left, top,
                               right, bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        Gl::checkError("glBlitNamedFramebuffer", "Media::RenderBuffer::copyToKeptBuffer");
        return;
    }
    glCopyImageSubData(GlAccess::texture(*this), GL_TEXTURE_2D, 0, left, top, 0, GlAccess::texture(image),
                       GL_TEXTURE_2D, 0, left, top, 0, right - left, bottom - top, 1);
}

void RenderBuffer::copyInto(ResourceBuffer& image, bool copyDirectly) {
    if (!hasTexture()) {
        return;
    }
    if (samples > 1) {
        GLuint target = GlAccess::name(image.createRenderTargetView());
        glBlitNamedFramebuffer(GlAccess::name(createRenderTargetView()), target, 0, 0, static_cast<GLint>(width),
                               static_cast<GLint>(height), 0, 0, static_cast<GLint>(width), static_cast<GLint>(height),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        Gl::checkError("glBlitNamedFramebuffer", "Media::RenderBuffer::createResourceBuffer");
        return;
    }
    if (!copyDirectly) {
        // Colour kept, alpha forced to 1.
        DrawResources::get().shaders.image(Shader::Opaque).drawFromRenderBuffer(image, *this);
        return;
    }
    glCopyImageSubData(GlAccess::texture(*this), GL_TEXTURE_2D, 0, 0, 0, 0, GlAccess::texture(image), GL_TEXTURE_2D, 0,
                       0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1);
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImageBuffer() {
    constexpr const char* place = "Media::RenderBuffer::readImageBuffer";
    if (samples > 1) {
        auto resolved = createResourceBuffer(true);
        auto image = resolved->readBack(place);
        image->format = format;
        return image;
    }
    return readBack(place);
}

std::shared_ptr<ImageBuffer> RenderBuffer::readYuy2ImageBuffer() {
    auto source = readImageBuffer();
    auto packed = ImageBuffer::create(DxgiFormat::Yuy2, width, height);
    // An odd last pixel has no partner: its luma is repeated rather than read from the padding.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source->row(y);
        std::uint8_t* out = packed->row(y);
        for (std::uint32_t x = 0; x < width; x += 2) {
            const std::uint8_t* first = in + x * 4;
            std::uint8_t secondY = x + 1 < width ? in[(x + 1) * 4] : first[0];
            out[x * 2 + 0] = first[0];
            out[x * 2 + 1] = first[1];
            out[x * 2 + 2] = secondY;
            out[x * 2 + 3] = first[2];
        }
    }
    return packed;
}

// The copies of the image types that go through the built-in shaders.

std::shared_ptr<ImageBuffer> RenderBuffer::createImageBuffer(DxgiFormat target, bool straightAlpha) {
    if (target == DxgiFormat::Yuy2 || target == DxgiFormat::R16G16B16A16Snorm) {
        return ResourceConvert().convert(*this, target);
    }
    auto lock = service_.lock();
    if (readsOpaqueOnProcessor(target)) return readOpaqueBytes();
    std::size_t shader = Shader::Copy;
    if (target == DxgiFormat::R8G8B8A8Unorm || target == DxgiFormat::B8G8R8A8Unorm) {
        shader = straightAlpha ? Shader::StraightAlpha : Shader::ValidPremultiplied;
    } else if (target == DxgiFormat::B8G8R8X8Unorm) {
        shader = Shader::Opaque;
    }
    // A swapped copy holds the bytes of the format asked for.
    auto copy = drawnCopy(target, DrawResources::get().shaders.image(shader));
    if (!hasTexture() || copy->format != DxgiFormat::R8G8B8A8Unorm) {
        auto image = copy->readImageBuffer();
        image->format = target;
        return image;
    }
    // The draw wrote every byte of the 8-bit copy, and the read writes every byte of the image.
    auto image = ImageStore::get()->take(target, width, height);
    copy->readEightBitInto(*image);
    return image;
}

bool RenderBuffer::readsOpaqueOnProcessor(DxgiFormat target) const {
    return target == DxgiFormat::B8G8R8X8Unorm && format == DxgiFormat::R16G16B16A16Float && samples == 1 &&
           hasTexture();
}

std::shared_ptr<ImageBuffer> RenderBuffer::readOpaqueBytes() {
    constexpr const char* place = "Media::RenderBuffer::readOpaqueBytes";
    auto lock = service_.lock();
    OpaqueConversion::get(); // made here, under the lock, before rows convert on other threads
    if (auto rows = rowsOwed()) return opaqueBytesOfRows(*rows);
    if (heldOnProcessor()) return opaqueBytesOf(*readPixels(place));
    auto image = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, width, height);
    readOpaqueBytesInto(*image);
    return image;
}

void RenderBuffer::readOpaqueBytesInto(ImageBuffer& image) {
    constexpr const char* place = "Media::RenderBuffer::readOpaqueBytes";
    auto lock = service_.lock();
    OpaqueConversion::get(); // made here, under the lock, before rows convert on other threads
    if (auto rows = rowsOwed()) return opaqueBytesOfRows(*rows, image);
    if (heldOnProcessor()) return opaqueBytesOf(*readPixels(place), image);
    const GLuint texture = GlAccess::texture(*this); // zeroed first when it owes that
    if (auto* readers = service_.frameReaders())
        readOpaqueRowsInParallel(*readers, texture, width, height, image, place);
    else
        readOpaqueRows(texture, width, image, false, place, RowDealer(height, 1, height));
}

void RenderBuffer::readOpaqueInto(ImageBuffer& image) {
    constexpr const char* place = "Media::RenderBuffer::readOpaqueInto";
    if (image.width != width || image.height != height || image.pitch % 4 != 0 ||
        std::size_t{image.pitch} * height > image.data.size())
        throw System::buildMessageException(place, "the image does not fit the frame.");
    auto lock = service_.lock();
    if (!hasTexture()) {
        std::memset(image.data.data(), 0, image.data.size());
        return;
    }
    if (readsOpaqueOnProcessor(DxgiFormat::B8G8R8X8Unorm)) return readOpaqueBytesInto(image);
    // Another pixel format, or a multisampled frame: the opaque copy on the GPU, whose swapped
    // bytes read back as they are.
    drawnCopy(DxgiFormat::B8G8R8X8Unorm, DrawResources::get().shaders.image(Shader::Opaque))->readEightBitInto(image);
}

void RenderBuffer::readOpaqueFittedInto(ImageBuffer& image, const FrameFit& fit) {
    constexpr const char* place = "Media::RenderBuffer::readOpaqueFittedInto";
    if (fit.frameWidth() != width || fit.frameHeight() != height || image.width != fit.width() ||
        image.height != fit.height() || image.pitch % 4 != 0 ||
        std::size_t{image.pitch} * image.height > image.data.size())
        throw System::buildMessageException(place, "the image does not fit the frame.");
    auto lock = service_.lock();
    if (!hasTexture()) {
        std::memset(image.data.data(), 0, image.data.size());
        return;
    }
    if (!readsOpaqueOnProcessor(DxgiFormat::B8G8R8X8Unorm)) {
        // The whole frame through the opaque copy on the GPU, fitted after.
        auto whole = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, width, height);
        readOpaqueInto(*whole);
        fit.fitRows(0, fit.height(), image,
                    [&](std::uint32_t top, std::uint32_t count, std::uint8_t* out, std::size_t pitch) {
                        for (std::uint32_t y = 0; y < count; ++y)
                            std::memcpy(out + y * pitch, whole->row(top + y), std::size_t{width} * 4);
                    });
        return;
    }
    OpaqueConversion::get(); // made here, under the lock, before rows convert on other threads
    if (auto rows = rowsOwed()) return fitOpaqueBytesOfRows(*rows, fit, image);
    if (heldOnProcessor()) return fitOpaqueBytesOf(*readPixels(place), fit, image);
    const GLuint texture = GlAccess::texture(*this); // zeroed first when it owes that
    fitOpaqueRows(service_.fitReaders(), texture, fit, image, place);
}

FrameReadBack RenderBuffer::readForImageBuffer(DxgiFormat target, bool straightAlpha) {
    constexpr const char* place = "Media::RenderBuffer::readForImageBuffer";
    FrameReadBack read;
    {
        auto lock = service_.lock();
        if (readsOpaqueOnProcessor(target) && heldOnProcessor()) {
            // The texels the frame holds on the processor, converted where image() runs.
            OpaqueConversion::get(); // made here, under the lock, before a conversion runs without it
            if (auto rows = rowsOwed())
                read.rows_ = std::move(rows);
            else
                read.halves_ = readPixels(place);
            return read;
        }
        if (readsOpaqueOnProcessor(target) && service_.frameReaders()) {
            // Read and converted by several threads at once, sooner than the read alone on this one.
            read.image_ = readOpaqueBytes();
            return read;
        }
        if (readsOpaqueOnProcessor(target)) {
            OpaqueConversion::get(); // made here, under the lock, before a conversion runs without it
            auto halves = ImageStore::get()->take(DxgiFormat::R16G16B16A16Float, width, height);
            const GLuint texture = GlAccess::texture(*this); // zeroed first when it owes that
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(halves->pitch / 8));
            glGetTextureImage(texture, 0, GL_RGBA, GL_HALF_FLOAT,
                              static_cast<GLsizei>(std::size_t{halves->pitch} * height), halves->data.data());
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            Gl::checkError("glGetTextureImage", place);
            read.halves_ = std::move(halves);
            return read;
        }
    }
    read.image_ = createImageBuffer(target, straightAlpha);
    return read;
}

// A frame's texture handed over to be read by the reading threads, with the fence after its
// draws. Its texture and fence go back under the GPU lock, which the thread that reads does not
// hold: at the service's next flush.
struct FrameReadBack::HandedOver {
    std::shared_ptr<RenderBuffer> frame;
    GLuint texture = 0; // the frame's
    GLsync fence = nullptr;
    Gl::ContextThreads* readers = nullptr; // the service's, which outlive its frames' reads

    HandedOver() = default;
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    ~HandedOver() {
        if (!Direct3DService::exists()) {
            // The context went with the service, and the texture and fence with it.
            new std::shared_ptr<RenderBuffer>(
                std::move(frame)); // never destroyed: it would lock a service that is gone
            return;
        }
        Direct3DService::get().runAtNextFlush([frame = std::move(frame), fence = fence]() mutable {
            glDeleteSync(fence);
            frame.reset();
        });
    }
};

FrameReadBack RenderBuffer::handOverForImageBuffer(DxgiFormat target, bool straightAlpha) {
    constexpr const char* place = "Media::RenderBuffer::handOverForImageBuffer";
    auto lock = service_.lock();
    Gl::ContextThreads* readers = readsOpaqueOnProcessor(target) ? service_.frameReaders() : nullptr;
    if (!readers || heldOnProcessor()) return readForImageBuffer(target, straightAlpha);
    OpaqueConversion::get(); // made here, under the lock, before rows convert on other threads
    auto handedOver = std::make_shared<FrameReadBack::HandedOver>();
    handedOver->texture = GlAccess::texture(*this); // zeroed first when it owes that
    handedOver->frame = std::make_shared<RenderBuffer>();
    handedOver->readers = readers;
    GlAccess::moveTexture(*this, *handedOver->frame);
    handedOver->fence = fenceAfterDraws(place);
    FrameReadBack read;
    read.handedOver_ = std::move(handedOver);
    return read;
}

std::shared_ptr<ImageBuffer> FrameReadBack::image() {
    if (handedOver_) {
        constexpr const char* place = "Media::FrameReadBack::image";
        const RenderBuffer& frame = *handedOver_->frame;
        const GLuint texture = handedOver_->texture;
        auto image = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, frame.width, frame.height);
        Gl::ContextThreads& readers = *handedOver_->readers;
        // This thread has no context: the reading threads take every row.
        RowDealer dealer(frame.height, readers.size(), readRowsPerTake);
        readers.run([&](unsigned index) {
            if (index == 0 || !dealer.left()) return;
            waitFor(handedOver_->fence, place);
            readOpaqueRows(texture, frame.width, *image, true, place, dealer);
        });
        handedOver_.reset();
        image_ = std::move(image);
    }
    if (halves_) {
        image_ = opaqueBytesOf(*halves_);
        halves_.reset(); // its memory goes back to the store for the next read
    }
    if (rows_) {
        image_ = opaqueBytesOfRows(*rows_);
        rows_.reset();
    }
    return image_;
}

void RenderBuffer::readEightBitInto(ImageBuffer& image) {
    constexpr const char* place = "Media::RenderBuffer::readEightBitInto";
    if (format != DxgiFormat::R8G8B8A8Unorm || samples != 1 || !hasTexture() || image.width != width ||
        image.height != height || image.pitch % 4 != 0 || std::size_t{image.pitch} * height > image.data.size())
        throw System::buildMessageException(place, "the image does not fit the frame.");
    auto lock = service_.lock();
    const GLuint texture = GlAccess::texture(*this); // zeroed first when it owes that
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image.pitch / 4));
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(std::size_t{image.pitch} * height),
                      image.data.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    Gl::checkError("glGetTextureImage", place);
}

std::unique_ptr<RenderBuffer> RenderBuffer::drawnCopy(DxgiFormat target, PixelShader& shader) {
    // A blue-first format is drawn swapped into an RGBA image of the same bytes; the draw writes
    // every pixel, so the copy's texture is not zeroed first. The lock is held throughout: the
    // swap is set on the frame's texture outside the draw, and a GL call without the context
    // current goes nowhere.
    auto lock = service_.lock();
    const bool swap = blueFirst(target);
    auto copy = std::make_unique<RenderBuffer>();
    copy->format = swap ? DxgiFormat::R8G8B8A8Unorm : target;
    copy->samples = 1;
    if (!hasTexture()) {
        copy->createTexture2D(width, height);
        return copy;
    }
    copy->createTextureToOverwrite(width, height);
    // Shaders read single texels: a multisampled frame is resolved first.
    std::unique_ptr<ResourceBuffer> resolved;
    ShaderResourceView view;
    if (samples > 1) {
        resolved = createResourceBuffer(true);
        view = resolved->createShaderResourceView();
    } else {
        view = createShaderResourceView();
    }
    std::optional<SwappedRedBlue> swapped;
    if (swap) swapped.emplace(view);
    shader.drawView(*copy, view, nullptr);
    return copy;
}

void prepareFrameRenders(std::uint32_t width, std::uint32_t height) {
    constexpr const char* place = "Media::prepareFrameRenders";
    if (width == 0 || height == 0 || !Direct3DService::exists()) return;
    Direct3DService& service = Direct3DService::get();
    Gl::ContextThreads* readers = service.startFrameReaders();
    if (!readers) return;
    // Settled when the context was made, and read here without the lock, which the rendering
    // thread may be holding.
    const DxgiFormat format = service.pixelFormat;
    const bool spirv = service.loadsSpirv();
    const GlFormat* entry = findGlFormat(format);
    // The pool keeps single-sampled textures only.
    TexturePool* pool = service.sampleDesc.count > 1 || !entry || entry->internalFormat == 0 || entry->widthDivisor != 1
                            ? nullptr
                            : service.texturePool();
    readers->run([&](unsigned index) {
        if (index == 0) {
            // This thread has no context: it faults in the memory of the first read instead of
            // the reading threads. The image gives its memory back to the store as it goes.
            auto image = ImageStore::get()->take(DxgiFormat::B8G8R8X8Unorm, width, height);
            std::memset(image->data.data(), 0, image->data.size());
            return;
        }
        if (index == 1) {
            // First, so that the set-up is made before the render's first link: any built-in
            // program does, since what is made ready is the driver's, and this program goes.
            const ShaderBytecode& code = ShaderCompile::compileVariant(Shader::objectPixelVariants[0]);
            // The form that keeps the colours of an upright still (a title, a picture) sampled on
            // its second frame, compiled while the compiler is at hand: compiled then, it built
            // the compiler's tables again beside the frames in flight.
            ShaderCompile::compileVariant(Shader::objectPixelVariants[Shader::ObjectTexturedKnownGridKeep]);
            const Gl::SpirvModule module(code.words, code.language);
            const std::vector<std::uint32_t> words = module.specialise({});
            const Gl::Program program =
                spirv ? Gl::linkSpirv(Gl::ShaderStage::Fragment, words, module.reflection().entryPoint, place)
                      : Gl::linkGlsl(Gl::ShaderStage::Fragment, Gl::translateToGlsl(words, place), place);
        }
        // A render holds two frame-sized textures (its frame, and the frame handed over to be read,
        // whose texture comes back before the next frame takes one), and its first frame makes
        // its own before this arrives: one more covers the other, where more left a frame's memory
        // idle in the pool until it was passed over often enough to go.
        constexpr unsigned texturesAhead = 1;
        if (pool && index <= texturesAhead) {
            // The driver zeroes it here, beside the render.
            Gl::Texture texture =
                makeTexture2D(*entry, static_cast<GLsizei>(width), static_cast<GLsizei>(height), place);
            glFinish(); // made whole before the rendering context takes it
            const std::size_t bytes = std::size_t{width} * height * std::max(entry->cpuBytesPerPixel, 4u);
            pool->arrive({format, width, height}, bytes, {std::move(texture), {}});
        }
    });
}

} // namespace Media
