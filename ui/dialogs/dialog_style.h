#pragma once
// The look the dialogs share: the dialog font (the UI control font), the measures taken with it,
// and the style that lets a control be exactly as high as the layout says. Main thread.
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Dialog {

// A dialog's own text in the user's language.
std::string dialogText(const std::string& text);
// The main window that owns dialogs; null before the window service stands.
GtkWindow* mainWindow();
// The height of "!#@/" in the dialog font plus 4; 0 when nothing could be measured.
int measureLineHeight(GtkWidget* widget);
// The width of a text in the dialog font.
int measureTextWidth(GtkWidget* widget, const std::string& text);
// Gives the widget (and its inner parts) the dialog font and no extra padding.
void styleControl(GtkWidget* widget);
// The refusal of a field's value: the message (translated) and the detail under the widget,
// for 3000 ms.
void showRefusalTip(GtkWidget* widget, const std::string& message, const std::string& detail);
// Hides the shared tooltip (a dialog opening takes it away).
void hideToolTip();

} // namespace Dialog
