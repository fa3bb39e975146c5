/*
 * Shows a message box request as a GTK dialog and turns the user's response back into a result.
 * The icon and the button set are mapped by two helpers, and each button's position in its list
 * doubles as its GTK response id, which is how show finds the result again. A request may carry a
 * withdrawal, through which the box can be closed from elsewhere while the nested loop runs.
 */
#include "platform/gtk/gtk_message_box.h"

#include "foundation/translate_service.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace System {
namespace {

GtkMessageType messageType(MessageBox::Icon icon) {
    switch (icon) {
    case MessageBox::Icon::Warning: return GTK_MESSAGE_WARNING;
    case MessageBox::Icon::Error: return GTK_MESSAGE_ERROR;
    case MessageBox::Icon::Question: return GTK_MESSAGE_QUESTION;
    case MessageBox::Icon::Information: break;
    }
    return GTK_MESSAGE_INFO;
}

struct ButtonSpec {
    const char* label;
    MessageBox::Result result;
};

std::vector<ButtonSpec> buttonsOf(MessageBox::Buttons buttons) {
    using R = MessageBox::Result;
    // An unlisted value leaves the switch and gets the single OK button, so the list is never
    // empty.
    switch (buttons) {
    case MessageBox::Buttons::OkCancel: return {{"OK", R::Ok}, {"キャンセル", R::Cancel}};
    case MessageBox::Buttons::YesNo: return {{"はい", R::Yes}, {"いいえ", R::No}};
    case MessageBox::Buttons::YesNoCancel: return {{"はい", R::Yes}, {"いいえ", R::No}, {"キャンセル", R::Cancel}};
    case MessageBox::Buttons::Ok: break;
    }
    return {{"OK", R::Ok}};
}

} // namespace

GtkMessageBox::GtkMessageBox(std::function<GtkWindow*()> owner) : owner_(std::move(owner)) {}

MessageBox::Result GtkMessageBox::show(const Request& request) {
    // A request withdrawn beforehand is answered without building a dialog.
    if (request.withdrawal && request.withdrawal->withdrawn()) return dismissAnswer(request.buttons);
    GtkWindow* owner = owner_ ? owner_() : nullptr;
    // The text goes in as an argument, never as a format.
    GtkWidget* dialog = gtk_message_dialog_new(owner, owner ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                                               messageType(request.icon), GTK_BUTTONS_NONE, "%s", request.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
    if (!owner) {
        // Without an owner the box stands for the whole program: keep it above and findable.
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    }
    const auto buttons = buttonsOf(request.buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The buttons speak the user's language, as the system's own boxes would.
        const std::string label = Translate::translate(Translate::Table::Dialog, buttons[i].label);
        // GTK's own response ids are negative, so indices from 0 cannot collide with them. For
        // YesNoCancel, the No button answers 1.
        gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), static_cast<gint>(i));
        if (buttons[i].result == request.defaultResult)
            gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
    }
    // The closer ends the loop with a negative response, which takes the same path as closing the
    // window. It holds the bare dialog pointer, so it must be cleared before the dialog is
    // destroyed.
    if (request.withdrawal)
        request.withdrawal->setCloser([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); });
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (request.withdrawal) request.withdrawal->setCloser({});
    gtk_widget_destroy(dialog);
    // Negative responses match no button and fall through to dismissAnswer, which picks the result
    // from the button set.
    if (response >= 0 && static_cast<std::size_t>(response) < buttons.size())
        return buttons[static_cast<std::size_t>(response)].result;
    return dismissAnswer(request.buttons);
}

} // namespace System
