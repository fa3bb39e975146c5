#include "ui/window/program_entry.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/logger.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/string_util.h"
#include "foundation/thread_priority.h"
#include "foundation/translate_service.h"
#include "media/direct2d_service.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "platform/gtk/desktop_settings.h"
#include "platform/gtk/gtk_message_box.h"
#include "ui/window/program_wiring.h"
#include "ui/window/window_service.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

namespace Window {
namespace {

constexpr const char* entryPlace = "main";

using EventServiceInstance = System::Service<Event::EventService>;
using EditServiceInstance = System::Service<Edit::EditService>;

// Answers every open dialog as if its frame had been closed (the "no" side of any question), so
// that no box holds the program up once it has been told to end.
void dismissOpenDialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(toplevels);
}

gboolean onTerminationSignal(gpointer data) {
    auto* state = static_cast<ProgramState*>(data);
    // From here on failures are logged, never shown: nobody is there to answer a box.
    System::setQuietExit(true);
    System::Log::info(entryPlace, "termination signal: ending the program.");
    state->endRequested = true;
    dismissOpenDialogs();
    if (WindowService::exists()) WindowService::get().endProgram();
    return G_SOURCE_CONTINUE;
}

// The save-file dialog of the edit service, owned by the main window. A name typed without an
// extension gets the first one of the filter.
bool showSaveFileDialog(std::string& path, const System::FileFilter& filter) {
    GtkWindow* owner = WindowService::exists() ? WindowService::get().window() : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, owner, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& entry : filter) {
        GtkFileFilter* files = gtk_file_filter_new();
        gtk_file_filter_set_name(files, entry.description.c_str());
        for (const auto& pattern : System::split(entry.patterns, ';')) gtk_file_filter_add_pattern(files, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, files);
    }
    if (const std::string folder = System::FileName::getDirectory(path); !folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (const auto slash = path.rfind('/'); !path.empty())
        gtk_file_chooser_set_current_name(chooser, path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            path = name;
            g_free(name);
            if (System::FileName::getExtension(path).empty() && !filter.empty())
                path += "." + System::FileName::getFilterExtension(filter, 0);
            chosen = true;
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

// The edit service with what it needs of the window: the footer, the save dialog and the question
// before the window closes.
void buildEditService() {
    auto& edit = EditServiceInstance::acquire(&EventServiceInstance::get(), &Undo::UndoService::get());
    edit.shell.footerProgress = [](const std::string& text) {
        if (WindowService::exists()) WindowService::get().setFooterProgress(text, nullptr, 0);
    };
    edit.shell.saveFileDialog = showSaveFileDialog;
    // Closing the window gives up the project only after the user agreed to lose its changes.
    if (WindowService::exists())
        WindowService::get().setCloseConfirmation([] { return EditServiceInstance::get().confirmDiscardProject(); });
}

void releaseEditService() {
    if (WindowService::exists()) WindowService::get().setCloseConfirmation({});
    EditServiceInstance::release();
}

void reportFailure(std::string_view text) {
    // Also on standard error: after a failed start the log is already gone.
    std::fprintf(stderr, "lumora2: %.*s\n", static_cast<int>(text.size()), text.data());
    System::showExceptionDialog(text);
}

} // namespace

int runStartupSequence(StartupSequence& sequence, const std::function<void()>& loop,
                       const std::function<void()>& atExit, const FailureReport& report) {
    try {
        sequence.build();
    } catch (...) {
        report(System::exceptionText());
        return ExitFailedStart;
    }
    int code = ExitNormal;
    const auto attempt = [&](const std::function<void()>& action) {
        try {
            if (action) action();
        } catch (const ReportedFailure&) {
            code = ExitFatalError;
        } catch (...) {
            report(System::exceptionText());
            code = ExitFatalError;
        }
    };
    attempt(loop);
    attempt(atExit);
    attempt([&] { sequence.release(); });
    return code;
}

void addProgramSteps(StartupSequence& sequence, ProgramState& state) {
    sequence.add("gtk_init", [&state] {
        if (!state.displayOpened)
            throw System::buildMessageException(entryPlace, "cannot open the display.",
                                                g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");
    });
    sequence.add(
        "Setting::SettingService",
        [] {
            // The desktop answers the service's questions (key repeat, caret blink, screen).
            Setting::installDesktopSystemQuery();
            Setting::SettingService::acquire();
        },
        [] { Setting::SettingService::release(); });
    sequence.add("MainThreadPriority", [] { System::Process::SetThreadPriority("MainThreadPriority"); });
    sequence.add("Logger", [] { Logger::acquire(); }, [] { Logger::release(); });
    sequence.add("Translate::TranslateService", [] { Translate::TranslateService::acquire(); },
                 [] { Translate::TranslateService::release(); });
    sequence.add("Media::Direct2DService", [] { Media::Direct2DService::create(); }, [] { Media::Direct2DService::release(); });
    sequence.add("Media::Direct3DService", [] { Media::Direct3DService::create(); }, [] { Media::Direct3DService::release(); });
    sequence.add("Media::DrawResources", [] { Media::DrawResources::create(); }, [] { Media::DrawResources::release(); });
    sequence.add("wiring: media", wireMedia, unwireMedia);
    sequence.add("Event::EventService", [] { EventServiceInstance::acquire(); }, [] { EventServiceInstance::release(); });
    sequence.add("Window::WindowService", [] { WindowService::acquire(); }, [] { WindowService::release(); });
    sequence.add("Initializing", [] {
        WindowService::get().setFooterProgress("Initializing...", nullptr, 0);
        WindowService::get().updateWindow();
    });
    // The input and output services, the caches and the effect registry of later issues come here.
    sequence.add("Effect::EffectService", wireEffects, unwireEffects);
    sequence.add("wiring: model", wireModel, unwireModel);
    sequence.add("wiring: render", wireRender, unwireRender);
    sequence.add("Undo::UndoService", [] { Undo::UndoService::acquire(); }, [] { Undo::UndoService::release(); });
    sequence.add("Edit::EditService", buildEditService, releaseEditService);
    // The render workers and the panels of later issues are added here, before the first paint.
    sequence.add("wiring: hooks", logHooks);
    sequence.add("first paint", [] { WindowService::get().updateLayout(); });
    sequence.add("ready", [] { WindowService::get().setFooterProgress("", nullptr, 0); });
    sequence.add("start listeners", [] { EventServiceInstance::get().startListeners.raise(); });
}

int runProgram(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ProgramState state;
    state.displayOpened = gtk_init_check(&argc, &argv);
    std::shared_ptr<System::MessageBox> previousBox;
    if (state.displayOpened) {
        previousBox = System::MessageBox::install(std::make_shared<System::GtkMessageBox>(
            [] { return WindowService::exists() ? WindowService::get().window() : nullptr; }));
    }
    // Termination signals end the program the orderly way: exit listeners, settings, releases.
    const guint terminate = g_unix_signal_add(SIGTERM, onTerminationSignal, &state);
    const guint interrupt = g_unix_signal_add(SIGINT, onTerminationSignal, &state);

    StartupSequence sequence;
    addProgramSteps(sequence, state);
    const int code = runStartupSequence(
        sequence,
        [&state] {
            if (state.endRequested || !WindowService::exists()) return;
            try {
                WindowService::get().processMessage();
            } catch (...) {
                if (!EditServiceInstance::exists()) throw;
                // The edit service shows the error itself and keeps the project as a backup.
                EditServiceInstance::get().applicationException(System::exceptionText());
                throw ReportedFailure{};
            }
        },
        [] {
            System::Log::info(entryPlace, "exit listeners.");
            EventServiceInstance::get().exitListeners.raise();
        },
        reportFailure);

    g_source_remove(terminate);
    g_source_remove(interrupt);
    if (state.displayOpened) System::MessageBox::install(previousBox);
    return code;
}

} // namespace Window
