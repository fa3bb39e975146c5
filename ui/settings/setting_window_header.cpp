/*
 * Builds and paints a window header made of an icon, a caption and a button row. The constructor
 * creates these three, and addCloseButton later adds the close button to the row. procPaint picks
 * one background brush, hands it to the parts and then paints them, so a changed caption or hover
 * state shows after a repaint.
 */
#include "ui/settings/setting_window_header.h"

#include "media/render_target.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/window_client.h"

namespace Component {

SettingWindowHeader::SettingWindowHeader(Window::LayoutFrame& frame, int height, int captionEnd,
                                         const Media::PixelRect& buttonArea)
    : WindowControlRenderTarget(frame, 0, 0, 0, height) {
    // The icon is a square with a 2 pixel margin: height 30 gives a side of 26 and a caption
    // starting at 32.
    const int h = height;
    icon = std::make_unique<Control::BitmapButtonControl>(*this, 2, 2, h - 4, h - 4);
    caption = std::make_unique<Control::TextControl>(*this, h + 2, 0, captionEnd, h, std::string(), 0);
    buttons = std::make_unique<Control::LayoutControl>(*this, buttonArea.x, buttonArea.y, buttonArea.width,
                                                       buttonArea.height);
}

SettingWindowHeader::~SettingWindowHeader() {
    // The close button was created on the button row, so it goes before the row does.
    closeButton.reset();
    buttons.reset();
    caption.reset();
    icon.reset();
}

void SettingWindowHeader::addCloseButton(int x, Window::WindowClient& window) {
    closeButton = std::make_unique<Control::IconButtonControl>(*buttons, x, placement.height - 4,
                                                               &Window::iconShape(Window::Icon::Cross), false);
    closeButton->iconBrush = Window::BrushSet::text;
    // The handler holds the window by reference, so the window must outlive the button. A window
    // already hidden is left alone, which spares its host a new layout.
    closeButton->clickHandler = [&window](Control::ButtonControl&) {
        if (window.isHidden()) return;
        window.setVisible(false);
        window.host().updateLayout();
    };
}

void SettingWindowHeader::setCaption(const std::string& text, bool enabled) {
    caption->text = text;
    caption->textBrush = enabled ? Window::BrushSet::text : styleBrushIndex("TextDisable");
    procPaint();
}

void SettingWindowHeader::procEnter() {
    if (lightsUp) procPaint();
}

void SettingWindowHeader::procLeave() {
    if (lightsUp) procPaint();
}

void SettingWindowHeader::procPaint() {
    if (!canPaintControl(*this)) return;
    const std::size_t back = lightsUp && hovered ? styleBrushIndex("GroupingSelect") : Window::BrushSet::grouping;
    {
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (context()) fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(back));
    }
    // The parts take the brush before paintChildren runs, or they would be drawn on the previous
    // background.
    icon->backgroundBrush = back;
    caption->backgroundBrush = back;
    for (const auto& setBackground : ownButtons) setBackground(back);
    if (closeButton) closeButton->backgroundBrush = back;
    Window::paintChildren(*this);
}

} // namespace Component
