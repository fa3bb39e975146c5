#include "media/direct2d_service.h"

#include "foundation/setting_service.h"

namespace Media {

Direct2DService::Direct2DService() {
    // The style's "DefaultFamily" when the setting service has loaded it.
    if (!Setting::Style::defaultFontFamily.empty()) {
        defaultFamily = Setting::Style::defaultFontFamily;
    }
    registerFont(systemFaces(), userLanguage());
}

} // namespace Media
