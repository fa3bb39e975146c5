// The PNG and JPEG readers of image files: any bytes, header first, then the pixels when the
// header announces a sane size, as the image service reads them.
#include "foundation/exception.h"
#include "media/jpeg_codec.h"
#include "media/png_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Smaller than the program's limit, so that a forged header cannot take the run's memory.
constexpr std::uint64_t pixelLimit = 1u << 22;

bool sane(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && static_cast<std::uint64_t>(width) * height <= pixelLimit;
}

void checkImage(const Media::ImageBuffer& image, std::uint32_t width, std::uint32_t height) {
    FuzzSupport::check(image.width == width && image.height == height, "the image has the header's size");
    FuzzSupport::check(image.format == Media::DxgiFormat::R8G8B8A8Unorm, "the image is RGBA8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = FuzzSupport::asText(data, size);
    try {
        Media::PngReader reader(bytes, "fuzz");
        if (sane(reader.width(), reader.height())) checkImage(*reader.decode(), reader.width(), reader.height());
    } catch (const System::Exception&) {}
    try {
        Media::JpegReader reader(bytes, "fuzz");
        if (!reader.isCmyk() && sane(reader.width(), reader.height()))
            checkImage(*reader.decode(), reader.width(), reader.height());
    } catch (const System::Exception&) {}
    return 0;
}
