#pragma once
// Presents the main window again when it goes out of scope: a dialog or file dialog that closed
// gives the activation back to the main window. Main thread.
namespace Dialog {

class ReactivateMainWindow {
public:
    ReactivateMainWindow() = default;
    ~ReactivateMainWindow();
    ReactivateMainWindow(const ReactivateMainWindow&) = delete;
    ReactivateMainWindow& operator=(const ReactivateMainWindow&) = delete;
};

} // namespace Dialog
