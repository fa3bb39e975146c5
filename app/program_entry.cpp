#include "app/program_entry.h"

#include "app/color_setting_panel.h"
#include "app/dialog_hooks.h"
#include "app/explorer_panels.h"
#include "app/list_panels.h"
#include "app/log_panel.h"
#include "app/menu_parts.h"
#include "app/preview_panel.h"
#include "app/process_clock.h"
#include "app/program_wiring.h"
#include "app/setting_panel.h"
#include "app/status_panel.h"
#include "app/text_setting_panel.h"
#include "foundation/config.h"
#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/logger.h"
#include "foundation/main_ini.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/system_info.h"
#include "foundation/thread_priority.h"
#include "foundation/translate_service.h"
#include "media/direct2d_service.h"
#include "media/direct3d_service.h"
#include "media/image_service.h"
#include "media/media_service.h"
#include "media/resource/resource_service.h"
#include "media/xaudio2_service.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "platform/gtk/desktop_settings.h"
#include "platform/gtk/gtk_message_box.h"
#include "platform/gtk/termination_signals.h"
#include "render/cache/cache_service.h"
#include "render/cache/render_source.h"
#include "render/render_service.h"
#include "script/script_limits.h"
#include "ui/dialogs/explorer_bookmarks.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/time_gauge_control.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace App {
namespace {

constexpr const char* entryPlace = "main";

using EventServiceInstance = System::Service<Event::EventService>;
using EditServiceInstance = System::Service<Edit::EditService>;

// The main window while there is one: the owner of boxes and file dialogs.
GtkWindow* mainWindow() { return Window::WindowService::exists() ? Window::WindowService::get().window() : nullptr; }

// A termination signal (the quiet exit is already raised): the program ends the orderly way, with
// no dialog left open to hold it up.
void endOnTerminationSignal(ProgramState& state) {
    System::Log::info(entryPlace, "termination signal: ending the program.");
    state.endRequested = true;
    System::dismissOpenDialogs();
    if (Window::WindowService::exists()) Window::WindowService::get().endProgram();
}

// The edit service with what it needs of the window: the footer, the save dialog and the question
// before the window closes.
void buildEditService() {
    auto& edit = EditServiceInstance::acquire(&EventServiceInstance::get(), &Undo::UndoService::get());
    wireKeyHolder(edit.seams.keyHolder);
    fillEditDialogs(edit.seams);
    edit.seams.footerProgress = [](const std::string& text) {
        if (Window::WindowService::exists()) Window::WindowService::get().setFooterProgress(text, nullptr, 0);
    };
    edit.seams.setViewOption = setRenderViewOption;
    edit.seams.saveFileDialog = [](std::string& path, const System::FileFilter& filter) {
        return Dialog::showSaveFileDialog(path, filter, {});
    };
    // Closing the window gives up the project only after the user agreed to lose its changes.
    if (Window::WindowService::exists())
        Window::WindowService::get().setCloseConfirmation(
            [] { return EditServiceInstance::get().confirmDiscardProject(); });
}

void releaseEditService() {
    if (Window::WindowService::exists()) Window::WindowService::get().setCloseConfirmation({});
    EditServiceInstance::release();
}

// The timeline panel, with the edit service's two questions about it: where the mouse is over its
// object area, and the repaint of its time gauge. Only with a window.
void buildTimeline(Panels& panels) {
    if (!Window::WindowService::exists()) return;
    auto& edit = EditServiceInstance::get();
    panels.timeline = std::make_unique<Component::EditComponent>(edit);
    auto& timeline = *panels.timeline;
    edit.seams.timelineMouse = [&timeline]() -> std::optional<Edit::EditSeams::TimelineMouse> {
        if (!Window::WindowMouseService::exists()) return std::nullopt;
        auto& mouse = Window::WindowMouseService::get();
        const auto& area = timeline.objectArea().controlRect;
        const Component::TimelineView view = timeline.view();
        Edit::EditSeams::TimelineMouse answer;
        answer.x = mouse.lastMoveX();
        answer.y = mouse.lastMoveY();
        answer.areaLeft = area.x;
        answer.areaTop = area.y;
        answer.areaRight = area.x + area.width;
        answer.areaBottom = area.y + area.height;
        answer.layerHeight = view.layerHeight;
        answer.firstVisibleLayer = view.firstLayer;
        answer.firstVisibleFrame = view.firstFrame;
        return answer;
    };
    edit.seams.repaintTimeGauge = [&timeline] { timeline.timeGauge().procPaint(); };
}

void releaseTimeline(Panels& panels) {
    if (!panels.timeline) return;
    if (EditServiceInstance::exists()) {
        auto& edit = EditServiceInstance::get();
        edit.seams.timelineMouse = {};
        edit.seams.repaintTimeGauge = {};
    }
    panels.timeline.reset();
}

// How long the exit waits for the render threads once running scripts were asked to stop: long
// enough for a frame in work to finish, short enough that closing the window still ends the
// program at once to the user.
constexpr std::chrono::milliseconds renderStopWait{5000};

// What the user would lose if the process ended now: every settings group and the main ini they
// go into, the recent projects, the explorer's bookmarks. The releases write them again.
void writeSettingsNow() {
    System::Config::saveAllBound();
    if (Setting::MainIni::exists()) {
        const System::IniFile& ini = Setting::MainIni::get();
        if (ini.saveOnDestroy() && !ini.savePath().empty()) {
            try {
                ini.saveFile(ini.savePath());
            } catch (const std::exception&) {
                // Logged by the error builders; the old file is intact.
            }
        }
    }
    if (EditServiceInstance::exists()) EditServiceInstance::get().projectHistory.save();
    const std::string& bookmarks = Component::ExplorerComponent::bookmarkFile();
    Component::BookmarkList::shared().saveIfChanged(bookmarks.empty() ? Component::BookmarkList::defaultFile()
                                                                      : bookmarks);
}

// The exit could not wait for a render thread: nothing that it may reach is released. The log
// and the settings are written already; what the C library still buffers goes out, and the
// process ends without running the destructors of its static objects, which the thread may use.
[[noreturn]] void endWithoutReleases(int code) {
    System::Log::info(entryPlace, "ending without the releases (exit code %d).", code);
    std::fflush(nullptr);
    std::_Exit(code);
}

void reportFailure(std::string_view text) {
    // Also on standard error: after a failed start the log is already gone.
    std::fprintf(stderr, "lumora2: %.*s\n", static_cast<int>(text.size()), text.data());
    System::showExceptionDialog(text);
}

// The steps that took a millisecond or more, so that a slow start shows where it went; and the
// time since exec, whose difference from the steps' sum went before them (the loader, the display).
void logStepTimes(const StartupSequence& sequence) {
    std::string text;
    double total = 0;
    for (const auto& [name, time] : sequence.stepTimes()) {
        const double ms = std::chrono::duration<double, std::milli>(time).count();
        total += ms;
        if (ms >= 1.0) text += System::format(" %s=%.0fms", name, ms);
    }
    if (const auto sinceExec = millisecondsSinceExec())
        System::Log::info(entryPlace, "start-up %.0fms, %.0fms after exec:%s", total, *sinceExec, text);
    else
        System::Log::info(entryPlace, "start-up %.0fms:%s", total, text);
}

} // namespace

int runStartupSequence(StartupSequence& sequence, const std::function<void()>& loop,
                       const std::function<void()>& atExit, const FailureReport& report,
                       const std::function<void(int)>& endWithoutReleases) {
    try {
        sequence.build();
    } catch (...) {
        report(System::exceptionText());
        return ExitFailedStart;
    }
    logStepTimes(sequence);
    int code = ExitNormal;
    bool abandoned = false;
    const auto attempt = [&](const std::function<void()>& action) {
        try {
            if (action) action();
        } catch (const ReportedFailure&) {
            code = ExitFatalError;
        } catch (const AbandonedThreads&) {
            abandoned = true;
        } catch (...) {
            report(System::exceptionText());
            code = ExitFatalError;
        }
    };
    attempt(loop);
    attempt(atExit);
    // The releases would wait for the abandoned threads, or free what they still use.
    if (abandoned) {
        if (endWithoutReleases) endWithoutReleases(code);
        return code;
    }
    attempt([&] { sequence.release(); });
    return code;
}

namespace {

// A panel of the window (or the menu bar's parts): its step builds it into the program's panels
// unless the window stays bare.
struct PanelStep {
    const char* name;
    std::function<void(Panels&)> build;
    std::function<void(Panels&)> release;
};

void addPanelSteps(StartupSequence& sequence, ProgramState& state, std::initializer_list<PanelStep> panels) {
    for (const auto& panel : panels)
        sequence.add(
            panel.name,
            [&state, build = panel.build] {
                if (!state.bareWindow) build(state.panels);
            },
            [&state, release = panel.release] { release(state.panels); });
}

} // namespace

void addProgramSteps(StartupSequence& sequence, ProgramState& state) {
    sequence.add("gtk_init", [&state] {
        if (!state.displayOpened && !state.windowless)
            throw System::buildMessageException(entryPlace, "cannot open the display.",
                                                g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");
    });
    sequence.add(
        "Setting::SettingService",
        [] {
            // The desktop answers the service's questions (key repeat, caret blink, screen).
            Setting::installDesktopSystemQuery();
            Setting::SettingService::acquire();
            wireSettings();
        },
        [] {
            unwireSettings();
            Setting::SettingService::release();
            Setting::setSystemQuery({});
        });
    sequence.add("MainThreadPriority", [] { System::Process::SetThreadPriority("MainThreadPriority"); });
    sequence.add(
        "Logger",
        [] {
            Logger::acquire();
            wireLogger();
        },
        [] {
            unwireLogger();
            Logger::release();
        });
    sequence.add(
        "Translate::TranslateService", [] { Translate::TranslateService::acquire(); },
        [] { Translate::TranslateService::release(); });
    sequence.add(
        "Media::ImageService", [] { Media::ImageService::acquire(); }, [] { Media::ImageService::release(); });
    sequence.add(
        "Event::EventService", [] { EventServiceInstance::acquire(); }, [] { EventServiceInstance::release(); });
    sequence.add(
        "Window::ShortcutTable", [] { Window::ShortcutTable::acquire(); }, [] { Window::ShortcutTable::release(); });
    sequence.add(
        "Window::WindowMouseService", [] { Window::WindowMouseService::acquire(); },
        [] { Window::WindowMouseService::release(); });
    sequence.add(
        "Window::WindowService",
        [&state] {
            if (!state.windowless) Window::WindowService::acquire();
        },
        [&state] {
            if (!state.windowless) Window::WindowService::release();
        });
    sequence.add(
        "Window::WindowMenuManager",
        [] {
            if (Window::WindowService::exists())
                Window::WindowMenuManager::acquire(Window::WindowService::get().menuBar());
        },
        [] {
            if (Window::WindowMenuManager::exists()) Window::WindowMenuManager::release();
        });
    sequence.add("wiring: shortcuts", wireShortcuts, unwireShortcuts);
    sequence.add("wiring: tooltips", wireToolTips, unwireToolTips);
    // The window shows before the services it does not draw with: fonts, the GPU context, sound and
    // the draw resources come after its first map, while it says "Initializing...".
    sequence.add("Initializing", [] {
        if (!Window::WindowService::exists()) return;
        Window::WindowService::get().setFooterProgress("Initializing...", nullptr, 0);
        Window::WindowService::get().updateWindow();
    });
    sequence.add(
        "Media::MediaService",
        [] {
            Media::MediaService::acquire();
            wireMediaLog();
        },
        [] {
            unwireMediaLog();
            Media::MediaService::release();
        });
    sequence.add(
        "Media::Direct2DService", [] { Media::Direct2DService::acquire(); }, [] { Media::Direct2DService::release(); });
    sequence.add(
        "Media::Direct3DService", [] { Media::Direct3DService::acquire(); }, [] { Media::Direct3DService::release(); });
    // Empty: the sound system is first touched when playback starts.
    sequence.add(
        "Media::XAudio2Service", [] { Media::XAudio2Service::acquire(); }, [] { Media::XAudio2Service::release(); });
    sequence.add(
        "Resource::ResourceService", [] { Resource::ResourceService::acquire(); },
        [] { Resource::ResourceService::release(); });
    sequence.add("wiring: media", wireMedia, unwireMedia);
    sequence.add("Plugin::InputService", wireInput, unwireInput);
    sequence.add("Plugin::OutputService", wireOutput, unwireOutput);
    sequence.add("Plugin::ScriptService", wireScripts, unwireScripts);
    sequence.add("Cache::CacheService", buildMediaCaches, releaseMediaCaches);
    sequence.add("Effect::EffectService", wireEffects, unwireEffects);
    sequence.add("wiring: model", wireModel, unwireModel);
    sequence.add(
        "Undo::UndoService", [] { Undo::UndoService::acquire(); }, [] { Undo::UndoService::release(); });
    sequence.add("Edit::EditService", buildEditService, releaseEditService);
    sequence.add(
        "Render::RenderService",
        [] {
            auto& settings = Setting::SettingService::get();
            auto& render =
                Render::RenderService::acquire(EditServiceInstance::get(), settings.system.document, settings.style);
            Cache::setRenderService(&render); // scene sources render through its workers
        },
        [] {
            Cache::setRenderService(nullptr);
            Render::RenderService::release();
        });
    sequence.add("wiring: playback", wirePlayback, unwirePlayback);
    addPanelSteps(sequence, state,
                  {{"Component::EditComponent", buildTimeline, releaseTimeline},
                   {"Component::StatusComponent", buildStatusTexts, releaseStatusTexts},
                   {"Component::PreviewEditComponent",
                    [&state](Panels& panels) { buildPreviewPanel(panels, state.previewHidden); }, releasePreviewPanel},
                   {"Component::SettingComponent", buildSettingPanel, releaseSettingPanel},
                   {"Component::EffectColorSettingComponent", buildColorSettingPanel, releaseColorSettingPanel},
                   {"Component::EffectTimeSettingComponent", buildTimeSettingWindow, releaseTimeSettingWindow},
                   {"Component::EffectTextSettingComponent", buildTextSettingPanel, releaseTextSettingPanel}});
    sequence.add("output job before the render object", {}, endOutputJob);
    // The hooks are logged once every layer is wired, so the log shows which of them stay empty.
    sequence.add("wiring: hooks", logHooks);
    addPanelSteps(sequence, state,
                  {{"panels: scene list, object list", buildListPanels, releaseListPanels},
                   {"panels: media explorers", buildExplorerPanels, releaseExplorerPanels},
                   // The last panel: the display menu lists it.
                   {"Component::LogComponent", buildLogPanel, releaseLogPanel},
                   // After the panels: the menu bar's parts.
                   {"menus", buildMenuParts, releaseMenuParts}});
    sequence.add("first paint", [] {
        if (Window::WindowService::exists()) Window::WindowService::get().firstLayout();
    });
    sequence.add("ready", [] {
        if (Window::WindowService::exists()) Window::WindowService::get().setFooterProgress("", nullptr, 0);
    });
    sequence.add("start listeners", [&state] {
        if (!state.windowless) EventServiceInstance::get().startListeners.raise();
    });
}

void runExitSteps() {
    // A waveform computation ends first, then the listeners; playback and the render threads stop
    // before any service goes.
    if (Cache::CacheService::exists()) Cache::CacheService::get().closeWaveformCache();
    System::Log::info(entryPlace, "exit listeners.");
    EventServiceInstance::get().exitListeners.raise();
    // Before the wait below, which may end the process without the releases that write them.
    writeSettingsNow();
    // A script file that never ends would hold a render thread, and so the exit, for ever. Most
    // stop when asked; a plain Lua loop that LuaJIT runs as machine code hears nothing, so the
    // wait has an end, after which the process ends without the thread.
    const Plugin::ScriptRunsStopped scriptsStopped;
    if (Render::RenderService::exists() && !Render::RenderService::get().stopAtExit(renderStopWait)) {
        System::Log::warn(entryPlace,
                          "a render thread has not stopped within %d seconds: a script runs a loop that cannot "
                          "be stopped. The program ends without it; the settings are saved.",
                          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(renderStopWait).count()));
        throw AbandonedThreads{};
    }
}

int runProgram(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // The window draws through Cairo and never through GDK's GL: without this, opening the display
    // loads and relocates the whole GL driver to rank visuals before the window can show (the
    // render context loads it later, after the window is up). A value the user set is kept.
    g_setenv("GDK_GL", "disable", FALSE);
    // The window class the desktop entry names ("Lumora2"), whatever the program file is called.
    g_set_prgname("lumora2");
    ProgramState state;
    state.displayOpened = gtk_init_check(&argc, &argv);
    std::shared_ptr<System::MessageBox> previousBox;
    if (state.displayOpened) {
        previousBox = System::MessageBox::install(std::make_shared<System::GtkMessageBox>(mainWindow));
    }
    // Termination signals end the program the orderly way: exit listeners, settings, releases.
    std::optional<System::TerminationSignals> terminationSignals;
    terminationSignals.emplace([&state] { endOnTerminationSignal(state); });

    StartupSequence sequence;
    addProgramSteps(sequence, state);
    const int code = runStartupSequence(
        sequence,
        [&state] {
            if (state.endRequested || !Window::WindowService::exists()) return;
            try {
                Window::WindowService::get().processMessage();
            } catch (...) {
                if (!EditServiceInstance::exists()) throw;
                // The edit service shows the error itself and keeps the project as a backup.
                EditServiceInstance::get().applicationException(System::exceptionText());
                throw ReportedFailure{};
            }
        },
        runExitSteps, reportFailure, endWithoutReleases);

    terminationSignals.reset();
    if (state.displayOpened) System::MessageBox::install(previousBox);
    return code;
}

} // namespace App
