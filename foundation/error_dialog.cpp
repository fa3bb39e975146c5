#include "foundation/error_dialog.h"

#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/message_box.h"

#include <atomic>

namespace System {
namespace {

std::atomic<bool> quietExit{false};

// Built on first use, so that an error at static initialisation finds it; registered at start.
Hook<std::function<void()>>& stopPlaybackHandler() {
    static Hook<std::function<void()>> handler{
        {"System::setStopPlaybackHandler", "movie player", "playback goes on under the error box", true}};
    return handler;
}
[[maybe_unused]] const auto& stopPlaybackRegistered = stopPlaybackHandler();

void show(std::string_view source, std::string_view logFormat, std::string_view text, std::string caption) {
    Log::error(source, logFormat, std::string(text));
    if (quietExit.load()) return;
    if (const auto stop = stopPlaybackHandler().get()) stop();
    MessageBox::Request request;
    request.text = std::string(text);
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

void setQuietExit(bool quiet) { quietExit.store(quiet); }

bool isQuietExit() { return quietExit.load(); }

void setStopPlaybackHandler(std::function<void()> handler) { stopPlaybackHandler().set(std::move(handler)); }

} // namespace System
