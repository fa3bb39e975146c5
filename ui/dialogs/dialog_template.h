#pragma once
// A dialog built at run time from typed fields. Its code appends fields in display order, calls
// create (modal, on the main thread) and after a true result reads the values back from the
// fields it kept. The geometry is our own arithmetic (dialog_layout.h) in the dialog font: one
// row per field, a label column, a bottom row of buttons.
#include "ui/dialogs/dialog_item.h"
#include "ui/dialogs/reactivate_main_window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Dialog {

// Command identifiers that reach procMessage.
inline constexpr int enterCommand = 1; // Enter
inline constexpr int cancelCommand = 2; // Escape or the close box

struct DialogMessage {
    enum class Kind { Command, FieldChanged };
    Kind kind = Kind::Command;
    int id = 0; // Command: enterCommand, cancelCommand, the OK button's 6 or a button's 10000 + i
    DialogItem* item = nullptr; // FieldChanged: the field whose text or choice changed
};

class DialogTemplate {
public:
    struct Button {
        std::string label; // source text
        std::function<void()> handler; // empty: the button shows disabled
        int width = 0; // 0: four line heights
        int id = 0; // 10000 + its index
    };

    DialogTemplate() = default;
    virtual ~DialogTemplate();
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // True when the dialog handled the message; the base handles nothing. Field changes arrive
    // here, so that a dialog can keep two fields in step.
    virtual bool procMessage(GtkWidget* dialog, const DialogMessage& message);

    DialogItemText* addItemText(std::string text, bool required);
    DialogItemNameText* addItemNameText(std::string label, std::string text);
    DialogItemInteger* addItemInteger(std::string label, int value, int minimum, int maximum);
    DialogItemNumber* addItemNumber(std::string label, double value, double minimum, double maximum);
    DialogItemNumber* addItemNumber(std::string label, float value, double minimum, double maximum) {
        return addItemNumber(std::move(label), static_cast<double>(value), minimum, maximum);
    }
    DialogItemListBox* addItemListBox(std::string label, int selected);
    DialogItemStatic* addItemStatic(std::string text);
    DialogItemMoveFrameText* addItemMoveFrameText(std::string label, std::string text);
    template <typename Item>
    Item* addItem(std::unique_ptr<Item> item) {
        Item* added = item.get();
        items.push_back(std::move(item));
        return added;
    }
    Button& addButton(std::string label, std::function<void()> handler, int width = 0);

    // Runs the dialog owned by `owner` (the main window when null). True when confirmed.
    bool create(int minimumWidth = 0, GtkWindow* owner = nullptr);

    // Submits the fields in order; the first refusal ends the pass. True when all accepted.
    bool submitItems();
    // The dialog's window while it runs, else null.
    GtkWidget* window() const { return window_; }

    // Tests: called once the dialog is shown, inside its loop.
    static inline std::function<void(DialogTemplate&)> onShown;

    std::string title; // source text, shown through the "Dialog" table
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool hasOkButton = false;
    int okButtonMode = 0; // 0 automatic, 1 always an OK button, any other value never
    // Fields before buttons: the buttons go first when the dialog object goes.
    std::vector<std::unique_ptr<DialogItem>> items;
    std::vector<Button> buttons;

private:
    friend struct DialogSignals;
    void layout(GtkWidget* dialog, GtkWidget* fixed, GtkWindow* owner);
    void command(int id);
    void fail(std::exception_ptr error);

    GtkWidget* window_ = nullptr;
    std::exception_ptr error_;
};

} // namespace Dialog
