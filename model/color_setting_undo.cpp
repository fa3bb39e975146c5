/*
 * Two snapshots taken with capture, one before and one after an edit, are compared by commit, and
 * restore puts either one's colours back into the panel.
 */
#include "model/color_setting_undo.h"

#include "model/edit_section.h"

namespace Component {

void ColorSettingUndoUpdate::capture(const ColorSetting& panel) { colors = panel.getColors(); }

void ColorSettingUndoUpdate::restore(const std::shared_ptr<ColorSetting>& panel, Edit::UpdateSection& section) const {
    section.refreshSettingValues = true;
    section.updateColorWindow = true;
    panel->setColors(colors);
}

bool ColorSettingUndoUpdate::commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after) {
    // Floats compare exactly, without tolerance: 0.5 against 0.5001 is a change, 0.0 against -0.0
    // is none.
    for (std::size_t c = 0; c < before.colors.size(); ++c)
        for (std::size_t i = 0; i < before.colors[c].size(); ++i)
            if (!(before.colors[c][i] == after.colors[c][i])) return true;
    return false;
}

} // namespace Component
