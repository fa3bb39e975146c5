/*
 * Assembles the menu bar from parts that are each given one top menu. buildMenuParts creates the
 * parts, has them insert their items and registers a language listener, which later calls rebuild
 * to empty the bar and run the same createMenu calls on the same parts. A createMenu therefore has
 * to work more than once. Item handlers look up services and panels when they run, not when they
 * are inserted. The seam builders link the menus to the panels: where a panel is absent, getters
 * return a fallback and setters do nothing.
 */
#include "app/menu_parts.h"

#include "app/panels.h"
#include "app/program_wiring.h"
#include "effect/effect_service.h"
#include "effects/script_registry.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "io/output_plugin.h"
#include "io/output_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/frame_zoom.h"
#include "model/project.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/movie_player.h"
#include "render/render_service.h"
#include "render/video_worker_settings.h"
#include "ui/dialogs/display_menu.h"
#include "ui/dialogs/edit_menu.h"
#include "ui/dialogs/etc_menu.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/dialogs/setting_menu.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/timeline/preview_geometry.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <glib.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace App {

namespace {

using EditInstance = System::Service<Edit::EditService>;

// The close request goes through the main loop, after the menu's handler returned, as a close
// from the title bar would (its discard question included).
void postClose() {
    g_idle_add(
        +[](gpointer) -> gboolean {
            // The window is looked up when the idle callback runs, since it may have gone since
            // the request was posted. G_SOURCE_REMOVE then makes the callback run only once.
            if (Window::WindowService::exists()) Window::WindowService::get().requestClose();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

std::vector<std::string> historyNames(const Edit::FileHistory& history) {
    std::vector<std::string> names;
    // The history hands out pointers, so the strings are copied and the menu does not depend on
    // the history's storage.
    for (const std::string* name : history.getFileList()) names.push_back(*name);
    return names;
}

void openProject() {
    auto& edit = EditInstance::get();
    // The discard question comes before the file dialog, so a refusal ends the command before a
    // file is picked.
    if (!edit.confirmDiscardProject()) return;
    // The dialog works on a copy of the path, which leaves the open project's own path alone if no
    // file is chosen.
    std::string path = edit.project.path;
    if (!Dialog::showOpenFileDialog(path, Edit::EditService::projectFileFilter())) return;
    edit.loadProject(path, false, true);
}

} // namespace

void FileMenu::createMenu() {
    auto& bar = bar_;
    const auto command = [&bar](const char* text, int key, Window::MenuHandler handler) {
        // The item has to exist first, because the shortcut is bound to the reference that
        // insertItem returns.
        const Window::MenuItemRef item = bar.insertItem(text, std::move(handler));
        bar.registerShortcut(item, key);
    };
    auto& manager = Window::WindowMenuManager::get();
    command("プロジェクトを新規作成", 0x404E, [] { EditInstance::get().createProject(); });
    command("プロジェクトを開く", 0x404F, openProject);
    const Window::BaseMenu recent(bar, "最近使ったプロジェクト");
    // The first callback opens the entry at the chosen index and the second supplies the captions.
    // Both go to the history at the time of the call, so entries added later need no new menu.
    manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        recent, 50,
        [](int index) {
            auto& edit = EditInstance::get();
            edit.loadProject(edit.projectHistory.getFile(index), true, true);
        },
        [] { return historyNames(EditInstance::get().projectHistory); }));
    const Window::BaseMenu backups(bar, "バックアップしたプロジェクト");
    // Works like the recent list above, but with the backup history for both captions and paths.
    manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        backups, 50,
        [](int index) {
            auto& edit = EditInstance::get();
            edit.loadProject(edit.backupHistory.getFile(index), true, true);
        },
        [] { return historyNames(EditInstance::get().backupHistory); }));
    bar.insertSeparator();
    command("プロジェクトを保存", 0x4053, [] { EditInstance::get().saveCurrentProject(); });
    command("プロジェクトを別名で保存", 0x6053, [] { EditInstance::get().saveProjectAs(); });
    bar.insertSeparator();
    // The savers as they are now: the list keeps its size and names for good.
    const Window::BaseMenu output(bar, "ファイル出力");
    std::vector<std::string> savers;
    if (Plugin::OutputService::exists()) {
        // One name is added for each plug-in, with none skipped, so a row's index equals the
        // plug-in's position: the third plug-in gets row 2, and choosing it calls outputFile(2).
        // Leaving one out here would shift the rows after it.
        for (const auto& plugin : Plugin::OutputService::get().plugins())
            savers.push_back(Translate::translate(Translate::Table::Name, plugin->name));
    }
    // The caption callback holds its own copy of the names, because the list stays in the manager
    // after this function returns. Without an output service the list has size 0.
    auto& outputs = manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        output, static_cast<int>(savers.size()),
        [](int index) {
            if (Plugin::OutputService::exists()) Plugin::OutputService::get().outputFile(index);
        },
        [savers] { return savers; }));
    outputs.registerShortcuts(bar);
    bar.insertSeparator();
    // The save runs at once while the close waits for the main loop, so the close request meets
    // the project as the save left it.
    command("プロジェクトを保存して終了", 0, [] {
        EditInstance::get().saveCurrentProject();
        postClose();
    });
    command("終了", 0, postClose);
}

namespace {

// The timeline and the preview are asked for when an item runs: a panel not built is no one.
Menu::EditMenu::Seams editMenuSeams(const Panels& panels) {
    Menu::EditMenu::Seams seams;
    seams.setFrameRange = timelineFrameRange(panels);
    seams.copyImage = [&panels](bool withAlpha) {
        if (panels.preview) panels.preview->copyImageToClipboard(withAlpha);
    };
    // Inside the lambda, discardCaches names the free function and not the seam being assigned.
    // The scripts are refreshed after the caches are dropped.
    seams.discardCaches = [] {
        discardCaches();
        refreshScripts();
    };
    return seams;
}

Menu::DisplayMenu::Seams displayMenuSeams(const Panels& panels) {
    Menu::DisplayMenu::Seams seams;
    seams.explorerText = Component::explorerItemText;
    // Without a preview the current zoom reads as 0, while the fit zoom below falls back to 100.
    seams.previewZoom = [&panels] { return panels.preview ? panels.preview->preview().zoom() : 0; };
    seams.fitZoom = [&panels] { return panels.preview ? panels.preview->getFitZoom() : 100; };
    seams.setPreviewZoom = [&panels](int zoom) {
        if (panels.preview) panels.preview->preview().setZoom(zoom);
    };
    seams.previewZooms = [] {
        return System::Service<Setting::SettingService>::exists()
                   ? Component::previewZoomList(Setting::SettingService::get().system.document)
                   : std::vector<int>{};
    };
    seams.stepTimelineZoom = [&panels](int steps) {
        if (!panels.timeline) return;
        auto& timeline = *panels.timeline;
        const auto scene = timeline.edit().getCurrentScene();
        // The step starts from the zoom stored in the current scene and is applied through the
        // timeline component, which also receives the scene's cursor frame.
        timeline.setFrameZoom(Component::stepFrameZoom(scene->zoom.get(), steps).get(), scene->cursorFrame);
    };
    // Builds the getter and setter of one timeline switch from two member pointers: an int in the
    // config, where anything but 0 means on, and the component's bool setter. With tempoGrid at 1
    // the getter gives true; with no timeline it gives false and the setter does nothing.
    const auto timelineAid = [&panels](int Component::TimelineConfig::*value,
                                       void (Component::EditComponent::*set)(bool)) {
        return std::pair<std::function<bool()>, std::function<void(bool)>>{
            [&panels, value] { return panels.timeline && panels.timeline->config.*value != 0; },
            [&panels, set](bool enable) {
                if (panels.timeline) (*panels.timeline.*set)(enable);
            }};
    };
    // The same pairing for switches kept in the render service. The state is read directly from
    // the video settings, but a change goes through an EditCommand instead of being written to the
    // field.
    const auto renderAid = [](int Render::VideoWorkerSettings::*value, void (Edit::EditCommand::*set)(bool)) {
        return std::pair<std::function<bool()>, std::function<void(bool)>>{
            [value] {
                return Render::RenderService::exists() && Render::RenderService::get().video.settings.*value != 0;
            },
            [set](bool enable) { (Edit::EditCommand(EditInstance::get()).*set)(enable); }};
    };
    // Takes the pair by value so that both functions can be moved into the entry. The order of the
    // calls below is the order of the entries in displayAids.
    const auto add = [&seams](const char* text, auto aid) {
        seams.displayAids.push_back({text, std::move(aid.first), std::move(aid.second)});
    };
    add("グリッド(BPM)の表示",
        timelineAid(&Component::TimelineConfig::tempoGrid, &Component::EditComponent::setTempoGrid));
    add("グリッド(カメラ制御)の表示",
        renderAid(&Render::VideoWorkerSettings::cameraGrid, &Edit::EditCommand::setCameraGrid));
    add("音声波形の表示",
        timelineAid(&Component::TimelineConfig::displayWaveform, &Component::EditComponent::setWaveform));
    add("編集視点(カメラ制御)表示",
        renderAid(&Render::VideoWorkerSettings::cameraFreeView, &Edit::EditCommand::setCameraFreeView));
    add("クリッピングオブジェクトの視覚化", renderAid(&Render::VideoWorkerSettings::visibleClippingObject,
                                                      &Edit::EditCommand::setVisibleClippingObjectView));
    // This flag belongs to the player and not to the video settings, so renderAid's member pointer
    // cannot reach it and the entry is written out by hand.
    seams.displayAids.push_back(
        {"音量レベルメーターの表示",
         [] { return Render::RenderService::exists() && Render::RenderService::get().player.visibleLevelMeter != 0; },
         [](bool enable) { Edit::EditCommand(EditInstance::get()).setVisibleLevelMeter(enable); }});
    seams.play = [](int which) {
        if (!Render::RenderService::exists()) return;
        // The menu's number is used as an index here: 0 gives PlayStop, 1 PlayPause and 2
        // PlayFilled. The order must match the numbers the menu passes.
        static constexpr Render::PlayerCommand commands[] = {
            Render::PlayerCommand::PlayStop, Render::PlayerCommand::PlayPause, Render::PlayerCommand::PlayFilled};
        Render::RenderService::get().player.runCommand(commands[which]);
    };
    return seams;
}

} // namespace

void MenuParts::createMenus() {
    for (auto& part : parts) part->createMenu();
}

void MenuParts::rebuild() {
    auto& manager = Window::WindowMenuManager::get();
    // The bar is emptied first, because createMenus only inserts and would otherwise add a second
    // set of items.
    manager.clearMenus();
    if (Window::ShortcutTable::exists()) {
        // Only shortcuts tied to a menu go, since the parts register theirs again below. Those
        // with a null menu are kept.
        Window::ShortcutTable::get().removeShortcutIf(
            [](const Window::Shortcut& shortcut) { return shortcut.menu != nullptr; });
    }
    // Covers top menus 0 to 4, the same five that buildMenuParts hands to the parts.
    for (int index = 0; index < 5; ++index) manager.topMenu(index).updateItemText();
    createMenus();
}

void buildMenuParts(Panels& panels) {
    if (!Window::WindowMenuManager::exists()) return;
    auto& manager = Window::WindowMenuManager::get();
    panels.menus = std::make_unique<MenuParts>();
    auto& parts = panels.menus->parts;
    parts.push_back(std::make_unique<FileMenu>(manager.topMenu(0)));
    parts.push_back(std::make_unique<Menu::EditMenu>(manager.topMenu(1), EditInstance::get(), editMenuSeams(panels)));
    // Without a window service the view part is left out. The others keep their places, as each
    // part is bound to its top menu by number and not by its position in the vector.
    if (Window::WindowService::exists())
        parts.push_back(std::make_unique<Menu::DisplayMenu>(manager.topMenu(2), Window::WindowService::get(),
                                                            displayMenuSeams(panels)));
    parts.push_back(std::make_unique<Menu::SettingMenu>(manager.topMenu(3)));
    Menu::EtcMenu::Seams etcSeams;
    etcSeams.scriptRows = [] {
        return Effect::EffectService::exists() ? Effect::getScriptFolderMenu(Effect::EffectService::get())
                                               : std::vector<std::array<std::string, 2>>{};
    };
    parts.push_back(std::make_unique<Menu::EtcMenu>(manager.topMenu(4), std::move(etcSeams)));
    // Items are inserted only once all the parts are in the list.
    panels.menus->createMenus();
    // The listener stays with the translation service, which goes before the panels' owner: it
    // checks that the parts are still there.
    Translate::TranslateService::get().addLanguageListener([&panels] {
        if (panels.menus && Window::WindowMenuManager::exists()) panels.menus->rebuild();
    });
}

// This leaves panels.menus null, which turns the language listener into a no-op.
void releaseMenuParts(Panels& panels) { panels.menus.reset(); }

} // namespace App
