#pragma once
// The desktop's notices through libnotify, for the end of long work. Without a notification
// daemon (or a session bus) a notice is only a log line. Main thread only.
#include <string>

namespace System {

// Shows the notice, taking down the one still shown; it is taken down after timeoutMs.
void showNotice(const std::string& title, const std::string& text, int timeoutMs);
// Takes down the notice still shown, if any.
void closeNotice();

} // namespace System
