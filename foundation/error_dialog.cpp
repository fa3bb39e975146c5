#include "foundation/error_dialog.h"

#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/translate_service.h"

namespace System {
namespace {

// Raised by the program entry's termination signals; read where an error would open a box.
Hook<bool>& quietExit() {
    static Hook<bool> quiet{{"System::setQuietExit", "termination signals", "errors show their box", false, true}};
    return quiet;
}
[[maybe_unused]] const auto& quietExitRegistered = quietExit();

// Built on first use, so that an error at static initialisation finds it; registered at start.
Hook<std::function<void()>>& stopPlaybackHandler() {
    static Hook<std::function<void()>> handler{
        {"System::setStopPlaybackHandler", "movie player", "playback goes on under the error box"}};
    return handler;
}
[[maybe_unused]] const auto& stopPlaybackRegistered = stopPlaybackHandler();

void show(std::string_view source, std::string_view logFormat, std::string_view text, std::string caption,
          bool translated = false) {
    Log::error(source, logFormat, std::string(text));
    if (quietExit().get()) return;
    stopPlayback();
    MessageBox::Request request;
    request.text = std::string(text);
    if (translated) {
        request.text = Translate::translate(Translate::Table::Message, request.text);
        // A heading with its detail after a blank line (what was dropped, say): the heading is the
        // source text.
        const std::size_t blank = request.text.find("\n\n");
        if (request.text == text && blank != std::string::npos)
            request.text = Translate::translate(Translate::Table::Message, request.text.substr(0, blank)) +
                           request.text.substr(blank);
        // The log keeps the source text; what the user reads in its place is noted beside it.
        if (request.text != text) Log::verbose(source, "shown translated.\n%s", request.text);
    }
    request.caption = std::move(caption);
    request.icon = MessageBox::Icon::Error;
    MessageBox::current().show(request);
}

} // namespace

std::string exceptionDialogCaption() {
    return std::string(programTitle) + " [" + std::string(programVersion) + "] : Application Exception";
}

void showExceptionDialog(std::string_view text) {
    show("Dialog::showException", "show exception dialog.\n%s", text, exceptionDialogCaption());
}

void showErrorDialog(std::string_view text) {
    show("Dialog::showError", "show error dialog.\n%s", text, std::string(programTitle));
}

void showTranslatedErrorDialog(std::string_view text) {
    show("Dialog::showError", "show error dialog.\n%s", text, std::string(programTitle), true);
}

void setQuietExit(bool quiet) { quietExit().set(quiet); }

bool isQuietExit() { return quietExit().get(); }

void setStopPlaybackHandler(std::function<void()> handler) { stopPlaybackHandler().set(std::move(handler)); }

void stopPlayback() {
    if (const auto stop = stopPlaybackHandler().get()) stop();
}

} // namespace System
