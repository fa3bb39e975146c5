/*
 * Holds a current and a reference colour and links them to one colour item of an effect. Controls
 * put a new colour in with setColor and then call applyColor, which writes the item inside an
 * update section and records an undo step when none is open. The other way round, setTarget and
 * updateFromItem read the item and refresh the controls. Focus and scene events choose the target.
 * The colours sit in a state object shared with the undo service, and hue and saturation are kept
 * beside them for colours that have none of their own.
 */
#include "ui/settings/effect_color_setting_component.h"

#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "foundation/event_service.h"
#include "foundation/log.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "ui/dialogs/dialog_item.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/settings/effect_color_circle_control.h"
#include "ui/settings/effect_color_input.h"
#include "ui/settings/effect_color_palette_control.h"
#include "ui/settings/setting_support.h"
#include "ui/window/bitmap_set.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gdk/gdk.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Component {
namespace {

constexpr const char* windowTitle = "色設定";
constexpr std::size_t pipetteBitmap = 19;
constexpr std::size_t colourCirclesBitmap = 21;

cairo_surface_t* windowBitmap(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[index] : nullptr;
}

bool isColorItem(const Effect::EffectItem& item) {
    return item.typeCode == Effect::ItemType::Color || item.typeCode == Effect::ItemType::ColorOrNone;
}

// The item holds bytes and the window fractions: 51 becomes 0.2 and 255 becomes 1. The item's
// alpha is taken as 1.
ColorSetting::Color itemColor(const Effect::EffectItemColor& item) {
    return {item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f, 1.0f};
}

// Colours are compared in this form, so differences too small to reach the item's bytes count as
// no change.
System::ColorRGB8 rgb8(const ColorSetting::Color& color) { return System::toRgb8(color[0], color[1], color[2]); }

// A tooltip below the pointer for the time given.
void showTipBelowPointer(const char* text, int timeout) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !Window::WindowService::exists()) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Adding the cursor size keeps the tip clear of the pointer.
    Window::ToolTips::show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)), text, timeout);
}

// A solid brush of its own for the colours the window draws besides the style's.
struct SolidBrush {
    explicit SolidBrush(float red, float green, float blue, float alpha = 1)
        : pattern(cairo_pattern_create_rgba(red, green, blue, alpha)) {}
    ~SolidBrush() { cairo_pattern_destroy(pattern); }
    // The brush owns its pattern; a copy would destroy the same pattern twice.
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    cairo_pattern_t* pattern;
};

// Takes two corners, not a size. The line is centred on the path, so half its width lies outside
// the rectangle. Saving and restoring keeps the brush and line width from reaching later drawing.
void strokeRect(cairo_t* cr, double x0, double y0, double x1, double y1, double width, cairo_pattern_t* brush) {
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_set_source(cr, brush);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace

std::size_t styleBrushIndex(std::string_view key) {
    // An unknown key gives the text brush, so the caller gets a valid index.
    return Window::BrushSet::indexOf(key).value_or(Window::BrushSet::text);
}

cairo_pattern_t* colorWindowBrush(std::string_view key) { return Window::styleBrush(styleBrushIndex(key)); }

float contrastGrey(float red, float green, float blue) {
    // Shifts the brightness by 0.66 away from the colour's own and keeps the result within 0.2 to
    // 0.8. White (1.0) gives 0.34 and black gives 0.66, while a middle 0.5 gives -0.16, which is
    // raised to 0.2.
    const float l = 0.299f * red + 0.587f * green + 0.114f * blue;
    return std::clamp(l < 0.5f ? l + 0.66f : l - 0.66f, 0.2f, 0.8f);
}

// --- the target ------------------------------------------------------------------------------

std::string EffectColorSettingComponent::TargetItem::getLabel() const {
    if (!effect || !item) return {};
    std::string name = effect->getDisplayName();
    // An output effect is labelled with the name of the object's first effect instead of its own.
    if (effect->role == Effect::EffectRole::Output && object && !object->effects.empty())
        name = object->effects.front()->getDisplayName();
    return name + " [" + Translate::translate(Translate::Table::Effect, item->name) + "]";
}

// --- the shared state ------------------------------------------------------------------------

ColorSetting::Colors EffectColorSettingComponent::State::getColors() const { return kept; }

void EffectColorSettingComponent::State::setColors(const Colors& colors) {
    if (owner) {
        // While the window exists the change goes through it, so the kept hue and saturation
        // follow. The destructor clears owner, and from then on the colours are just stored.
        owner->restoreColors(colors);
    } else {
        kept = colors;
    }
}

// --- the header ------------------------------------------------------------------------------

EffectColorSettingHeader::EffectColorSettingHeader(EffectColorSettingComponent& owner, Window::LayoutFrame& frame,
                                                   int height)
    : SettingWindowHeader(frame, height, -(3 * height), {-(3 * height), 0, 3 * height, height}), window(owner) {
    const int h = height;
    icon->bitmap = windowBitmap(colourCirclesBitmap);
    icon->enabled = false; // a picture only: it runs nothing
    // The strip is three heights wide, one height for each button. With h = 24 the buttons start
    // at 0, 24 and 48, and these two are 20 pixels square.
    pickButton = std::make_unique<Control::BitmapButtonControl>(*buttons, 0, 2, h - 4, h - 4);
    pickButton->bitmap = windowBitmap(pipetteBitmap);
    pickButton->toolTipText = "画面上から色を取得";
    pickButton->clickHandler = [this](Control::ButtonControl&) { startPick(); };
    paletteButton = std::make_unique<Control::BitmapButtonControl>(*buttons, h, 2, h - 4, h - 4);
    paletteButton->bitmap = windowBitmap(colourCirclesBitmap);
    paletteButton->toolTipText = "パレットを切替";
    paletteButton->clickHandler = [this](Control::ButtonControl&) {
        // The header is built before the palette and released after it, so the pointer can be null
        // here.
        if (window.palette) window.palette->selectPalette();
    };
    addButton(*pickButton);
    addButton(*paletteButton);
    addCloseButton(2 * h, owner);
    resetCaption();
}

EffectColorSettingHeader::~EffectColorSettingHeader() = default;

void EffectColorSettingHeader::resetCaption() {
    setCaption(Translate::translate(Translate::Table::Menu, windowTitle), false);
}

void EffectColorSettingHeader::startPick() {
    // The prompt replaces the caption until procColorPick puts the usual one back.
    setCaption(Translate::translate(Translate::Table::Message, "マウスクリックで色を取得"), true);
    startColorPick();
}

void EffectColorSettingHeader::procLeftDown(int, int) { window.showTargetMenu(); }

void EffectColorSettingHeader::procColorPick(const Window::PickedColour* colour) {
    // Comes before the null test, so a pick that ends without a colour restores the caption too.
    window.updateCaption();
    if (!colour) return;
    window.setColor({colour->red / 255.0f, colour->green / 255.0f, colour->blue / 255.0f, 1.0f});
    window.applyColor();
}

// --- the preview -----------------------------------------------------------------------------

EffectColorPreviewControl::EffectColorPreviewControl(EffectColorSettingComponent& owner, Window::LayoutFrame& frame)
    : WindowControlRenderTarget(frame, 0, 0, 0, 0), window(owner) {}

void EffectColorPreviewControl::procMove() {
    // The reference swatch starts at three quarters of each side: a width of 80 gives 60. Painting
    // and hit tests share these values.
    hotX = controlRect.width * 3 / 4;
    hotY = controlRect.height * 3 / 4;
}

void EffectColorPreviewControl::procHover(int x, int y) {
    const bool over = x >= hotX && y >= hotY;
    // Repaints when the pointer crosses the swatch's border, not on each move.
    if (over == hover) return;
    hover = over;
    procPaint();
}

void EffectColorPreviewControl::procLeave() {
    if (!hover) return;
    hover = false;
    procPaint();
}

void EffectColorPreviewControl::procLeftDown(int x, int y) {
    if (x < hotX || y < hotY) return;
    // Both are copies, because the swap below overwrites the window's colours one after the other.
    const auto current = window.currentColor();
    const auto reference = window.referenceColor();
    // With equal bytes a swap would change nothing, so no undo step is made.
    if (rgb8(current) == rgb8(reference)) return;
    auto* undo = window.edit.undoService;
    // Without a target item there is no effect whose values could be recorded; the swap still
    // happens.
    const bool recorded = window.target.item && undo;
    // One step without a section: both colours and the item's values before the swap.
    if (recorded) {
        // The step must be open and hold the old values before anything changes. applyColor finds
        // it recording and adds no step of its own, so a single undo reverts the whole swap.
        undo->beginStep();
        undo->addColorSettingUpdate(window.state);
        undo->addEffectUpdate(window.target.effect);
    }
    window.setReferenceColor(current);
    window.setColor(reference);
    window.applyColor();
    // Closes just the step opened above.
    if (recorded) undo->commit();
}

void EffectColorPreviewControl::procPaint() {
    if (!canPaintControl(*this)) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    const int w = controlRect.width;
    const int h = controlRect.height;
    fillRectangle(0, 0, w, h, Window::styleBrush(Window::BrushSet::grouping));
    const auto paintSwatch = [&](const ColorSetting::Color& color, double x0, double y0, double x1, double y1,
                                 double line) {
        SolidBrush fill(color[0], color[1], color[2]);
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_set_source(cr, fill.pattern);
        cairo_fill(cr);
        cairo_restore(cr);
        const float grey = contrastGrey(color[0], color[1], color[2]);
        SolidBrush outline(grey, grey, grey);
        // The half pixel inset puts a line of width 1 on pixel centres, so it is drawn sharp.
        strokeRect(cr, x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, line, outline.pattern);
    };
    cairo_save(cr);
    cairo_translate(cr, originX(), originY());
    paintSwatch(window.currentColor(), 0, 0, w - 3, h - 3, 1);
    // Painted second, as it overlaps the current colour. That one ends 3 pixels short at the right
    // and bottom, so the reference swatch stands out beyond it.
    paintSwatch(window.referenceColor(), hotX, hotY, w, h, 1.5);
    if (hover) {
        // The wider edge goes first; the narrower stroke over it leaves a thin border.
        strokeRect(cr, hotX + 1, hotY + 1, w - 1, h - 1, 3, colorWindowBrush("AnchorEdge"));
        strokeRect(cr, hotX + 1, hotY + 1, w - 1, h - 1, 2, colorWindowBrush("AnchorHover"));
    }
    cairo_restore(cr);
}

// --- the window ------------------------------------------------------------------------------

// Hidden at first, below the setting panel when shown.
const Window::WindowClient::DefaultLayout EffectColorSettingComponent::defaultLayout{0.8f, 0.7f, 1.0f, 1.0f, 1, false};

EffectColorSettingComponent::EffectColorSettingComponent(Edit::EditService& editService, Seams windowSeams)
    : WindowClientRenderTarget(windowTitle, "Window.setting.color", defaultLayout),
      edit(editService),
      seams(std::move(windowSeams)) {
    build();
}

EffectColorSettingComponent::EffectColorSettingComponent(Window::PanelHost& host, Edit::EditService& editService,
                                                         Seams windowSeams)
    : WindowClientRenderTarget(host, windowTitle, "Window.setting.color", defaultLayout),
      edit(editService),
      seams(std::move(windowSeams)) {
    build();
}

EffectColorSettingComponent::~EffectColorSettingComponent() {
    // Closing comes first, so callbacks still registered with the event service do nothing from
    // here on. The state's owner is cleared because an undo step may still hold the state. The
    // controls refer to this window and are released while it is whole.
    listeners_.close();
    state->owner = nullptr;
    palette.reset();
    hsvInput.reset();
    circle.reset();
    rgbInput.reset();
    preview.reset();
    spacer.reset();
    header.reset();
}

void EffectColorSettingComponent::build() {
    config_.addInt("ColorCircleAngle", circleAngle, 60);
    config_.addString("SelectPalette", selectPalette, "");
    // Both values are bound before attaching. The angle check and the palette choice below use the
    // values read, so they must follow.
    config_.attach(*mainIni_);
    normalizeCircleAngle();
    state->owner = this;
    state->kept = {Color{0, 0, 0, 1}, Color{0, 0, 0, 1}};
    contextMenuTarget = true;
    frame.depth = depth;
    frame.source = &clientRect;
    frame.clip = &clientRect;
    // The frame needs its area set before the controls are created on it.
    Window::relayoutChildren(frame);
    header = std::make_unique<EffectColorSettingHeader>(*this, frame, Setting::Style::settingItemHeight);
    spacer = std::make_unique<Control::RectControl>(frame, 0, 0, 0, 0);
    spacer->fillBrush = Window::BrushSet::background;
    preview = std::make_unique<EffectColorPreviewControl>(*this, frame);
    rgbInput = std::make_unique<EffectColorInputRGBControl>(*this, frame);
    circle = std::make_unique<EffectColorCircleControl>(*this, frame);
    hsvInput = std::make_unique<EffectColorInputHSVControl>(*this, frame);
    palette = std::make_unique<EffectColorPaletteControl>(*this, frame);
    // Also stores the name of the palette found, which can differ from the one read.
    palette->setPalette(selectPalette);
    if (auto* events = edit.eventService) {
        // The listeners are not removed when the window goes; they test this guard before they
        // touch it.
        const auto live = listeners_.live();
        events->focusListeners.add([this, live](const Event::EventService::ObjectHandle& focus) {
            if (live()) updateTarget(focus);
        });
        events->sceneListeners.add([this, live](int) {
            if (!live()) return;
            const auto scene = edit.getCurrentScene();
            // A new scene without a focused object passes null, which drops the target.
            updateTarget(scene ? scene->focusObject : nullptr);
        });
    }
    // Most controls were created with an empty area; this gives them their places.
    procMove();
}

void EffectColorSettingComponent::normalizeCircleAngle() {
    // Both ends are valid, so 360 stays 360 and is not turned into 0.
    if (circleAngle >= 0 && circleAngle <= 360) return;
    const int read = circleAngle;
    // The remainder keeps the sign in C++, hence the added turn: -30 becomes 330 and 725 becomes
    // 5.
    circleAngle = ((circleAngle % 360) + 360) % 360;
    System::Log::warn("Component::EffectColorSettingComponent", "ColorCircleAngle %d is outside 0..360: %d used.", read,
                      circleAngle);
}

void EffectColorSettingComponent::setCircleAngle(int angle) {
    // Clamped here, not wrapped: 400 becomes 360.
    circleAngle = std::clamp(angle, 0, 360);
    // Done before the early return, so a change made while the window is hidden is not lost for
    // the circle.
    circle->invalidate();
    if (isHidden() || !drawState()) return;
    Media::DrawScope draw(*this);
    circle->procPaint();
}

// Black has neither hue nor saturation, and grey has no hue; the last known ones are kept for
// them. If blue is turned down to black, just the value becomes 0, and raising it again gives
// blue, not grey.
void EffectColorSettingComponent::applyKept(const Color& color) {
    const auto hsv = System::rgbToHsv(color[0], color[1], color[2]);
    keptValue = hsv.value;
    if (hsv.value > 0) {
        keptSaturation = hsv.saturation;
        if (hsv.saturation > 0) keptHue = hsv.hue;
    }
}

void EffectColorSettingComponent::setColor(const Color& color) {
    // Reading back an item that applyColor has just written ends here. The finer fractions and the
    // kept hue then survive the rounding to bytes.
    if (rgb8(color) == rgb8(currentColor())) return;
    state->kept[0] = color;
    applyKept(color);
}

void EffectColorSettingComponent::restoreColors(const ColorSetting::Colors& colors) {
    // Compared before the colours are replaced, as the test needs the old one.
    if (!(rgb8(colors[0]) == rgb8(currentColor()))) applyKept(colors[0]);
    state->kept = colors;
}

void EffectColorSettingComponent::setTarget(const std::shared_ptr<Edit::Object>& object,
                                            const Effect::EffectItem* item) {
    if (!object || !item) return;
    std::shared_ptr<Effect::EffectBase> owner;
    for (const auto& effect : object->effects) {
        // The item is found by its address. If none of the object's effects holds it, nothing
        // changes.
        if (std::find(effect->items.begin(), effect->items.end(), item) != effect->items.end()) {
            owner = effect;
            break;
        }
    }
    // The constness is removed because applyColor writes to the item; an item of another type
    // gives null and is refused below.
    auto* colorItem = dynamic_cast<Effect::EffectItemColor*>(const_cast<Effect::EffectItem*>(item));
    if (!owner || !colorItem) return;
    TargetItem chosen{object, owner, colorItem};
    if (!(chosen == target)) target = std::move(chosen);
    // A newly chosen item's colour becomes the reference as well as the current colour. This also
    // happens when the same target is chosen again.
    state->kept[1] = itemColor(*colorItem);
    setColor(state->kept[1]);
    updateCaption();
    refreshInputs();
    repaintControls();
    if (isHidden()) showWindow();
}

void EffectColorSettingComponent::showWindow() {
    if (!isHidden()) return;
    // Docking applies when the host is a panel layout; the layout is updated last, when the window
    // already counts as visible.
    if (auto* layout = dynamic_cast<Window::PanelLayout*>(&host())) layout->dockClient(*this);
    setVisible(true);
    host().updateLayout();
}

void EffectColorSettingComponent::updateFromItem() {
    // Unlike setTarget, this leaves the reference colour alone, so the preview can still show the
    // colour before the edit.
    if (target.item) setColor(itemColor(*target.item));
    refreshInputs();
    repaintControls();
}

void EffectColorSettingComponent::applyColor() {
    // Without a target the colour still changes in the window, and the controls are brought up to
    // date directly.
    if (!target.item) {
        refreshInputs();
        repaintControls();
        return;
    }
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = target.object;
    section.refreshSettingValues = true;
    // This branch repaints nothing itself; the section carries the request to update the window.
    section.updateColorWindow = true;
    // A drag holds its own step open: its changes are recorded once, at its start.
    if (auto* undo = edit.undoService; undo && !undo->isRecording()) {
        undo->beginStep(section);
        // Must come before the item is written, so the step holds the old values.
        undo->addEffectUpdate(target.effect);
    }
    const auto bytes = rgb8(currentColor());
    target.item->red = bytes.red;
    target.item->green = bytes.green;
    target.item->blue = bytes.blue;
    // Choosing a colour ends the "none" state of an item that allows it.
    target.item->none = false;
    edit.endUpdateSection(section);
}

void EffectColorSettingComponent::updateTarget(const std::shared_ptr<Edit::Object>& focus) {
    // The test for a hidden window matters because setTarget shows the window: a mere change of
    // focus must not open it.
    if (!isHidden() && focus && !focus->effects.empty()) {
        const auto& first = focus->effects.front();
        for (auto* item : first->items) {
            if (isColorItem(*item)) {
                // The first colour item of the object's first effect is taken; the others can be
                // reached through the header's menu.
                setTarget(focus, item);
                updateCaption();
                return;
            }
        }
    }
    // Reached when the window is hidden, nothing is focused or the first effect has no colour
    // item. Dropping the target stops later changes from going to the earlier object; the colours
    // shown stay.
    if (target.object || target.effect || target.item) {
        target = {};
        updateCaption();
    }
}

void EffectColorSettingComponent::updateCaption() {
    if (target.item)
        header->setCaption(target.getLabel(), true);
    else
        header->resetCaption();
}

void EffectColorSettingComponent::showTargetMenu() {
    const auto scene = edit.getCurrentScene();
    const auto focus = scene ? scene->focusObject : nullptr;
    if (!focus) {
        // Held in a member, so the text passed on stays valid after this function returns.
        lastToolTip = "設定対象のオブジェクトをフォーカスすると表示されます";
        showTipBelowPointer(lastToolTip.c_str(), 3000);
        return;
    }
    std::vector<TargetItem> entries;
    // Goes through all the effects of the object, while updateTarget looks at the first alone.
    for (const auto& effect : focus->effects)
        for (auto* item : effect->items)
            if (isColorItem(*item)) entries.push_back({focus, effect, dynamic_cast<Effect::EffectItemColor*>(item)});
    if (entries.empty()) {
        lastToolTip = "色の設定対象項目がありません";
        showTipBelowPointer(lastToolTip.c_str(), 3000);
        return;
    }
    Window::PopupMenu menu;
    for (const auto& entry : entries) {
        // The handler holds its own copy of the entry, because the list is local to this function.
        const Window::MenuItemRef item = menu.insertItem(entry.getLabel(), [this, entry] {
            setTarget(entry.object, entry.item);
            updateCaption();
        });
        menu.setRadioItem(item);
        Window::checkMenuItem(item, entry.item == target.item);
    }
    menu.show();
}

void EffectColorSettingComponent::refreshInputs() {
    rgbInput->refresh();
    hsvInput->refresh();
}

void EffectColorSettingComponent::repaintControls() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    // One drawing scope serves the four controls that show the colour. The palette grid does not
    // depend on it and is left out.
    Media::DrawScope draw(*this);
    preview->procPaint();
    circle->procPaint();
    rgbInput->procPaint();
    hsvInput->procPaint();
}

bool EffectColorSettingComponent::runCircleAngleDialog() {
    Dialog::InputIntegerDialog dialog;
    dialog.title = "カラーサークルの基準角度";
    auto* field = dialog.addItemInteger("基準角度", circleAngle, 0, 360);
    // Cancelling keeps the angle.
    if (!dialog.create()) return false;
    setCircleAngle(field->value);
    return true;
}

void EffectColorSettingComponent::showOptionsMenu(Window::BaseMenu& menu) {
    {
        // The block ends the submenu's life before the base class adds its own entries to the
        // menu.
        Window::BaseMenu submenu(menu, "オプション");
        submenu.insertItem("カラーサークルの基準角度", [this] { runCircleAngleDialog(); });
    }
    WindowClientRenderTarget::procWindowMenu(menu);
}

void EffectColorSettingComponent::procWindowMenu(Window::BaseMenu& menu) { showOptionsMenu(menu); }

void EffectColorSettingComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    {
        // The background's draw area is closed by this block before the children are painted.
        Media::DrawAreaScope scope;
        beginDrawArea(scope, clientRect.x, clientRect.y, clientRect.x + clientRect.width,
                      clientRect.y + clientRect.height, true);
        if (context())
            fillRectangle(0, 0, clientRect.width, clientRect.height, Window::styleBrush(Window::BrushSet::grouping));
    }
    Window::paintChildren(frame);
}

void EffectColorSettingComponent::procMove() {
    const int m = settingLayoutValue("SettingItemMarginWidth");
    const int h = Setting::Style::settingItemHeight;
    const int row = h + 2;
    // The preview's side equals three input rows plus 2. With h = 24 and m = 8 a row is 26 and s
    // is 80.
    const int s = 3 * row + 2;
    const int width = clientRect.width;
    const int height = clientRect.height;
    header->placement = {0, 0, 0, h};
    spacer->placement = {0, h, 0, m};
    preview->placement = {m, h + 2 * m, s, s};
    // What remains after the preview and three margins is shared by the two inputs: a width of 400
    // gives (400 - 24 - 80) / 2 = 148. The lower bound keeps the result positive in a very narrow
    // window.
    const int e = std::max(1, (width - 3 * m - s) / 2);
    // Too narrow for both inputs: the RGB one takes the remaining width up to the margin, and the
    // HSV one is hidden.
    if (e < EffectColorInputBase::minimumWidth()) {
        rgbInput->placement = {s + m, h + 2 * m, -m, s};
        hsvInput->placement = {-1, -1, -1, -1};
        hsvInput->visible = false;
    } else {
        rgbInput->placement = {s + m, h + 2 * m, e, s};
        // The negative x counts from the right edge. In the example -156 means 244, one margin
        // after the RGB input's end at 236.
        hsvInput->placement = {-(e + m), h + 2 * m, e, s};
        // Set again each time, since an earlier narrow layout may have hidden it.
        hsvInput->visible = true;
    }
    const int y = h + 2 * m + s + m + m / 2;
    // The circle and the grid are squares of one size, limited by the height left and by half the
    // width. With y = 132, a height of 400 leaves 264 and the width allows 192, so t is 192. The
    // palette then starts at 204 and ends at 396.
    const int t = std::max(1, std::min(height - (m / 2 + y), (width - 2 * m) / 2));
    circle->placement = {m / 2, y, t, t};
    palette->placement = {m + m / 2 + t, y, t, t};
    Window::relayoutChildren(frame);
}

} // namespace Component
