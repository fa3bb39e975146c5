#pragma once
// What the registry asks about a file dropped on a panel: whether it is an SVG figure and what the
// input service makes of it. The drawing and input services install their answers at start-up;
// without them no file is a figure and no medium opens.
#include "effect/effect_kinds.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Effect {

struct MediaFileFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    std::int64_t frameCount = 0; // video frames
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
    // The input service's change counter: it moves whenever the readers, their order or their
    // extensions change or the caches are discarded, so that stored media facts are stale. Never 0.
    virtual unsigned mediaChangeCounter() = 0;
};

// Installed on the main thread; the services must outlive the registry's use of them.
void setEffectFileServices(EffectFileServices* services);
EffectFileServices* effectFileServices();

} // namespace Effect
