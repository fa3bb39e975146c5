/*
 * Shows a palette as a grid of cells and turns mouse input into colour changes and palette edits.
 * Hovering records a cell, and the click, the tooltip and the context menu then work on that
 * recorded cell, not on the coordinates they are given. A click hands the cell's colour to the
 * window, which writes it to the target item. Edits of a cell change the palette in memory first
 * and then pass through the registry, which saves them. Questions to the user go through
 * replaceable function members, so the edit logic does not depend on a particular dialog.
 */
#include "ui/settings/effect_color_palette_control.h"

#include "effect/effect_service.h"
#include "effect/palette.h"
#include "effect/palette_manager.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/translate_service.h"
#include "media/resource/text_format.h"
#include "model/edit_service.h"
#include "ui/dialogs/dialog_checks.h"
#include "ui/dialogs/dialog_item.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/button_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Component {
namespace {

// Cells are numbered row by row, so with 8 columns cell 10 is row 1, column 2. cellAt and
// procPaint must use the same numbering.
constexpr int gridSize = 8;

// Null covers a missing palette, the -1 that stands for no hovered cell, and an index past the
// end, so callers need just one test. The pointer leads into the palette's own entries: writing
// through it changes the palette.
Effect::Palette::Entry* entryOf(const std::shared_ptr<Effect::Palette>& palette, int cell) {
    if (!palette || cell < 0 || cell >= static_cast<int>(palette->entries.size())) return nullptr;
    return &palette->entries[static_cast<std::size_t>(cell)];
}

} // namespace

Effect::PaletteManager* paletteRegistry() {
    return Effect::EffectService::exists() ? &Effect::EffectService::get().paletteManager : nullptr;
}

EffectColorPaletteControl::EffectColorPaletteControl(EffectColorSettingComponent& owner, Window::LayoutFrame& frame)
    : WindowControlRenderTarget(frame, 0, 0, 0, 0), window(owner) {
    contextMenuTarget = true;
    // name and label are written back after create() has succeeded, so a cancelled dialog leaves
    // the caller's strings as they were.
    askPresetName = [](std::string& name, std::string& label, const std::vector<std::string>& labels) {
        Dialog::InputNameLabelDialog dialog;
        dialog.title = "プリセット名を設定 - 色設定";
        auto* nameField = dialog.addNameField("プリセット名", name);
        auto* labelField = dialog.addLabelField(label, [labels] { return labels; });
        if (!dialog.create()) return false;
        name = nameField->text;
        label = labelField->text;
        return true;
    };
    askPaletteName = [](std::string& name) {
        Dialog::InputNameDialog dialog;
        dialog.title = "パレットを作成 - 色設定";
        auto* field = dialog.addItemNameText("パレット名", name);
        if (!dialog.create()) return false;
        name = field->text;
        return true;
    };
    confirm = [](const std::string& text) { return Dialog::showWarning(text); };
}

// An unknown name falls back to the first palette of the list. With no registry or an empty list,
// the current palette and the stored name stay unchanged.
void EffectColorPaletteControl::setPalette(const std::string& name) {
    auto* registry = paletteRegistry();
    if (!registry) return;
    std::shared_ptr<Effect::Palette> chosen;
    if (const auto found = registry->paletteMap.find(name); found != registry->paletteMap.end())
        chosen = found->second.palette;
    if (!chosen) {
        const auto list = registry->getPaletteList();
        if (list.empty()) return;
        chosen = list.front()->palette;
    }
    palette = chosen;
    // Stores the name of the palette really chosen, so a name that no longer exists is replaced.
    // The argument may be this very string, as in the window's build(), so it must not be written
    // before the lookup is done.
    window.selectPalette = palette->name;
}

int EffectColorPaletteControl::cellAt(int x, int y) const {
    // At least 1, so the divisions below hold before the control has a size. With a width of 200,
    // x = 60 gives 480 / 200 = column 2, and x = 200 gives 8, which is clamped to 7.
    const int w = std::max(1, controlRect.width);
    const int h = std::max(1, controlRect.height);
    const int column = std::clamp(x * gridSize / w, 0, gridSize - 1);
    const int row = std::clamp(y * gridSize / h, 0, gridSize - 1);
    return row * gridSize + column;
}

void EffectColorPaletteControl::procHover(int x, int y) {
    const int cell = cellAt(x, y);
    // Mouse moves inside one cell end here; the grid is repainted when the pointer enters another
    // cell.
    if (cell == hoverCell) return;
    hoverCell = cell;
    procPaint();
    trackMouseEvent();
}

void EffectColorPaletteControl::procLeave() {
    // While the cell menu is open the pointer may leave the grid, but the highlight has to stay on
    // the cell the menu belongs to. The menu's closing callback makes up for the skipped call.
    if (menuOpen) return;
    hoverCell = -1;
    procPaint();
}

void EffectColorPaletteControl::procLeftDown(int, int) {
    const auto* entry = entryOf(palette, hoverCell);
    if (!entry) return;
    // setColor changes the window's state alone; applyColor then writes the target item or,
    // without a target, refreshes the controls. The alpha is set to 1 whatever the entry holds.
    window.setColor({entry->color.red, entry->color.green, entry->color.blue, 1.0f});
    window.applyColor();
}

std::string EffectColorPaletteControl::cellToolTip(int cell) const {
    const auto* entry = entryOf(palette, cell);
    if (!entry) return {};
    std::string text;
    // Unnamed cells get no name line. Reading palette->name below needs no further test, because
    // an entry was found in it.
    if (!entry->name.empty())
        text += Translate::translate(Translate::Table::Message, "プリセット名") + " : " + entry->name + "\n";
    const auto bytes = System::toRgb8(entry->color.red, entry->color.green, entry->color.blue);
    text += Translate::translate(Translate::Table::Message, "パレット") + " : " + palette->name;
    text += System::format("\nR : %d\nG : %d\nB : %d", bytes.red, bytes.green, bytes.blue);
    return text;
}

void EffectColorPaletteControl::procToolTip() {
    if (hoverCell < 0) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The pointer's position is in root coordinates; adding the cursor size puts the tip below the
    // pointer instead of under it. A pointer at y = 500 with a size of 24 gives 524.
    Window::ToolTips::show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)),
                           cellToolTip(hoverCell), 0);
}

// Callers change the entry first, since the whole palette is saved as it stands at this call.
void EffectColorPaletteControl::cellChanged() {
    auto* registry = paletteRegistry();
    if (!registry || !palette) return;
    registry->savePalette(*palette);
    registry->rebuildPresetColors();
    procPaint();
}

void EffectColorPaletteControl::storeCurrentColor(int cell) {
    auto* entry = entryOf(palette, cell);
    if (!entry) return;
    const auto& c = window.currentColor();
    // Stored as opaque, unlike pasteColor, which keeps the copied alpha.
    entry->color = {c[0], c[1], c[2], 1.0f};
    cellChanged();
}

void EffectColorPaletteControl::copyColor(int cell) {
    if (const auto* entry = entryOf(palette, cell))
        window.copyColor = {entry->color.red, entry->color.green, entry->color.blue, entry->color.alpha};
}

void EffectColorPaletteControl::pasteColor(int cell) {
    auto* entry = entryOf(palette, cell);
    if (!entry) return;
    const auto& c = window.copyColor;
    entry->color = {c[0], c[1], c[2], c[3]};
    cellChanged();
}

void EffectColorPaletteControl::clearPresetName(int cell) {
    auto* entry = entryOf(palette, cell);
    if (!entry) return;
    // An empty name is what marks a cell as unnamed; its colour stays.
    entry->name.clear();
    cellChanged();
}

void EffectColorPaletteControl::procContextMenu(int, int) {
    // Taken once and captured by value, so the menu items act on the cell the menu was opened on
    // even if hoverCell changes meanwhile.
    const int cell = hoverCell;
    Window::PopupMenu menu;
    if (cell < 0) {
        window.showOptionsMenu(menu);
        menu.show();
        return;
    }
    const auto* entry = entryOf(palette, cell);
    menu.insertItem("現在の色を登録", [this, cell] { storeCurrentColor(cell); });
    menu.insertSeparator();
    menu.insertItem("コピー", [this, cell] { copyColor(cell); });
    menu.insertItem("貼り付け", [this, cell] { pasteColor(cell); });
    menu.insertSeparator();
    menu.insertItem("プリセット名を設定", [this, cell] {
        setPresetName(cell);
        // setPresetName does not paint, unlike the other edits, which repaint through cellChanged.
        procPaint();
    });
    Window::enableMenuItem(menu.insertItem("プリセット名を解除", [this, cell] { clearPresetName(cell); }),
                           entry && !entry->name.empty());
    // Must be set before the menu is shown, or a leave event caused by the menu would clear the
    // highlight.
    menuOpen = true;
    menu.show([this] {
        // The flag is cleared first, because procLeave returns at once while it is set.
        menuOpen = false;
        procLeave();
    });
}

void EffectColorPaletteControl::selectPalette() {
    auto* registry = paletteRegistry();
    if (!registry) return;
    Window::PopupMenu menu;
    for (auto* define : registry->getPaletteList()) {
        // A copy for the handler, which then does not depend on the registry's list still being
        // the same when it runs.
        const std::string name = define->palette->name;
        const Window::MenuItemRef item = menu.insertItem(name, [this, name] {
            System::Log::info("Component::EffectColorPaletteControl::selectPalette", "change palette : %s", name);
            setPalette(name);
            procPaint();
        });
        menu.setRadioItem(item);
        Window::checkMenuItem(item, name == window.selectPalette);
    }
    menu.insertSeparator();
    menu.insertItem("新しいパレットを作成", [this] {
        createPalette();
        procPaint();
    });
    menu.show();
}

void EffectColorPaletteControl::createPalette() {
    auto* registry = paletteRegistry();
    if (!registry || !palette) return;
    std::string name;
    if (!askPaletteName(name)) return;
    // The dialog's check refuses them too; a name reaching here by another way is refused as well.
    if (name.empty() || Dialog::checkName(name)) return;
    const std::string path = System::FileName::expandPath("%Default%/" + name + ".palette");
    std::error_code error;
    // With an error code, exists() does not throw; a failed query counts as no file, and no
    // question is asked.
    if (std::filesystem::exists(path, error) &&
        !confirm(Translate::translate(Translate::Table::Message, "同名のパレットが存在しています\n上書きしますか？")))
        return;
    System::Log::info("Component::EffectColorPaletteControl::createPalette", "create palette : %s", name);
    // The new palette starts with the current colours but without the names, so no preset name is
    // duplicated. The palette shown is left unchanged, as this is a copy.
    Effect::Palette created = *palette;
    created.name = name;
    for (auto& entry : created.entries) entry.name.clear();
    registry->savePalette(created);
    // The reload comes between saving and choosing, because setPalette looks the name up in the
    // registry's map.
    registry->reload();
    setPalette(name);
}

void EffectColorPaletteControl::setPresetName(int cell) {
    auto* registry = paletteRegistry();
    auto* entry = entryOf(palette, cell);
    if (!registry || !entry) return;
    std::string name = entry->name;
    std::string label;
    for (auto* preset : registry->getPresetColorList())
        if (preset->entryName == name) label = preset->label;
    const auto labels = registry->getPresetColorMenuList();
    // Refusing the clash question asks again with the name and label just typed. Cancelling the
    // input or giving a refused name leaves without a change.
    while (true) {
        if (!askPresetName(name, label, labels)) return;
        if (name.empty() || Dialog::checkName(name)) return;
        bool clash = false;
        // The cell's own name is no clash, so its label can be changed without a question.
        if (name != entry->name)
            for (auto* preset : registry->getPresetColorList())
                if (preset->entryName == name) clash = true;
        if (!clash || confirm(Translate::translate(Translate::Table::Message,
                                                   "同名のプリセットが存在しています\n変更しますか？")))
            break;
    }
    registry->setPresetColorName(*palette, static_cast<std::size_t>(cell), name);
    // Runs after the renaming, since the presets are found by the new name.
    for (auto* preset : registry->getPresetColorList())
        if (preset->entryName == name) preset->label = label;
}

bool EffectColorPaletteControl::nameStripFits(int height, double lineHeight) {
    // A cell must be taller than two rounded-up text lines. A height of 400 gives cells of 50, and
    // a line of 14.2 needs 30, so it fits; at 240 the cell is exactly 30 and it does not.
    return 2 * std::ceil(lineHeight) < height / static_cast<double>(gridSize);
}

void EffectColorPaletteControl::procPaint() {
    if (!canPaintControl(*this)) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    const int w = controlRect.width;
    const int h = controlRect.height;
    fillRectangle(0, 0, w, h, Window::styleBrush(Window::BrushSet::grouping));
    if (w <= 15 || h <= 15 || !palette) return;
    auto& format = Control::controlTextFormat(0);
    const double lineHeight = format.getHeight();
    const bool strip = nameStripFits(h, lineHeight);
    cairo_save(cr);
    cairo_translate(cr, originX(), originY());
    for (int i = 0; i < gridSize * gridSize; ++i) {
        const auto& entry = palette->entries[static_cast<std::size_t>(i)];
        const int row = i / gridSize;
        const int column = i % gridSize;
        // Both edges come from the same formula, so neighbours meet without gaps or overlaps when
        // the width is no multiple of 8: 100 gives edges at 0, 12, 25 and 37.
        const int x0 = column * w / gridSize;
        const int x1 = (column + 1) * w / gridSize;
        const int y0 = row * h / gridSize;
        const int y1 = (row + 1) * h / gridSize;
        cairo_set_source_rgb(cr, entry.color.red, entry.color.green, entry.color.blue);
        // One pixel at the left and top stays background and forms the grid lines.
        cairo_rectangle(cr, x0 + 1, y0 + 1, x1 - x0 - 1, y1 - y0 - 1);
        cairo_fill(cr);
        if (entry.name.empty()) continue;
        if (strip) {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(layout, Control::uiFont());
            pango_layout_set_text(layout, entry.name.c_str(), -1);
            int textWidth = 0;
            int textHeight = 0;
            pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
            // The strip sits at the cell's bottom edge: with y1 = 50 and a text height of 15 it
            // starts at 34.
            const double top = y1 - std::ceil(static_cast<double>(textHeight)) - 1;
            cairo_save(cr);
            cairo_rectangle(cr, x0 + 1, top, x1 - x0 - 1, y1 - top);
            // Cuts long names at the cell and limits the cairo_paint below to the strip. The
            // matching restore must follow, or the clip would also apply to the next cells.
            cairo_clip(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 128.0 / 255.0);
            cairo_paint(cr);
            cairo_set_source(cr, Window::styleBrush(Window::BrushSet::text));
            cairo_move_to(cr, x0 + 2, top);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
            g_object_unref(layout);
        } else {
            // Without room for text, an inner frame in a contrasting grey marks the cell as named.
            const float grey = contrastGrey(entry.color.red, entry.color.green, entry.color.blue);
            cairo_set_source_rgb(cr, grey, grey, grey);
            cairo_set_line_width(cr, 1.75);
            cairo_rectangle(cr, x0 + 2.5, y0 + 2.5, (x1 - 1.5) - (x0 + 2.5), (y1 - 1.5) - (y0 + 2.5));
            cairo_stroke(cr);
        }
    }
    // Drawn after all the cells, so none of them covers the frame.
    if (hoverCell >= 0) {
        const int row = hoverCell / gridSize;
        const int column = hoverCell % gridSize;
        const double x0 = column * w / gridSize + 2;
        const double y0 = row * h / gridSize + 2;
        const double x1 = (column + 1) * w / gridSize - 1;
        const double y1 = (row + 1) * h / gridSize - 1;
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_set_source(cr, colorWindowBrush("AnchorEdge"));
        cairo_set_line_width(cr, 3);
        // The path is kept for the second, narrower stroke, which leaves half a pixel of the edge
        // colour on both sides.
        cairo_stroke_preserve(cr);
        cairo_set_source(cr, colorWindowBrush("AnchorHover"));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace Component
