/*
 * Ties each stored value to a GTK widget: create fills the widget, submit reads it back through
 * the checks, and update writes the stored value out again. Submit works on the widget, so create
 * has to come first. The key field differs in taking its value at each key press, which leaves its
 * submit nothing to read. Starting content goes in before the change signal is connected, so
 * building a field reports no change. Callbacks hold a plain pointer to the item, which therefore
 * has to outlive the signals and events of its control.
 */
#include "ui/dialogs/dialog_item.h"

#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "platform/gtk/key_codes.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/window/shortcut_table.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace Dialog {
namespace {

constexpr const char* keyCodePlaceholder = "キーを入力してください";

void onChanged(GtkWidget*, gpointer data) {
    auto* item = static_cast<DialogItem*>(data);
    if (item->changed) item->changed(*item);
}

// The entry takes digits only, as a number-only edit control does.
void onInsertDigits(GtkEditable* editable, const gchar* text, gint length, gint*, gpointer) {
    // GTK passes a negative length for text that ends in a null character.
    const std::string inserted = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    for (char c : inserted)
        if (c < '0' || c > '9') {
            // Stopping the signal keeps the entry's own handler from inserting, so a paste is
            // taken whole or not at all: "12a" adds nothing.
            g_signal_stop_emission_by_name(editable, "insert-text");
            return;
        }
}

GtkWidget* makeEntry(const std::string& text) {
    GtkWidget* entry = gtk_entry_new();
    // The layout gives every field its width; an entry's own minimum (150 pixels) would push a
    // narrower one past its place (the height beside the width of an image size).
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_entry_set_has_frame(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_can_focus(entry, TRUE);
    return entry;
}

// Numbers take no text from the input method.
void detachInputMethod(GtkWidget* entry) { g_object_set(entry, "im-module", "gtk-im-context-none", nullptr); }

// List entries are translated while suggestions are shown as they are. Translation cannot disturb
// a stored choice, because a list is read back by index.
GtkWidget* makeComboBox(bool withEntry, const std::vector<std::string>& entries, bool translate) {
    GtkWidget* combo = withEntry ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
    for (const auto& entry : entries)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), (translate ? dialogText(entry) : entry).c_str());
    return combo;
}

// Meant for combo boxes made with an entry; the child of a plain one is not an entry.
GtkWidget* comboEntry(GtkWidget* combo) { return gtk_bin_get_child(GTK_BIN(combo)); }

// A focused empty entry hides its placeholder; the key field must still ask for a key then.
gboolean drawPlaceholderWhileFocused(GtkWidget* entry, cairo_t* cr, gpointer) {
    // Without focus GTK draws the placeholder itself, so drawing here as well would double it.
    if (!gtk_widget_has_focus(entry) || gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0) return FALSE;
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(entry), &area);
    PangoLayout* layout = gtk_widget_create_pango_layout(entry, dialogText(keyCodePlaceholder).c_str());
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(entry), GTK_STATE_FLAG_INSENSITIVE, &colour);
    cairo_save(cr);
    gdk_cairo_set_source_rgba(cr, &colour);
    // Centres the line vertically: a text area 24 pixels high and a layout of 16 give an offset of
    // 4.
    cairo_move_to(cr, area.x, area.y + (area.height - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return FALSE;
}

gboolean swallowPopupMenu(GtkWidget*, gpointer) { return TRUE; }

// Looks the hardware key up again with no modifiers and in the first group, so the mapping also
// sees the plain key. On a US layout Shift+1 arrives as "!", with "1" as its base.
unsigned virtualKeyOf(const GdkEventKey& key) {
    guint base = key.keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(key.window)),
                                        key.hardware_keycode, GdkModifierType(0), 0, &base, nullptr, nullptr, nullptr);
    return System::virtualKeyFromGdk(key.keyval, base, key.hardware_keycode);
}

} // namespace

// The installed procedure captures this item, so it is taken off before the members go. With the
// handler emptied first, a procedure from installHandler lets events through.
DialogItem::~DialogItem() {
    handler = {};
    subclass.removeProc();
}

void DialogItem::create(GtkWidget*, int, int, int, int) {
    throw System::buildMessageException("Dialog::DialogItem::create", "not implement.");
}

bool DialogItem::submit() { throw System::buildMessageException("Dialog::DialogItem::submit", "not implement."); }

void DialogItem::update() { throw System::buildMessageException("Dialog::DialogItem::update", "not implement."); }

bool DialogItem::procNotify(GtkWidget*, int) { return false; }

// The parent has to be a GtkFixed. It takes over the new widget's floating reference, so the
// returned pointer is borrowed and lasts only as long as the container keeps the widget.
GtkWidget* DialogItem::createControl(GtkWidget* parent, GtkWidget* widget, int x, int y, int width, int height) {
    if (!widget) throw System::buildMessageException("Dialog::DialogItem::createControl", "cannot create a control.");
    styleControl(widget);
    // The inner entry is a widget of its own and is styled separately from the combo box around
    // it.
    if (GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget)))
        styleControl(comboEntry(widget));
    gtk_widget_set_size_request(widget, width, height);
    gtk_fixed_put(GTK_FIXED(parent), widget, x, y);
    gtk_widget_show(widget);
    return widget;
}

// Called from create, so a handler has to be set before then to be hooked up at all. The procedure
// looks at `handler` for each event, so replacing it later takes effect, and emptying it lets
// events through.
void DialogItem::installHandler() {
    if (!handler || !control) return;
    subclass.registerProc(control, [this](Window::Subclass&, GtkWidget* widget, GdkEvent* event) {
        return handler && handler(widget, event);
    });
}

void DialogItem::connectChanged(GtkWidget* widget) { g_signal_connect(widget, "changed", G_CALLBACK(onChanged), this); }

// The constant false lets a submit show the tip and return in one statement.
bool DialogItem::refuse(GtkWidget* widget, const Refusal& refusal) {
    showRefusalTip(widget, refusal.message, refusal.detail);
    return false;
}

std::string DialogItem::entryText(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

void DialogItem::setEntryText(GtkWidget* entry, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
}

void DialogItemText::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeEntry(text), x, y, width, height);
    gtk_entry_set_activates_default(GTK_ENTRY(control), FALSE);
    connectChanged(control);
    installHandler();
}

// The stored text is replaced only once the required check has passed, so a refused empty field
// keeps its former value.
bool DialogItemText::submit() {
    const std::string current = entryText(control);
    if (const auto refusal = checkRequired(current, required)) return refuse(control, *refusal);
    text = current;
    return true;
}

void DialogItemText::update() { setEntryText(control, text); }

// The base submit runs first and stores the text, then the name is checked on the stored copy.
// After a refusal `text` already holds the refused name, so use it only when submit answers true.
bool DialogItemNameText::submit() {
    if (!DialogItemText::submit()) return false;
    if (const auto refusal = checkName(text)) return refuse(control, *refusal);
    return true;
}

// Works in the same two steps as the name field: "1.5f" is stored first and then refused.
bool DialogItemMoveFrameText::submit() {
    if (!DialogItemText::submit()) return false;
    if (const auto refusal = checkMoveAmount(text)) return refuse(control, *refusal);
    return true;
}

void DialogItemComboBox::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeComboBox(true, suggestions, false), x, y, width, height);
    setEntryText(comboEntry(control), text);
    // Connected to the combo box and not to its entry, since GTK emits this signal both for a
    // picked suggestion and for typing.
    connectChanged(control);
    installHandler();
}

bool DialogItemComboBox::submit() {
    const std::string current = entryText(comboEntry(control));
    if (const auto refusal = checkRequired(current, required)) return refuse(control, *refusal);
    text = current;
    return true;
}

void DialogItemComboBox::update() {
    // The provider edits the present suggestions in place, so one that only appends keeps the old
    // ones. It is asked here and not in create; the first list is whatever `suggestions` held when
    // the control was made.
    if (listProvider) {
        listProvider(suggestions);
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control));
        for (const auto& suggestion : suggestions)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control), suggestion.c_str());
    }
    setEntryText(comboEntry(control), text);
}

// Empty text gets through when `required` is false, which is the default here, unlike the name
// text field, which is always required.
bool DialogItemNameComboBox::submit() {
    if (!DialogItemComboBox::submit()) return false;
    if (const auto refusal = checkName(text)) return refuse(control, *refusal);
    return true;
}

void DialogItemInteger::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeEntry(std::to_string(value)), x, y, width, height);
    detachInputMethod(control);
    // A range reaching below zero needs a minus sign, so the filter is left off there. A range of
    // 1 to 1000 gets it.
    if (digitsOnly()) {
        gtk_entry_set_input_purpose(GTK_ENTRY(control), GTK_INPUT_PURPOSE_DIGITS);
        g_signal_connect(control, "insert-text", G_CALLBACK(onInsertDigits), nullptr);
    }
    connectChanged(control);
    installHandler();
}

bool DialogItemInteger::submit() {
    // The check writes straight into `value`. With a maximum of 1000, typing 5000 leaves 5000
    // stored while the dialog stays open, so read `value` only after a confirmed dialog.
    if (const auto refusal = checkInteger(entryText(control), minimum, maximum, value))
        return refuse(control, *refusal);
    return true;
}

void DialogItemInteger::update() { setEntryText(control, std::to_string(value)); }

// No digit filter here, because a sign, a decimal point or an exponent may have to be typed.
void DialogItemNumber::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeEntry(System::formatNumber(value)), x, y, width, height);
    connectChanged(control);
    installHandler();
}

bool DialogItemNumber::submit() {
    if (const auto refusal = checkNumber(entryText(control), minimum, maximum, value)) return refuse(control, *refusal);
    return true;
}

// Copies the entries into the widget, so those added afterwards do not appear in it.
void DialogItemListBox::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeComboBox(false, entries, true), x, y, width, height);
    gtk_combo_box_set_active(GTK_COMBO_BOX(control), selected);
    connectChanged(control);
    installHandler();
}

bool DialogItemListBox::submit() {
    const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(control));
    // GTK reports -1 when nothing is chosen; the former selection then stands.
    if (active >= 0) selected = active;
    return true;
}

// Compares source texts, not the translated ones on screen, and changes only the stored index. An
// open control does not follow, so call it before create.
void DialogItemListBox::selectItem(const std::string& text) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == text) {
            selected = static_cast<int>(i);
            return;
        }
}

void DialogItemStatic::create(GtkWidget* parent, int x, int y, int width, int height) {
    GtkWidget* label = gtk_label_new(dialogText(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.5f);
    control = createControl(parent, label, x, y, width, height);
}

void DialogItemKeyCode::create(GtkWidget* parent, int x, int y, int width, int height) {
    control = createControl(parent, makeEntry(Window::Shortcut::getCodeName(code)), x, y, width, height);
    gtk_entry_set_placeholder_text(GTK_ENTRY(control), dialogText(keyCodePlaceholder).c_str());
    detachInputMethod(control);
    // Connected to run after the entry's own drawing; otherwise the entry would paint over the
    // prompt.
    g_signal_connect_after(control, "draw", G_CALLBACK(drawPlaceholderWhileFocused), nullptr);
    g_signal_connect(control, "popup-menu", G_CALLBACK(swallowPopupMenu), nullptr);
    // Every key, press and release, stops here: neither the entry, its input method, the dialog's
    // mnemonics nor its context menu sees one.
    subclass.registerProc(control, [this](Window::Subclass&, GtkWidget* widget, GdkEvent* event) -> bool {
        switch (event->type) {
        // Gaining focus blanks only the display, which brings up the prompt; `code` is untouched.
        // Leaving without a key press therefore shows the former key again. False is returned so
        // that the entry still handles the focus change itself.
        case GDK_FOCUS_CHANGE:
            if (event->focus_change.in)
                setEntryText(widget, "");
            else
                update();
            return false;
        case GDK_KEY_PRESS: {
            const auto state = event->key.state;
            pressKey(virtualKeyOf(event->key), state & GDK_CONTROL_MASK, state & GDK_SHIFT_MASK, state & GDK_MOD1_MASK);
            // True even when pressKey had no effect, so a lone Shift does not reach the entry
            // either.
            return true;
        }
        case GDK_KEY_RELEASE: return true;
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        // Only the secondary button is held back, as it would open the context menu; other clicks
        // still give the field focus.
        case GDK_3BUTTON_PRESS: return event->button.button == GDK_BUTTON_SECONDARY;
        default: return false;
        }
    });
}

// A lone Shift, Ctrl or Alt changes nothing and answers false. A key without a name, virtual key 0
// included, sets the code to 0 and answers true. The parameter `control` hides the widget member
// of that name in here.
bool DialogItemKeyCode::pressKey(unsigned virtualKey, bool control, bool shift, bool alt) {
    const auto& names = Window::shortcutKeyNames();
    const auto pressed = keyCodeOfPress(virtualKey, control, shift, alt, [&names](unsigned key) {
        return key != 0 && names.contains(static_cast<int>(key));
    });
    if (!pressed) return false;
    code = *pressed;
    update();
    return true;
}

void DialogItemKeyCode::update() {
    // The test lets pressKey set a code before the control has been made.
    if (control) setEntryText(control, Window::Shortcut::getCodeName(code));
}

void DialogItemImageSize::create(GtkWidget* parent, int x, int y, int width, int height) {
    // Two halves with a gap between them.
    const int half = std::max(0, (width - 8) / 2);
    // The parameter `width` is the space on screen and `this->width` the value being edited.
    // Likewise `imageHeight` is the value, while the inherited `height` belongs to the layout.
    control = createControl(parent, makeEntry(std::to_string(this->width)), x, y, half, height);
    heightControl = createControl(parent, makeEntry(std::to_string(imageHeight)), x + half + 8, y, half, height);
    for (GtkWidget* entry : {control, heightControl}) {
        gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
        g_signal_connect(entry, "insert-text", G_CALLBACK(onInsertDigits), nullptr);
        connectChanged(entry);
    }
}

// Checks the width first and stores it at once, so a refused height leaves the new width in place.
// The tip appears under the half that failed.
bool DialogItemImageSize::submit() {
    if (const auto refusal = checkInteger(entryText(control), minimum, maximum, width))
        return refuse(control, *refusal);
    if (const auto refusal = checkInteger(entryText(heightControl), minimum, maximum, imageHeight))
        return refuse(heightControl, *refusal);
    return true;
}

} // namespace Dialog
