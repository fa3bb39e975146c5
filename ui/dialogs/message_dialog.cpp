/*
 * Bridges callers to the foundation's boxes and the event queue. The show functions open a box
 * directly, while the post functions hand over an event and report whether it was accepted. Both
 * postException overloads end in the exception_ptr one, so the logging fallback for exceptions
 * stands in one place.
 */
#include "ui/dialogs/message_dialog.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/translate_service.h"

#include <stdexcept>

namespace Dialog {

bool showWarning(const std::string& text) {
    // Playback is stopped first, because show comes back only with the user's answer.
    System::stopPlayback();
    System::MessageBox::Request request;
    request.text = Translate::translate(Translate::Table::Message, text);
    request.caption = std::string(System::programTitle);
    request.icon = System::MessageBox::Icon::Warning;
    request.buttons = System::MessageBox::Buttons::OkCancel;
    return System::MessageBox::current().show(request) == System::MessageBox::Result::Ok;
}

void showException(const std::exception& error) { System::showExceptionDialog(System::exceptionText(error)); }

bool postErrorText(std::string text) { return Event::EventService::postError(std::move(text), "Dialog::postError"); }

bool postException(const std::exception& error) {
    // The copy keeps the message: the posting thread's object may be gone when the box shows.
    return postException(std::make_exception_ptr(std::runtime_error(System::exceptionText(error))));
}

bool postException(std::exception_ptr error) {
    // The text is taken before the pointer is moved away, since the fallback below could no longer
    // read it from the moved pointer.
    const std::string text = System::exceptionText(error);
    if (Event::EventService::postException(Event::EventCommandType::ShowException, std::move(error))) return true;
    System::Log::error("Dialog::postException", "show exception dialog.\n%s", text);
    return false;
}

} // namespace Dialog
