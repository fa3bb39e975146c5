#pragma once
// Reads that the fuzz targets of the media readers share: a read the file cannot serve is
// reported (an exception), never a fault, and what a read answers matches what the file describes.
#include "io/input_plugin.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

namespace FuzzSupport {

// A frame, when one is answered, of the described format and size.
inline void checkFrame(Plugin::InputFile& file, int frame) {
    std::shared_ptr<Media::ImageBuffer> image;
    try {
        image = file.readVideo(frame);
    } catch (const std::exception&) {
        return;
    }
    if (!image) return;
    check(static_cast<int>(Media::toNumber(image->format)) == file.videoFormat, "the described format");
    check(image->width == static_cast<std::uint32_t>(file.width) &&
              image->height == static_cast<std::uint32_t>(file.height),
          "the described size");
    check(image->data.size() >= image->pitch * image->height, "rows the image holds");
}

// A block of one second.
inline void checkBlock(Plugin::InputFile& file, int block) {
    std::shared_ptr<Media::AudioBlockBuffer> sound;
    try {
        sound = file.readAudio(block);
    } catch (const std::exception&) {
        return;
    }
    check(sound != nullptr, "a file with sound answers every block");
    check(sound->getSampleCount() == file.audioRate, "a block holds one second");
}

} // namespace FuzzSupport
