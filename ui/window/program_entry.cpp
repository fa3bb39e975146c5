#include "ui/window/program_entry.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "platform/gtk/gtk_message_box.h"
#include "ui/window/service_seams.h"
#include "ui/window/window_service.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>

namespace Window {
namespace {

constexpr const char* entryPlace = "main";
constexpr const char* windowSection = "Window";

std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The standard string-to-int reading of a config value: leading blanks skipped, the longest
// number prefix taken, trailing text ignored; anything else gives the default.
int configInt(const Seam::IniDocument& ini, const char* key, int fallback) {
    const auto value = ini.get(windowSection, key);
    if (!value) return fallback;
    const char* begin = value->data();
    const char* end = begin + value->size();
    while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
    if (begin != end && *begin == '+') ++begin;
    int result = 0;
    const auto [stop, error] = std::from_chars(begin, end, result);
    return error == std::errc() && stop != begin ? result : fallback;
}

WindowConfig loadWindowConfig(const Seam::IniDocument& ini) {
    WindowConfig config;
    config.x = configInt(ini, "x", config.x);
    config.y = configInt(ini, "y", config.y);
    config.w = configInt(ini, "w", config.w);
    config.h = configInt(ini, "h", config.h);
    config.zoom = configInt(ini, "zoom", config.zoom);
    return config;
}

void saveWindowConfig(Seam::IniDocument& ini, const WindowConfig& config) {
    ini.set(windowSection, "x", std::to_string(config.x));
    ini.set(windowSection, "y", std::to_string(config.y));
    ini.set(windowSection, "w", std::to_string(config.w));
    ini.set(windowSection, "h", std::to_string(config.h));
    ini.set(windowSection, "zoom", std::to_string(config.zoom));
}

WindowStyle loadWindowStyle(const Seam::Settings& settings) {
    WindowStyle style;
    style.footer.separatorSize = settings.styleInt("Layout", "WindowSeparatorSize", 5);
    style.footer.footerHeight = settings.styleInt("Layout", "FooterHeight", 24);
    style.footer.footer = settings.styleColour("Footer");
    style.footer.progressBack = settings.styleColour("FooterProgress", 0);
    style.footer.progressFront = settings.styleColour("FooterProgress", 1);
    style.footer.text = settings.styleColour("Text");
    // The "Footer" font is "size[,family]"; the family defaults to the UI family.
    const std::string family = settings.styleString("Font", "DefaultFamily", "Noto Sans CJK JP");
    std::string footerFont = settings.styleString("Font", "Footer", "12");
    std::string size = footerFont.substr(0, footerFont.find(','));
    std::string footerFamily = footerFont.find(',') == std::string::npos ? family : footerFont.substr(footerFont.find(',') + 1);
    style.footer.font = footerFamily + " " + size + "px";
    style.background = settings.styleColour("Background");
    style.windowBorder = settings.styleColour("WindowBorder");
    style.windowSeparator = settings.styleColour("WindowSeparator");
    style.borderFocus = settings.styleColour("BorderFocus");
    return style;
}

gboolean onTerminationSignal(gpointer data) {
    auto* state = static_cast<ProgramState*>(data);
    System::Log::info(entryPlace, "termination signal: ending the program.");
    state->endRequested = true;
    if (WindowService::instance) WindowService::instance->endProgram();
    return G_SOURCE_CONTINUE;
}

void reportFailure(std::string_view text) {
    // Also on standard error: after a failed start the log may already be gone.
    std::fprintf(stderr, "lumora2: %.*s\n", static_cast<int>(text.size()), text.data());
    Seam::showException(text);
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
        "Setting::SettingService", [] { Seam::Settings::instance = new Seam::Settings(); },
        [] {
            delete Seam::Settings::instance;
            Seam::Settings::instance = nullptr;
        });
    // Lands with the thread-priority helpers: System::Process::SetThreadPriority("MainThreadPriority").
    sequence.add("MainThreadPriority", [] {});
    auto logger = std::make_shared<std::unique_ptr<Seam::Logger>>();
    sequence.add(
        "Logger", [logger] { *logger = std::make_unique<Seam::Logger>(); }, [logger] { logger->reset(); });
    // Lands with the translation service; until then every text is its own translation.
    sequence.add("Translate::TranslateService", [] {});
    sequence.add(
        "Event::EventService", [] { Seam::EventLists::instance = new Seam::EventLists(); },
        [] {
            delete Seam::EventLists::instance;
            Seam::EventLists::instance = nullptr;
        });
    sequence.add(
        "Window::WindowService",
        [] {
            auto& settings = *Seam::Settings::instance;
            new WindowService(loadWindowConfig(settings.mainIni()), loadWindowStyle(settings));
        },
        [] {
            std::unique_ptr<WindowService> service(WindowService::instance);
            if (service && Seam::Settings::instance) saveWindowConfig(Seam::Settings::instance->mainIni(), service->config());
        });
    sequence.add("Initializing", [] { WindowService::instance->setFooterProgress("Initializing...", nullptr, 0); });
    // The services and panels of later issues are added here, before the first paint.
    sequence.add("first paint", [] { WindowService::instance->updateLayout(); });
    sequence.add("ready", [] { WindowService::instance->setFooterProgress("", nullptr, 0); });
    sequence.add("start listeners", [] {
        for (const auto& listener : Seam::EventLists::instance->startListeners) listener();
    });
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
            for (const auto& listener : Seam::EventLists::instance->exitListeners) listener();
        },
        reportFailure);

    g_source_remove(terminate);
    g_source_remove(interrupt);
    if (state.displayOpened) System::MessageBox::install(previousBox);
    return code;
}

} // namespace Window
