/*
 * Holds the Panels members that need the complete component types, and a callback through which
 * others set the timeline's frame range.
 */
#include "app/panels.h"
#include "app/menu_parts.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/dialogs/log_component.h"
#include "ui/dialogs/status_component.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/effect_text_setting_component.h"
#include "ui/settings/effect_time_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/object_list_component.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/timeline/scene_list_component.h"

namespace App {

// Defaulted here and not in the header, since destroying a unique_ptr needs the full type the
// includes above provide.
Panels::Panels() = default;
Panels::~Panels() = default;

std::function<void(int start, int end)> timelineFrameRange(const Panels& panels) {
    return [&panels](int start, int end) {
        // The timeline is tested on each call, so the callback may be made before that panel is
        // built.
        if (panels.timeline) panels.timeline->setFrameRange(start, end);
    };
}

} // namespace App
