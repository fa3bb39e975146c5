#pragma once
// The fields of a dialog built by Dialog::DialogTemplate. Each field makes its GTK control in
// `create`, checks and stores its value in `submit` (false refuses: a tooltip under the control
// tells why and the dialog stays open) and shows its stored value again in `update`.
#include "ui/dialogs/dialog_checks.h"
#include "ui/window/subclass.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace Dialog {

class DialogItem {
public:
    // Sees each event of the field's control first; true: handled, the control never sees it.
    using Handler = std::function<bool(GtkWidget* widget, GdkEvent* event)>;

    explicit DialogItem(std::string label = {}, int height = 0) : label(std::move(label)), height(height) {}
    virtual ~DialogItem();
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // The base of these three throws "not implement." with its own place.
    virtual void create(GtkWidget* parent, int x, int y, int width, int height);
    virtual bool submit();
    virtual void update();
    // A notification of a control of the field (the list view's); false: not handled.
    virtual bool procNotify(GtkWidget* sender, int code);
    // Whether the field takes Enter, Tab and Escape itself instead of the dialog.
    virtual bool wantsAllKeys() const { return false; }
    // Whether the field takes every key while `focus` has the focus: its own control, or a control
    // of the field that takes every key (a list's open cell editor).
    virtual bool takesAllKeys(GtkWidget* focus) const { return wantsAllKeys() && control == focus; }

    std::string label; // source text; empty: no label
    int height = 0; // 0: one text line (filled in by the layout)
    GtkWidget* control = nullptr;
    Window::Subclass subclass;
    Handler handler;
    // Told by the running dialog whenever the field's text or choice changes.
    std::function<void(DialogItem& item)> changed;

protected:
    // Places the control in the dialog's fixed container at exactly that rectangle, with the
    // dialog's font; the caption is translated through the "Dialog" table.
    static GtkWidget* createControl(GtkWidget* parent, GtkWidget* widget, int x, int y, int width, int height);
    // Subclasses the control with the handler when one is set.
    void installHandler();
    // Makes changes of the widget's text reach `changed`.
    void connectChanged(GtkWidget* widget);
    // Shows the refusal under the widget and answers false.
    static bool refuse(GtkWidget* widget, const Refusal& refusal);
    static std::string entryText(GtkWidget* entry);
    static void setEntryText(GtkWidget* entry, const std::string& text);
};

class DialogItemText : public DialogItem {
public:
    DialogItemText(std::string label, std::string text, bool required)
        : DialogItem(std::move(label)), text(std::move(text)), required(required) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;

    std::string text;
    bool required = false;
};

class DialogItemNameText : public DialogItemText {
public:
    DialogItemNameText(std::string label, std::string text) : DialogItemText(std::move(label), std::move(text), true) {}
    bool submit() override;
};

class DialogItemMoveFrameText : public DialogItemText {
public:
    DialogItemMoveFrameText(std::string label, std::string text)
        : DialogItemText(std::move(label), std::move(text), true) {}
    bool submit() override;
};

class DialogItemComboBox : public DialogItem {
public:
    DialogItemComboBox(std::string label, std::string text) : DialogItem(std::move(label)), text(std::move(text)) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;

    std::string text;
    bool required = false;
    std::vector<std::string> suggestions; // shown as they are
    std::function<void(std::vector<std::string>& suggestions)> listProvider;
};

class DialogItemNameComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

class DialogItemInteger : public DialogItem {
public:
    DialogItemInteger(std::string label, int value, int minimum, int maximum)
        : DialogItem(std::move(label)), value(value), minimum(minimum), maximum(maximum) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    // Only digits can be typed when the whole range is 0 or more.
    bool digitsOnly() const { return minimum >= 0 && maximum >= 0; }

    int value = 0;
    int minimum = 0;
    int maximum = 0;
};

class DialogItemNumber : public DialogItem {
public:
    DialogItemNumber(std::string label, double value, double minimum, double maximum)
        : DialogItem(std::move(label)), value(value), minimum(minimum), maximum(maximum) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;

    double value = 0;
    double minimum = 0;
    double maximum = 0;
};

class DialogItemListBox : public DialogItem {
public:
    DialogItemListBox(std::string label, int selected) : DialogItem(std::move(label)), selected(selected) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;
    void addItem(std::string text) { entries.push_back(std::move(text)); }
    // Selects the first entry equal to the text; nothing changes when none is.
    void selectItem(const std::string& text);

    int selected = 0;
    std::vector<std::string> entries; // source texts, shown through the "Dialog" table
};

class DialogItemStatic : public DialogItem {
public:
    explicit DialogItemStatic(std::string text) : text(std::move(text)) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    void update() override {}

    std::string text;
};

// A shortcut key: the next key pressed in the field (with Ctrl, Shift and Alt) becomes its code.
class DialogItemKeyCode : public DialogItem {
public:
    DialogItemKeyCode(std::string label, int code) : DialogItem(std::move(label)), code(code) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    void update() override;
    bool wantsAllKeys() const override { return true; }
    // A key press as the field takes it; false when the field swallowed it without effect.
    bool pressKey(unsigned virtualKey, bool control, bool shift, bool alt);

    int code = 0;
};

class DialogItemImageSize : public DialogItem {
public:
    DialogItemImageSize(std::string label, int width, int height, int minimum, int maximum)
        : DialogItem(std::move(label)), width(width), imageHeight(height), minimum(minimum), maximum(maximum) {}
    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    bool submit() override;

    int width = 0;
    int imageHeight = 0;
    int minimum = 0;
    int maximum = 0;
    GtkWidget* heightControl = nullptr;
};

} // namespace Dialog
