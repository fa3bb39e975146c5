#pragma once
// The settings of the video render worker: its "Render.video" group in the main ini (loaded when
// built, written back when destroyed) and the two values it reads once from the configuration
// documents: the temporary image cache limit and the clipping object's preview colour.
#include "foundation/config.h"

#include <array>
#include <cstdint>

namespace System {
class IniFile;
}

namespace Render {

class VideoWorkerSettings {
public:
    // Raises the configuration error of the value when "TemporaryImageCacheSize" (system.conf,
    // "Config") or "ClippingObjectMask" (style.conf, "Color") does not read.
    VideoWorkerSettings(System::IniFile& mainIni, System::IniFile& systemDocument, System::IniFile& styleDocument);

    float gridStep = 200.0f;
    int cameraGrid = 1;
    float cameraGridStep = 200.0f;
    float cameraGridRange = 10000.0f;
    int visibleClippingObject = 1;
    int cameraFreeView = 0;

    std::int64_t temporaryImageCacheSize = 0; // pixels
    std::array<float, 4> clippingMask{}; // premultiplied red, green, blue, alpha

private:
    System::Config config_{"Render.video"}; // after the variables it writes back
};

} // namespace Render
