#pragma once
// The editor that takes a value button's place while the value is typed: Enter and Escape close
// it (what was typed stays applied), losing the focus closes it, and asking it for the focus opens
// it through its owner. It takes the focus only while its owner is shown and enabled. Main thread
// only.
#include "ui/window/edit_control.h"

#include <functional>

namespace Control {

class InPlaceEditControl : public EditControl {
public:
    // Opens (true) or closes (false) the editor in the owner's way.
    using ShowHandler = std::function<void(bool open)>;

    // Hidden, over the owner's full rectangle, its text centred in both directions.
    InPlaceEditControl(Window::WindowControl& owner, Resource::TextFormat& format, ShowHandler show);

    bool procKeyDown(unsigned key) override;
    void procFocusLost(Window::WindowMouse* next) override;
    void setFocus(bool focus) override;
    bool canFocus() override;

    // The text all selected, scrolled into view, with the caret shown: what an opening editor shows.
    void beginTyping();
    // Hands the keyboard focus back when this editor has it.
    void dropFocus();

private:
    void show(bool open);

    Window::WindowControl& owner_;
    ShowHandler show_;
};

} // namespace Control
