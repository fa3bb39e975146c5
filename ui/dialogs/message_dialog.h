#pragma once
// How every part of the program tells the user something outside its own panels: a warning with OK
// and Cancel, the error and exception boxes, and errors and exceptions posted from any thread to
// be shown on the main thread. The boxes themselves are foundation's; these are the one way in.
#include "foundation/error_dialog.h"
#include "foundation/format.h"

#include <exception>
#include <string>
#include <string_view>

namespace Dialog {

// OK and Cancel under the program title with the warning icon; the text goes through the
// "Message" table. True only for OK (Cancel and closing the box give false). Main thread.
bool showWarning(const std::string& text);

// Formats (printf conversions, at most 1023 code points) and shows the error box; the text is
// shown as formatted. Main thread.
template <typename... Args>
void showError(std::string_view format, const Args&... args) {
    System::showErrorDialog(System::format(format, args...));
}

// The exception box with the exception's message. Main thread.
void showException(const std::exception& error);

// Formats once (at most 1023 code points) and posts the text to the main thread, which shows it
// as it is, without formatting it again; translated there when the "Message" table holds it
// whole. Any thread; never blocks. When there is nobody to post to, the text is logged as an
// ERROR line instead. True when posted.
bool postErrorText(std::string text);
template <typename... Args>
bool postError(std::string_view format, const Args&... args) {
    return postErrorText(System::format(format, args...));
}

// Posts a copy of the exception to be shown in the exception box on the main thread; logged as
// an ERROR line when there is nobody to post to. Any thread. True when posted.
bool postException(const std::exception& error);
bool postException(std::exception_ptr error);

} // namespace Dialog
