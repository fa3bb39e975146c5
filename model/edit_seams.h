#pragma once
// What the edit service asks of the window and its dialogs. The window installs each piece when
// it exists; an empty piece answers as a cancelled dialog (or does nothing), so headless runs and
// tests never block. Main thread only.
#include "foundation/file_name.h"
#include "model/scene.h"

#include <functional>
#include <optional>
#include <string>

namespace Effect {
class EffectItemNumber;
}

namespace Window {
class WindowMouse;
}

namespace Edit {

struct EditSeams {
    // The save-file dialog started at the path; true with the chosen path on OK.
    std::function<bool(std::string& path, const System::FileFilter& filter)> saveFileDialog;
    // The scene dialog with the title; true with the edited values on OK (the name only when the
    // dialog shows a name field).
    std::function<bool(const std::string& title, SceneValues& values)> sceneDialog;
    // The one-line text dialog with the title; true with the entered text on OK.
    std::function<bool(const std::string& title, std::string& text)> inputStringDialog;
    // A busy text in the footer ("Loading...", "Saving..."); the empty text clears it.
    std::function<void(const std::string& text)> footerProgress;
    // The waveform loader has run every queued task (waited for before a scene switch).
    std::function<void()> waitWaveformLoader;

    // The frame-length dialog: a frames field and a seconds field that converts through rate / scale.
    struct FrameLength {
        int frames = 0; // the default shown, and the answer on OK
        int rate = 30;
        int scale = 1;
    };
    // True with the entered frames on OK.
    std::function<bool(const std::string& title, FrameLength& length)> frameLengthDialog;

    // The input-number dialog: a title, a label beside the field, the value and its range.
    struct InputNumber {
        std::string label;
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
    };
    // True with the entered value on OK.
    std::function<bool(const std::string& title, InputNumber& number)> inputNumberDialog;
    // The alias dialog with the title; true with the entered name and menu folder on OK.
    std::function<bool(const std::string& title, std::string& name, std::string& label)> aliasDialog;
    // Stores a view option of the preview, 0 or 1, under its key in the video render settings
    // ("CameraGrid", "CameraFreeView", "VisibleClippingObject").
    std::function<void(const std::string& key, bool enable)> setViewOption;
    // Points the time-control window, when it is open, at the item of the object.
    std::function<void(const std::shared_ptr<Object>& object, Effect::EffectItemNumber& item)> showTimeControl;

    // The mouse's last position and the timeline's object area, in the timeline's pixels.
    struct TimelineMouse {
        int x = 0;
        int y = 0;
        int areaLeft = 0;
        int areaTop = 0;
        int areaRight = 0; // exclusive
        int areaBottom = 0; // exclusive
        int layerHeight = 1;
        int firstVisibleLayer = 0;
        int firstVisibleFrame = 0;
    };
    // None while there is no timeline; an empty hook counts as a mouse outside the timeline.
    std::function<std::optional<TimelineMouse>()> timelineMouse;
    // The timeline repaints its time gauge (after the frame range changed).
    std::function<void()> repaintTimeGauge;

    // The mouse service's key holder: the control told when the held key is released.
    struct KeyHolder {
        std::function<bool()> isCtrlDown;
        std::function<bool()> hasHolder;
        std::function<int()> holderKeyCode;
        std::function<void(Window::WindowMouse* control, int keyCode)> setHolder;
        // A control holds the text-input slot.
        std::function<bool()> hasTextInput;
    } keyHolder;
};

} // namespace Edit
