#pragma once
// The table field of dialogs: one row per object of an Item subclass, one column per Column.
// Cell texts are fetched from the rows when drawn (shown as they are, untranslated); a column may
// carry an editor field that opens over a clicked cell; the first column may show a check box per
// row mirroring its flag; rows may be dragged to new places while the button is held; a click on
// a column title sorts in natural order, alternating from ascending; the rows have a pop-up menu.
// Main thread only. The control and the editors exist only while the dialog runs; the rows and
// the order they were last shown in outlive it.
#include "ui/dialogs/dialog_item.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Window {
class PopupMenu;
}

namespace Dialog {

// Throws "invalid item class." (a row of the typed list is not of its row class).
[[noreturn]] void throwInvalidItemClass();

class DialogItemListViewBase : public DialogItem {
public:
    class Item {
    public:
        virtual ~Item() = default;
        // The cell text; an empty text for a column the row does not know.
        virtual std::string getText(int column) = 0;
        virtual void loadEditor(int column, DialogItem& editor) = 0;
        virtual void storeEditor(int column, DialogItem& editor) = 0;
        virtual void setCheck(bool) {}
        virtual bool isCheck() { return false; }
    };

    struct Column {
        std::string title; // source text, shown through the "Dialog" table
        int width = 0;
        std::unique_ptr<DialogItem> editor;
        bool ascending = true; // the next sort by this column
    };

    DialogItemListViewBase(int height, bool rowDragging);
    ~DialogItemListViewBase() override;

    void create(GtkWidget* parent, int x, int y, int width, int height) override;
    // Commits an open editor: false while it refuses its value, which keeps the dialog open.
    bool submit() override { return endEdit(); }
    void update() override;
    // The open cell editor's keys (a key code editor takes Enter and Escape too).
    bool takesAllKeys(GtkWidget* focus) const override;

    Column& addColumn(std::string title, int width, std::unique_ptr<DialogItem> editor = nullptr);
    Item& addRow(std::unique_ptr<Item> row);

    bool endEdit();
    // The index of the row as shown; throws "ListView_FindItem not found." for a row not shown.
    int getItemLine(const Item* row) const;
    // The row shown at the index; throws "ListView_GetItem failed." outside the rows.
    Item* getItem(int index) const;
    // Moves the row at `from` to `to` one neighbour at a time; indexes outside the rows, and equal
    // indexes, do nothing.
    void moveItem(int from, int to);
    // Records the rows in the order shown, while the control exists.
    void updateItemViewList();
    // Sorts by the column's texts in natural order, then flips its direction.
    void sortByColumn(int column);
    // The row menu, made on first use; entries added by the dialog.
    Window::PopupMenu& popupMenu();

    // The input as the control's handlers take it, in the tree's pixel coordinates (tests call
    // these too): presses, moves and releases of the left button, and the right button's release.
    void pressAt(int x, int y);
    void moveTo(int x, int y);
    void releaseAt();
    void rightClickAt(int x, int y);

    // The rectangle of a cell in the tree's pixel coordinates; false outside the rows.
    bool cellRect(int row, int column, int& x, int& y, int& width, int& height) const;
    // The shown row under the point, or -1; the column under it, or -1.
    int rowAt(int x, int y, int* column = nullptr) const;
    GtkWidget* treeView() const { return tree_; }

    int editRow = -1;
    int editColumn = -1;
    std::function<void()> beforeMenu;
    bool checkBoxes = false;
    bool rowDragging;
    bool dragging = false;
    Item* dragRow = nullptr;
    Item* menuRow = nullptr;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> rows; // insertion order; the field owns them
    std::vector<Item*> viewOrder; // as last recorded

protected:
    // The rows shown, in order (the view order while the control is gone).
    std::vector<Item*> shownRows() const;

private:
    friend struct ListViewSignals;
    void startEdit(int row, int column);
    void placeEditor();
    void setShownRows(const std::vector<Item*>& order);
    void selectRow(int row);
    void setCursor(const char* name);

    GtkWidget* fixed_ = nullptr; // holds the scrolled tree and, over it, the editors
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* tree_ = nullptr;
    void* store_ = nullptr; // the GtkListStore of row pointers
    std::unique_ptr<Window::PopupMenu> menu_;
    bool editing_ = false; // a commit is running; its focus changes commit nothing
};

template <typename T>
class DialogItemListView : public DialogItemListViewBase {
public:
    using DialogItemListViewBase::DialogItemListViewBase;
    // Every row in insertion order; throws "invalid item class." for a row of another class.
    std::vector<T*> getItemList() const { return cast(rowPointers()); }
    // The rows in the order last shown.
    std::vector<T*> getItemViewList() {
        updateItemViewList();
        return cast(viewOrder);
    }

private:
    std::vector<Item*> rowPointers() const {
        std::vector<Item*> list;
        for (const auto& row : rows) list.push_back(row.get());
        return list;
    }
    static std::vector<T*> cast(const std::vector<Item*>& list) {
        std::vector<T*> typed;
        for (Item* row : list) {
            T* item = dynamic_cast<T*>(row);
            if (!item) throwInvalidItemClass();
            typed.push_back(item);
        }
        return typed;
    }
};

} // namespace Dialog
