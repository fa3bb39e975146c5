/*
 * Fills the worker's settings in two steps: two values read directly from their documents, then
 * six variables bound to named keys.
 */
#include "render/video_worker_settings.h"

#include "foundation/color.h"
#include "foundation/ini_file.h"

namespace Render {

VideoWorkerSettings::VideoWorkerSettings(System::IniFile& mainIni, System::IniFile& systemDocument,
                                         System::IniFile& styleDocument) {
    temporaryImageCacheSize = systemDocument.getOrCreateValue("Config", "TemporaryImageCacheSize").toInt();
    const auto mask = styleDocument.getOrCreateValue("Color", "ClippingObjectMask").toRGBA();
    // Colour is scaled by alpha, alpha is not: red 0.8 at alpha 0.5 is stored as 0.4.
    clippingMask = {mask.red * mask.alpha, mask.green * mask.alpha, mask.blue * mask.alpha, mask.alpha};
    // These defaults match the member initialisers in the header; change both together.
    config_.addFloat("GridStep", gridStep, 200.0f);
    config_.addInt("CameraGrid", cameraGrid, 1);
    config_.addFloat("CameraGridStep", cameraGridStep, 200.0f);
    config_.addFloat("CameraGridRange", cameraGridRange, 10000.0f);
    config_.addInt("VisibleClippingObject", visibleClippingObject, 1);
    config_.addInt("CameraFreeView", cameraFreeView, 0);
    // Comes last, so that every variable is registered before the main ini is attached.
    config_.attach(mainIni);
}

} // namespace Render
