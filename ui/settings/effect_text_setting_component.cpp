/*
 * Builds the text window's panel and keeps its editor bound to the text of the focused object.
 * Both constructors run build, which creates the children and listens for focus and scene changes.
 * While the panel is shown, such a change goes to loadTarget, which binds the item findTextTarget
 * returns or clears the editor. While it is hidden with the option on, the change goes to
 * showForObject, which may bring the panel up. Showing and hiding pass through setVisible, so
 * binding follows visibility.
 */
#include "ui/settings/effect_text_setting_component.h"

#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/panel_layout.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

namespace Component {
namespace {

constexpr const char* textWindowTitle = "テキスト編集";
constexpr std::size_t textLetterBitmap = 18; // the letter T of the shared pictures
constexpr int textEditorMargin = 8;

// Null without a window service, so the header can also be built in a host that runs without one.
cairo_surface_t* textWindowBitmap(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[index] : nullptr;
}

} // namespace

// --- the header ------------------------------------------------------------------------------

EffectTextSettingHeader::EffectTextSettingHeader(EffectTextSettingComponent& owner, Window::LayoutFrame& frame,
                                                 int height)
    : SettingWindowHeader(frame, height, -(2 * height), {-height, 2, 0, -2}), window(owner) {
    lightsUp = false; // a press on it opens nothing
    icon->bitmap = textWindowBitmap(textLetterBitmap);
    icon->enabled = false; // a picture only: it runs nothing
    caption->text = Translate::translate(Translate::Table::Menu, textWindowTitle);
    caption->textBrush = styleBrushIndex("TextDisable");
    addCloseButton(0, owner);
    closeButton->backgroundBrush = Window::BrushSet::grouping;
}

EffectTextSettingHeader::~EffectTextSettingHeader() = default;

// --- the window ------------------------------------------------------------------------------

// Hidden at first, beside the timeline under the preview when shown.
const Window::WindowClient::DefaultLayout EffectTextSettingComponent::defaultLayout{0.5f, 0.7f, 0.8f, 1.0f, 3, false};

EffectTextSettingComponent::EffectTextSettingComponent(Edit::EditService& editService, const Effect::EffectFacts& facts)
    : WindowClientRenderTarget(textWindowTitle, "Window.setting.text", defaultLayout), edit(editService) {
    build(facts);
}

EffectTextSettingComponent::EffectTextSettingComponent(Window::PanelHost& host, Edit::EditService& editService,
                                                       const Effect::EffectFacts& facts)
    : WindowClientRenderTarget(host, textWindowTitle, "Window.setting.text", defaultLayout), edit(editService) {
    build(facts);
}

EffectTextSettingComponent::~EffectTextSettingComponent() {
    // The guard closes first, so a later focus or scene event finds live() false and leaves the
    // children alone. The children then go in reverse order of creation, because the scroll bar
    // refers to the editor and both sit in the layout.
    listeners_.close();
    scrollBar.reset();
    editor.reset();
    layout.reset();
    header.reset();
}

void EffectTextSettingComponent::build(const Effect::EffectFacts& facts) {
    config_.addInt("ShowWindowFocusTextObject", showWindowFocusTextObject, 0);
    config_.attach(*mainIni_);
    contextMenuTarget = true;
    wheelTarget = true;
    frame.depth = depth;
    // The frame points at clientRect itself, so each relayout works from the panel's present size.
    frame.source = &clientRect;
    frame.clip = &clientRect;
    Window::relayoutChildren(frame);
    const int h = Setting::Style::settingItemHeight;
    const int bar = Setting::Style::scrollBarSize;
    header = std::make_unique<EffectTextSettingHeader>(*this, frame, h);
    layout = std::make_unique<Control::LayoutControl>(frame, textEditorMargin, h + textEditorMargin, -textEditorMargin,
                                                      -textEditorMargin);
    // The editor gives up a strip of width `bar` at the right, and the scroll bar fills it.
    editor = std::make_unique<EffectTextSettingControl>(*layout, edit, facts, 0, -bar);
    scrollBar = std::make_unique<Control::EditScrollBarControl>(*layout, *editor, -bar, bar);
    editor->wheelReceiver = scrollBar.get();
    if (auto* events = edit.eventService) {
        // The listeners are not removed in the destructor, so each holds a copy of this check and
        // asks it before touching the window.
        const auto live = listeners_.live();
        events->focusListeners.add([this, live](const Event::EventService::ObjectHandle& focus) {
            if (!live()) return;
            if (!isHidden())
                loadTarget(focus);
            else if (showWindowFocusTextObject != 0)
                showForObject(focus);
        });
        // The scene listener ignores its argument and reads the focus from the scene that is now
        // current.
        events->sceneListeners.add([this, live](int) {
            if (!live()) return;
            const auto focus = currentFocus();
            if (!isHidden())
                loadTarget(focus);
            else if (showWindowFocusTextObject != 0)
                showForObject(focus);
        });
    }
    // Last, because procMove uses the editor and lays out the children that now exist.
    procMove();
}

std::shared_ptr<Edit::Object> EffectTextSettingComponent::currentFocus() const {
    const auto scene = edit.getCurrentScene();
    return scene ? scene->focusObject : nullptr;
}

// A hidden panel, a null object and an object without a text item all fall through to clearTarget.
// That returns true only if something was bound, so moving the focus between objects without text
// repaints nothing.
void EffectTextSettingComponent::loadTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!isHidden() && object) {
        const TextTarget found = findTextTarget(object);
        if (found.item) {
            editor->setTarget(found.object, found.effect, found.item);
            procPaint();
            return;
        }
    }
    if (editor->clearTarget()) procPaint();
}

void EffectTextSettingComponent::showForObject(const std::shared_ptr<Edit::Object>& object) {
    if (!isHidden() || !object || !findTextTarget(object).item) return;
    if (auto* docking = dynamic_cast<Window::PanelLayout*>(&host())) docking->dockClient(*this);
    // This does the binding: setVisible loads the current scene's focus object, while `object`
    // only decided whether to show the panel.
    setVisible(true);
    host().updateLayout();
}

void EffectTextSettingComponent::refreshTarget() { editor->refreshFromItem(); }

void EffectTextSettingComponent::setVisible(bool show) {
    // The base call comes first because loadTarget tests isHidden() and would clear the editor
    // while the panel still counts as hidden.
    WindowClientRenderTarget::setVisible(show);
    if (show)
        loadTarget(currentFocus());
    else
        editor->clearTarget();
}

void EffectTextSettingComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    {
        // This inner scope ends the background's draw area before the children paint; the outer
        // DrawScope stays open for them.
        Media::DrawAreaScope scope;
        beginDrawArea(scope, clientRect.x, clientRect.y, clientRect.x + clientRect.width,
                      clientRect.y + clientRect.height, true);
        if (context())
            fillRectangle(0, 0, clientRect.width, clientRect.height, Window::styleBrush(Window::BrushSet::grouping));
    }
    Window::paintChildren(frame);
}

void EffectTextSettingComponent::procMove() {
    Window::relayoutChildren(frame);
    editor->updateScroll();
}

void EffectTextSettingComponent::procWheel(int x, int y, int delta) {
    if (!scrollBar->rect || !rect) return;
    // Turns panel coordinates into scroll bar coordinates by way of the space both rectangles
    // share. With the panel at x 100 and the bar at x 390, a wheel at panel x 300 becomes 300 +
    // 100 - 390 = 10.
    scrollBar->procWheel(x + rect->x - scrollBar->rect->x, y + rect->y - scrollBar->rect->y, delta);
}

void EffectTextSettingComponent::procWindowMenu(Window::BaseMenu& menu) {
    {
        Window::BaseMenu options(menu, "オプション");
        const auto follow = options.insertItem("テキストオブジェクトのフォーカス時にウィンドウを表示", [this] {
            // Only the flag changes here; the next focus or scene change reads it.
            showWindowFocusTextObject = showWindowFocusTextObject ? 0 : 1;
        });
        Window::checkMenuItem(follow, showWindowFocusTextObject != 0);
    }
    WindowClientRenderTarget::procWindowMenu(menu);
}

} // namespace Component
