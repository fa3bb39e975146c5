#pragma once
// The process-wide owner of the media libraries' global state. FFmpeg needs no start-up call of
// its own; the program's wiring sends FFmpeg's log lines into the program's log at VERBOSE (source
// "FFmpeg") instead of standard error while the service lives.
#include "foundation/service.h"

namespace Media {

class MediaService {
public:
    static MediaService& acquire() { return System::Service<MediaService>::acquire(); }
    static void release() { System::Service<MediaService>::release(); }
    static MediaService& get() { return System::Service<MediaService>::get(); }
    static bool exists() { return System::Service<MediaService>::exists(); }

    MediaService(const MediaService&) = delete;
    MediaService& operator=(const MediaService&) = delete;

private:
    MediaService();
    ~MediaService();
    friend class System::Service<MediaService>;
};

} // namespace Media
