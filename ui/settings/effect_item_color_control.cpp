/*
 * A parameter row that edits one colour item: by typed hexadecimal text, a preset menu, a pick off
 * the screen, or the colour window its icon opens. Typing is one continuous edit: its begin
 * gathers the linked effects, its changes write them too, and its end commits. Presets and picked
 * colours go through setColor instead, a discrete step on this row's item alone. The widgets hold
 * no colour of their own; refreshValue rebuilds text and label from the item, and the swatch reads
 * it while painting. The item is null after a failed down-cast, and then nothing is written.
 */
#include "ui/settings/effect_item_color_control.h"

#include "effect/effect_service.h"
#include "effect/palette_manager.h"
#include "foundation/format.h"
#include "foundation/translate_service.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/settings/effect_color_palette_control.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_component.h"
#include "ui/window/bitmap_set.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <cairo.h>

#include <map>
#include <stdexcept>

namespace Component {
namespace {

constexpr std::size_t rowPipetteBitmap = 19;
constexpr std::size_t rowColourCirclesBitmap = 21;

cairo_surface_t* rowBitmap(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[index] : nullptr;
}

bool mayBeNone(const Effect::EffectItemColor& item) { return item.typeCode == Effect::ItemType::ColorOrNone; }

// No colour means none: the channels go to 0 as well, so no old colour lingers behind the flag.
// Writing a colour clears the flag again.
void writeColor(Effect::EffectItemColor& item, const std::optional<System::ColorRGB8>& color) {
    if (color) {
        item.red = color->red;
        item.green = color->green;
        item.blue = color->blue;
        item.none = false;
    } else {
        item.red = item.green = item.blue = 0;
        item.none = true;
    }
}

} // namespace

EffectItemColorControl::EffectItemColorControl(Window::WindowControl& parent, EffectHandle* effect,
                                               Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    const int h = Setting::Style::settingItemHeight;
    // The parameter `item` hides the member here, and the member may be null, hence `this->item`
    // and the empty name.
    const std::string name = this->item ? this->item->name : std::string{};
    caption = std::make_unique<Control::TextIconButtonControl>(*inner, headerWidth,
                                                               Translate::translate(Translate::Table::Effect, name));
    caption->setIconBitmap(rowBitmap(rowColourCirclesBitmap));
    caption->iconToolTipText = "色を編集";
    caption->clickHandler = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        // A preset's alpha is dropped, as the item keeps three 8-bit channels.
        buildPresetColorMenu(menu, [this](const System::ColorRGBA& color) {
            setColor(System::toRgb8(color.red, color.green, color.blue));
        });
        menu.show();
    };
    caption->iconClickHandler = [this](Control::ButtonControl&) {
        if (const auto& show = seams().showColorWindow; show && this->item) show(panelObject(), this->item);
    };
    const int inputX = headerWidth + marginWidth;
    input = std::make_unique<Control::ButtonInputControl>(*inner, inputX, headerWidth);
    // Hexadecimal digits only: other letters would pass the field and then be ignored.
    input->setInputPattern(L"^([0-9a-fA-F]{6}|)$");
    input->edit->setInputFilter(L"[0-9a-fA-F]");
    if (this->item && mayBeNone(*this->item))
        input->placeholderText = Translate::translate(Translate::Table::Effect, "未指定");
    // The linked effects are gathered once, before the first change, so the effects recorded for
    // undo are the same ones applyHexText writes.
    input->beginCallback = [this](Control::ButtonInputControl&) {
        linked_ = collectLinkedEffects();
        beginContinuous(linked_);
    };
    input->changeCallback = [this](Control::ButtonInputControl& changed) { applyHexText(changed.valueText); };
    // Commit first, then forget the linked effects; the refresh puts the item's real colour back
    // when the typed text was not accepted.
    input->endCallback = [this](Control::ButtonInputControl&) {
        endContinuous();
        linked_.clear();
        refreshValue();
    };
    const int pickX = inputX + headerWidth - marginWidth + 2;
    pickButton = std::make_unique<Control::BitmapButtonControl>(*inner, pickX, 0, h, h);
    pickButton->bitmap = rowBitmap(rowPipetteBitmap);
    pickButton->toolTipText = "画面上から色を取得";
    pickButton->clickHandler = [this](Control::ButtonControl&) { startPick(); };
    swatch = std::make_unique<Control::RectControl>(*inner, pickX + h, 0, h, h);
    swatch->paintHandler = [this](Control::RectControl& rect) { paintSwatch(rect); };
    label = std::make_unique<Control::TextControl>(*inner, pickX + 2 * h + 2, 0, 0, h, "", 0);
    label->backgroundBrush = Window::BrushSet::grouping; // the new values replace the old ones
    // Last, because it writes into both the input and the label.
    refreshValue();
}

// Widgets go in reverse order of creation, while the base's layout that holds them still exists.
EffectItemColorControl::~EffectItemColorControl() {
    label.reset();
    swatch.reset();
    pickButton.reset();
    input.reset();
    caption.reset();
}

std::string EffectItemColorControl::labelText() const {
    // The prompt comes first, so it shows during a pick even when the item is none.
    if (picking) return Translate::translate(Translate::Table::Message, "マウスクリックで色を取得");
    if (!item || item->none) return {};
    return System::format("%d,%d,%d", item->red, item->green, item->blue);
}

void EffectItemColorControl::refreshValue() {
    if (!item) return;
    input->setText(item->none ? std::string{} : System::toHexText({item->red, item->green, item->blue}), true, false);
    label->text = labelText();
    procPaint();
}

void EffectItemColorControl::applyHexText(const std::string& text) {
    if (!item) return;
    bool changed = false;
    std::optional<System::ColorRGB8> color;
    changeContinuous([&](Edit::UpdateSection&) {
        // Empty text means none only for an item that allows it, and `color` then stays empty. For
        // a plain colour it falls through to the parser and the length check, and the item is left
        // alone.
        if (!mayBeNone(*item) || !text.empty()) {
            System::ColorRGB8 bytes;
            try {
                System::parseColorRGB(text, bytes);
            } catch (const std::invalid_argument&) {
                return; // not a colour: nothing changes
            }
            // Exactly six digits count, even if the parser takes other lengths: "FF8000" gives
            // 255, 128, 0. Returning here leaves only the lambda, so changeContinuous still closes
            // its section.
            if (text.size() != 6) return;
            color = bytes;
        }
        writeColor(*item, color);
        for (auto* other : linkedItems(linked_))
            if (other->typeCode == item->typeCode) writeColor(*other, color);
        changed = true;
    });
    // With linked effects the rows of the others and the colour window follow at once; alone,
    // the input's end refreshes.
    if (changed && !linked_.empty()) {
        refreshValue();
        if (const auto& refresh = seams().refreshColorWindow) refresh();
    }
}

void EffectItemColorControl::setColor(const std::optional<System::ColorRGB8>& color) {
    if (!item) return;
    // No colour writes nothing and merely refreshes the row; it does not set the item to none,
    // which startPick does itself.
    if (!color) {
        refreshValue();
        return;
    }
    writeDiscrete([&](Edit::UpdateSection& section) {
        section.refreshSettingValues = true;
        section.updateColorWindow = true;
        writeColor(*item, color);
    });
    refreshValue();
}

void EffectItemColorControl::startPick() {
    if (!item) return;
    // Set before the refresh below, which turns the label into the prompt.
    picking = true;
    startColorPick();
    // A colour that may be none is none while the pick runs: its own step.
    if (mayBeNone(*item) && !item->none) {
        writeDiscrete([&](Edit::UpdateSection& section) {
            section.refreshSettingValues = true;
            section.updateColorWindow = true;
            writeColor(*item, std::nullopt);
        });
    }
    refreshValue();
}

void EffectItemColorControl::procColorPick(const Window::PickedColour* colour) {
    // Cleared before setColor, whose refresh would otherwise show the prompt again. When a pick
    // ends without a colour, an item that startPick set to none stays none.
    picking = false;
    if (colour)
        setColor(System::ColorRGB8{colour->red, colour->green, colour->blue});
    else
        setColor(std::nullopt);
}

void EffectItemColorControl::paintSwatch(Control::RectControl& rect) {
    cairo_t* cr = rect.context();
    if (!cr || !item) return;
    const double w = rect.controlRect.width;
    const double h = rect.controlRect.height;
    // Save and restore keep the shift and line width from leaking into whatever is drawn next on
    // this context.
    cairo_save(cr);
    cairo_translate(cr, rect.originX(), rect.originY());
    // None draws a grey outline without a fill, which tells it apart from black.
    if (item->none) {
        cairo_set_source_rgb(cr, 0.66, 0.66, 0.66);
    } else {
        const float r = item->red / 255.0f;
        const float g = item->green / 255.0f;
        const float b = item->blue / 255.0f;
        cairo_set_source_rgb(cr, r, g, b);
        cairo_rectangle(cr, 1, 1, w - 2, h - 2);
        cairo_fill(cr);
        const float grey = contrastGrey(r, g, b);
        cairo_set_source_rgb(cr, grey, grey, grey);
    }
    cairo_set_line_width(cr, 1);
    // The half-pixel inset centres the 1-wide line on whole pixels: in a width of 20 it runs from
    // 0.5 to 19.5 and covers the outer pixels, around the fill from 1 to 19.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void buildPresetColorMenu(Window::BaseMenu& menu, const std::function<void(const System::ColorRGBA&)>& chosen) {
    if (!Effect::EffectService::exists()) return;
    // `chosen` is captured by copy: the row's caller passes a temporary that is gone before it
    // shows the menu. Without the effect service the menu gets no entries.
    Menu::buildPresetColorMenu(menu, Effect::EffectService::get(),
                               [chosen](const Effect::PresetColorDefine& preset) { chosen(preset.color); });
}

} // namespace Component
