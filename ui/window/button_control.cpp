/*
 * Turns mouse events on the push buttons into handler calls and paints the buttons with the shared
 * brushes. A press sets the pressed flag, repaints and runs the click handler as the last step,
 * from a local copy. Painting starts with beginPaint, which opens the clipped draw area or ends
 * the paint early; body, content and border then go on top of each other, placed relative to the
 * control's corner. The variants differ mainly in what they draw between body and border and in
 * what a press sets off.
 */
#include "ui/window/button_control.h"

#include "foundation/setting_service.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_format.h"
#include "ui/window/brush_set.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_service.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Control {
namespace {

// Indices of the shared brush set.
constexpr std::size_t textDisableBrush = 15; // "TextDisable"

} // namespace

// The service is asked on each call, so its font wins as soon as it has one. The fallback is built
// once and kept in a static, which keeps the returned raw pointer valid after the call.
const PangoFontDescription* uiFont() {
    static Resource::TextFormat::Pointer own;
    if (Resource::ResourceService::exists())
        if (const PangoFontDescription* shared = Resource::ResourceService::get().gdiFont.font()) return shared;
    if (!own) {
        const Resource::StyleFont style = Resource::readStyleFont("Control");
        // The size loses its fraction: 13.7 becomes 13.
        own = Resource::TextFormat::create(style.family, std::trunc(style.size));
    }
    return own.get();
}

// The differences turn negative when the text is larger than the button; the clamp at the end
// catches that. A text of 60 by 16 centred in a button of 100 by 24 goes to x 20, y 4.
CaptionPlace placeCaption(int layout, int width, int height, int textWidth, int textHeight) {
    CaptionPlace place;
    switch (layout) {
    case 0:
        place.x = (width - textWidth) / 2;
        place.y = (height - textHeight) / 2;
        break;
    case 1:
        // The left margin grows with the font: a text 30 high starts at 5, while one 12 high gives
        // 2 and is raised to 3 below.
        place.x = textHeight / 6;
        place.y = (height - textHeight) / 2;
        break;
    case 2:
        place.x = (width - textWidth) / 2;
        place.y = (height - textHeight) / 2;
        // The cut is applied by the caller, after x was worked out from the uncut width. A text
        // 100 wide in a button 60 wide gives x -20, raised to 3, and is cut to 56, so it ends at
        // 59 at most.
        place.maximumWidth = std::max(0, width - 4);
        break;
    // Any other layout keeps 0, 0, which the clamp turns into 3, 3.
    default: break;
    }
    place.x = std::max(place.x, 3);
    place.y = std::max(place.y, 3);
    return place;
}

ButtonControl::ButtonControl(Window::LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height) {}

ButtonControl::ButtonControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height) {}

// The flag is set before the paint so that stateBrush already picks the pressed body.
void ButtonControl::procLeftDown(int, int) {
    pressed = true;
    procPaint();
    // Last: the handler may destroy this button.
    if (clickHandler) {
        // The copy keeps the function alive while it runs, even if the handler assigns a new
        // clickHandler or destroys the button holding it.
        const Handler handler = clickHandler;
        handler(*this);
    }
}

void ButtonControl::procToolTip() {
    if (!toolTipText.empty()) Window::ToolTips::showAtCursor(toolTipText);
}

// The order of the tests is the priority: disabled hides pressed, and pressed hides hovered.
std::size_t ButtonControl::stateBrush() const {
    if (!enabled) return Window::BrushSet::buttonBodyDisable;
    if (pressed) return Window::BrushSet::buttonBodyPress;
    if (hovered) return Window::BrushSet::buttonBodyHover;
    return Window::BrushSet::buttonBody;
}

std::size_t ButtonControl::textBrush() const { return enabled ? Window::BrushSet::text : textDisableBrush; }

// Null without a window service, so code that hands the result straight to cairo must test it
// first, as drawCaption and paintCheck do.
cairo_pattern_t* ButtonControl::brush(std::size_t index) const {
    return Window::WindowService::exists() ? Window::WindowService::get().brushes()[index] : nullptr;
}

void ButtonControl::drawBorder() {
    drawRectangle(0, 0, controlRect.width, controlRect.height, brush(Window::BrushSet::border), 2);
}

// The caller declares the scope and keeps it for as long as it draws. The area is passed as left,
// top, right and bottom edges, not as a size. False also comes back when the area was opened but
// there is no cairo context.
bool ButtonControl::beginPaint(Media::DrawAreaScope& scope) {
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState()) return false;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    return context() != nullptr;
}

void ButtonControl::drawCaption(const std::string& caption, int layout, std::size_t brushIndex, int rightLimit) {
    cairo_t* cr = context();
    cairo_pattern_t* source = brush(brushIndex);
    if (!cr || !source) return;
    PangoLayout* text = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(text, uiFont());
    // Line breaks in the caption do not start new lines, so the measured height stays that of one
    // line.
    pango_layout_set_single_paragraph_mode(text, TRUE);
    pango_layout_set_text(text, caption.c_str(), -1);
    PangoRectangle logical;
    // Measured before any width limit is set: placeCaption needs the natural size of the text.
    pango_layout_get_pixel_extents(text, nullptr, &logical);
    const int width = controlRect.width;
    const int height = controlRect.height;
    CaptionPlace place = placeCaption(layout, width, height, logical.width, logical.height);
    // In a button 100 wide with limit 81, a text 70 wide would be centred at 15 and end at 85; it
    // moves to 11 and ends at 81. The floor of 3 wins over the limit for a long text. A negative
    // limit means none.
    if (rightLimit >= 0) place.x = std::max(3, std::min(place.x, rightLimit - logical.width));
    if (place.maximumWidth >= 0) {
        // Pango takes the width in its own units, PANGO_SCALE to the pixel.
        pango_layout_set_width(text, place.maximumWidth * PANGO_SCALE);
        pango_layout_set_ellipsize(text, PANGO_ELLIPSIZE_END);
    }
    cairo_save(cr);
    cairo_set_source(cr, source);
    cairo_move_to(cr, originX_ + place.x, originY_ + place.y);
    pango_cairo_show_layout(cr, text);
    cairo_restore(cr);
    if (layout == 1) {
        // The drop-down arrow at the right end.
        const float f = static_cast<float>(logical.height / 5);
        // The arrow scales with the text height, whose fifth is a whole-number division. With a
        // text 20 high in a button of 100 by 24, f is 4, right is 95 and centre is 12, so the
        // corners are 95, 8 and 83, 8 with the tip at 89, 16.
        const float right = static_cast<float>(width) - static_cast<float>(logical.height) * 0.25f;
        const float centre = static_cast<float>(height) * 0.5f;
        const std::array<Media::PointF, 3> points{
            {{right, centre - f}, {right - 3 * f, centre - f}, {right - 1.5f * f, centre + f}}};
        fillPath(points, brush(Window::BrushSet::text));
    }
    g_object_unref(text);
}

TextButtonControl::TextButtonControl(Window::WindowControl& parent, int x, int y, int width, int height,
                                     int captionLayout)
    : ButtonControl(parent, x, y, width, height), captionLayout(captionLayout) {}

void TextButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, brush(stateBrush()));
    drawCaption(caption, captionLayout, textBrush());
    drawBorder();
}

// Takes the wheel only if a handler is set at the moment of entering; one set while the mouse is
// already inside counts from the next enter.
void TextButtonWheelControl::procEnter() {
    if (wheelHandler) wheelTarget = true;
    procPaint();
}

void TextButtonWheelControl::procLeave() {
    // Cleared without asking for a handler, because the handler may have been removed since the
    // mouse entered.
    wheelTarget = false;
    procPaint();
}

void TextButtonWheelControl::procWheel(int, int, int delta) {
    if (wheelHandler && hovered) {
        const auto handler = wheelHandler;
        handler(*this, delta);
    }
}

// Applies the same two conditions as procWheel, then lets wheelAcceptance refuse; procWheel itself
// does not ask wheelAcceptance.
bool TextButtonWheelControl::canWheel() {
    if (!wheelHandler || !hovered) return false;
    return !wheelAcceptance || wheelAcceptance(*this);
}

IconButtonControl::IconButtonControl(Window::WindowControl& parent, int x, int width, const Window::IconShape* icon,
                                     bool framed)
    : ButtonControl(parent, x, 0, width, 0), icon(icon), framed(framed) {}

IconButtonControl::IconButtonControl(Window::WindowControl& parent, const Window::IconShape* icon)
    : ButtonControl(parent, 0, 0, 0, 0), icon(icon), framed(false) {}

// Framed, or with its own icon brush, the button shows its state in the body. Otherwise the body
// is the plain background, or is left unfilled without one, and the state shows in the icon's
// colour.
void IconButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    if (framed || iconBrush) {
        // With both brushes given, the button at rest blends into its background and gets a state
        // body only under the mouse or while pressed.
        const bool quiet = backgroundBrush && iconBrush && !hovered && !pressed;
        fillRectangle(0, 0, width, height, brush(quiet ? *backgroundBrush : stateBrush()));
    } else if (backgroundBrush) {
        fillRectangle(0, 0, width, height, brush(*backgroundBrush));
    }
    // An unframed icon shows its state in its own colour.
    const std::size_t ink = iconBrush ? *iconBrush : framed ? textBrush() : stateBrush();
    if (icon && context())
        Window::drawIcon(context(), *icon, originX_, originY_, originX_ + width, originY_ + height, brush(ink));
    if (framed) drawBorder();
}

RepeatClickButtonControl::RepeatClickButtonControl(Window::WindowControl& parent, const Window::IconShape* icon)
    : IconButtonControl(parent, icon) {}

// Replaces the base press: the timer is armed with the initial delay, then pressHandler runs, then
// the first click. Further clicks come from repeat until procCaptureEnd stops the timer.
void RepeatClickButtonControl::procLeftDown(int, int) {
    // The timer starts before any handler runs: the click handler may destroy this button, and
    // its destruction then stops the timer.
    firstRepeat_ = true;
    // A negative setting would wrap to a huge unsigned delay, hence the floor of 0.
    timer_.set(static_cast<std::uint32_t>(std::max(0, Setting::SettingService::get().system.keyRepeatDelay)),
               [this] { repeat(); });
    if (pressHandler) {
        const Handler press = pressHandler;
        // A copy of the shared flag outlives the button, so it can still be read after the press
        // handler has destroyed the button and alive_ with it.
        const std::shared_ptr<bool> alive = alive_;
        press(*this);
        // clickAfterPress works on members, so it may run only while the button exists.
        if (!*alive) return;
    }
    clickAfterPress();
}

void RepeatClickButtonControl::clickAfterPress() {
    pressed = true;
    procPaint();
    if (clickHandler) {
        const Handler handler = clickHandler;
        handler(*this);
    }
}

// The first call swaps the initial delay for the shorter or longer repeat interval; later calls
// leave the timer alone. With a delay of 400 and an interval of 50, clicks come at 0, 400, 450,
// 500 and so on.
void RepeatClickButtonControl::repeat() {
    if (firstRepeat_) {
        firstRepeat_ = false;
        // The interval is at least 1, so a setting of 0 does not ask for a timer without any
        // pause.
        timer_.set(static_cast<std::uint32_t>(std::max(1, Setting::SettingService::get().system.keyRepeatInterval)),
                   [this] { repeat(); });
    }
    if (clickHandler) {
        const Handler handler = clickHandler;
        handler(*this);
    }
}

// The timer stops before the release handler runs, so no repeated click follows the release. The
// handler comes last because it may destroy the button.
void RepeatClickButtonControl::procCaptureEnd() {
    timer_.clear();
    procPaint();
    if (releaseHandler) {
        const Handler release = releaseHandler;
        release(*this);
    }
}

CheckButtonControl::CheckButtonControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : ButtonControl(parent, x, y, width, height), backgroundBrush(Window::BrushSet::grouping) {}

// Takes over clickHandler, so assigning that afterwards removes the toggling. The lambda reads
// changeHandler at each click, which means a changeHandler assigned directly later on is used too.
void CheckButtonControl::setChangeHandler(std::function<void(CheckButtonControl&)> handler) {
    changeHandler = std::move(handler);
    clickHandler = [](ButtonControl& button) {
        // The cast holds because a button passes itself to its own clickHandler, and this lambda
        // is installed only on a CheckButtonControl.
        auto& check = static_cast<CheckButtonControl&>(button);
        // Inverted first, so the change handler reads the new state.
        check.checked = !check.checked;
        if (check.changeHandler) {
            const auto change = check.changeHandler;
            change(check);
        }
    };
}

void CheckButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    // An unframed check at rest keeps the surrounding background even when checked; the mark alone
    // tells its state. For that background the provider goes before the fixed brush index.
    if (hovered || pressed || (framed && checked))
        fillRectangle(0, 0, width, height, brush(stateBrush()));
    else
        fillRectangle(0, 0, width, height,
                      backgroundBrushProvider ? backgroundBrushProvider() : brush(backgroundBrush));
    paintCheck();
    if (framed) drawBorder();
}

void CheckButtonControl::paintCheck() {
    if (!checked) return;
    const float m = static_cast<float>(std::min(controlRect.width, controlRect.height));
    cairo_t* cr = context();
    cairo_pattern_t* ink = brush(Window::BrushSet::text);
    if (!cr || !ink) return;
    cairo_save(cr);
    cairo_set_source(cr, ink);
    cairo_set_line_width(cr, 0.11 * m);
    cairo_move_to(cr, originX_ + 0.2 * m, originY_ + 0.5 * m);
    cairo_line_to(cr, originX_ + 0.4 * m, originY_ + 0.75 * m);
    cairo_line_to(cr, originX_ + 0.8 * m, originY_ + 0.25 * m);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void BitmapButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    // With backgroundBrush reset nothing is filled, not even for hover or press, and the picture
    // goes over what is already there.
    if (backgroundBrush)
        fillRectangle(0, 0, width, height, brush(framed || hovered || pressed ? stateBrush() : *backgroundBrush));
    if (bitmap) drawBitmap(bitmap, 0, 0, width, height, 1.0f);
    if (framed) drawBorder();
}

// Only the content is replaced; body and border still come from CheckButtonControl::procPaint. A
// missing picture leaves the body bare.
void CheckBitmapButtonControl::paintCheck() {
    cairo_surface_t* picture = checked ? checkedBitmap : uncheckedBitmap;
    if (picture) drawBitmap(picture, 0, 0, controlRect.width, controlRect.height, 1.0f);
}

void CheckTextButtonControl::paintCheck() {
    cairo_t* cr = context();
    // The brush follows checked, not enabled, so the dim text here means unchecked.
    cairo_pattern_t* source = brush(checked ? Window::BrushSet::text : textDisableBrush);
    if (!cr || !source) return;
    PangoLayout* text = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(text, uiFont());
    pango_layout_set_single_paragraph_mode(text, TRUE);
    pango_layout_set_text(text, caption.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(text, nullptr, &logical);
    const int x = std::max((controlRect.width - logical.width) / 2, 2);
    const int y = std::max((controlRect.height - logical.height) / 2, 2);
    cairo_save(cr);
    cairo_set_source(cr, source);
    cairo_move_to(cr, originX_ + x, originY_ + y);
    pango_cairo_show_layout(cr, text);
    cairo_restore(cr);
    g_object_unref(text);
}

// The base gets the address of area, so procMove moves the clickable square by writing area alone.
TextIconButtonControl::IconControl::IconControl(TextIconButtonControl& owner)
    : WindowMouse(&area, iconDepth), owner_(owner) {
    visible = false; // hit-tested only with a picture
}

void TextIconButtonControl::IconControl::procLeftDown(int, int) {
    // Last: the handler may destroy the button and with it this part.
    if (owner_.iconClickHandler) {
        const Handler handler = owner_.iconClickHandler;
        handler(owner_);
    }
}

void TextIconButtonControl::IconControl::procToolTip() {
    if (!owner_.iconToolTipText.empty()) Window::ToolTips::showAtCursor(owner_.iconToolTipText);
}

TextIconButtonControl::TextIconButtonControl(Window::WindowControl& parent, int width, std::string caption)
    : ButtonControl(parent, 0, 0, width, 0), caption(std::move(caption)), icon(*this) {
    // A base constructor cannot reach this override, so the icon's first area is set here.
    procMove();
}

// Keeps the bare pointer without taking a reference, so the surface must outlive its use here.
// Calling procMove updates the icon's visibility; repainting is left to the caller.
void TextIconButtonControl::setIconBitmap(cairo_surface_t* bitmap) {
    iconBitmap = bitmap;
    procMove();
}

void TextIconButtonControl::procMove() {
    // The square at the right end, as much of it as the button shows.
    const int side = controlRect.height;
    // The square is intersected with visibleRect. A button at x 10, 100 wide and 20 high, has its
    // square from 90 to 110; if the visible part ends at 100, the area is 10 wide.
    const int left = std::max(controlRect.x + controlRect.width - side, visibleRect.x);
    const int top = std::max(controlRect.y, visibleRect.y);
    const int right = std::min(controlRect.x + controlRect.width, visibleRect.x + visibleRect.width);
    const int bottom = std::min(controlRect.y + side, visibleRect.y + visibleRect.height);
    // Without overlap the differences could be negative, so the area becomes an empty rectangle
    // instead.
    icon.area =
        right > left && bottom > top ? Media::PixelRect{left, top, right - left, bottom - top} : Media::PixelRect{};
    icon.visible = iconBitmap != nullptr;
}

void TextIconButtonControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    fillRectangle(0, 0, width, height, brush(stateBrush()));
    // A caption longer than the room left of the picture stays clear of it.
    drawCaption(caption, 0, textBrush(), iconBitmap ? width - height + 1 : -1);
    if (iconBitmap) {
        const int left = width - height;
        if (icon.hovered) {
            // The icon part has mouse flags of its own, apart from the button's, and they colour
            // only its square. This fill covers the button's body there, so it must come after it.
            const std::size_t part = !icon.enabled  ? Window::BrushSet::buttonBodyDisable
                                     : icon.pressed ? Window::BrushSet::buttonBodyPress
                                                    : Window::BrushSet::buttonBodyHover;
            fillRectangle(left, 0, width, height, brush(part));
        }
        // The picture is inset by 3 on each side and drawn at 0.7 until the mouse is over it.
        drawBitmap(iconBitmap, left + 3, 3, width - 3, height - 3, icon.hovered ? 1.0f : 0.7f);
    }
    drawBorder();
}

} // namespace Control
