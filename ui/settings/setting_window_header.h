#pragma once
// The header of the colour, time-control and text windows: the window's picture at the left, its
// caption, and at the right a row of buttons that ends in the button closing the window. Main
// thread only.
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/text_control.h"
#include "ui/window/window_control.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class WindowClient;
}

namespace Component {

class SettingWindowHeader : public Window::WindowControlRenderTarget {
public:
    // A header `height` high on the window's frame: the caption ends `captionEnd` from the right
    // (negative) and the button row takes `buttonArea`, placed on the header.
    SettingWindowHeader(Window::LayoutFrame& frame, int height, int captionEnd, const Media::PixelRect& buttonArea);
    ~SettingWindowHeader() override;

    // The caption in the text colour, or in the disabled one.
    void setCaption(const std::string& text, bool enabled);

    void procEnter() override;
    void procLeave() override;
    void procPaint() override;

    std::unique_ptr<Control::BitmapButtonControl> icon;
    std::unique_ptr<Control::TextControl> caption;
    std::unique_ptr<Control::LayoutControl> buttons;
    std::unique_ptr<Control::IconButtonControl> closeButton;

protected:
    // The window's own buttons, placed on `buttons` before the close button: they take the
    // header's background.
    template <typename Button>
    void addButton(Button& button) {
        ownButtons.push_back([&button](std::size_t brush) { button.backgroundBrush = brush; });
    }
    // The close button at `x` of the button row, after the window's own: it hides `window` and
    // lays its host out again.
    void addCloseButton(int x, Window::WindowClient& window);

    // The header lights up under the pointer (where a press on it opens the window's menu).
    bool lightsUp = true;

private:
    // Each sets one own button's background.
    std::vector<std::function<void(std::size_t brush)>> ownButtons;
};

} // namespace Component
