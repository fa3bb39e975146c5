/*
 * Builds and runs one block of the object setting panel, turning an effect's items into rows and
 * routing presses, drags, drops and paints. The constructor makes the header, then the rows, then
 * lets the effect customize them; folding rebuilds the rows alone. A press on the caption row is
 * handed to the block, whose drag trades places with neighbouring filters in both the object's
 * effect chain and the window's block list until the end of the capture commits the undo step. The
 * selected effect sits in one static weak pointer beside a flag in its block, and the two must
 * change together.
 */
#include "ui/settings/effect_setting.h"

#include "effect/effect_base.h"
#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "media/image_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>

namespace Component {
namespace {

// The shared button pictures of the header's switches.
constexpr std::size_t cameraOnPicture = 0; // green camera
constexpr std::size_t cameraOffPicture = 2; // grey camera
constexpr std::size_t loopPicture = 5;
constexpr std::size_t closedPadlockPicture = 8;
constexpr std::size_t openPadlockPicture = 9;
constexpr std::size_t clippingOnPicture = 10;
constexpr std::size_t clippingOffPicture = 11;

cairo_surface_t* sharedPicture(std::size_t index) {
    // The pictures load through the image service; without it (benches, bare windows) there are none.
    return Window::WindowService::exists() && Media::ImageService::exists()
               ? Window::WindowService::get().bitmaps()[index]
               : nullptr;
}

constexpr std::size_t groupingHover = Window::BrushSet::grouping + 1;
constexpr std::size_t groupingSelect = Window::BrushSet::grouping + 2;

std::weak_ptr<Effect::EffectBase>& selectedHolder() {
    static std::weak_ptr<Effect::EffectBase> selected;
    return selected;
}

} // namespace

// Selection.

std::shared_ptr<Effect::EffectBase> EffectSettingSelect::selectedEffect() { return selectedHolder().lock(); }

void EffectSettingSelect::setSelectedEffect(const std::shared_ptr<Effect::EffectBase>& effect) {
    selectedHolder() = effect;
}

// Takes the effect before resetting the holder, because the block is looked up by it. The holder
// and the flag are both cleared before procPaint: the header colours itself from selectedEffect
// and the block from its flag, so painting earlier would show the old highlight.
void EffectSettingSelect::clearSelection(SettingComponent& window) {
    const auto selected = selectedEffect();
    selectedHolder().reset();
    if (!selected) return;
    if (EffectSetting* block = window.findBlock(selected.get())) {
        block->selected = false;
        block->procPaint();
    }
}

// The caption row.

EffectSettingHeader::EffectSettingHeader(EffectSetting& owner, Window::WindowControl& parent)
    : WindowControlRenderTarget(parent, 0, 2, 0, 0), block(owner), rowHeight(Setting::Style::settingItemHeight) {
    const int a = rowHeight;
    inner = std::make_unique<Control::LayoutControl>(*this, 0, 0, 0, a);
    foldButton =
        std::make_unique<Control::IconButtonControl>(*inner, 0, a, &Window::iconShape(Window::Icon::Down), false);
    caption = std::make_unique<Control::TextControl>(*inner, a, 0, 0, 0, std::string(), 2);
    strip = std::make_unique<Control::LayoutControl>(*inner, 0, 4, 0, -2);
    // Switches start hidden and are shown by placeButton once buildHeader finds that they apply.
    // The background is a provider and not a fixed brush, so that the colour can follow hover and
    // selection.
    const auto hide = [this](Control::CheckButtonControl& check, const char* tip) {
        check.visible = false;
        check.framed = false;
        check.toolTipText = tip;
        check.backgroundBrushProvider = [this] { return Window::styleBrush(backgroundBrush()); };
    };
    // The lock, clipping and camera switches show the shared pictures of their two states.
    const auto makePictureCheck = [&](const char* tip, std::size_t on, std::size_t off) {
        auto check = std::make_unique<Control::CheckBitmapButtonControl>(*strip, 0, 0, 0, 0);
        hide(*check, tip);
        check->checkedBitmap = sharedPicture(on);
        check->uncheckedBitmap = sharedPicture(off);
        return check;
    };
    enableCheck = std::make_unique<Control::CheckButtonControl>(*strip, 0, 0, 0, 0);
    hide(*enableCheck, "");
    lockCheck = makePictureCheck("プレビュー編集の操作をロック", closedPadlockPicture, openPadlockPicture);
    clippingCheck = makePictureCheck("クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする",
                                     clippingOnPicture, clippingOffPicture);
    cameraCheck = makePictureCheck("カメラ制御の対象", cameraOnPicture, cameraOffPicture);
    switchButton = std::make_unique<Control::BitmapButtonControl>(*strip, 0, 0, 0, 0);
    switchButton->bitmap = sharedPicture(loopPicture);
    switchButton->visible = false;
}

EffectSettingHeader::~EffectSettingHeader() {
    switchButton.reset();
    cameraCheck.reset();
    clippingCheck.reset();
    lockCheck.reset();
    enableCheck.reset();
    strip.reset();
    caption.reset();
    foldButton.reset();
    inner.reset();
}

// Counts first, then places: with a row height of 24 the first button sits at -24 and the second
// at -48, both 18 wide. The order of calls is therefore the order from the right edge, and the
// caption gives up one more slot with each call.
void EffectSettingHeader::placeButton(Window::WindowControl& button) {
    ++buttonCount;
    button.placement = {-buttonCount * rowHeight, 0, rowHeight - 6, 0};
    button.visible = true;
    layoutCaption();
}

void EffectSettingHeader::layoutCaption() { caption->placement = {rowHeight, 0, -buttonCount * rowHeight, 0}; }

std::size_t EffectSettingHeader::backgroundBrush() const {
    if (block.selected) return groupingSelect;
    return hovered ? groupingHover : Window::BrushSet::grouping;
}

void EffectSettingHeader::procLeftDown(int x, int y) {
    if (!service) return;
    // Outside the buttons the row is the block's handle: the row holds the press only to hand it
    // on, so that the block takes the drag that follows.
    pressed = true;
    service->passPress(block);
    // Turns row coordinates into block coordinates through the frame both rects share: y 5 on a
    // row whose top is at 102, in a block whose top is at 100, becomes 7.
    block.procLeftDown(x + controlRect.x - block.controlRect.x, y + controlRect.y - block.controlRect.y);
}

void EffectSettingHeader::procPaint() {
    if (!canPaintControl(*this)) return;
    {
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (!context()) return;
        const auto selected = EffectSettingSelect::selectedEffect();
        if (selected && selected == block.main)
            fillRectangle(2, 2, controlRect.width - 2, controlRect.height - 2, Window::styleBrush(groupingSelect));
        else
            fillRectangle(0, 0, controlRect.width, controlRect.height,
                          Window::styleBrush(hovered ? groupingHover : Window::BrushSet::grouping));
    }
    // The fold and switch buttons hold a plain brush number instead of a provider, so it is
    // refreshed before the children are painted; otherwise they would keep the colour of an
    // earlier hover or selection state.
    const auto background = backgroundBrush();
    foldButton->backgroundBrush = background;
    switchButton->backgroundBrush = background;
    // The switches that are not placed stay hidden.
    Window::paintChildren(*this);
}

void EffectSettingHeader::procMove() {}

// The block.

EffectSetting::EffectSetting(SettingComponent& owner, Window::LayoutFrame& frame, EffectHandle mainEffect,
                             EffectHandle secondEffect)
    : WindowControlRenderTarget(frame, 0, 0, 0, Setting::Style::settingItemHeight + 4),
      window(owner),
      main(std::move(mainEffect)),
      second(std::move(secondEffect)) {
    topArea = std::make_unique<Control::LayoutControl>(*this, 0, 0, 0, headerAreaHeight());
    separator = std::make_unique<Control::RectControl>(*topArea, 0, 0, 0, 2);
    separator->fillBrush = Window::BrushSet::background;
    header = std::make_unique<EffectSettingHeader>(*this, *topArea);
    // Item state is brought up to date before rows are made from the items. customizeSetting comes
    // last because it may ask for a row through installPressEvent, which finds none until
    // buildControls has run.
    main->updateItemState();
    buildHeader();
    buildControls();
    main->customizeSetting(*this);
}

// The rows go first because they were given pointers to main and second. The header and the
// separator were created inside topArea, so they are released before it.
EffectSetting::~EffectSetting() {
    controls.clear();
    header.reset();
    separator.reset();
    topArea.reset();
}

int EffectSetting::headerAreaHeight() const { return Setting::Style::settingItemHeight + 4; }

bool EffectSetting::isFirstBlock() const {
    // While the window builds its list, the block being built is not in it yet.
    return window.blocks.empty() || window.blocks.front().get() == this;
}

// Gives the list's size when this block is not in the list, so check the result before indexing; a
// loop that starts there simply does not run.
std::size_t EffectSetting::blockIndex() const {
    for (std::size_t i = 0; i < window.blocks.size(); ++i)
        if (window.blocks[i].get() == this) return i;
    return window.blocks.size();
}

// Runs once, from the constructor; a second run would place the buttons in new slots further left.
// Enable is rightmost, and a button that does not apply leaves no gap. The handlers read
// window.object when they run, because the panel may show no object by then.
void EffectSetting::buildHeader() {
    auto& row = *header;
    row.foldButton->clickHandler = [this](Control::ButtonControl&) { toggleFold(); };

    row.enableCheck->checked = !main->disable;
    row.enableCheck->toolTipText =
        isFirstBlock() && !isFilterEffect(*main) ? "オブジェクトの表示・非表示" : "フィルタ効果の有効・無効";
    row.enableCheck->setChangeHandler([this](Control::CheckButtonControl& check) {
        if (window.object) Edit::EditCommand(window.edit, window.object).setEnableEffect(main, check.checked);
    });
    row.placeButton(*row.enableCheck);

    if (main->media != Effect::EffectMedia::Audio) {
        row.lockCheck->checked = main->displayLock;
        row.lockCheck->setChangeHandler([this](Control::CheckButtonControl& check) {
            if (window.object) Edit::EditCommand(window.edit, window.object).setLockEffect(main, check.checked);
        });
        row.placeButton(*row.lockCheck);
    }

    // The number passed to the effectSwitch seam: 3 for a filter, 1 for a source block, 4 for a
    // replaceable control. The filter test comes first and so decides for a block that meets more
    // than one. 0 means no switch button.
    int switchRole = 0;
    if (main->role == Effect::EffectRole::Filter) {
        switchRole = 3;
        row.switchButton->toolTipText = "フィルタ効果を切替\n同じラベルのフィルタに切り替えます";
    } else if (isSourceBlock()) {
        switchRole = 1;
        row.switchButton->toolTipText = "オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
    } else if (main->role == Effect::EffectRole::Control && main->menuKind == Effect::EffectMedia::ReplaceableControl) {
        switchRole = 4;
        row.switchButton->toolTipText = "オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
    }
    if (switchRole != 0) {
        row.switchButton->clickHandler = [this, switchRole](Control::ButtonControl&) {
            const auto& build = window.seams.effectSwitch;
            const auto shown = window.object;
            if (!shown || !build) return;
            Window::PopupMenu menu;
            build(menu, shown, *main, switchRole);
            menu.show();
        };
        row.placeButton(*row.switchButton);
    }

    // isSourceBlock must stay first: second is null in other blocks, and the later tests read it.
    if (isSourceBlock() && Effect::carriesVideo(second->media) && second->kind != Effect::EffectKind::BasicOutput) {
        const auto& shown = window.object;
        row.clippingCheck->checked = shown && shown->clipping;
        row.clippingCheck->setChangeHandler([this](Control::CheckButtonControl& check) {
            if (window.object) Edit::EditCommand(window.edit, window.object).setEnableClippingObject(check.checked);
        });
        row.placeButton(*row.clippingCheck);
        row.cameraCheck->checked = shown && shown->camera;
        row.cameraCheck->setChangeHandler([this](Control::CheckButtonControl& check) {
            if (window.object) Edit::EditCommand(window.edit, window.object).setEnableCameraObject(check.checked);
        });
        row.placeButton(*row.cameraCheck);
    }

    refreshCaption();
    contextMenuTarget = true;
    dropTarget = true;
}

void EffectSetting::refreshCaption() {
    std::string caption = main->getDisplayName();
    if (isSourceBlock()) caption += " [" + second->getDisplayName() + "]";
    header->caption->text = caption;
}

// Makes the rows anew, so a row pointer from an earlier findItemControl call must not be kept
// across it. A folded block ends with no rows at all, which is one reason the lookups below can
// return null.
void EffectSetting::buildControls() {
    controls.clear();
    if (main->displayHide) {
        header->foldButton->icon = &Window::iconShape(Window::Icon::ArrowRight);
        return;
    }
    header->foldButton->icon = &Window::iconShape(Window::Icon::Down);
    // A Tab order of this block's own: the rows' number and text fields join it while they are made.
    auto& group = settingFocusGroup();
    // settingFocusGroup is shared state, meant to be set only while these rows are made. It is
    // cleared on the normal path and on an exception alike, or fields built later elsewhere would
    // join this block's list.
    group = std::make_shared<Control::EditFocusGroup::List>();
    // Takes the member handle by reference, because ControlPlace is given its address; a by-value
    // parameter would hand out the address of a local that ends with the call. Items that give no
    // control are skipped.
    const auto addControls = [this](EffectHandle& effect) {
        const Effect::ControlPlace place{this, &effect, &window.rows};
        for (Effect::EffectItem* item : effect->items)
            if (auto control = item->createControl(place)) controls.push_back(std::move(control));
    };
    try {
        if (isSourceBlock()) {
            addControls(second);
            addControls(main);
        } else {
            addControls(main);
        }
    } catch (...) {
        group.reset();
        throw;
    }
    group.reset();
}

EffectItemBaseControl* EffectSetting::findItemControl(const Effect::EffectItem* item) const {
    for (const auto& control : controls)
        if (control->getItem() == item) return control.get();
    return nullptr;
}

EffectItemBaseControl* EffectSetting::findFileControl() const {
    for (const auto& control : controls) {
        const auto* item = control->getItem();
        if (item && (item->typeCode == Effect::ItemType::File || item->typeCode == Effect::ItemType::FigureSource))
            return control.get();
    }
    return nullptr;
}

void installPressEvent(EffectSetting& block, const Effect::EffectItem& item) {
    if (EffectItemBaseControl* control = block.findItemControl(&item)) control->setPressEvent();
}

void EffectSetting::toggleFold() {
    {
        // The fold state is saved with the project: the change is no undo step, but the project
        // differs from its save.
        Edit::UpdateSection section;
        window.edit.beginUpdateSection(section);
        main->displayHide = !main->displayHide;
        window.edit.endUpdateSection(section);
    }
    if (window.edit.undoService) window.edit.undoService->markModified();
    buildControls();
    window.relayoutAndPaint();
}

// Looks in the object's effect chain and not in the block list, where a source block stands for
// two effects. From the first entry, direction -1 gives index -1, which the range test rejects, so
// the index must stay signed.
bool EffectSetting::neighbourIsFilter(int direction) const {
    if (!window.object) return false;
    const auto& chain = window.object->effects;
    const auto at = std::find(chain.begin(), chain.end(), main);
    if (at == chain.end()) return false;
    const auto index = at - chain.begin() + direction;
    return index >= 0 && index < static_cast<std::ptrdiff_t>(chain.size()) && isFilterEffect(*chain[index]);
}

bool EffectSetting::canDrag() const {
    return window.object && isFilterEffect(*main) && (neighbourIsFilter(-1) || neighbourIsFilter(1));
}

void EffectSetting::select() {
    if (selected && selectedEffect() == main) return;
    clearSelection(window);
    setSelectedEffect(main);
    selected = true;
    procPaint();
}

// With no filter beside it, the drag still begins but shows the no cursor and the block is not
// selected here; procDrag ignores a block that is not selected.
void EffectSetting::procLeftDown(int, int) {
    if (!service) return;
    if (!canDrag()) {
        service->beginDrag(0, 0, &Window::MouseCursor::no);
        return;
    }
    // The drag reports the pointer in the block's own coordinates.
    service->beginDrag(0, 0, &Window::MouseCursor::system32652);
    select();
}

void EffectSetting::procDrag(int, int y) {
    if (!selected) return;
    // The drag reports the pointer from the block's visible top when the drag (or its last move)
    // began; the distance counts from the block's top as it stands now.
    const int d = y + visibleRect.y - controlRect.y;
    const std::size_t index = blockIndex();
    const auto& list = window.blocks;
    const int h = controlRect.height;
    if (index > 0 && index < list.size()) {
        const int above = list[index - 1]->controlRect.height;
        // Example with blocks stacked directly: height 40 under a block of 100 gives min(0, -30) -
        // 4, so it moves up once d is below -34. At d -35 its top rises by 100 and d becomes 65.
        // Moving down again needs d above min(100, 70) + 4 = 74, so the pair does not flip back
        // under a still pointer.
        if (d < std::min(0, (h - above) / 2) - 4 && isFilterEffect(*main) && neighbourIsFilter(-1)) {
            moveUp();
            // index is out of date after a move, so one drag event makes at most one move.
            return;
        }
    }
    if (index + 1 < list.size()) {
        const int below = list[index + 1]->controlRect.height;
        if (d > std::min(below, (h + below) / 2) + 4 && isFilterEffect(*main) && neighbourIsFilter(1)) moveDown();
    }
}

void EffectSetting::moveUp() { moveBy(-1); }
void EffectSetting::moveDown() { moveBy(1); }

void EffectSetting::moveBy(int direction) {
    const auto shown = window.object;
    if (!shown) return;
    const std::size_t index = blockIndex();
    // For the first block index - 1 wraps to a huge value, which the range test below rejects, as
    // it does a block that is not in the list.
    const std::size_t other = direction < 0 ? index - 1 : index + 1;
    if (index >= window.blocks.size() || other >= window.blocks.size()) return;
    auto* undo = window.edit.undoService;
    {
        Edit::UpdateSection section;
        window.edit.beginUpdateSection(section);
        // The first move of a drag opens the undo step and records the chain before it changes.
        // Later moves join that step, so a drag across three blocks is undone at once.
        if (!reordered) {
            reordered = true;
            if (undo) {
                undo->beginStep();
                undo->addObjectEffect(shown);
            }
        }
        if (direction < 0)
            shown->moveEffectUp(main);
        else
            shown->moveEffectDown(main);
        // The list must follow the chain: blockIndex reads the list and neighbourIsFilter the
        // chain, so the next drag event would judge the wrong neighbour if they differed.
        std::swap(window.blocks[index], window.blocks[other]);
        window.edit.endUpdateSection(section);
    }
    window.relayoutAndPaint();
    // The next pointer event measures against the block's new place.
    if (service && pressed) service->setDragOrigin(0, 0);
}

// Ends a press whether or not something moved. Only a drag that reordered the chain has a step to
// commit, and the listeners are told once here rather than at each move.
void EffectSetting::procCaptureEnd() {
    if (reordered) {
        reordered = false;
        if (auto* undo = window.edit.undoService) undo->commit();
        if (auto* events = window.edit.eventService) events->objectListeners.raise(nullptr);
    }
    clearSelection(window);
}

// Only the first of the dropped files counts, and the emptiness test must stand before front(). A
// folded block has no rows, so it finds no file row and refuses the drop.
bool EffectSetting::acceptsDrop(const Window::DropRecord& record) const {
    const EffectItemBaseControl* control = findFileControl();
    return control && !record.files.empty() && main->canOpenFile(control->getItem(), record.files.front());
}

bool EffectSetting::procDropOver(int, int, Window::DropRecord& record) {
    if (!acceptsDrop(record)) return false;
    if (Window::WindowService::exists()) Window::ToolTips::showAtCursor("ファイルを設定");
    return true;
}

bool EffectSetting::procDrop(int, int, Window::DropRecord& record) {
    if (!acceptsDrop(record)) return false;
    findFileControl()->updateFile(record.files.front());
    record.accepted = true;
    return true;
}

void EffectSetting::procPaint() {
    // A block scrolled out of the panel has nothing to show.
    if (!canPaintControl(*this) || visibleRect.width <= 0 || visibleRect.height <= 0) return;
    {
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (!context()) return;
        fillRectangle(0, 0, controlRect.width, controlRect.height,
                      Window::styleBrush(selected ? groupingSelect : Window::BrushSet::grouping));
    }
    Window::paintChildren(*topArea);
    if (!main->displayHide)
        for (const auto& control : controls) control->procPaint();
    // The focus border is drawn last, in a draw area of its own, so that the header and the rows
    // do not cover it.
    if (selected) {
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (context())
            drawRectangle(0, 0, controlRect.width, controlRect.height,
                          Window::styleBrush(Window::BrushSet::borderFocus), 2);
    }
}

void EffectSetting::procMove() {}

} // namespace Component
