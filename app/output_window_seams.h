#pragma once
// What the output service asks of the main window and the desktop: the save dialog with a saver's
// setting panel, the input lock whose Escape presses and close requests reach the abort question,
// the footer, the progress timer in the window's table of handles, and the completion notice.
// Each piece does nothing while there is no window (bench_render). Also the savers' own dialogs.
#include "io/output_service.h"
#include "io/saver_dialogs.h"
#include "ui/dialogs/file_dialog.h"

typedef struct _GtkWidget GtkWidget;

namespace App {

Plugin::OutputService::Seams makeOutputWindowSeams();

// The panel under the save chooser for a saver with settings: its settings text, right-aligned and
// cut at the end, and the "設定" button that runs the saver's dialog (the chooser takes no input
// meanwhile) and reads the text again.
class SaverFileDialogPanel : public Dialog::FileDialogTemplate {
public:
    static constexpr int settingButtonId = 1002;
    static constexpr int settingTextId = 1003;

    explicit SaverFileDialogPanel(Plugin::OutputPlugin& saver);
    void procInit() override;
    void procDestroy() override;
    void procCommand(int id) override;

    GtkWidget* text() const { return text_; }

private:
    Plugin::OutputPlugin& saver_;
    GtkWidget* text_ = nullptr;
};

// The AVI saver's settings dialog and the JPEG saver's integer dialog, built from dialog fields;
// the pop-up menu of the PNG saver stays as it was.
void fillSaverDialogs(Plugin::SaverDialogs& dialogs);

} // namespace App
