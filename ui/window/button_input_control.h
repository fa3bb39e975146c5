#pragma once
// Two companions of the text editor. A button input is a text value shown as a button: a press
// replaces it by an editor, and what is typed becomes the value when it matches the input pattern
// in full (its first group). An edit scroll bar is the vertical bar beside a multi-line editor: it
// mirrors the editor's vertical scroll and takes the wheel for it. Main thread only.
#include "ui/window/edit_control.h"
#include "ui/window/in_place_edit_control.h"
#include "ui/window/scroll_bar_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace Control {

class ButtonInputControl : public Window::WindowControlRenderTarget {
public:
    using Callback = std::function<void(ButtonInputControl&)>;

    class Button : public ButtonControl {
    public:
        explicit Button(ButtonInputControl& owner);
        void procLeftDown(int x, int y) override;
        void procPaint() override;

    private:
        ButtonInputControl& owner_;
    };

    using Edit = InPlaceEditControl;

    // Over the parent's full height.
    ButtonInputControl(Window::WindowControl& parent, int x, int width);
    ~ButtonInputControl() override;

    void procPaint() override;
    void procMove() override;

    // The value from a text: the pattern's first group on a full match, else the default text;
    // without a pattern the whole text. Written back into the editor and told when asked.
    bool setText(std::string_view text, bool writeBack, bool notify);
    void showEdit(bool open);
    void onEditChange();
    // A pattern over code points; empty: none.
    void setInputPattern(std::wstring_view pattern);

    std::string valueText;
    std::string defaultText;
    std::string placeholderText;
    Resource::TextFormat* textFormat;
    bool active = false;
    std::optional<std::wregex> inputPattern;
    Callback changeCallback;
    Callback beginCallback;
    Callback endCallback;
    std::unique_ptr<Button> button;
    std::unique_ptr<Edit> edit;

private:
    // Whether the text matches the pattern in full; the first group's text when it does.
    bool matches(std::string_view text, std::string* group) const;
};

class EditScrollBarControl : public ScrollBarControl {
public:
    // A vertical bar at x, that wide, over the parent's full height, bound to the editor.
    EditScrollBarControl(Window::WindowControl& parent, EditControl& edit, int x, int width);
    ~EditScrollBarControl() override;
    // The range from the editor's layout, the window from its scroll.
    void update();

private:
    EditControl& edit_;
};

} // namespace Control
