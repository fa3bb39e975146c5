#pragma once
// The push buttons every panel, dialog and composite widget builds from. Each is a render-target
// control: it takes its input from the window mouse service and paints itself with the window's
// shared brushes. The click runs on the press, not on the release. A handler may destroy its own
// button (a list rebuilding its rows), so nothing of a button is touched after a handler returns.
// Main thread only.
#include "foundation/timer.h"
#include "ui/window/icon_shape.h"
#include "ui/window/window_control.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace Control {

// The shared UI font of the resource set, or the same font read from the style without one.
const PangoFontDescription* uiFont();

class ButtonControl : public Window::WindowControlRenderTarget {
public:
    using Handler = std::function<void(ButtonControl&)>;

    ButtonControl(Window::LayoutFrame& frame, int x, int y, int width, int height);
    ButtonControl(Window::WindowControl& parent, int x, int y, int width, int height);

    void procLeftDown(int x, int y) override;
    void procEnter() override { procPaint(); }
    void procLeave() override { procPaint(); }
    void procCaptureEnd() override { procPaint(); }
    void procToolTip() override;

    Handler clickHandler;
    std::string toolTipText;

protected:
    // The brush index of the body by the mouse flags, and of the text by the enabled flag.
    std::size_t stateBrush() const;
    std::size_t textBrush() const;
    cairo_pattern_t* brush(std::size_t index) const;
    // The outline along the edges with the full-opacity "Border", 2 wide.
    void drawBorder();
    // Opens a draw clipped to the control, or answers false when nothing is to be painted.
    bool beginPaint(Media::DrawAreaScope& scope);
    // Draws the caption in the shared UI font placed by the layout (see placeCaption); with a
    // right limit, a caption that would reach past it moves left to end there (not nearer than 3
    // pixels to the left edge).
    void drawCaption(const std::string& caption, int layout, std::size_t brushIndex, int rightLimit = -1);
};

// Where a caption goes inside a button: centred, left with a drop-down arrow, centred and cut with
// an ellipsis, or top-left; never nearer than 3 pixels to the left or top edge.
struct CaptionPlace {
    int x = 0;
    int y = 0;
    int maximumWidth = -1; // −1: not cut
};
CaptionPlace placeCaption(int layout, int width, int height, int textWidth, int textHeight);

class TextButtonControl : public ButtonControl {
public:
    TextButtonControl(Window::WindowControl& parent, int x, int y, int width, int height, int captionLayout);
    void procPaint() override;

    std::string caption;
    int captionLayout;
};

class TextButtonWheelControl : public TextButtonControl {
public:
    using TextButtonControl::TextButtonControl;
    void procEnter() override;
    void procLeave() override;
    void procWheel(int x, int y, int delta) override;
    bool canWheel() override;

    std::function<void(TextButtonWheelControl&, int)> wheelHandler;
    std::function<bool(TextButtonWheelControl&)> wheelAcceptance; // empty: accepts
};

class IconButtonControl : public ButtonControl {
public:
    // At y 0, the parent's full height.
    IconButtonControl(Window::WindowControl& parent, int x, int width, const Window::IconShape* icon, bool framed);
    void procPaint() override;

    const Window::IconShape* icon; // owned by the caller
    bool framed;
    std::optional<std::size_t> backgroundBrush;
    std::optional<std::size_t> iconBrush;

protected:
    // Placed at 0, 0, 0, 0 until the owner places it.
    IconButtonControl(Window::WindowControl& parent, const Window::IconShape* icon);
};

class RepeatClickButtonControl : public IconButtonControl {
public:
    explicit RepeatClickButtonControl(Window::WindowControl& parent, const Window::IconShape* icon = nullptr);
    ~RepeatClickButtonControl() override { *alive_ = false; }
    void procLeftDown(int x, int y) override;
    void procCaptureEnd() override;

    Handler pressHandler;
    Handler releaseHandler;

private:
    void clickAfterPress();
    void repeat();
    System::Timer timer_;
    bool firstRepeat_ = true;
    // Cleared by the destructor: tells a press that its press handler destroyed the button.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CheckButtonControl : public ButtonControl {
public:
    CheckButtonControl(Window::WindowControl& parent, int x, int y, int width, int height);
    void procPaint() override;
    virtual void paintCheck();
    // The click inverts checked, then calls the handler.
    void setChangeHandler(std::function<void(CheckButtonControl&)> handler);

    bool checked = false;
    bool framed = true;
    std::size_t backgroundBrush;
    std::function<void(CheckButtonControl&)> changeHandler;
    std::function<cairo_pattern_t*()> backgroundBrushProvider;
};

// A picture stretched over the button (one of the window's button pictures; not owned).
class BitmapButtonControl : public ButtonControl {
public:
    using ButtonControl::ButtonControl;
    void procPaint() override;

    cairo_surface_t* bitmap = nullptr;
    bool framed = false;
    std::optional<std::size_t> backgroundBrush = std::size_t{0}; // "Background"
};

// A check button showing one of two pictures by its state.
class CheckBitmapButtonControl : public CheckButtonControl {
public:
    using CheckButtonControl::CheckButtonControl;
    void paintCheck() override;

    cairo_surface_t* checkedBitmap = nullptr;
    cairo_surface_t* uncheckedBitmap = nullptr;
};

// A check button showing its caption, bright when checked and dim when not.
class CheckTextButtonControl : public CheckButtonControl {
public:
    using CheckButtonControl::CheckButtonControl;
    void paintCheck() override;

    std::string caption;
};

// A caption button with a second, separately clickable picture in the square at its right end.
// Without a picture that square is the button's own.
class TextIconButtonControl : public ButtonControl {
public:
    // At x 0, y 0, the parent's full height.
    TextIconButtonControl(Window::WindowControl& parent, int width, std::string caption);
    void procPaint() override;
    void procMove() override;
    // Sets the picture and with it whether the icon part takes the mouse.
    void setIconBitmap(cairo_surface_t* bitmap);

    class IconControl : public Window::WindowMouse {
    public:
        static constexpr int iconDepth = 300;
        explicit IconControl(TextIconButtonControl& owner);
        void procLeftDown(int x, int y) override;
        void procEnter() override { owner_.procPaint(); }
        void procLeave() override { owner_.procPaint(); }
        void procCaptureEnd() override { owner_.procPaint(); }
        void procToolTip() override;
        Media::PixelRect area;

    private:
        TextIconButtonControl& owner_;
    };

    std::string caption;
    std::string iconToolTipText;
    cairo_surface_t* iconBitmap = nullptr; // set through setIconBitmap
    Handler iconClickHandler;
    IconControl icon;
};

} // namespace Control
