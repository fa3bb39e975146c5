#pragma once
// What the object setting panel is handed when it is built, apart from the panel itself: its
// options and the functions through which it reaches other subsystems. Small on purpose: the
// program's start-up and the colour window read it without the panel's own header.
#include "effect/effect_kinds.h"
#include "foundation/file_name.h"

#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItem;
class EffectItemNumber;
} // namespace Effect
namespace Window {
class BaseMenu;
}

namespace Component {

// The "Setting" options of the main ini.
struct SettingOptions {
    int sectionViewMode = 2; // 0: no sections, 1: two values only between two points, 2: sections
    int slideMouseHidden = 0;
    int sliderButtonHidden = 0;
    int sliderCursorHidden = 0;
    int sliderMoveMode = 1;
    int sliderMoveRatio = 100;
};

// What the panel, its blocks and its rows ask of subsystems this library does not reach (the menu
// parts, the fonts, the input plug-ins, the time and colour windows), handed over when the panel
// is built. An empty function leaves its menu out or its button without effect.
struct SettingPanelSeams {
    // Effects of the menu kind (201 filters, 1 sources, 2 outputs) for the media kind; a chosen
    // filter goes right after `position` when given.
    std::function<void(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, int menuKind,
                       Effect::EffectMedia media, Effect::EffectBase* position)>
        effectAdd;
    // Effects with the same label as `effect`, to switch it for (role 1 sources, 3 filters, 4 controls).
    std::function<void(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, Effect::EffectBase& effect,
                       int role)>
        effectSwitch;
    // Fills the menu with the registered fonts, the one named `current` checked; a chosen font's
    // name goes to `take`.
    std::function<void(Window::BaseMenu& menu, const std::string& current,
                       const std::function<void(const std::string&)>& take)>
        fontMenu;
    // The image-file filter of the mask's file choice; empty: every file.
    std::function<System::FileFilter()> imageFilter;
    // Opens a file dialog: true with the chosen file in `path`; empty: the desktop's dialog.
    std::function<bool(std::string& path, const System::FileFilter& filter)> openFile;
    // Binds the time-control window to the object's item (the number row's curve icon).
    std::function<void(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item)> showTimeControl;
    // Fills the movement kinds of the movement menu; empty: the registry's listed movements.
    std::function<void(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                       Effect::EffectItemNumber& item)>
        movementKinds;
    // Binds the colour window to the object's colour item (the colour row's icon).
    std::function<void(const std::shared_ptr<Edit::Object>& object, const Effect::EffectItem* item)> showColorWindow;
    // The colour window reads its item again (a colour written to linked objects at once).
    std::function<void()> refreshColorWindow;
};

} // namespace Component
