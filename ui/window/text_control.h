#pragma once
// The passive widgets: a rectangle its owner draws into, a static text and a panel's title bar.
// None of them takes mouse input. Main thread only.
#include "ui/window/window_control.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Control {

class RectControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;
    // Fills with the brush when set, then calls the paint handler inside the open area.
    void procPaint() override;

    std::optional<std::size_t> fillBrush;
    std::function<void(RectControl&)> paintHandler;
};

// Where a text goes: x and y of its top-left corner and the width it is cut at (−1: not cut).
struct TextPlace {
    int x = 0;
    int y = 0;
    int maximumWidth = -1;
};
// Alignment 0: left, centred vertically; 1: centred; 2: as 0, cut with an ellipsis at width − 4;
// others: top-left. A bordered text keeps 2 pixels from the border.
TextPlace placeText(int alignment, bool bordered, int width, int height, int textWidth, int textHeight);

class TextControl : public Window::WindowControlRenderTarget {
public:
    TextControl(Window::WindowControl& parent, int x, int y, int width, int height, std::string text, int alignment);
    // At y 0 over the parent's full height, left-aligned.
    TextControl(Window::LayoutFrame& frame, int x, int width, std::string text);
    void procPaint() override;

    std::string text;
    int alignment;
    std::size_t textBrush = 14; // "Text"
    std::optional<std::size_t> backgroundBrush;
    std::optional<std::size_t> borderBrush;
};

class TitleHeaderControl : public Window::WindowControlRenderTarget {
public:
    // At the top of the panel over its full width, "TitleHeaderHeight" + 2 high.
    TitleHeaderControl(Window::LayoutFrame& frame, std::string title);
    void procPaint() override;

    std::string title; // translated when drawn
    std::string note;
};

} // namespace Control
