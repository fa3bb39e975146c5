#pragma once
// The undo snapshot of the colour setting panel: its two colours (the one being edited and the
// second colour of its preview), four floats each. Only an implementation of ColorSetting (the
// colour setting panel) records these items.
#include "model/undo_item.h"

#include <array>
#include <memory>

namespace Component {

class ColorSetting {
public:
    using Color = std::array<float, 4>;
    using Colors = std::array<Color, 2>;

    virtual ~ColorSetting() = default;
    virtual Colors getColors() const = 0;
    virtual void setColors(const Colors& colors) = 0;
};

struct ColorSettingUndoUpdate {
    ColorSetting::Colors colors{};

    void capture(const ColorSetting& panel);
    void restore(const std::shared_ptr<ColorSetting>& panel, Edit::UpdateSection& section) const;
    // A NaN counts as a difference.
    static bool commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after);
};

} // namespace Component
