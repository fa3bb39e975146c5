#include "ui/settings/effect_item_base_control.h"

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "foundation/exception.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <vector>

namespace Component {
namespace {

// Rows are made in their block; a row placed elsewhere has no panel and asks nothing of one.
SettingComponent* owningPanel(Window::WindowControl& parent) {
    auto* block = dynamic_cast<EffectSetting*>(&parent);
    return block ? &block->window : nullptr;
}

} // namespace

std::shared_ptr<Control::EditFocusGroup::List>& settingFocusGroup() {
    static std::shared_ptr<Control::EditFocusGroup::List> group;
    return group;
}

EffectItemBaseControl::EffectItemBaseControl(Window::WindowControl& parent, EffectHandle* effect, int height)
    : WindowControlRenderTarget(parent, 0, 0, 0, height),
      headerWidth(settingLayoutValue("SettingItemHeaderWidth")),
      marginWidth(settingLayoutValue("SettingItemMarginWidth")),
      effect_(effect),
      panel_(owningPanel(parent)) {
    inner = std::make_unique<Control::LayoutControl>(*this, marginWidth, 0, -marginWidth, -2);
}

EffectItemBaseControl::~EffectItemBaseControl() = default;

int EffectItemBaseControl::rowHeight() { return Setting::Style::settingItemHeight + 2; }

Edit::EditService& EffectItemBaseControl::edit() const { return panel_->edit; }

std::shared_ptr<Edit::Object> EffectItemBaseControl::panelObject() const { return panel_ ? panel_->object : nullptr; }

const Effect::EffectFacts& EffectItemBaseControl::facts() const {
    static const Effect::EffectFacts none;
    return panel_ ? panel_->facts : none;
}

const SettingPanelSeams& EffectItemBaseControl::seams() const {
    static const SettingPanelSeams none;
    return panel_ ? panel_->seams : none;
}

void EffectItemBaseControl::notifyItemChanged(Edit::UpdateSection& section) {
    (*effect_)->notifyItemChanged(&section, section.object.get(), *effect_, *const_cast<Effect::EffectItem*>(getItem()),
                                  facts());
}

void EffectItemBaseControl::updateFile(const std::string&) {
    throw System::buildMessageException("Component::EffectItemBaseControl::updateFile", "not implement.");
}

std::vector<EffectItemBaseControl::EffectHandle> EffectItemBaseControl::collectLinkedEffects() const {
    std::vector<EffectHandle> linked;
    const auto shown = panelObject();
    const auto scene = panel_ ? panel_->edit.getCurrentScene() : nullptr;
    if (!shown || !scene || scene->selection.objects.empty() || !*effect_) return linked;
    const auto& chain = shown->effects;
    const auto at = std::find(chain.begin(), chain.end(), *effect_);
    if (at == chain.end()) return linked;
    const auto index = static_cast<std::size_t>(at - chain.begin());
    for (const auto& other : scene->selection.objects) {
        if (other == shown || other->effects.size() <= index) continue;
        const auto& candidate = other->effects[index];
        // The registry's names are shared, so the same definition has the same name pointer; the
        // text comparison covers effects made before the registry was rebuilt.
        if (candidate->name == (*effect_)->name ||
            (candidate->name && (*effect_)->name && std::string_view(candidate->name) == (*effect_)->name))
            linked.push_back(candidate);
    }
    return linked;
}

void EffectItemBaseControl::setPressEvent() {
    pressHandler = [this] {
        Effect::EditEvent event;
        event.kind = Effect::EditEventKind::ShowMediaInfo;
        event.facts = facts();
        if (const auto& handle = *effect_) handle->editEvent(event);
    };
}

void EffectItemBaseControl::writeDiscrete(const std::function<void(Edit::UpdateSection&)>& write,
                                          const std::vector<EffectHandle>& linked, bool notify, bool refresh) {
    auto& service = edit();
    Edit::UpdateSection section;
    service.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = panelObject();
    if (!section.commitUndo && service.undoService) service.undoService->beginStep(section);
    if (service.undoService) {
        service.undoService->addEffectUpdate(*effect_);
        for (const auto& other : linked) service.undoService->addEffectUpdate(other);
    }
    write(section);
    if (notify) notifyItemChanged(section);
    if (refresh) refreshValue();
    // Leaving the scope would close it as well; closing here lets a failure of the close reach the caller.
    service.endUpdateSection(section);
}

void EffectItemBaseControl::beginContinuous(const std::vector<EffectHandle>& linked) {
    auto* undo = edit().undoService;
    if (!undo) return;
    undo->beginStep();
    undo->addEffectUpdate(*effect_);
    for (const auto& other : linked) undo->addEffectUpdate(other);
}

void EffectItemBaseControl::changeContinuous(const std::function<void(Edit::UpdateSection&)>& write, bool notify) {
    auto& service = edit();
    Edit::UpdateSection section;
    service.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = panelObject();
    write(section);
    if (notify) notifyItemChanged(section);
    service.endUpdateSection(section);
}

void EffectItemBaseControl::endContinuous() {
    if (auto* undo = edit().undoService) undo->commit();
}

void EffectItemBaseControl::updatePosition() {
    WindowControl::updatePosition();
    // The row's span: consecutive rows with spans below the full width share one line.
    const int width = controlRect.width;
    const int left = controlRect.x + static_cast<int>(static_cast<float>(width) * layoutStart);
    const int right = controlRect.x + static_cast<int>(static_cast<float>(width) * layoutEnd);
    setRect(left, controlRect.y, right, controlRect.y + controlRect.height);
}

void EffectItemBaseControl::procMove() {}

void EffectItemBaseControl::procLeftDown(int, int) {
    if (!pressHandler) return;
    const auto handler = pressHandler;
    handler();
}

void EffectItemBaseControl::paintRow(bool over) {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    // A row scrolled partly out of the panel paints only its part inside it.
    Media::DrawAreaScope shown;
    beginDrawArea(shown, visibleRect.x, visibleRect.y, visibleRect.x + visibleRect.width,
                  visibleRect.y + visibleRect.height, true);
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    if (!context()) return;
    if (pressHandler) {
        const auto selected = EffectSettingSelect::selectedEffect();
        if (selected && selected == *effect_)
            fillRectangle(2, 2, controlRect.width - 2, controlRect.height - 2,
                          Window::styleBrush(Window::BrushSet::grouping + 2));
        else
            fillRectangle(0, 0, controlRect.width, controlRect.height,
                          Window::styleBrush(over ? Window::BrushSet::grouping + 1 : Window::BrushSet::grouping));
    }
    // Only this row's own widgets: they lie inside its rectangle and were created right after it,
    // so the scan ends at the next control as shallow as the row (a panel of many rows would
    // otherwise scan every later row for each row). A slider draws its parts itself; its value
    // button and editor, which lay text out and fill their ground, are not drawn a second time here
    // (the step buttons are, as their faint icons blend).
    const auto& controls = frame->controls;
    const auto own = std::find(controls.begin(), controls.end(), this);
    const bool found = own != controls.end();
    std::vector<const Window::WindowControl*> drawn;
    for (auto at = found ? own + 1 : controls.begin(); at != controls.end(); ++at) {
        Window::WindowControl* child = *at;
        if (child == this) continue;
        if (child->depth <= depth) {
            if (found) break;
            continue;
        }
        const auto& r = child->controlRect;
        if (r.x < controlRect.x || r.y < controlRect.y || r.x + r.width > controlRect.x + controlRect.width ||
            r.y + r.height > controlRect.y + controlRect.height)
            continue;
        if (std::find(drawn.begin(), drawn.end(), child) != drawn.end()) continue;
        child->procPaint();
        // Only a slider that drew (it skips itself outside the view) has drawn its parts.
        auto* slider = dynamic_cast<Control::SliderInputControl*>(child);
        if (slider && slider->visible && slider->visibleRect.width > 0 && slider->visibleRect.height > 0) {
            drawn.push_back(slider->button.get());
            drawn.push_back(slider->edit.get());
        }
    }
}

void EffectItemBaseControl::procPaint() { paintRow(hovered); }

void EffectItemBaseControl::procEnter() {
    if (pressHandler) paintRow(true);
}

void EffectItemBaseControl::procLeave() {
    if (pressHandler) paintRow(false);
}

void EffectItemBaseControl::procToolTip() {
    if (toolTipHandler) toolTipHandler();
}

} // namespace Component
