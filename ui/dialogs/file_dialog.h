#pragma once
// The open and save dialogs. Both stop playback, are owned by the main window while it exists and
// give it back when they close. A save dialog may carry a panel under the chooser, supplied by a
// Dialog::FileDialogTemplate (a saver's settings summary and its button). Main thread only.
#include "foundation/file_name.h"

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Dialog {

// The base of objects that add a panel to the save dialog. The dialog fills the four widgets in
// before procInit runs; the panel is a horizontal box the object fills with its controls.
class FileDialogTemplate {
public:
    virtual ~FileDialogTemplate() = default;
    // The panel exists and is empty: add the controls.
    virtual void procInit() {}
    // The panel was given a new size.
    virtual void procSize() {}
    // The dialog is closing: the panel's widgets go with it.
    virtual void procDestroy() {}
    // A control of the panel was used; `id` is the identifier the object gave it (see command()).
    virtual void procCommand(int id) { (void)id; }

    std::string templateName; // names the panel's look (the saver panel is "146")
    GtkWidget* panel = nullptr;
    GtkWindow* fileDialog = nullptr;
    GtkWidget* okButton = nullptr;

protected:
    // Makes a button's clicks reach procCommand with `id`.
    void command(GtkWidget* button, int id);
};

// True with the chosen file in `path`; false (path unchanged) when cancelled. Titled "開く".
bool showOpenFileDialog(std::string& path, const System::FileFilter& filter);
// `title` is a source text shown through the "Dialog" table ("名前を付けて保存" when empty); `panel`
// may be null. A name typed without an extension takes the chosen filter's first one.
bool showSaveFileDialog(std::string& path, const System::FileFilter& filter, const std::string& title,
                        FileDialogTemplate* panel = nullptr);

} // namespace Dialog
