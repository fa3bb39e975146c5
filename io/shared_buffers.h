#pragma once
// The process-wide staging buffers through which readers receive a whole frame as a bitmap, or a
// raw block of audio samples, from a decoder or a plug-in. Each has its own mutex, held by a reader
// for the whole of one read, from filling the buffer to converting it into the image or block it
// answers; so frame reads of these readers never overlap one another, nor do their audio reads.
// Lock order: the input service's cache mutex, then one of these, then a plug-in's own mutex.
#include "foundation/aligned_buffer.h"
#include "foundation/exception.h"
#include "foundation/service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <mutex>
#include <string_view>

namespace Plugin {

// Each buffer is a process-wide service (System::Service) that the program's media caches hold;
// the readers and savers reach the one that exists, or work without it.
template <typename T>
T* processWideBuffer() {
    using Instance = System::Service<T>;
    return Instance::exists() ? &Instance::get() : nullptr;
}

class SharedBitmapBuffer {
public:
    std::mutex mutex;
    System::AlignedBuffer buffer; // the bitmap bytes
    Media::BitmapInfoHeader header; // what they are
};

class SharedAudioBlockBuffer {
public:
    // The process-wide instance; without one a reader at `place` cannot read.
    static SharedAudioBlockBuffer& require(std::string_view place) {
        auto* shared = processWideBuffer<SharedAudioBlockBuffer>();
        if (!shared) throw System::buildMessageException(place, "audio staging buffer not initialized.");
        return *shared;
    }
    // The block set to one silent second of the format. The caller holds `mutex`.
    Media::RawAudioBlockBuffer& prepareSecond(int format, int bits, int channels, int rate) {
        buffer.format = format;
        buffer.bits = bits;
        buffer.channels = channels;
        buffer.resize(rate);
        buffer.clear();
        return buffer;
    }

    std::mutex mutex;
    Media::RawAudioBlockBuffer buffer;
};

} // namespace Plugin
