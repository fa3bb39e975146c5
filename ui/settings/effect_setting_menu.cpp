// The block menu of the object setting panel and the commands behind it: removing, cutting,
// copying and pasting effects through the panel's effect clipboard, resetting an effect, its
// default setting, aliases and folding every block.
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/undo_service.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/window_menu.h"

namespace Component {
namespace {

using EffectHandle = EffectSetting::EffectHandle;

// A fresh instance of the effect's definition with its values and its three switches.
EffectHandle copyOf(const Edit::Object& object, const Effect::EffectBase& effect) {
    // An object without a registry of its own falls back to the current one. With neither, this
    // throws; cutEffect calls it before opening its section, so the chain is still untouched then.
    Edit::EffectRegistry* registry = object.registry ? object.registry : Edit::EffectRegistry::current();
    if (!registry)
        throw System::buildMessageException("Component::EffectSetting::copyEffect", "effect registry not available.");
    const auto prototype = registry->findEffect(effect.name ? effect.name : "");
    auto copy = prototype->createInstance();
    copy->shareResource(*prototype);
    copy->items.shareLayout(prototype->items);
    copy->setItemData(effect);
    // setItemData brings over the values only, so the three switches are copied by hand.
    copy->disable = effect.disable;
    copy->displayHide = effect.displayHide;
    copy->displayLock = effect.displayLock;
    return copy;
}

// Whether a pasted effect of media kind d fits an object whose head has menu kind e.
bool pasteFits(Effect::EffectMedia d, Effect::EffectMedia e) {
    return d == Effect::EffectMedia::Any || Effect::isMediaKindCompatible(e, d);
}

// A section that records the object's chain as one undo step and rebuilds the panel at its close.
void beginChainSection(Edit::EditService& edit, Edit::UpdateSection& section,
                       const std::shared_ptr<Edit::Object>& object) {
    // Leaves the section open: the caller changes the chain and then closes it with
    // endUpdateSection. The chain is recorded here, before the change, so that undo has the old
    // state. The callers make no commit, unlike the reorder drag, whose step is opened without a
    // section.
    edit.beginUpdateSection(section);
    if (edit.undoService) {
        edit.undoService->beginStep(section);
        edit.undoService->addObjectEffect(object);
    }
    Edit::setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = object;
}

} // namespace

void EffectSetting::showMenu(int, int) {
    const auto shown = window.object;
    if (!shown) return;
    // Everything the handlers need is copied: a handler may drop this block.
    SettingComponent& panel = window;
    const bool first = isFirstBlock();
    const bool filter = isFilterEffect(*main);
    const SettingPanelSeams& seams = panel.seams;
    // Marks the block the menu belongs to; the callback given to show takes the mark away again.
    select();

    Window::PopupMenu menu;
    {
        Window::BaseMenu add(menu, "フィルタ効果を追加");
        if (seams.effectAdd)
            seams.effectAdd(add, shown, static_cast<int>(Effect::EffectRole::FilterMenu), filterMediaKind(*shown),
                            main.get());
    }
    const auto item = [&](const char* text, bool enabled, std::function<void()> handler) {
        const Window::MenuItemRef added = menu.insertItem(text, std::move(handler));
        if (!enabled) Window::enableMenuItem(added, false);
    };
    const EffectHandle effect = main;
    item("フィルタ効果を削除", !first,
         [&panel, shown, effect] { Edit::EditCommand(panel.edit, shown).removeEffect(effect); });
    menu.insertSeparator();
    // The enabled states repeat the guards inside the commands: the first block cannot be cut,
    // only a filter can be copied, and pasting needs a filled clipboard.
    item("切り取り", !first, [this] { cutEffect(); });
    item("コピー", filter, [this] { copyEffect(); });
    item("貼り付け", !panel.clipboard.empty(), [this] { pasteEffect(); });
    menu.insertSeparator();
    item("以降を切り取り", !first, [this] { cutAfterEffect(); });
    item("以降をコピー", filter, [this] { copyAfterEffect(); });
    if (isSourceBlock()) {
        menu.insertSeparator();
        // Both submenus go by the media kind of the object's head; 1 asks the seam for inputs and
        // 2 for outputs. front() relies on the chain not being empty, which a source block
        // implies.
        const auto media = shown->effects.front()->menuKind;
        {
            Window::BaseMenu input(menu, "オブジェクトの入力切替");
            if (seams.effectAdd) seams.effectAdd(input, shown, 1, media, nullptr);
        }
        {
            Window::BaseMenu output(menu, "オブジェクトの出力切替");
            if (seams.effectAdd) seams.effectAdd(output, shown, 2, media, nullptr);
        }
    }
    menu.insertSeparator();
    item("設定を初期化", true, [this] { setDefaultSetting(); });
    {
        Window::BaseMenu save(menu, "設定を保存");
        save.insertItem("現在の設定を初期値にする", [this] { saveDefaultSetting(); });
        save.insertItem("初期値を標準に戻す", [this] { resetDefaultSetting(); });
    }
    menu.insertSeparator();
    item("エイリアスを作成", true, [this] { createAlias(); });
    menu.insertSeparator();
    item("全ての項目を折りたたみ/展開", true, [this] { foldAll(); });
    menu.insertSeparator();
    panel.showOptionsMenu(menu);
    // Captures the panel and not this block, because a command chosen from the menu can drop the
    // block.
    menu.show([&panel] { EffectSettingSelect::clearSelection(panel); });
}

void EffectSetting::procContextMenu(int x, int y) { showMenu(x, y); }

void EffectSetting::cutEffect() {
    const auto shown = window.object;
    if (!shown || isFirstBlock()) return;
    System::Log::info("Component::EffectSetting::cutEffect", "cut effect");
    // The panel and the effect are held in locals because closing the section drops this block,
    // and its members window and main go with it.
    auto& panel = window;
    const EffectHandle effect = main;
    panel.clipboard.clear();
    panel.clipboard.push_back(copyOf(*shown, *effect));
    Edit::UpdateSection section;
    beginChainSection(panel.edit, section, shown);
    shown->removeEffect(effect);
    // The close drops the blocks, this one included.
    panel.edit.endUpdateSection(section);
}

void EffectSetting::copyEffect() {
    const auto shown = window.object;
    if (!shown || !isFilterEffect(*main)) return;
    System::Log::info("Component::EffectSetting::copyEffect", "copy effect");
    window.clipboard.clear();
    window.clipboard.push_back(copyOf(*shown, *main));
}

// Cuts this block and those after it in one undo step: with five blocks, a call on index 2 takes
// indices 2, 3 and 4. As in cutEffect, no member is touched once the section is closed.
void EffectSetting::cutAfterEffect() {
    const auto shown = window.object;
    if (!shown || isFirstBlock()) return;
    System::Log::info("Component::EffectSetting::cutAfterEffect", "cut after effect");
    auto& panel = window;
    panel.clipboard.clear();
    for (std::size_t i = blockIndex(); i < panel.blocks.size(); ++i) panel.clipboard.push_back(panel.blocks[i]->main);
    const auto cut = panel.clipboard;
    Edit::UpdateSection section;
    beginChainSection(panel.edit, section, shown);
    for (const auto& effect : cut) shown->removeEffect(effect);
    panel.edit.endUpdateSection(section);
}

void EffectSetting::copyAfterEffect() {
    const auto shown = window.object;
    if (!shown || !isFilterEffect(*main)) return;
    System::Log::info("Component::EffectSetting::copyAfterEffect", "copy after effect");
    window.clipboard.clear();
    for (std::size_t i = blockIndex(); i < window.blocks.size(); ++i)
        window.clipboard.push_back(window.blocks[i]->main);
}

// The clipboard is left as it is, so the same effects can be pasted again. The work uses local
// copies of the anchor and the entries, and no member is read after the close.
void EffectSetting::pasteEffect() {
    const auto shown = window.object;
    if (!shown || window.clipboard.empty()) return;
    System::Log::info("Component::EffectSetting::pasteEffect", "paste effect");
    auto& panel = window;
    const EffectHandle anchor = main;
    const auto entries = panel.clipboard;
    Edit::UpdateSection section;
    beginChainSection(panel.edit, section, shown);
    const auto head = shown->effects.empty() ? Effect::EffectMedia::Any : shown->effects.front()->menuKind;
    // Last to first, each placed right behind the anchor: the pasted filters keep their order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& entry = **it;
        // An entry that does not fit is passed over without ending the paste, so a mixed clipboard
        // still adds the filters that fit.
        if (!isFilterEffect(entry) || !pasteFits(entry.media, head)) continue;
        shown->addEffectCopy(entry, anchor);
    }
    shown->updateEffectChain();
    panel.edit.endUpdateSection(section);
}

// Does not use beginChainSection, because the chain keeps its effects and only their values
// change; the undo step records each target through addEffectUpdate instead. A missing registry
// ends it quietly, where copyOf throws.
void EffectSetting::setDefaultSetting() {
    const auto shown = window.object;
    if (!shown) return;
    System::Log::info("Component::EffectSetting::setDefaultSetting", "initialize effect [%s]",
                      main->name ? main->name : "");
    auto& panel = window;
    Edit::EffectRegistry* registry = shown->registry ? shown->registry : Edit::EffectRegistry::current();
    if (!registry) return;
    std::vector<EffectHandle> targets{main};
    if (second) targets.push_back(second);
    // The object has one more section than it has midpoints: two midpoints make three sections,
    // and none makes one.
    const int sections = static_cast<int>(shown->midpoints.size()) + 1;
    Edit::UpdateSection section;
    panel.edit.beginUpdateSection(section);
    if (panel.edit.undoService) panel.edit.undoService->beginStep(section);
    Edit::setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = shown;
    for (const auto& target : targets) {
        // Recorded before setItemData overwrites the values, or undo would hold the defaults.
        if (panel.edit.undoService) panel.edit.undoService->addEffectUpdate(target);
        const auto prototype = registry->findEffect(target->name ? target->name : "");
        // Only the values: the switches stay as the user set them.
        target->setItemData(registry->loadDefaultSetting(prototype));
        // The default is loaded without regard to this object's midpoints, so the number of values
        // is matched to its sections afterwards.
        Edit::setEffectValueCount(*target, sections);
    }
    panel.edit.endUpdateSection(section);
}

// Changes nothing in the object's chain, so there is no update section and no undo step. A source
// block saves both of its effects, each under its own name; a null name is looked up as an empty
// one.
void EffectSetting::saveDefaultSetting() {
    if (!Effect::EffectService::exists()) return;
    auto& service = Effect::EffectService::get();
    service.findEffect(main->name ? main->name : "").saveDefaultSetting(*main);
    if (second) service.findEffect(second->name ? second->name : "").saveDefaultSetting(*second);
}

void EffectSetting::resetDefaultSetting() {
    if (!Effect::EffectService::exists()) return;
    auto& service = Effect::EffectService::get();
    service.findEffect(main->name ? main->name : "").resetDefaultSetting(*main);
    if (second) service.findEffect(second->name ? second->name : "").resetDefaultSetting(*second);
}

void EffectSetting::createAlias() {
    const auto shown = window.object;
    if (!shown) return;
    Edit::EditCommand command(window.edit, shown);
    // The first block stands for the object, so its alias holds the whole object; another block
    // saves its main effect alone.
    if (isFirstBlock())
        command.saveSingleObjectAlias(shown);
    else
        command.saveEffectAlias(*main);
}

void EffectSetting::foldAll() {
    const auto shown = window.object;
    if (!shown) return;
    auto& panel = window;
    // One open effect is enough to fold everything; only when all are folded does the command open
    // them. Folded, open, folded becomes all folded, and a second run opens all three.
    bool anyOpen = false;
    for (const auto& effect : shown->effects) anyOpen = anyOpen || !effect->displayHide;
    {
        // Saved with the project, so the project differs from its save; no undo step.
        Edit::UpdateSection section;
        panel.edit.beginUpdateSection(section);
        for (const auto& effect : shown->effects) effect->displayHide = anyOpen;
        panel.edit.endUpdateSection(section);
    }
    if (panel.edit.undoService) panel.edit.undoService->markModified();
    // The rows of every block are rebuilt before the single relayout, so that it works with the
    // new rows.
    for (const auto& block : panel.blocks) block->buildControls();
    panel.relayoutAndPaint();
}

} // namespace Component
