#pragma once
// What the registry and the media sources ask about a file: whether it is an SVG figure and what the
// input service makes of it. The drawing and input services install their answers at start-up;
// without them no file is a figure and no medium opens.
#include "effect/effect_kinds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Effect {

// What a reader reports of an opened medium.
struct MediaFileFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    // Video: frames per second = rate / scale.
    std::int64_t frameCount = 0;
    int width = 0;
    int height = 0;
    int rate = 0;
    int scale = 0;
    int pixelFormat = 0; // a DXGI format number: 10, 11, 13 (YC48), 87, 88, 107 (YUY2)
    int videoTrackCount = 0;
    // Audio.
    std::int64_t sampleCount = 0;
    int sampleRate = 0; // samples per second
    int channels = 0;
    int bitsPerSample = 0;
    int sampleFormat = 0; // 1 integer PCM, 3 float
    int audioTrackCount = 0;
    bool hasTrackCounts = false; // the reader reports the two track counts
    std::string readerName = {};
};

class EffectFileServices {
public:
    virtual ~EffectFileServices() = default;
    // By the extension alone; nothing is opened.
    virtual bool isSvgFile(std::string_view path) = 0;
    virtual bool loadsAsSvgDocument(std::string_view path) = 0;
    // Whether the input service's video or audio extension table holds the lower-cased extension.
    virtual bool isMediaExtension(std::string_view extension) = 0;
    // The facts of the file opened for the media kind (Video or Audio), or none.
    virtual std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia mediaKind) = 0;
    // The facts of the file with its video when it has some, else with its audio, or none. A file
    // without video is an answer here, not a failure.
    virtual std::optional<MediaFileFacts> openAnyMedia(std::string_view path) {
        auto facts = openMediaFile(path, EffectMedia::Video);
        return facts ? facts : openMediaFile(path, EffectMedia::Audio);
    }
    // The input service's change counter: it moves whenever the readers, their order or their
    // extensions change or the caches are discarded, so that stored media facts are stale. Never 0.
    virtual unsigned mediaChangeCounter() = 0;
};

// Installed on the main thread; the services must outlive the registry's use of them.
void setEffectFileServices(EffectFileServices* services);
EffectFileServices* effectFileServices();

// Whether the installed services open the path as that kind of medium; false without them.
inline bool opensAsMedia(std::string_view path, EffectMedia kind) {
    EffectFileServices* services = effectFileServices();
    return services && services->openMediaFile(path, kind).has_value();
}

// The name a file source shows for its file: the text after the last "/".
inline std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace Effect
