/*
 * Edits an item's numbers with sliders: one or two for an animated number, one for a plain integer
 * or a layer range. A drag has three stages: the begin callback opens an undo step and records the
 * old state, each change writes the item inside an update section, and the end callback commits
 * the step. The animated row caches its value count and section index, which the callbacks, the
 * marks and refreshValue share. Its caption menu is first built as rows holding their commands,
 * then inserted into the popup.
 */
#include "ui/settings/effect_item_number_control.h"

#include "effect/effect_environment.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "media/image_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "ui/settings/setting_component.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Component {
namespace {

constexpr std::size_t clockPicture = 20; // the shared pictures' clock
constexpr std::size_t gearPicture = 16;

cairo_surface_t* picture(std::size_t index) {
    // The pictures load through the image service; without it (benches, bare windows) there are none.
    return Window::WindowService::exists() && Media::ImageService::exists()
               ? Window::WindowService::get().bitmaps()[index]
               : nullptr;
}

const SettingOptions& panelOptions(const SettingComponent* panel) {
    static const SettingOptions defaults;
    return panel ? panel->options : defaults;
}

// The slider flags the panel's options set on every number row.
void copySliderFlags(Control::SliderInputControl& slider, const SettingOptions& options, bool valueBar) {
    slider.hidePointer = options.slideMouseHidden != 0;
    slider.buttonsHidden = options.sliderButtonHidden != 0;
    slider.valueBar = valueBar && options.sliderCursorHidden == 0;
}

void joinFocusGroup(Control::SliderInputControl& slider) {
    if (const auto& group = settingFocusGroup()) slider.edit->joinGroup(group);
}

// The icon, its click, the tooltip and the menu share this test, so they agree on which movements
// have a setting; a null movement has none.
bool offersParameters(const Effect::MovementBase* movement) { return movement && !movement->defaultParams.empty(); }

} // namespace

// ---- the animated number

EffectItemNumberControl::EffectItemNumberControl(Window::WindowControl& parent, EffectHandle* effect,
                                                 Effect::EffectItemNumber& numeric)
    : EffectItemControl(parent, effect, numeric, rowHeight()) {
    caption = std::make_unique<Control::TextIconButtonControl>(*inner, headerWidth, Effect::translateName(item->name));
    valueArea = std::make_unique<Control::LayoutControl>(*inner, headerWidth + marginWidth, 0, 0, 0);
    startSlider = std::make_unique<Control::SliderInputControl>(*valueArea, 0, 0, 0);
    endSlider = std::make_unique<Control::SliderInputControl>(*valueArea, 0, 0, 0);
    caption->clickHandler = [this](Control::ButtonControl&) { showMovementMenu(); };
    caption->iconClickHandler = [this](Control::ButtonControl&) { clickIcon(); };
    caption->toolTipText = captionToolTip();
    // A time curve takes precedence over parameters here, and clickIcon tests in the same order;
    // changing only one of them would let the picture open the wrong editor.
    if (item->movement() && item->movement()->usesTimeCurve) {
        caption->setIconBitmap(picture(clockPicture));
        caption->iconToolTipText = "時間制御を編集";
    } else if (offersParameters(item->movement())) {
        caption->setIconBitmap(picture(gearPicture));
        caption->iconToolTipText = "設定値を変更";
    }
    setupSlider(*startSlider, false);
    setupSlider(*endSlider, true);
    // getSectionIndex limits by valueCount, and refreshValue shows the value at sectionIndex, so
    // these steps depend on their order.
    valueCount = static_cast<int>(item->values.size());
    sectionIndex = getSectionIndex();
    refreshValue();
    procMove();
}

EffectItemNumberControl::~EffectItemNumberControl() = default;

void EffectItemNumberControl::setupSlider(Control::SliderInputControl& slider, bool end) {
    copySliderFlags(slider, panelOptions(panel()), true);
    // The text for 0 before the range, whose first value is shown with it.
    if (item->zeroLabel()) slider.zeroText = Effect::translateName(item->zeroLabel());
    // The slider works in shown units and the item in stored ones: with a scale of 100, a stored
    // 1250 shows as 12.5 and one slider step is 0.01, exactly one stored unit.
    const double scale = item->scale();
    slider.setRange(item->defaultValue() / scale, item->minValue() / scale, item->maxValue() / scale, 1.0 / scale);
    joinFocusGroup(slider);
    // The old values are recorded before the first change is written, so one undo takes back the
    // whole drag.
    slider.beginCallback = [this](Control::SliderInputControl&) {
        if (auto* undo = edit().undoService) undo->beginStep();
        captureUndo();
    };
    slider.changeCallback = [this, end](Control::SliderInputControl& s) {
        // The end slider writes the point after the section's start: with 3 values and section 1
        // it writes index 2. The max keeps the upper bound from falling below 0, which clamp does
        // not allow, when there are no values.
        const int index = std::clamp(sectionIndex + (end ? 1 : 0), 0, std::max(valueCount - 1, 0));
        setValueAt(index, s.getValue());
    };
    slider.endCallback = [this](Control::SliderInputControl&) {
        if (auto* undo = edit().undoService) undo->commit();
    };
}

bool EffectItemNumberControl::twoSliders() const {
    const int mode = panelOptions(panel()).sectionViewMode;
    const int count = static_cast<int>(item->values.size());
    return (mode == 2 && count >= 2) || (mode == 1 && count == 2);
}

// The panel's section is limited so that each shown slider has its own value: with 4 values the
// limit is 3 for one slider and 2 for two, whose end slider then shows index 3. A panel at section
// 5 thus gives 3 or 2. There is no lower bound here; refreshValue and the change callback handle a
// negative index themselves.
int EffectItemNumberControl::getSectionIndex() const {
    const int count = valueCount;
    int limit = 0;
    if (twoSliders())
        limit = count >= 3 ? count - 2 : 0;
    else
        limit = count >= 2 ? count - 1 : 0;
    const int current = panel() ? panel()->sectionIndex : 0;
    return std::min(limit, current);
}

// Runs between beginStep and the first write of a drag. The linked effects go into the same step
// because setValueAt may change their items too.
void EffectItemNumberControl::captureUndo() {
    auto* undo = edit().undoService;
    if (!undo) return;
    undo->addEffectUpdate(effect());
    for (const auto& other : collectLinkedEffects()) undo->addEffectUpdate(other);
}

void EffectItemNumberControl::setValueAt(int index, double value) {
    // Held in a local until the write is done, since the loop below works with plain pointers to
    // the linked effects' items.
    const auto linked = collectLinkedEffects();
    changeContinuous([&](Edit::UpdateSection& section) {
        item->setPointValue(value, index);
        notifyItemChanged(section);
        // The other selected objects' items follow only with the same movement and value count,
        // and are not told.
        for (auto* other : linkedItems(linked)) {
            // With unequal counts the same index could name another point or none: index 3 exists
            // among 4 values but not among 2.
            if (other->movement() != item->movement() || other->values.size() != item->values.size()) continue;
            other->setPointValue(value, index);
        }
    });
}

// Gives the movement's name, followed by " : " and its first parameter when it has one; empty
// without a movement or a name.
std::string EffectItemNumberControl::captionToolTip() const {
    if (!item->movement() || !item->movement()->name) return {};
    std::string text = Effect::translateName(item->movement()->name);
    if (offersParameters(item->movement())) {
        const auto& parameters = item->getMovementParams();
        if (!parameters.empty()) text += " : " + System::formatNumber(parameters.front());
    }
    return text;
}

void EffectItemNumberControl::clickIcon() {
    const auto shown = panelObject();
    if (!shown || !item->movement()) return;
    if (item->movement()->usesTimeCurve) {
        if (const auto& show = seams().showTimeControl) show(shown, *item);
    } else if (offersParameters(item->movement())) {
        Edit::EditCommand(edit(), shown).editMovementSettings(shown, *item);
    }
}

// Each command captures the service, the object and the item but not this row, so it does not
// touch the control when it runs. The service is held by reference and the item by plain pointer,
// so both must outlive the rows.
std::vector<MovementMenuRow> EffectItemNumberControl::movementMenuRows() {
    std::vector<MovementMenuRow> rows;
    const auto shown = panelObject();
    if (!shown) return rows;
    auto& service = edit();
    Effect::EffectItemNumber* target = item;
    // When the movementKinds seam is set, fillMovementMenu lets it insert the kinds, and listing
    // them here as well would show them twice.
    if (!seams().movementKinds && Effect::EffectService::exists()) {
        const auto provider = target->movementProvider();
        const auto list = Effect::EffectService::get().getMovementList([provider](auto& movements) {
            if (provider) provider(movements);
        });
        for (Effect::MovementDefine* define : list) {
            const std::string name = define->getName();
            rows.push_back({define->getDisplayName(), false, define->movement.get() == target->movement(), true,
                            [&service, shown, target, name] {
                                Edit::EditCommand(service, shown).setMovement(shown, *target, name);
                            }});
        }
    }
    const auto* movement = target->movement();
    if (!movement) return rows;
    // One separator precedes the first offered option: a movement that offers only deceleration
    // gives a separator and one row, and one that offers no option gives neither.
    bool separated = false;
    const auto option = [&](bool offered, const char* text, std::uint32_t bit) {
        if (!offered) return;
        if (!separated) rows.push_back({{}, true, false, false, {}});
        separated = true;
        rows.push_back({text, false, (target->flags & bit) != 0, false, [&service, shown, target, bit] {
                            Edit::EditCommand(service, shown).toggleMovementFlag(shown, *target, bit);
                        }});
    };
    option(movement->acceleration >= 0, "加速", Effect::EffectItemNumber::Acceleration);
    option(movement->deceleration >= 0, "減速", Effect::EffectItemNumber::Deceleration);
    // A movement with a fixed number of points has no midpoints to ignore.
    option((movement->ignoreMidpoints == 0 || movement->ignoreMidpoints == 1) && movement->pointCount < 0, "中間点無視",
           Effect::EffectItemNumber::IgnoreMidpoints);
    if (offersParameters(movement)) {
        rows.push_back({{}, true, false, false, {}});
        const auto& parameters = target->getMovementParams();
        if (!parameters.empty())
            rows.push_back({Translate::translateString("設定") + " : " + System::formatNumber(parameters.front()),
                            false, false, false, [&service, shown, target] {
                                Edit::EditCommand(service, shown).editMovementSettings(shown, *target);
                            }});
    }
    return rows;
}

void EffectItemNumberControl::fillMovementMenu(Window::BaseMenu& menu) {
    const auto shown = panelObject();
    if (!shown) return;
    if (const auto& kinds = seams().movementKinds) kinds(menu, shown, *item);
    for (auto& row : movementMenuRows()) {
        if (row.separator) {
            menu.insertSeparator();
            continue;
        }
        const auto ref = menu.insertItem(row.text, row.run);
        // A movement kind that is not the item's own gets no mark at all; the options use a check
        // mark instead of the radio mark.
        if (row.radio && row.checked)
            menu.setRadioItem(ref);
        else if (row.checked)
            Window::checkMenuItem(ref, true);
    }
}

void EffectItemNumberControl::showMovementMenu() {
    if (!panelObject()) return;
    Window::PopupMenu menu;
    fillMovementMenu(menu);
    menu.show();
}

void EffectItemNumberControl::refreshValue() {
    const int stored = item->clampValueIndex(std::max(sectionIndex, 0));
    const double scale = item->scale();
    // The marks flag the ends of the value list: with 3 values, section 0 marks the left of the
    // start slider, and section 1 in two-slider mode marks the right of the end slider, since 1 +
    // 2 equals 3.
    startSlider->leftMark = sectionIndex == 0;
    startSlider->rightMark = sectionIndex + 1 == valueCount;
    startSlider->setValue(item->values[static_cast<std::size_t>(stored)] / scale);
    if (!twoSliders()) return;
    int j = std::max(sectionIndex + 1, 0);
    if (j >= static_cast<int>(item->values.size())) j = static_cast<int>(item->values.size()) - 1;
    endSlider->leftMark = false;
    endSlider->rightMark = sectionIndex + 2 == valueCount;
    endSlider->setValue(item->values[static_cast<std::size_t>(j)] / scale);
}

// The sliders stay untouched unless the limited index changes: with 3 values and one slider, a
// move from section 2 to 3 still shows index 2.
void EffectItemNumberControl::refreshSection() {
    const int index = getSectionIndex();
    if (index == sectionIndex) return;
    sectionIndex = index;
    refreshValue();
    startSlider->procPaint();
    endSlider->procPaint();
}

void EffectItemNumberControl::procMove() {
    if (!valueArea) return;
    if (twoSliders()) {
        // With a width of 400, margins of 5 and a header of 100, d is 285 and each slider gets 142
        // - 1 = 141, which leaves a small gap between them. When d is below 6 the width stays at 1
        // instead of shrinking to 0 or less.
        const int d = controlRect.width - 3 * marginWidth - headerWidth;
        const int f = d / 2 < 3 ? 1 : d / 2 - 1;
        startSlider->placement = {0, 0, f, 0};
        endSlider->placement = {-f, 0, f, 0};
        endSlider->visible = true;
    } else {
        startSlider->placement = {0, 0, 0, 0};
        endSlider->placement = {-1, -1, -1, -1};
        endSlider->visible = false;
    }
    // Parents come before their children, whose positions depend on them: inner first, and
    // valueArea before its two sliders.
    for (Window::WindowControl* child : std::initializer_list<Window::WindowControl*>{
             inner.get(), caption.get(), valueArea.get(), startSlider.get(), endSlider.get()}) {
        child->updatePosition();
        child->procMove();
    }
}

// ---- integer and layer range

EffectItemIntegerControl::EffectItemIntegerControl(Window::WindowControl& parent, EffectHandle* effect,
                                                   Effect::EffectItemInteger& integer, bool layerRange)
    : EffectItemControl(parent, effect, integer, rowHeight()), layerRange(layerRange) {
    caption =
        std::make_unique<Control::TextControl>(*inner, 0, 0, headerWidth, 0, Effect::translateName(item->name), 0);
    slider = std::make_unique<Control::SliderInputControl>(*inner, headerWidth + marginWidth, 0, 0);
    copySliderFlags(*slider, panelOptions(panel()), false);
    if (layerRange)
        slider->zeroText = "---";
    else if (item->zeroLabel)
        slider->zeroText = Effect::translateName(item->zeroLabel);
    slider->setRange(item->defaultValue, item->minValue, item->maxValue, 1.0);
    joinFocusGroup(*slider);
    slider->beginCallback = [this](Control::SliderInputControl&) {
        auto* undo = edit().undoService;
        if (!undo) return;
        undo->beginStep();
        // A layer range is recorded as a property of the object, any other integer as an effect
        // update. The explicit this-> is needed because the constructor's parameters of the same
        // names hide the members.
        if (this->layerRange) {
            if (const auto shown = panelObject()) undo->addObjectLayerRange(shown);
        } else {
            undo->addEffectUpdate(this->effect());
        }
    };
    slider->changeCallback = [this](Control::SliderInputControl& s) { writeValue(s.getValue()); };
    slider->endCallback = [this](Control::SliderInputControl&) {
        if (auto* undo = edit().undoService) undo->commit();
    };
    refreshValue();
}

EffectItemIntegerControl::~EffectItemIntegerControl() = default;

void EffectItemIntegerControl::writeValue(double units) {
    // Rounds to the nearest integer, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3,
    // where a plain cast would give 2 and -2.
    const int v = static_cast<int>(std::lround(units));
    auto& service = edit();
    Edit::UpdateSection section;
    service.beginUpdateSection(section);
    section.notifyObject = true;
    section.object = panelObject();
    item->value = v;
    if (layerRange && section.object && section.scene) {
        // The flush rebuilds the layer's index of layer-range objects from the new value.
        section.flushLayers = true;
        section.scene->layerEntryAt(section.object->layer).rangeIndexStale = true;
    }
    service.endUpdateSection(section);
}

void EffectItemIntegerControl::refreshValue() { slider->setValue(item->value); }

} // namespace Component
