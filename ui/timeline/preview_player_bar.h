#pragma once
// The player bar at the bottom of the preview: the time of the shown frame, a seek bar over the
// scene with the timeline's visible range and the selected frame range highlighted, eight buttons
// (play or pause, stop, frame and section steps, range start and end), the volume button and the
// zoom button. It drives the movie player and the edit service's cursor. Main thread only.
#include <array>
#include <memory>
#include <string>

#include "ui/timeline/preview_geometry.h"
#include "ui/window/button_control.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/window_control.h"

namespace Control {
class LayoutControl;
class TrackBarControl;
} // namespace Control
namespace Edit {
class EditService;
}
namespace Render {
class MoviePlayer;
}

namespace Component {

class PreviewEditComponent;

class TimeCounterControl : public Window::WindowControlRenderTarget {
public:
    TimeCounterControl(Window::WindowControl& parent, int width);
    void procPaint() override;
    // The frame whose time is shown, and the scene's rate and scale.
    int frame = 0;
    int rate = 30;
    int scale = 1;
};

class VolulmeButtonControl : public SliderButtonControl {
public:
    VolulmeButtonControl(Window::WindowControl& parent, Render::MoviePlayer& player);
    int getValue() override;
    void setValue(int startValue, int offset) override;
    std::string valueText() override;
    void procContextMenu(int x, int y) override;
    void procCaptureEnd() override;
    void procPaint() override;

private:
    Render::MoviePlayer& player_;
};

class ZoomButtonControl : public Control::BitmapButtonControl {
public:
    ZoomButtonControl(Window::WindowControl& parent, PreviewEditComponent& preview);
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procDrag(int x, int y) override;
    void procCaptureEnd() override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

    // The drag's zoom mode: the zoom at the press (0 until the fit zoom is asked once).
    int startZoom = 0;
    bool zoomMode = true;
    int startScrollX = 0;
    int startScrollY = 0;

private:
    PreviewEditComponent& preview_;
};

class PlayerNavigateControl : public Window::WindowControlRenderTarget {
public:
    enum Button { Play, Stop, PreviousFrame, NextFrame, PreviousSection, NextSection, RangeStart, RangeEnd };

    PlayerNavigateControl(Window::LayoutFrame& frame, PreviewEditComponent& preview, Edit::EditService& edit,
                          Render::MoviePlayer& player, int height);
    ~PlayerNavigateControl() override;

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;

    // The seek bar, the counter and the buttons follow the scene (and the player while it plays).
    void update();
    void updateButtonStates();
    // The play button shows pause while playing.
    void showPlaying(bool playing);
    // Runs a button's action.
    void press(Button button);

    Control::IconButtonControl& button(Button which) const { return *buttons_[which]; }
    Control::TrackBarControl& seekBar() const { return *seekBar_; }
    TimeCounterControl& counter() const { return *counter_; }
    VolulmeButtonControl& volume() const { return *volume_; }
    ZoomButtonControl& zoomButton() const { return *zoom_; }
    // The context menu's items as built now: text and whether it can be chosen (tests).
    struct MenuEntry {
        std::string text;
        bool enabled = true;
        std::function<void()> action;
    };
    std::vector<MenuEntry> contextEntries();

private:
    void stepFrame(int delta);

    PreviewEditComponent& preview_;
    Edit::EditService& edit_;
    Render::MoviePlayer& player_;
    int height_;
    Window::LayoutFrame frame_;
    std::unique_ptr<Control::LayoutControl> inner_;
    std::unique_ptr<TimeCounterControl> counter_;
    std::unique_ptr<Control::TrackBarControl> seekBar_;
    std::unique_ptr<Control::LayoutControl> buttonGroup_;
    std::array<std::unique_ptr<Control::IconButtonControl>, 8> buttons_;
    std::unique_ptr<Control::LayoutControl> valueGroup_;
    std::unique_ptr<VolulmeButtonControl> volume_;
    std::unique_ptr<ZoomButtonControl> zoom_;
    PlayerButtonStates states_;
};

} // namespace Component
