/*
 * Turns a JPEG held in memory into RGBA pixels, and BGRX pixels into a JPEG held in a string. The
 * reader's constructor parses the header, so size and colour kind are known before decode makes an
 * image from the same bytes with the same handle. The encoder has a compressor of its own for each
 * call and edits the finished file's header before copying it out.
 */
#include "media/jpeg_codec.h"

#include "foundation/exception.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>

namespace Media {
namespace {

// Call this while the handle still lives, since its code and message are read from it. Without a
// handle the code is fatal and turbojpeg gives its message for the last failure outside any
// handle.
System::Exception failure(const char* call, std::string_view place, tjhandle handle) {
    return System::buildLibraryErrorException(call, place, handle ? tjGetErrorCode(handle) : TJERR_FATAL,
                                              tjGetErrorStr2(handle));
}

struct HandleRelease {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct BufferRelease {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// turbojpeg writes a JFIF header without units (aspect ratio 1:1); the file should say 72 DPI.
void markAs72Dpi(unsigned char* file, unsigned long size) {
    // The two zeros hold the place of the segment length, which varies and is not compared: the
    // checks cover bytes 0 to 3 and 6 to 10.
    constexpr unsigned char jfif[] = {0xff, 0xd8, 0xff, 0xe0, 0, 0, 'J', 'F', 'I', 'F', 0};
    if (size < 18 || std::memcmp(file, jfif, 4) != 0 || std::memcmp(file + 6, jfif + 6, 5) != 0) {
        return;
    }
    // Byte 13 is the unit; the two densities follow as big-endian pairs, so 0, 72 reads as 0 x 256
    // + 72.
    file[13] = 1; // dots per inch
    file[14] = 0;
    file[15] = 72;
    file[16] = 0;
    file[17] = 72;
}

} // namespace

JpegReader::JpegReader(std::string_view bytes, std::string_view place) : bytes_(bytes), place_(place) {
    handle_ = tjInitDecompress();
    if (!handle_) {
        throw failure("tjInitDecompress", place_, nullptr);
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (bytes_.size() > ULONG_MAX || tjDecompressHeader3(handle_, reinterpret_cast<const unsigned char*>(bytes_.data()),
                                                         static_cast<unsigned long>(bytes_.size()), &width, &height,
                                                         &subsampling, &colorspace) != 0) {
        // A constructor that throws gets no destructor call, so the handle is freed here, after
        // the error has been read from it.
        System::Exception error = failure("tjDecompressHeader3", place_, handle_);
        tjDestroy(handle_);
        throw error;
    }
    // A file cut before its frame header reads as a header of nothing.
    if (width <= 0 || height <= 0) {
        tjDestroy(handle_);
        throw System::buildLibraryErrorException("tjDecompressHeader3", place_, TJERR_FATAL, "no frame header");
    }
    width_ = static_cast<std::uint32_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    cmyk_ = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
}

JpegReader::~JpegReader() { tjDestroy(handle_); }

std::shared_ptr<ImageBuffer> JpegReader::decode() {
    auto image = ImageBuffer::create(DxgiFormat::R8G8B8A8Unorm, width_, height_);
    // The image's pitch is passed on, so rows may be padded. Stopping on warnings makes a
    // truncated or corrupt scan fail here, where turbojpeg would otherwise fill in the rest.
    if (tjDecompress2(handle_, reinterpret_cast<const unsigned char*>(bytes_.data()),
                      static_cast<unsigned long>(bytes_.size()), image->data.data(), static_cast<int>(width_),
                      static_cast<int>(image->pitch), static_cast<int>(height_), TJPF_RGBA,
                      TJFLAG_STOPONWARNING) != 0) {
        throw failure("tjDecompress2", place_, handle_);
    }
    return image;
}

std::string encodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                       int quality, std::string_view place) {
    std::unique_ptr<void, HandleRelease> handle(tjInitCompress());
    if (!handle) {
        throw failure("tjInitCompress", place, nullptr);
    }
    if (width > INT_MAX || height > INT_MAX || stride > INT_MAX) {
        throw System::buildLibraryErrorException("tjCompress2", place, TJERR_FATAL, "image too large for JPEG");
    }
    // A null pointer with size 0 makes turbojpeg allocate the output itself, which only tjFree may
    // release.
    unsigned char* output = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle.get(), pixels, static_cast<int>(width), static_cast<int>(stride),
                                   static_cast<int>(height), TJPF_BGRX, &output, &size, TJSAMP_420, quality, 0);
    // Owned before the result is checked, so a failed compression frees its partial output too.
    std::unique_ptr<unsigned char, BufferRelease> file(output);
    if (result != 0) {
        throw failure("tjCompress2", place, handle.get());
    }
    markAs72Dpi(file.get(), size);
    return std::string(reinterpret_cast<const char*>(file.get()), size);
}

} // namespace Media
