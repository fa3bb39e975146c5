#pragma once
// The process-wide staging buffers through which savers hand a frame or a stretch of audio to a
// plug-in or a host program: a grow-only, 32-byte aligned bitmap with its header, and interleaved
// output samples. Each has its own mutex, held by a saver from filling the buffer until the
// receiver is done with it. Each is a process-wide service (see processWideBuffer).
#include "foundation/aligned_buffer.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <mutex>

namespace Plugin {

class SharedOutputBitmapBuffer {
public:
    std::mutex mutex;
    System::AlignedBuffer buffer; // the bitmap rows
    Media::BitmapInfoHeader header; // what they are
};

class SharedRawAudioBuffer {
public:
    std::mutex mutex;
    Media::RawAudioBuffer buffer;
};

} // namespace Plugin
