/*
 * Turns still pictures into straight-alpha RGBA buffers and writes 32-bit pixel rows out as PNG or
 * JPEG. Loading goes by a file's leading bytes, not by its name: PNG and JPEG data is decoded from
 * memory, and what is left, CMYK JPEGs included, is read again from its path by GdkPixbuf. Sizes
 * are checked before a decode starts. Cairo surfaces and one of the save sources hold
 * premultiplied colour, so the conversions sit at those two borders. Calls share no state.
 */
#include "media/image_service.h"

#include "foundation/exception.h"
#include "foundation/file.h"
#include "media/file_bytes.h"
#include "media/jpeg_codec.h"
#include "media/png_codec.h"
#include "media/png_resources.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Media {
namespace {

constexpr std::string_view loadPlace = "Media::ImageService::loadFromFile";
constexpr std::string_view savePlace = "Media::ImageService::saveToFile";
constexpr std::string_view resourcePlace = "Media::ImageService::loadFromResource";

// The hex escape ends at P, which is no hex digit, and the eight bytes hold no zero, so the view
// covers the whole signature.
constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n";

// substr shortens itself to what is there, so an empty or truncated file compares unequal instead
// of being read past its end.
bool isPng(std::string_view bytes) { return bytes.substr(0, pngSignature.size()) == pngSignature; }

bool isJpeg(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff"; }

// The caller must make sure that four bytes exist at `at`. The unsigned cast keeps bytes above 127
// from sign-extending over the higher ones; 00 00 01 00 gives 256.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// Refuses a side of 0 or above the limit before any pixel is decoded.
void checkSize(std::int64_t width, std::int64_t height, std::string_view place) {
    // The parameters are 64-bit so that a header value such as 0xFFFFFFFF arrives as 4294967295
    // and not as -1. A side of 16384 passes, 16385 throws.
    if (width <= 0 || height <= 0 || width > ImageService::maxSide || height > ImageService::maxSide) {
        throw System::buildFormattedException(place, "image size too large.", "%lld x %lld",
                                              static_cast<long long>(width), static_cast<long long>(height));
    }
}

// The sides in a PNG's IHDR, judged here because libpng would refuse a side of 0 in its own words.
void checkPngHeader(std::string_view bytes, std::string_view place) {
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width at
    // 16 and the height at 20. Data that is shorter or starts with another chunk passes here and
    // is left to the reader.
    if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
        checkSize(bigEndian32(bytes, 16), bigEndian32(bytes, 20), place);
    }
}

std::shared_ptr<ImageBuffer> decodePng(std::string_view bytes, std::string_view place) {
    // This has to run before the reader is constructed, or the reader's own error would come
    // first. The second check judges the size the reader reports, which also covers data the
    // header check let through.
    checkPngHeader(bytes, place);
    PngReader reader(bytes, place);
    checkSize(reader.width(), reader.height(), place);
    return reader.decode();
}

struct PixbufRelease {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// Every format GdkPixbuf has a loader for; animations give their first frame.
std::shared_ptr<ImageBuffer> loadWithPixbuf(const std::string& path) {
    int width = 0, height = 0;
    // This call reports no GError, hence code 0 and a fixed message.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) {
        throw System::buildLibraryErrorException("gdk_pixbuf_get_file_info", loadPlace, 0, "unknown image format");
    }
    checkSize(width, height, loadPlace);
    GError* error = nullptr;
    std::unique_ptr<GdkPixbuf, PixbufRelease> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!pixbuf) {
        // The text is copied before g_clear_error frees the error that owns it.
        const std::string message = error ? error->message : "unknown error";
        const int code = error ? error->code : 0;
        g_clear_error(&error);
        throw System::buildLibraryErrorException("gdk_pixbuf_new_from_file", loadPlace, code, message);
    }
    // The file may have changed since its header was read.
    width = gdk_pixbuf_get_width(pixbuf.get());
    height = gdk_pixbuf_get_height(pixbuf.get());
    checkSize(width, height, loadPlace);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    // The loop below reads one byte per channel and steps by the channel count, so it relies on
    // this layout.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || (channels != 3 && channels != 4)) {
        throw System::buildLibraryErrorException("gdk_pixbuf_new_from_file", loadPlace, 0, "unexpected pixel layout");
    }
    auto image = ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, width, height);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    // Source rows may be padded and the image has its own pitch, so both row pointers are worked
    // out anew for each y.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < height; ++y) {
        const guint8* from = pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t* to = image->row(y);
        for (int x = 0; x < width; ++x, from += channels, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = channels == 4 ? from[3] : 255; // GdkPixbuf's alpha is straight too
        }
    }
    return image;
}

// Straight colour from premultiplied, rounded; fully transparent pixels become 0, 0, 0, 0.
std::uint8_t unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    // Divides by alpha, so callers must handle alpha 0 themselves. Half of alpha is added to
    // round: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap catches a colour above its
    // alpha: 200 at 100 would give 510.
    return static_cast<std::uint8_t>(std::min(255u, (colour * 255u + alpha / 2u) / alpha));
}

// Adding 127 rounds to nearest: 100 at alpha 130 gives 13127 / 255 = 51. The result never exceeds
// alpha.
std::uint8_t premultiply(std::uint8_t colour, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 127u) / 255u);
}

// "ImageQuality" 0..1 as turbojpeg's 1..100; WIC's default is 0.9.
int jpegQuality(const std::optional<ImageEncoderOption>& option) {
    // A missing option, another name, NaN or infinity falls back to 90.
    if (!option || option->name != "ImageQuality" || !std::isfinite(option->value)) {
        return 90;
    }
    // 0.85 gives 85, while 0 is raised to 1 and 1.5 is cut to 100.
    return std::clamp(static_cast<int>(std::lround(option->value * 100.0f)), 1, 100);
}

} // namespace

// Defined here because the header only forward-declares the surface type.
void CairoSurfaceRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

std::shared_ptr<ImageBuffer> ImageService::loadFromFile(const std::string& path) {
    // The readers work on this string, so it has to outlive them.
    const std::string bytes = readFileBytes(path, loadPlace);
    if (isPng(bytes)) {
        return decodePng(bytes, loadPlace);
    }
    if (isJpeg(bytes)) {
        JpegReader reader(bytes, loadPlace);
        // turbojpeg gives no RGB of CMYK files; GdkPixbuf's JPEG loader converts them.
        if (!reader.isCmyk()) {
            checkSize(reader.width(), reader.height(), loadPlace);
            return reader.decode();
        }
    }
    return loadWithPixbuf(path);
}

void ImageService::saveToFile(const std::string& path, const void* pixels, std::uint32_t width, std::uint32_t height,
                              std::uint32_t stride, ImageSourceFormat source, ImageContainer container,
                              std::optional<ImageEncoderOption> option) {
    // JPEG has no alpha: a transparent frame would lose its transparency without a word.
    const bool convertible =
        container == ImageContainer::Png || (container == ImageContainer::Jpeg && source == ImageSourceFormat::Bgrx);
    if (!convertible) {
        throw System::buildMessageException(savePlace, "IWICFormatConverter can not convert.");
    }
    // Dividing the stride avoids an overflow of width x 4. For width 100 a stride of 399 gives 99
    // and is refused; 400 or more passes, the surplus being row padding.
    if (!pixels || width == 0 || height == 0 || stride / 4 < width) {
        throw System::buildErrorCodeException(savePlace, EINVAL);
    }
    const auto* base = static_cast<const std::uint8_t*>(pixels);
    // The whole file is encoded before the target is touched.
    std::string file;
    // Only Bgrx gets this far for JPEG, so the rows go to the encoder as they are. The option is
    // read in this branch alone.
    if (container == ImageContainer::Jpeg) {
        file = encodeJpeg(base, width, height, stride, jpegQuality(option), savePlace);
    } else if (source == ImageSourceFormat::PremultipliedBgra) {
        // The callback fills one row with four bytes per pixel, turning B, G, R, A into R, G, B,
        // A. The test for alpha 0 keeps unpremultiply from dividing by zero.
        file = encodePng(
            width, height, true,
            [&](std::uint32_t y, std::uint8_t* row) {
                const std::uint8_t* from = base + static_cast<std::size_t>(y) * stride;
                for (std::uint32_t x = 0; x < width; ++x, from += 4, row += 4) {
                    const std::uint8_t alpha = from[3];
                    row[0] = alpha ? unpremultiply(from[2], alpha) : 0;
                    row[1] = alpha ? unpremultiply(from[1], alpha) : 0;
                    row[2] = alpha ? unpremultiply(from[0], alpha) : 0;
                    row[3] = alpha;
                }
            },
            savePlace);
    } else {
        // Here a row takes three bytes per pixel, and the fourth source byte is skipped.
        file = encodePng(
            width, height, false,
            [&](std::uint32_t y, std::uint8_t* row) {
                const std::uint8_t* from = base + static_cast<std::size_t>(y) * stride;
                for (std::uint32_t x = 0; x < width; ++x, from += 4, row += 3) {
                    row[0] = from[2];
                    row[1] = from[1];
                    row[2] = from[0];
                }
            },
            savePlace);
    }
    // An encoder that throws never reaches this line, so the old file stays.
    System::File::writeAtomically(path, file);
}

CairoSurfaceHandle ImageService::loadFromResource(int id) {
    const std::string_view bytes = findPngResource(id);
    if (bytes.empty()) {
        throw System::buildLibraryErrorException("Media::findPngResource", resourcePlace, ENOENT,
                                                 System::format("no PNG resource %d", id));
    }
    auto image = decodePng(bytes, resourcePlace);
    CairoSurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image->width),
                                                          static_cast<int>(image->height)));
    // Cairo reports failure through an error surface rather than null, so the status has to be
    // checked before the pixels are used. The handle destroys that surface too when this throws.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t status = cairo_surface_status(surface.get());
        throw System::buildLibraryErrorException("cairo_image_surface_create", resourcePlace, status,
                                                 cairo_status_to_string(status));
    }
    // Pending drawing must be finished before the pixels are written directly.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < image->height; ++y) {
        const std::uint8_t* from = image->row(y);
        auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (std::uint32_t x = 0; x < image->width; ++x, from += 4) {
            // Alpha 0 needs no special case here: premultiply gives 127 / 255 = 0, so the whole
            // word becomes 0.
            const std::uint8_t alpha = from[3];
            // Cairo's ARGB32 is one native-endian word per pixel.
            to[x] = static_cast<std::uint32_t>(alpha) << 24 | premultiply(from[0], alpha) << 16 |
                    premultiply(from[1], alpha) << 8 | premultiply(from[2], alpha);
        }
    }
    // Tells cairo that the pixels changed behind its back, so it does not go on using cached
    // contents.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace Media
