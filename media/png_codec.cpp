#include "media/png_codec.h"

#include "foundation/exception.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace Media {
namespace {

// 72 DPI in the pixels per metre that PNG stores.
constexpr png_uint_32 pixelsPerMetreAt72Dpi = 2835;

// What libpng's callbacks report to the code that called it. libpng ends a failed call with a
// longjmp back to the guarded call below, so everything that must survive the jump lives here.
struct Session {
    std::string_view place;
    const char* call = "";
    std::string message;

    System::Exception failure() const {
        return System::buildLibraryErrorException(call, place, 0, message.empty() ? "unknown error" : message);
    }
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* session = static_cast<Session*>(png_get_error_ptr(png));
    try {
        session->message = message ? message : "";
    } catch (...) {
        // Keep the call's name; the message is lost with the memory.
    }
    png_longjmp(png, 1);
}

// Warnings (an odd colour profile, a late chunk) do not stop the image.
void onWarning(png_structp, png_const_charp) {}

// Runs libpng calls; false when one of them failed (the session holds which and why). The body
// must not hold objects with destructors across libpng calls: the jump would skip them.
template <typename Body>
bool guarded(png_structp png, Body& body) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    body();
    return true;
}

} // namespace

struct PngReader::State : Session {
    std::string_view bytes;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<ImageBuffer> image;
    std::vector<png_bytep> rows;

    ~State() { png_destroy_read_struct(&png, &info, nullptr); }
};

namespace {

void readBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngReader::State*>(png_get_io_ptr(png));
    if (length > state->bytes.size() - state->offset) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
}

} // namespace

PngReader::PngReader(std::string_view bytes, std::string_view place) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.place = place;
    state.bytes = bytes;
    state.call = "png_create_read_struct";
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<Session*>(&state), onError, onWarning);
    if (!state.png) {
        state.message = "out of memory";
        throw state.failure();
    }
    auto body = [&state] {
        state.call = "png_create_info_struct";
        state.info = png_create_info_struct(state.png);
        if (!state.info) {
            png_error(state.png, "out of memory");
        }
        png_set_read_fn(state.png, &state, readBytes);
        // The caller judges the size; libpng's own limit (a million pixels a side) would speak first.
        png_set_user_limits(state.png, 0x7fffffff, 0x7fffffff);
        state.call = "png_read_info";
        png_read_info(state.png, state.info);
        state.width = png_get_image_width(state.png, state.info);
        state.height = png_get_image_height(state.png, state.info);
    };
    if (!guarded(state.png, body)) {
        throw state.failure();
    }
}

PngReader::~PngReader() = default;

std::uint32_t PngReader::width() const { return state_->width; }
std::uint32_t PngReader::height() const { return state_->height; }

std::shared_ptr<ImageBuffer> PngReader::decode() {
    State& state = *state_;
    // Made before the guarded calls: they must not create objects that a jump would skip.
    state.image = ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, state.width, state.height);
    state.rows.resize(state.height);
    for (std::uint32_t y = 0; y < state.height; ++y) {
        state.rows[y] = state.image->row(y);
    }
    auto body = [&state] {
        png_structp png = state.png;
        png_infop info = state.info;
        const int colorType = png_get_color_type(png, info);
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        state.call = "png_read_update_info";
        png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(png);
        if (!(colorType & PNG_COLOR_MASK_COLOR)) {
            png_set_gray_to_rgb(png);
        }
        if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) {
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != static_cast<png_size_t>(state.width) * 4) {
            png_error(png, "unexpected row layout");
        }
        state.call = "png_read_image";
        png_read_image(png, state.rows.data());
        state.call = "png_read_end";
        png_read_end(png, nullptr);
    };
    if (!guarded(state.png, body)) {
        state.image.reset();
        throw state.failure();
    }
    return std::move(state.image);
}

namespace {

struct PngWriter : Session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string bytes;
    std::vector<std::uint8_t> row;

    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    try {
        writer->bytes.append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void flushBytes(png_structp) {}

} // namespace

std::string encodePng(std::uint32_t width, std::uint32_t height, bool alpha, const PngRowSource& rows,
                      std::string_view place) {
    PngWriter writer;
    writer.place = place;
    writer.row.resize(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
    writer.call = "png_create_write_struct";
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, static_cast<Session*>(&writer), onError, onWarning);
    if (!writer.png) {
        writer.message = "out of memory";
        throw writer.failure();
    }
    auto body = [&writer, width, height, alpha, &rows] {
        png_structp png = writer.png;
        writer.call = "png_create_info_struct";
        writer.info = png_create_info_struct(png);
        if (!writer.info) {
            png_error(png, "out of memory");
        }
        png_set_write_fn(png, &writer, writeBytes, flushBytes);
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        writer.call = "png_set_IHDR";
        png_set_IHDR(png, writer.info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        writer.call = "png_set_pHYs";
        png_set_pHYs(png, writer.info, pixelsPerMetreAt72Dpi, pixelsPerMetreAt72Dpi, PNG_RESOLUTION_METER);
        writer.call = "png_write_info";
        png_write_info(png, writer.info);
        writer.call = "png_write_row";
        for (std::uint32_t y = 0; y < height; ++y) {
            rows(y, writer.row.data());
            png_write_row(png, writer.row.data());
        }
        writer.call = "png_write_end";
        png_write_end(png, writer.info);
    };
    if (!guarded(writer.png, body)) {
        throw writer.failure();
    }
    return std::move(writer.bytes);
}

} // namespace Media
