#pragma once
// The process-wide staging buffers through which readers receive a whole frame as a bitmap, or a
// raw block of audio samples, from a decoder or a plug-in. Each has its own mutex, held by a reader
// for the whole of one read, from filling the buffer to converting it into the image or block it
// answers; so frame reads of these readers never overlap one another, nor do their audio reads.
// Lock order: the input service's cache mutex, then one of these, then a plug-in's own mutex.
#include "foundation/aligned_buffer.h"
#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <atomic>
#include <mutex>
#include <string_view>

namespace Plugin {

// The first instance built becomes the process-wide one and stays so until it is destroyed;
// instances built while one is registered are plain private buffers.
template <typename T>
class ProcessWideBuffer {
public:
    // The registered instance, or none.
    static T* current() { return instance_.load(); }

protected:
    ProcessWideBuffer() {
        T* none = nullptr;
        instance_.compare_exchange_strong(none, static_cast<T*>(this));
    }
    ~ProcessWideBuffer() {
        T* self = static_cast<T*>(this);
        instance_.compare_exchange_strong(self, nullptr);
    }
    ProcessWideBuffer(const ProcessWideBuffer&) = delete;
    ProcessWideBuffer& operator=(const ProcessWideBuffer&) = delete;

private:
    static inline std::atomic<T*> instance_{nullptr};
};

class SharedBitmapBuffer : public ProcessWideBuffer<SharedBitmapBuffer> {
public:
    std::mutex mutex;
    System::AlignedBuffer buffer; // the bitmap bytes
    Media::BitmapInfoHeader header; // what they are
};

class SharedAudioBlockBuffer : public ProcessWideBuffer<SharedAudioBlockBuffer> {
public:
    // The registered instance; without one a reader at `place` cannot read.
    static SharedAudioBlockBuffer& require(std::string_view place) {
        auto* shared = current();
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
