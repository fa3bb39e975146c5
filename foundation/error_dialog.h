#pragma once
// The error and exception boxes that foundation code shows on the main thread. They log, stop
// playback when a player has registered how, and show the text through System::MessageBox. Texts
// are shown as they are, never used as formats.
#include <functional>
#include <string>
#include <string_view>

namespace System {

inline constexpr std::string_view programTitle = "Lumora Pelvan2";
inline constexpr std::string_view programVersion = "0.1.0";

// "Lumora Pelvan2 [<version>] : Application Exception"
std::string exceptionDialogCaption();

// Logs ERROR "show exception dialog.\n<text>" from "Dialog::showException", stops playback and
// shows the text with the error icon under the exception caption; during a quiet exit only logs.
void showExceptionDialog(std::string_view text);
// Logs ERROR "show error dialog.\n<text>" from "Dialog::showError", stops playback and shows the
// text with the error icon under the program title; during a quiet exit only logs.
void showErrorDialog(std::string_view text);
// As showErrorDialog, but a text that the "Message" table holds as a whole is shown translated (the
// log keeps the text as it came). For errors posted to the main thread as source texts.
void showTranslatedErrorDialog(std::string_view text);

// The quiet exit: once the program has been told to end (a termination signal), nobody is there to
// answer a box, so the two dialogs above only log from then on. Raised once by the program entry
// when the signal arrives and never lowered in a run (tests lower it again). Any thread may ask.
void setQuietExit(bool quiet);
bool isQuietExit();

// How to stop playback before a box is shown; the player installs it while it exists and
// removes it (empty function) when it goes. Main thread only.
void setStopPlaybackHandler(std::function<void()> handler);
// Stops playback through that handler, when one is installed (every modal dialog does this first).
void stopPlayback();

} // namespace System
