// The object setting panel of the editor in English as the program lays it out on its first
// start: every row caption of every built-in effect's block (an item's name, a list's caption,
// a colour's caption beside its picture, a check row's label, a check or push button's caption)
// is drawn whole, measured in the panel's own font against the room its widget leaves it.
#include "effect/effect_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/app/every_effect_project.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_item_value_controls.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/button_control.h"
#include "ui/window/text_control.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;

// The size of a line of text in the UI font.
struct TextSize {
    int width = 0;
    int height = 0;
};
TextSize measure(const std::string& text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, Control::uiFont());
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return {logical.width, logical.height};
}

// The text of a widget that draws one and the pixels of its width the text may take; empty text
// for other widgets.
struct Room {
    std::string text;
    int width = 0;
};
Room roomOf(Window::WindowControl& control) {
    const int width = control.controlRect.width;
    const int height = control.controlRect.height;
    if (auto* icon = dynamic_cast<Control::TextIconButtonControl*>(&control)) {
        // 3 pixels off the left edge, and off the right one or 2 clear of the picture.
        return {icon->caption, icon->iconBitmap ? width - height - 2 : width - 6};
    }
    if (auto* check = dynamic_cast<Control::CheckTextButtonControl*>(&control)) return {check->caption, width - 4};
    if (auto* button = dynamic_cast<Control::TextButtonControl*>(&control)) {
        // The drop-down arrow's caption starts a sixth of the text height in and leaves the arrow
        // its last text height.
        const int textHeight = measure(button->caption).height;
        return {button->caption, button->captionLayout == 1 ? width - textHeight / 6 - textHeight : width - 6};
    }
    if (auto* text = dynamic_cast<Control::TextControl*>(&control)) {
        const int margin = text->borderBrush ? 2 : 0;
        return {text->text, width - 2 * margin - (text->alignment == 2 ? 4 : 0)};
    }
    return {};
}

class EnglishLayout : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>([](const TestSupport::DataFolder& data) {
            data.write("lumora2.ini", "[Translate]\r\nLanguage=English\r\n[Edit]\r\nAutoBackup=0\r\n");
        });
    }
    void TearDown() override { program.reset(); }

    // The row captions of the shown blocks that their widgets cut, each with its width and room:
    // the widgets at the start of a row's inner layout in its caption column, whose width the
    // style fixes whatever the panel's.
    static std::vector<std::string> cutCaptions(Component::SettingComponent& panel) {
        std::vector<std::string> cut;
        std::vector<Media::PixelRect> columns;
        for (const auto& block : panel.blocks)
            for (const auto& row : block->controls) {
                const Media::PixelRect& inner = row->inner->controlRect;
                columns.push_back({inner.x, inner.y, row->headerWidth, inner.height});
            }
        for (Window::WindowControl* control : panel.blockFrame.controls) {
            const Media::PixelRect& r = control->controlRect;
            if (std::none_of(columns.begin(), columns.end(), [&r](const Media::PixelRect& c) {
                    return c.x == r.x && c.y == r.y && c.width == r.width;
                }))
                continue;
            addIfCut(*control, cut);
        }
        // The check rows' labels, beside their box over the rest of the line, and the check and
        // push buttons that share a line in spans: their room follows the panel's width. A span
        // too narrow for the source text as well is the panel's narrowness, not the translation's.
        for (const auto& block : panel.blocks)
            for (const auto& row : block->controls) {
                if (!row->visible || !row->getItem()) continue;
                if (auto* check = dynamic_cast<Component::EffectItemCheckControl*>(row.get()))
                    addIfCut(*check->label, cut);
                else if (auto* toggle = dynamic_cast<Component::EffectItemCheckButtonControl*>(row.get()))
                    addIfCut(*toggle->button, cut, row->getItem()->name);
                else if (auto* push = dynamic_cast<Component::EffectItemButtonControl*>(row.get()))
                    addIfCut(*push->button, cut, row->getItem()->name);
            }
        return cut;
    }
    static void addIfCut(Window::WindowControl& control, std::vector<std::string>& cut,
                         const std::string& source = {}) {
        const Room room = roomOf(control);
        if (room.text.empty()) return;
        const int width = measure(room.text).width;
        if (width > room.width && (source.empty() || measure(source).width <= room.width))
            cut.push_back("\"" + room.text + "\" " + std::to_string(width) + " > " + std::to_string(room.width));
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
};

TEST_F(EnglishLayout, EveryEffectsRowCaptionsAreDrawnWhole) {
    auto& edit = System::Service<Edit::EditService>::get();
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return panel->clientRect.width > 0; }));
    std::vector<std::string> names;
    for (const auto& [name, define] : Effect::EffectService::get().effectMap) names.push_back(name);
    std::sort(names.begin(), names.end());
    auto scene = edit.getCurrentScene();
    int layer = 0;
    std::string report;
    for (const auto& name : names) {
        auto object = scene->addObject(layer++, 0, 99);
        TestSupport::giveEffect(*object, name);
        scene->flushLayers();
        edit.setFocusObject(object);
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            return panel->object == object && !panel->blocks.empty() &&
                   panel->blocks.front()->header->caption->controlRect.width > 0;
        })) << name;
        for (const auto& text : cutCaptions(*panel)) report += name + ": " + text + "\n";
    }
    EXPECT_TRUE(report.empty()) << "panel " << panel->clientRect.width << " wide; texts cut:\n" << report;
}

} // namespace
