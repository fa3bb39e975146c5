/*
 * Shows one object's effects as a scrollable stack of blocks and keeps it in step with the
 * editor's events. The listeners set up in build() lead to setObject, refreshObject or
 * updateFrame: a new object rebuilds the blocks, a change to the shown one refreshes captions and
 * repaints, and a frame change only recomputes the section state and refreshes the rows and the
 * gauge. A rebuild runs in a fixed order: updateSection, rebuildBlocks, layoutBlocks, then a
 * relayout through procMove or setScrollPosition. A sectionCount of 0 and an empty block list are
 * requests that the next refreshObject fulfils.
 */
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_support.h"

#include "effect/effect_base.h"
#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "ui/dialogs/dialog_item.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_setting.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <utility>

namespace Component {
namespace {

constexpr const char* settingTitle = "オブジェクト設定";

} // namespace

Effect::EffectMedia filterMediaKind(const Edit::Object& object) {
    if (object.effects.empty()) return Effect::EffectMedia::Any;
    const auto& head = *object.effects.front();
    // The size test guards effects[1] below; a source standing alone falls through to its own menu
    // kind.
    if (head.role == Effect::EffectRole::Input && object.effects.size() >= 2 &&
        head.menuKind == Effect::EffectMedia::VideoAudio)
        return object.effects[1]->media;
    return head.menuKind;
}

// Midpoints are offsets from object.start, so k of them make k + 1 sections bounded by points 0 to
// k + 1. Example: an object from 100 to 200 with one midpoint at 40 has sections 100 to 140 and
// 140 to 200. Frame 180 lies in section 1, whose middle is 140 + 60 / 2 = 170, so pointIndex
// becomes 2; frame 165 keeps pointIndex 1.
SectionState computeSectionState(const Edit::Object& object, int frame, int sectionViewMode) {
    SectionState state;
    const auto& mids = object.midpoints;
    const int k = static_cast<int>(mids.size());
    state.sectionCount = k + 1;
    const int s = Edit::findSectionIndex(object, frame);
    state.sectionIndex = state.pointIndex = s;
    const int start = s == 0 ? object.start : object.start + mids[static_cast<std::size_t>(s - 1)];
    int length = 0;
    // Tested before s == 0, which also holds without midpoints and would read the front of an
    // empty vector.
    if (k == 0)
        length = object.end - object.start;
    else if (s == 0)
        length = mids.front();
    else if (s == k)
        length = object.end - start;
    else
        length = mids[static_cast<std::size_t>(s)] - mids[static_cast<std::size_t>(s - 1)];
    // Past the middle the later point is the nearer one; the middle itself keeps the earlier.
    if (static_cast<long long>(frame) > static_cast<long long>(start) + length / 2) {
        state.pointIndex = s + 1;
        // Outside mode 2 the section index follows the nearer point, so past the middle of the
        // last section it equals sectionCount, one more than the last section's index.
        if (sectionViewMode != 2) state.sectionIndex = s + 1;
    }
    return state;
}

// The header.

SettingHeader::SettingHeader(SettingComponent& owner, Window::LayoutFrame& frame, int width, int height)
    : WindowControlRenderTarget(frame, 0, 0, width, height), window(owner) {
    contextMenuTarget = true;
    wheelTarget = true;
    const int h = height;
    const int m = h / 4;
    // The gauge's width and the holder's x are the same negative offset from the right edge, so
    // the gauge ends where the button begins. With a height of 24, m is 6 and both come to -15,
    // and the button gets a size of 24 - 12 = 12.
    gauge = std::make_unique<Control::SettingHeaderGaugeControl>(*this, 0, 0, -(h - 3 * m / 2), 0);
    gauge->window = &window;
    buttonHolder = std::make_unique<Control::LayoutControl>(*this, 3 * m / 2 - h, m, 0, -m);
    addButton = std::make_unique<Control::IconButtonControl>(*buttonHolder, 0, h - 2 * m,
                                                             &Window::iconShape(Window::Icon::Plus), true);
    addButton->toolTipText = "フィルタ効果を追加";
    addButton->enabled = false;
    addButton->clickHandler = [this](Control::ButtonControl&) {
        // A copy of the shared pointer, so the object outlives the menu even if the panel switches
        // to another one meanwhile.
        const auto shown = window.object;
        const auto& build = window.seams.effectAdd;
        if (!shown || !build) return;
        Window::PopupMenu menu;
        build(menu, shown, static_cast<int>(Effect::EffectRole::FilterMenu), filterMediaKind(*shown), nullptr);
        menu.show();
    };
}

SettingHeader::~SettingHeader() {
    // The button goes before the holder it was built in.
    addButton.reset();
    buttonHolder.reset();
    gauge.reset();
}

void SettingHeader::update() {
    const auto& shown = window.object;
    gauge->cursorFrame = window.cursorFrame();
    gauge->setObject(shown);
    // Repaints the button only when its state flips, as update() also runs on object changes that
    // leave it alone.
    if (addButton->enabled != static_cast<bool>(shown)) {
        addButton->enabled = static_cast<bool>(shown);
        addButton->procPaint();
    }
}

// Steps the scene's cursor one frame per wheel event, back for a positive delta, and keeps it
// inside the object. A cursor outside jumps to the nearer end: at frame 50 with an object from 100
// to 200, either direction lands on 100. The panel itself follows through its own frame listener.
void SettingHeader::procWheel(int, int, int delta) {
    const auto shown = window.object;
    const auto scene = window.edit.getCurrentScene();
    if (!shown || !scene) return;
    int frame = scene->cursorFrame + (delta > 0 ? -1 : 1);
    frame = std::clamp(frame, shown->start, shown->end);
    if (frame == scene->cursorFrame) return;
    frame = std::clamp(frame, 0, std::max(0, scene->getLastFrame()));
    scene->cursorFrame = frame;
    if (auto* events = window.edit.eventService) events->frameListeners.raise(frame);
}

void SettingHeader::procContextMenu(int, int) { gauge->showMenu(); }

void SettingHeader::procPaint() {
    if (!canPaintControl(*this)) return;
    {
        // The inner block closes the header's own draw area before the children are painted.
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (context())
            fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::grouping));
    }
    Window::paintChildren(*this);
}

void SettingHeader::procMove() {}

// The panel.

// Down to the bottom: the colour panel that shares the column is hidden at first, and an area's
// panels share its height in their extents' ratio, so this keeps the object list at its own 0.3.
const Window::WindowClient::DefaultLayout SettingComponent::defaultLayout{0.8f, 0.3f, 1.0f, 1.0f, 1, true};

SettingComponent::SettingComponent(Edit::EditService& editService, const Effect::EffectFacts& effectFacts,
                                   SettingPanelSeams panelSeams)
    : WindowClientRenderTarget(settingTitle, "Window.setting", defaultLayout),
      edit(editService),
      facts(effectFacts),
      seams(std::move(panelSeams)) {
    build();
}

SettingComponent::SettingComponent(Window::PanelHost& host, Edit::EditService& editService,
                                   const Effect::EffectFacts& effectFacts, SettingPanelSeams panelSeams)
    : WindowClientRenderTarget(host, settingTitle, "Window.setting", defaultLayout),
      edit(editService),
      facts(effectFacts),
      seams(std::move(panelSeams)) {
    build();
}

SettingComponent::~SettingComponent() {
    // Closed first: the event callbacks hold a raw this and test live() before using it, so none
    // may reach the panel while its blocks and header go away.
    listeners_.close();
    blocks.clear();
    scrollBar.reset();
    header.reset();
}

void SettingComponent::build() {
    config_.addInt("SectionViewMode", options.sectionViewMode, 2);
    config_.addInt("SlideMouseHidden", options.slideMouseHidden, 0);
    config_.addInt("SliderButtonHidden", options.sliderButtonHidden, 0);
    config_.addInt("SliderCursorHidden", options.sliderCursorHidden, 0);
    config_.addInt("SliderMoveMode", options.sliderMoveMode, 1);
    config_.addInt("SliderMoveRatio", options.sliderMoveRatio, 100);
    config_.attach(*mainIni_);
    headerHeight = settingLayoutValue("SettingHeaderHeight");
    contextMenuTarget = true;
    rightButtonTarget = true;
    wheelTarget = true;
    frame.depth = depth;
    frame.source = &clientRect;
    frame.clip = &clientRect;
    blockFrame.depth = depth;
    // Both frames keep pointers to their rectangles, so later changes to clientRect and
    // blockViewport reach them without setting them again. blockViewport gets its first value in
    // the procMove at the end of build().
    blockFrame.source = &blockViewport;
    blockFrame.clip = &blockViewport;
    Window::relayoutChildren(frame);
    const int bar = Setting::Style::scrollBarSize;
    header = std::make_unique<SettingHeader>(*this, frame, -bar, headerHeight);
    scrollBar = std::make_unique<Control::ScrollBarControl>(frame, -bar, 0, bar);
    // One wheel or button step moves by two item rows, each counted as the item height plus a gap
    // of 2.
    scrollBar->step = 2 * (Setting::Style::settingItemHeight + 2);
    scrollBar->changeHandler = [this](Control::ScrollBarControl&, int position) { scrollTo(position); };
    if (auto* events = edit.eventService) {
        const auto live = listeners_.live();
        events->frameListeners.add([this, live](int frameNumber) {
            if (live()) updateFrame(frameNumber);
        });
        events->focusListeners.add([this, live](const Event::EventService::ObjectHandle& focus) {
            if (live()) setObject(focus);
        });
        events->objectListeners.add([this, live](const Event::EventService::ObjectHandle& changed) {
            if (live()) refreshObject(changed);
        });
        events->sceneListeners.add([this, live](int) {
            if (!live()) return;
            const auto scene = edit.getCurrentScene();
            // setObject returns early when the focus object is the same, so updateFrame follows to
            // pick up the new scene's cursor.
            setObject(scene ? scene->focusObject : nullptr);
            updateFrame(cursorFrame());
        });
    }
    // Must come last, since it places the header and sets the range of the scroll bar created
    // above.
    procMove();
}

int SettingComponent::cursorFrame() const {
    const auto scene = edit.getCurrentScene();
    return scene ? scene->cursorFrame : 0;
}

void SettingComponent::updateSection(int frameNumber) {
    if (!object) return;
    // The count is at least 1 for any object, so this also clears the 0 left by resetSections.
    const SectionState state = computeSectionState(*object, frameNumber, options.sectionViewMode);
    sectionCount = state.sectionCount;
    sectionIndex = state.sectionIndex;
    pointIndex = state.pointIndex;
}

// Switches the panel to another object, or to none for null. The old blocks go before the new
// object is taken over, and the section state is computed before the new rows are built.
void SettingComponent::setObject(const std::shared_ptr<Edit::Object>& shown) {
    if (shown == object) return;
    object.reset();
    totalHeight = 0;
    blocks.clear();
    setScrollPosition(0);
    if (shown) {
        object = shown;
        updateSection(cursorFrame());
        rebuildBlocks();
        layoutBlocks();
        // Set again because the first call ran with a total height of 0; now the bar gets the
        // range of the new blocks.
        setScrollPosition(0);
    }
    procMove();
    // Without a draw state nothing is painted, but the gauge and the add button must still learn
    // of the new object.
    if (!drawState()) {
        header->update();
        return;
    }
    Media::DrawScope draw(*this);
    header->update();
    procPaint();
}

void SettingComponent::refreshObject(const std::shared_ptr<Edit::Object>& changed) {
    // Null means that any object may have changed, so it passes; a change to some other object is
    // ignored.
    if (!object || (changed && changed != object)) return;
    // An object whose layer is -1 is taken off the panel instead of being refreshed.
    if (object->layer == -1) {
        setObject(nullptr);
        return;
    }
    // dropBlocks leaves the object set and the list empty, and the blocks are built anew here.
    if (blocks.empty()) {
        updateSection(cursorFrame());
        rebuildBlocks();
        layoutBlocks();
        procMove();
    }
    const auto refresh = [&] {
        // Only after resetSections. Blocks rebuilt just above skip it, because updateSection has
        // already set the count.
        if (sectionCount == 0) {
            updateSection(cursorFrame());
            refreshControls();
        }
        for (const auto& block : blocks) block->refreshCaption();
        header->update();
        procPaint();
    };
    if (!drawState()) return refresh();
    Media::DrawScope draw(*this);
    refresh();
}

void SettingComponent::updateFrame(int frameNumber) {
    if (!object) return;
    const auto update = [&] {
        updateSection(frameNumber);
        refreshControls();
        header->gauge->cursorFrame = frameNumber;
        header->gauge->procPaint();
    };
    if (!drawState()) return update();
    Media::DrawScope draw(*this);
    update();
}

// Selects the section around a frame without moving the scene's cursor: the rows follow
// frameNumber while the gauge still shows the real cursor. Listeners hear of it only if the
// nearest point changed.
void SettingComponent::selectSectionAtFrame(int frameNumber) {
    if (!object) return;
    const int before = pointIndex;
    {
        const auto update = [&] {
            updateSection(frameNumber);
            refreshControls();
            header->gauge->cursorFrame = cursorFrame();
            header->gauge->procPaint();
        };
        if (drawState()) {
            Media::DrawScope draw(*this);
            update();
        } else {
            update();
        }
    }
    // Raised after the draw scope has closed, so listeners do not run inside this panel's drawing.
    if (pointIndex != before && edit.eventService) edit.eventService->sectionListeners.raise(pointIndex);
}

void SettingComponent::refreshControls() {
    for (const auto& block : blocks)
        for (const auto& control : block->controls) control->refreshSection();
}

// Keeps the object, the total height and the scroll position; only the blocks and their controls
// are destroyed, so pointers to them end here.
void SettingComponent::dropBlocks() { blocks.clear(); }

// Reloads the existing controls from the effects without rebuilding or laying out anything, so it
// suits changes of values, not changes to the chain or the rows. The values are updated even when
// nothing can be drawn.
void SettingComponent::refreshInPlace() {
    if (!object || blocks.empty()) return;
    for (const auto& block : blocks) {
        // The effect stores "disabled" while the box shows "enabled", hence the negation. Either
        // box may be absent from a block.
        if (block->header->enableCheck) block->header->enableCheck->checked = !block->main->disable;
        if (block->header->lockCheck) block->header->lockCheck->checked = block->main->displayLock;
        for (const auto& control : block->controls) control->refreshValue();
    }
    if (!drawState()) return;
    Media::DrawScope draw(*this);
    Media::DrawAreaScope view;
    beginBlockView(view);
    // Only the blocks in view: their rows lay out a text per slider.
    for (const auto& block : blocks)
        if (block->visibleRect.width > 0 && block->visibleRect.height > 0) block->procPaint();
}

void SettingComponent::beginBlockView(Media::DrawAreaScope& scope) {
    // A block cut by the panel's edge draws whole; the panels below keep their pixels.
    beginDrawArea(scope, blockViewport.x, blockViewport.y, blockViewport.x + blockViewport.width,
                  blockViewport.y + blockViewport.height, true);
}

// Builds one block per effect, except that a source and its output share one: Input, Output and
// one filter give two blocks. The pairing goes by position, so an output has to follow its source
// directly. The blocks have no place until layoutBlocks has run.
void SettingComponent::rebuildBlocks() {
    blocks.clear();
    if (!object) return;
    // Copies the list, so the loop and its indices hold even if the object's own chain changes
    // while blocks are built.
    const auto chain = object->effects;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto role = chain[i]->role;
        if (role == Effect::EffectRole::Output) continue; // shown in its source's block
        if (role == Effect::EffectRole::Input) {
            const auto output = i + 1 < chain.size() ? chain[i + 1] : nullptr;
            blocks.push_back(std::make_unique<EffectSetting>(*this, blockFrame, chain[i], output));
        } else {
            blocks.push_back(std::make_unique<EffectSetting>(*this, blockFrame, chain[i]));
        }
    }
}

// Stacks the rows inside each block and the blocks below one another, in coordinates that ignore
// scrolling. With a header area of 24 and three rows of height 20 whose layoutEnd is 0.5, 1 and 1,
// the tops are 24, 24 and 44 and the block is 64 high. A last row that ends short of 1 adds no
// height. The placements take effect at the next relayout of blockFrame, which setScrollPosition
// does.
void SettingComponent::layoutBlocks() {
    int y = 0;
    for (const auto& block : blocks) {
        int a = block->headerAreaHeight();
        // A collapsed block takes only its header area; its rows keep their old placements.
        if (!block->main->displayHide) {
            for (const auto& control : block->controls) {
                const int height = control->placement.height;
                control->placement = {0, a, 0, height};
                // Rows that end before the right edge share their line with the next row.
                if (control->layoutEnd >= 1.0f) a += height;
            }
        }
        block->placement = {0, y, 0, a};
        y += a;
    }
    totalHeight = y;
}

int SettingComponent::maximumScrollPosition() const {
    const int u = Setting::Style::settingItemHeight + 2;
    const int visible = clientRect.height;
    // The margin leaves some space after the last block: an eighth of the panel's height, but at
    // least one row and at most four. If a row were 20, a panel of 400 would get 50, and with
    // blocks of 1000 under a header of 24 the limit is 1000 + 24 + 50 - 400 = 674.
    const int margin = std::min(4 * u, std::max(u, visible / 8));
    return std::max(0, totalHeight + headerHeight + margin - visible);
}

// Accepts any position and clamps it, so callers may pass values beyond either end.
void SettingComponent::setScrollPosition(int position) {
    const int u = Setting::Style::settingItemHeight + 2;
    const int visible = clientRect.height;
    const int margin = std::min(4 * u, std::max(u, visible / 8));
    position = std::clamp(position, 0, maximumScrollPosition());
    position_ = position;
    scrollBar->minimum = 0;
    // Has to use the same margin as maximumScrollPosition, so that the bar reaches its end
    // together with the blocks. In the example there, position 674 gives a span ending at 674 +
    // 400 - 24 = 1050, which is also the maximum of 1000 + 50.
    scrollBar->maximum = std::max(0, totalHeight + margin);
    scrollBar->setPosition(position, position + visible - headerHeight);
    blockFrame.originY = position;
    Window::relayoutChildren(blockFrame);
}

void SettingComponent::paintBelowBlocks() {
    // The lower edge of the last block in panel coordinates; the strip from there to the bottom
    // belongs to no block and would keep old pixels when the stack moves up or shrinks.
    const int top = headerHeight + totalHeight - position_;
    if (top >= clientRect.height || !drawState() || !Window::WindowService::exists()) return;
    Media::DrawAreaScope scope;
    const int right = clientRect.x + std::max(0, clientRect.width - Setting::Style::scrollBarSize);
    beginDrawArea(scope, clientRect.x, clientRect.y + top, right, clientRect.y + clientRect.height, true);
    if (context())
        fillRectangle(0, 0, right - clientRect.x, clientRect.height - top,
                      Window::styleBrush(Window::BrushSet::background));
}

// Does the work of procPaint without the header, which does not move with the blocks.
void SettingComponent::scrollTo(int position) {
    setScrollPosition(position);
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    paintBelowBlocks();
    scrollBar->procPaint();
    Media::DrawAreaScope view;
    beginBlockView(view);
    for (const auto& block : blocks) block->procPaint();
}

void SettingComponent::relayoutAndPaint() {
    layoutBlocks();
    // Applies the scroll position again, so a stack that became shorter pulls it back into range.
    procMove();
    if (isHidden() || !drawState()) return;
    procPaint();
}

void SettingComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    paintBelowBlocks();
    header->procPaint();
    scrollBar->procPaint();
    // Declared after the draw scope, so the clip to the block area ends before the drawing does.
    Media::DrawAreaScope view;
    beginBlockView(view);
    for (const auto& block : blocks) block->procPaint();
}

// The order matters: the viewport is derived from the new client size, and setScrollPosition then
// clamps to that size and lays the blocks out in the viewport.
void SettingComponent::procMove() {
    Window::relayoutChildren(frame);
    const int bar = Setting::Style::scrollBarSize;
    blockViewport = {clientRect.x, clientRect.y + headerHeight, std::max(0, clientRect.width - bar),
                     std::max(0, clientRect.height - headerHeight)};
    setScrollPosition(position_);
}

// Compares main effects only, so an output shown in its source's block is not found and gives
// null.
EffectSetting* SettingComponent::findBlock(const Effect::EffectBase* effect) const {
    for (const auto& block : blocks)
        if (block->main.get() == effect) return block.get();
    return nullptr;
}

// Starts panning with the right button by remembering the position at the press.
void SettingComponent::procRightDown(int x, int y) {
    dragStartPosition = position_;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeAll);
}

// Takes y as the distance from the press: starting at 200, a drag of 30 down scrolls to 170.
// Working from the start position keeps clamped moves from adding up.
void SettingComponent::procDrag(int, int y) { scrollTo(dragStartPosition - y); }

void SettingComponent::procWheel(int x, int y, int delta) {
    // Translates the panel's coordinates into the bar's, so the wheel scrolls from anywhere the
    // panel receives it.
    scrollBar->procWheel(x + clientRect.x - scrollBar->controlRect.x, y + clientRect.y - scrollBar->controlRect.y,
                         delta);
}

// Replaces all blocks and their controls, so no pointer to them may be kept across this call. The
// section state comes first because it depends on the display mode.
void SettingComponent::rebuildAndPaint(bool notifyObjects) {
    updateSection(cursorFrame());
    rebuildBlocks();
    layoutBlocks();
    procMove();
    procPaint();
    // Null tells listeners that any object may be affected; the panel's own refreshObject receives
    // it too.
    if (notifyObjects && edit.eventService) edit.eventService->objectListeners.raise(nullptr);
}

void SettingComponent::showOptionsMenu(Window::BaseMenu& menu) {
    {
        Window::BaseMenu submenu(menu, "オプション");
        {
            Window::BaseMenu sections(submenu, "区間表示");
            const auto mode = [&](const char* text, int value) {
                const Window::MenuItemRef item = sections.insertItem(text, [this, value] {
                    options.sectionViewMode = value;
                    rebuildAndPaint(true);
                });
                sections.setRadioItem(item);
                Window::checkMenuItem(item, options.sectionViewMode == value);
            };
            mode("区間表示しない", 0);
            mode("区間表示する", 2);
            mode("2点間のみ表示", 1);
        }
        submenu.insertSeparator();
        submenu.insertItem("スライダーの移動量の設定", [this] {
            if (runSliderSettingDialog()) rebuildAndPaint(false);
        });
        submenu.insertSeparator();
        const auto toggle = [&](const char* text, int& key, bool checked) {
            // Capturing key by reference reaches the option field itself, which outlives both this
            // helper and the menu.
            const Window::MenuItemRef item = submenu.insertItem(text, [this, &key] {
                key = key ? 0 : 1;
                rebuildAndPaint(false);
            });
            Window::checkMenuItem(item, checked);
        };
        // The first two options store "hidden" while their texts say "show", so they are checked
        // at 0; the third is checked at 1.
        toggle("スライダーの増減ボタンを表示", options.sliderButtonHidden, options.sliderButtonHidden == 0);
        toggle("スライダーの値の位置を表示", options.sliderCursorHidden, options.sliderCursorHidden == 0);
        toggle("スライド時にマウスを移動しない", options.slideMouseHidden, options.slideMouseHidden == 1);
    }
    WindowClientRenderTarget::procWindowMenu(menu);
}

void SettingComponent::procWindowMenu(Window::BaseMenu& menu) { showOptionsMenu(menu); }

// The options change only when the dialog is confirmed; the caller repaints on true.
bool SettingComponent::runSliderSettingDialog() {
    Dialog::DialogTemplate dialog;
    dialog.title = "スライダーの移動量の設定";
    // The position in the list is the stored mode, so the order of these entries must stay as it
    // is for saved settings to keep their meaning.
    auto* base = dialog.addItemListBox("スライダーの移動量の基準", options.sliderMoveMode);
    base->addItem("固定の移動量");
    base->addItem("数値の範囲とスクリーンの幅");
    base->addItem("数値の範囲とスライダーの幅");
    auto* ratio = dialog.addItemInteger("スライダーの移動量の感度", options.sliderMoveRatio, 1, 1000);
    if (!dialog.create()) return false;
    options.sliderMoveMode = base->selected;
    options.sliderMoveRatio = ratio->value;
    return true;
}

} // namespace Component
