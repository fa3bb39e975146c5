/*
 * Runs a modal dialog assembled from a list of fields and buttons. create builds the window,
 * layout measures the texts, has the geometry computed and places the controls, and a nested GTK
 * loop then waits for a response. Keys, clicks and the close box all arrive as ids in command,
 * which submits the fields, ends the loop or passes the id to procMessage; field changes go to
 * procMessage directly. Exceptions caught in callbacks are parked in error_ by fail and rethrown
 * by create once the window is gone. Fields and buttons must be added before create.
 */
#include "ui/dialogs/dialog_template.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/translate_service.h"
#include "platform/gtk/work_area.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace Dialog {
namespace {

// GTK's predefined responses are negative, so a positive value cannot be mistaken for a cancel or
// a closed window.
constexpr int confirmedResponse = 1;

// The owner's frame on the screen; without an owner, the monitor under the pointer.
LayoutRect ownerRect(GtkWindow* owner) {
    // An owner that is not realized yet has no GDK window and falls through to the monitor.
    if (owner)
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(owner))) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(window, &frame);
            return {frame.x, frame.y, frame.width, frame.height};
        }
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some backends report no primary monitor, so the first one stands in; with no monitor at all
    // the rectangle stays zero.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_geometry(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

// Room kept above the client area of a dialog as tall as the screen for its frame and title bar,
// which are not known before the window is shown; a centred dialog gets half of it on each side.
constexpr int frameAllowance = 64;

LayoutRect workArea(GtkWindow* owner) {
    const System::WorkArea area = System::workArea(owner);
    return {area.x, area.y, area.width, area.height};
}

LayoutPoint pointerPosition() {
    LayoutPoint point;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gdk_device_get_position(pointer, nullptr, &point.x, &point.y);
    }
    return point;
}

} // namespace

// The GTK callbacks of a running dialog. None lets an exception through: a failure ends the
// dialog and leaves create.
struct DialogSignals {
    // Runs before GTK's own key handling of the window: TRUE ends the handling of the key here,
    // FALSE leaves it to GTK, which then does mnemonics, Tab and typing.
    static gboolean keyPress(GtkWidget* widget, GdkEventKey* key, gpointer data) {
        auto* dialog = static_cast<DialogTemplate*>(data);
        // A field that takes every key gets it before mnemonics and the dialog's own keys.
        if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget)))
            for (const auto& item : dialog->items)
                if (item->takesAllKeys(focus)) return gtk_window_propagate_key_event(GTK_WINDOW(widget), key);
        switch (key->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // On a focused button Enter presses that button (OK confirms); elsewhere it is the
            // dialog's own Enter.
            if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget)); focus && GTK_IS_BUTTON(focus)) {
                // Emits "clicked", so the key takes the same path through clicked and command as
                // the mouse.
                gtk_button_clicked(GTK_BUTTON(focus));
                return TRUE;
            }
            dialog->command(enterCommand);
            return TRUE;
        case GDK_KEY_Escape: dialog->command(cancelCommand); return TRUE;
        default: return FALSE;
        }
    }
    static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<DialogTemplate*>(data)->command(cancelCommand);
        // TRUE keeps GTK from destroying the window; create does that itself after the loop has
        // ended.
        return TRUE;
    }
    static void clicked(GtkButton* button, gpointer data) {
        // The button carries a plain id, not a pointer into the buttons vector, so growth of the
        // vector cannot leave it dangling.
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "dialog-command"));
        static_cast<DialogTemplate*>(data)->command(id);
    }
    static void fieldChanged(DialogTemplate& dialog, DialogItem& item) {
        // An exception must not unwind through GTK's C frames, so it is stored here and rethrown
        // from create.
        try {
            DialogMessage message;
            message.kind = DialogMessage::Kind::FieldChanged;
            message.item = &item;
            dialog.procMessage(dialog.window_, message);
        } catch (...) {
            dialog.fail(std::current_exception());
        }
    }
    static gboolean shown(gpointer data) {
        auto* dialog = static_cast<DialogTemplate*>(data);
        if (DialogTemplate::onShown) {
            try {
                DialogTemplate::onShown(*dialog);
            } catch (...) {
                dialog->fail(std::current_exception());
            }
        }
        // Removes the idle source, so the hook runs once per create.
        return G_SOURCE_REMOVE;
    }
};

DialogTemplate::~DialogTemplate() {
    // Button handlers may hold the raw field pointers that the add methods return, so they are
    // released while the fields still exist.
    buttons.clear();
    items.clear();
}

// Neither command nor fieldChanged reads the result, so returning true does not suppress anything
// in this class.
bool DialogTemplate::procMessage(GtkWidget*, const DialogMessage&) { return false; }

// The label is source text and goes through the dialog table in layout. As with the other add
// methods, items owns the field and the returned pointer is good for as long as the dialog object
// keeps it.
DialogItemText* DialogTemplate::addItemText(std::string text, bool required) {
    return addItem(std::make_unique<DialogItemText>("名前", std::move(text), required));
}

DialogItemNameText* DialogTemplate::addItemNameText(std::string label, std::string text) {
    return addItem(std::make_unique<DialogItemNameText>(std::move(label), std::move(text)));
}

DialogItemInteger* DialogTemplate::addItemInteger(std::string label, int value, int minimum, int maximum) {
    return addItem(std::make_unique<DialogItemInteger>(std::move(label), value, minimum, maximum));
}

DialogItemNumber* DialogTemplate::addItemNumber(std::string label, double value, double minimum, double maximum) {
    return addItem(std::make_unique<DialogItemNumber>(std::move(label), value, minimum, maximum));
}

DialogItemListBox* DialogTemplate::addItemListBox(std::string label, int selected) {
    return addItem(std::make_unique<DialogItemListBox>(std::move(label), selected));
}

DialogItemStatic* DialogTemplate::addItemStatic(std::string text) {
    return addItem(std::make_unique<DialogItemStatic>(std::move(text)));
}

DialogItemMoveFrameText* DialogTemplate::addItemMoveFrameText(std::string label, std::string text) {
    return addItem(std::make_unique<DialogItemMoveFrameText>(std::move(label), std::move(text)));
}

DialogTemplate::Button& DialogTemplate::addButton(std::string label, std::function<void()> handler, int width) {
    // The id encodes the index: with ids starting at 10000 the third button gets 10002, and
    // command subtracts the start again to find it. Removing or reordering entries afterwards
    // would break that link.
    const int id = firstButtonId + static_cast<int>(buttons.size());
    buttons.push_back({std::move(label), std::move(handler), width, id});
    // The reference points into the vector, so it holds until the next addButton, which may
    // reallocate.
    return buttons.back();
}

bool DialogTemplate::submitItems() {
    // Later fields are not asked after a refusal, and nothing here undoes the fields already
    // accepted. Without fields the result is true.
    for (const auto& item : items)
        if (!item->submit()) return false;
    return true;
}

void DialogTemplate::fail(std::exception_ptr error) {
    // The first error wins; later ones are usually its consequences. The cancel response ends the
    // loop in create, which then rethrows.
    if (!error_) error_ = std::move(error);
    if (window_) gtk_dialog_response(GTK_DIALOG(window_), GTK_RESPONSE_CANCEL);
}

void DialogTemplate::command(int id) {
    try {
        bool confirm = false;
        bool end = false;
        if (id == enterCommand) {
            // When an OK button exists, Enter outside a button does not confirm; the id then falls
            // through to procMessage.
            confirm = !hasOkButton;
        } else if (id == cancelCommand) {
            end = true;
        } else if (id == okButtonId) {
            confirm = true;
        } else if (id >= firstButtonId && id - firstButtonId < static_cast<int>(buttons.size())) {
            // A button's handler runs and nothing else happens for it.
            if (const auto& handler = buttons[static_cast<std::size_t>(id - firstButtonId)].handler) handler();
            return;
        }
        // A refused submit does not return: the dialog stays open and the id goes on to
        // procMessage below.
        if (confirm && submitItems()) {
            gtk_dialog_response(GTK_DIALOG(window_), confirmedResponse);
            return;
        }
        if (end) {
            gtk_dialog_response(GTK_DIALOG(window_), GTK_RESPONSE_CANCEL);
            return;
        }
        // Reached by Enter while an OK button exists, by a confirmation that a field refused, and
        // by an id that matches no button. Cancel, accepted confirmations and the dialog's own
        // buttons have returned above.
        DialogMessage message;
        message.id = id;
        procMessage(window_, message);
    } catch (...) {
        fail(std::current_exception());
    }
}

// Works in three steps: collect the measures, let layoutDialog do the arithmetic, then create the
// controls at the resulting rectangles. The result vectors run parallel to items and buttons, so
// neither list may change in between.
void DialogTemplate::layout(GtkWidget* dialog, GtkWidget* fixed, GtkWindow* owner) {
    LayoutInput input;
    input.lineHeight = measureLineHeight(dialog);
    input.okButtonMode = okButtonMode;
    input.minimumWidth = minimumWidth;
    input.minimumHeight = minimumHeight;
    const LayoutRect screen = workArea(owner);
    // A work area 1080 high leaves 1016 for the client area. The floor of 1 keeps a very low
    // screen distinct from 0, which is passed when the work area is unknown.
    input.maximumHeight = screen.width > 0 ? std::max(screen.height - frameAllowance, 1) : 0;
    for (const auto& item : items) {
        LayoutField field;
        field.hasLabel = !item->label.empty();
        // Measures the translated text, the same string the label shows below; the source text
        // could be shorter and get cut.
        if (field.hasLabel) field.labelWidth = measureTextWidth(dialog, dialogText(item->label));
        field.height = item->height;
        input.fields.push_back(field);
    }
    for (const auto& button : buttons) input.buttonWidths.push_back(button.width);
    const DialogLayout result = layoutDialog(input);
    // command reads this flag to decide what Enter does, so it must be set before the loop runs.
    hasOkButton = result.hasOkButton;
    // The minimums are overwritten with the final size; create resets both on entry, so an earlier
    // run's size does not carry over into the next.
    minimumWidth = result.clientWidth;
    minimumHeight = result.clientHeight;
    gtk_widget_set_size_request(fixed, result.clientWidth, result.clientHeight);

    for (std::size_t i = 0; i < items.size(); ++i) {
        DialogItem& item = *items[i];
        item.height = result.fieldHeights[i];
        if (!item.label.empty()) {
            const LayoutRect& rect = result.labels[i];
            GtkWidget* label = gtk_label_new(dialogText(item.label).c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_label_set_yalign(GTK_LABEL(label), 0.5f);
            styleControl(label);
            gtk_widget_set_size_request(label, rect.width, rect.height);
            gtk_fixed_put(GTK_FIXED(fixed), label, rect.x, rect.y);
            gtk_widget_show(label);
        }
        // Set before create, so a change reported during creation already has a receiver.
        // procMessage may then run while later fields have no control yet.
        item.changed = [this](DialogItem& changed) { DialogSignals::fieldChanged(*this, changed); };
        const LayoutRect& rect = result.fields[i];
        item.create(fixed, rect.x, rect.y, rect.width, rect.height);
    }
    const auto addCommandButton = [&](const std::string& caption, int id, const LayoutRect& rect, bool enabled) {
        GtkWidget* button = gtk_button_new_with_label(dialogText(caption).c_str());
        styleControl(button);
        g_object_set_data(G_OBJECT(button), "dialog-command", GINT_TO_POINTER(id));
        g_signal_connect(button, "clicked", G_CALLBACK(DialogSignals::clicked), this);
        // A button without a handler stays visible but greyed out, so its place in the row is
        // kept.
        gtk_widget_set_sensitive(button, enabled);
        gtk_widget_set_size_request(button, rect.width, rect.height);
        gtk_fixed_put(GTK_FIXED(fixed), button, rect.x, rect.y);
        gtk_widget_show(button);
        return button;
    };
    for (std::size_t i = 0; i < buttons.size(); ++i)
        addCommandButton(buttons[i].label, buttons[i].id, result.buttons[i], static_cast<bool>(buttons[i].handler));
    if (result.hasOkButton) addCommandButton("OK", okButtonId, result.okButton, true);

    // While a popup menu is active, its coordinates are the anchor, since the pointer may have
    // moved away from them.
    const LayoutPoint anchor = Window::PopupMenu::popupActive()
                                   ? LayoutPoint{Window::PopupMenu::popupX(), Window::PopupMenu::popupY()}
                                   : pointerPosition();
    const LayoutPoint place =
        placeDialog(result.hasOkButton, result.clientWidth, result.clientHeight, ownerRect(owner), anchor, screen);
    gtk_window_move(GTK_WINDOW(dialog), place.x, place.y);
}

bool DialogTemplate::create(int minimumWidthArgument, GtkWindow* owner) {
    hideToolTip();
    System::stopPlayback();
    minimumWidth = minimumWidthArgument;
    minimumHeight = 0;
    if (!owner) owner = mainWindow();
    // Declared before the window is made and destroyed when create returns or throws, so its
    // destructor runs after gtk_widget_destroy below.
    ReactivateMainWindow reactivate;

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), cutTitle(dialogText(title)).c_str());
    if (owner) gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // A window that cannot be resized takes its size from its content, here the request that
    // layout puts on fixed.
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    // Borders and spacing would add to the computed client size, so they are set to zero.
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    gtk_box_set_spacing(GTK_BOX(content), 0);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_box_pack_start(GTK_BOX(content), fixed, TRUE, TRUE, 0);

    // Set before layout, because procMessage is handed this window and fail needs it to send its
    // response.
    window_ = dialog;
    error_ = nullptr;
    gint response = GTK_RESPONSE_CANCEL;
    try {
        layout(dialog, fixed, owner);
        gtk_widget_show(fixed);
        g_signal_connect(dialog, "key-press-event", G_CALLBACK(DialogSignals::keyPress), this);
        g_signal_connect(dialog, "delete-event", G_CALLBACK(DialogSignals::deleteEvent), this);
        if (onShown) g_idle_add(DialogSignals::shown, this);
        // Runs a nested main loop, so timers and other sources of the program keep firing until a
        // response arrives.
        response = gtk_dialog_run(GTK_DIALOG(dialog));
    } catch (...) {
        // An error already stored by fail came first and is kept.
        if (!error_) error_ = std::current_exception();
    }
    // The controls go with the window; the fields keep their values.
    for (const auto& item : items) {
        // Cut the callbacks before the controls are destroyed, so that teardown cannot report a
        // change to procMessage.
        item->changed = {};
        item->subclass.removeProc();
    }
    // From here on fail stores an error without sending a response to a window being destroyed.
    window_ = nullptr;
    gtk_widget_destroy(dialog);
    // The widgets are gone with the window; null keeps the fields from using stale pointers while
    // the caller reads their values.
    for (const auto& item : items) item->control = nullptr;
    // The exchange empties error_ before throwing, so the object does not hold on to the
    // exception.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return response == confirmedResponse;
}

} // namespace Dialog
