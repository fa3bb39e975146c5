#include "ui/window/program_entry.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/logger.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/thread_priority.h"
#include "foundation/translate_service.h"
#include "media/direct2d_service.h"
#include "media/direct3d_service.h"
#include "platform/gtk/desktop_settings.h"
#include "platform/gtk/gtk_message_box.h"
#include "ui/window/window_service.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace Window {
namespace {

constexpr const char* entryPlace = "main";

using EventServiceInstance = System::Service<Event::EventService>;

std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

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
    System::Log::info(entryPlace, "termination signal: ending the program.");
    state->endRequested = true;
    dismissOpenDialogs();
    if (WindowService::instance) WindowService::instance->endProgram();
    return G_SOURCE_CONTINUE;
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
        report(currentExceptionText());
        return ExitFailedStart;
    }
    int code = ExitNormal;
    const auto attempt = [&](const std::function<void()>& action) {
        try {
            if (action) action();
        } catch (...) {
            report(currentExceptionText());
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
    sequence.add("Event::EventService", [] { EventServiceInstance::acquire(); }, [] { EventServiceInstance::release(); });
    sequence.add("Window::WindowService", [] { WindowService::acquire(); }, [] { WindowService::release(); });
    sequence.add("Initializing", [] {
        WindowService::instance->setFooterProgress("Initializing...", nullptr, 0);
        WindowService::instance->updateWindow();
    });
    // The services and panels of later issues are added here, before the first paint.
    sequence.add("first paint", [] { WindowService::instance->updateLayout(); });
    sequence.add("ready", [] { WindowService::instance->setFooterProgress("", nullptr, 0); });
    sequence.add("start listeners", [] { EventServiceInstance::get().startListeners.raise(); });
}

int runProgram(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ProgramState state;
    state.displayOpened = gtk_init_check(&argc, &argv);
    std::shared_ptr<System::MessageBox> previousBox;
    if (state.displayOpened) {
        previousBox = System::MessageBox::install(std::make_shared<System::GtkMessageBox>(
            [] { return WindowService::instance ? WindowService::instance->window() : nullptr; }));
    }
    // Termination signals end the program the orderly way: exit listeners, settings, releases.
    const guint terminate = g_unix_signal_add(SIGTERM, onTerminationSignal, &state);
    const guint interrupt = g_unix_signal_add(SIGINT, onTerminationSignal, &state);

    StartupSequence sequence;
    addProgramSteps(sequence, state);
    const int code = runStartupSequence(
        sequence,
        [&state] {
            if (!state.endRequested && WindowService::instance) WindowService::instance->processMessage();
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
