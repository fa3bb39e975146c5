#pragma once
// Still image files in and out, and the program's own PNG pictures. Files load as straight-alpha
// RGBA (format 28), first frame only: PNG through libpng, JPEG through turbojpeg, every other
// format GdkPixbuf knows through GdkPixbuf. Saving writes PNG with libpng and JPEG with turbojpeg
// at 72 DPI, through the atomic save, so a failed save leaves the old file as it was.
// Every operation builds its own decoder or encoder: the service may be used from any thread.
#include "foundation/service.h"
#include "media/image_buffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace Media {

// The pixels handed to saveToFile.
enum class ImageSourceFormat {
    PremultipliedBgra, // 32 bits B, G, R, A with premultiplied colour
    Bgrx, // 32 bits B, G, R and a byte that carries nothing
};

// The file kinds saveToFile writes.
enum class ImageContainer {
    Png, // RGBA with straight alpha from PremultipliedBgra, RGB from Bgrx
    Jpeg, // RGB from Bgrx; the option "ImageQuality" (0..1) sets the quality
};

// One encoder option; options the container does not know are ignored.
struct ImageEncoderOption {
    std::string_view name;
    float value = 0;
};

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const;
};
using CairoSurfaceHandle = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;

class ImageService {
public:
    static constexpr std::uint32_t maxSide = 16384;

    static ImageService& acquire() { return System::Service<ImageService>::acquire(); }
    static void release() { System::Service<ImageService>::release(); }
    static ImageService& get() { return System::Service<ImageService>::get(); }
    static bool exists() { return System::Service<ImageService>::exists(); }

    // The file's first frame in format 28 with straight alpha. A side of 0 or above maxSide is
    // refused from the header ("image size too large.", note "W x H") before any pixel is decoded.
    std::shared_ptr<ImageBuffer> loadFromFile(const std::string& path);

    // Writes one frame of width x height pixels, rows `stride` bytes apart. A source the container
    // cannot take raises "IWICFormatConverter can not convert.".
    void saveToFile(const std::string& path, const void* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride, ImageSourceFormat source, ImageContainer container,
                    std::optional<ImageEncoderOption> option = std::nullopt);

    // A compiled-in PNG picture (resources/pictures/<id>.png) as a premultiplied ARGB32 surface.
    CairoSurfaceHandle loadFromResource(int id);

private:
    ImageService() = default;
    friend class System::Service<ImageService>;
};

} // namespace Media
