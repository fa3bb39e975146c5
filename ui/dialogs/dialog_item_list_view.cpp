/*
 * Shows a list of row objects in a GTK tree view and turns mouse input into checking, editing,
 * dragging, sorting and the row menu. The GTK store holds bare row pointers, and the cell
 * functions ask the row for its text and flag at drawing time, so a changed row needs just a
 * redraw. From create until the control is destroyed the store decides the row order; before and
 * after that viewOrder does. The signal handlers pass input on to pressAt, moveTo, releaseAt and
 * rightClickAt. An open edit is the pair editRow and editColumn, filled by startEdit and cleared
 * by endEdit.
 */
#include "ui/dialogs/dialog_item_list_view.h"

#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "ui/window/window_menu.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace Dialog {
namespace {

constexpr const char* itemLinePlace = "Dialog::DialogItemListViewBase::getItemLine";
constexpr const char* getItemPlace = "Dialog::DialogItemListViewBase::getItem";
// The drag cursor: the system cursor 32652, by the name the window gives it.
constexpr const char* dragCursor = "col-resize";

GtkListStore* storeOf(void* store) { return static_cast<GtkListStore*>(store); }

} // namespace

// Defined here, so the list template in the header can throw without including the exception
// header.
void throwInvalidItemClass() {
    throw System::buildMessageException("Dialog::DialogItemListView::getItemList", "invalid item class.");
}

// The GTK side: no callback lets an exception through into GTK.
struct ListViewSignals {
    static DialogItemListViewBase* field(gpointer data) { return static_cast<DialogItemListViewBase*>(data); }

    static void cellText(GtkTreeViewColumn* column, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter,
                         gpointer data) {
        auto* item = rowOf(model, iter);
        // The index was attached to the column by create, so one function serves the text cells of
        // every column.
        const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "list-column"));
        std::string text;
        try {
            if (item) text = item->getText(index);
        } catch (...) {
            // A row that throws is drawn as an empty cell; half-built text is dropped.
            text.clear();
        }
        g_object_set(renderer, "text", text.c_str(), nullptr);
        (void)data;
    }
    static void cellCheck(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter,
                          gpointer) {
        auto* item = rowOf(model, iter);
        // The box shows the row's flag and nothing else, so it follows the row wherever it moves.
        g_object_set(renderer, "active", item && item->isCheck() ? TRUE : FALSE, nullptr);
    }
    // Store column 0 holds the row pointer, and -1 ends the argument list. The store does not own
    // the row; the list's rows vector does.
    static DialogItemListViewBase::Item* rowOf(GtkTreeModel* model, GtkTreeIter* iter) {
        gpointer pointer = nullptr;
        gtk_tree_model_get(model, iter, 0, &pointer, -1);
        return static_cast<DialogItemListViewBase::Item*>(pointer);
    }
    static void titleClicked(GtkTreeViewColumn* column, gpointer data) {
        guard([&] { field(data)->sortByColumn(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "list-column"))); });
    }
    static gboolean press(GtkWidget*, GdkEventButton* event, gpointer data) {
        // GTK follows the second press of a double click with an extra double-click event.
        // Swallowing it here makes a double click count as two presses, not three.
        if (event->type != GDK_BUTTON_PRESS) return TRUE;
        if (event->button == GDK_BUTTON_PRIMARY)
            guard([&] { field(data)->pressAt(static_cast<int>(event->x), static_cast<int>(event->y)); });
        else if (event->button == GDK_BUTTON_SECONDARY)
            guard([&] { field(data)->endEdit(); });
        // TRUE stops GTK's own press handling in the tree view, so selection and editing follow
        // pressAt alone.
        return TRUE;
    }
    static gboolean release(GtkWidget*, GdkEventButton* event, gpointer data) {
        if (event->button == GDK_BUTTON_PRIMARY)
            guard([&] { field(data)->releaseAt(); });
        else if (event->button == GDK_BUTTON_SECONDARY)
            guard([&] { field(data)->rightClickAt(static_cast<int>(event->x), static_cast<int>(event->y)); });
        return TRUE;
    }
    static gboolean motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
        guard([&] { field(data)->moveTo(static_cast<int>(event->x), static_cast<int>(event->y)); });
        return TRUE;
    }
    // Leaving an editor commits it. endEdit moves the focus itself while editing_ is set, and that
    // must not start a second commit. FALSE lets the editor widget go on with its own focus-out
    // handling.
    static gboolean editorFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
        auto* list = field(data);
        if (!list->editing_) guard([&] { list->endEdit(); });
        return FALSE;
    }
    // The editor is placed at a fixed spot over its cell and would not follow the scrolled rows,
    // so scrolling by the user commits it. Scrolling caused by a drag is left alone: pressAt has
    // already ended the edit before a drag can start.
    static void scrolled(GtkAdjustment*, gpointer data) {
        auto* list = field(data);
        if (!list->editing_ && !list->dragging) guard([&] { list->endEdit(); });
    }
    // This handler runs before GTK takes the children down, so the shown order can still be read
    // from the store. It has to be recorded before store_ is cleared, because updateItemViewList
    // does nothing without a store. Clearing the pointers afterwards turns later calls such as
    // update or rowAt into no-ops and sends shownRows back to viewOrder.
    static void destroyed(GtkWidget*, gpointer data) {
        auto* list = field(data);
        guard([&] { list->updateItemViewList(); });
        list->tree_ = nullptr;
        list->store_ = nullptr;
        list->scrolled_ = nullptr;
        list->fixed_ = nullptr;
        list->control = nullptr;
        for (auto& column : list->columns)
            if (column.editor) column.editor->control = nullptr;
    }
    template <typename F>
    static void guard(F&& action) {
        // A standard exception becomes a logged warning and the handler carries on; destroyed, for
        // one, still clears its pointers when recording the order failed.
        try {
            action();
        } catch (const std::exception& error) {
            g_warning("list view: %s", error.what());
        }
    }
};

DialogItemListViewBase::DialogItemListViewBase(int height, bool rowDragging)
    : DialogItem({}, height), rowDragging(rowDragging) {}

// fixed_ is still set only when the control was made and has not been destroyed. Its destroy
// handler holds this object's address, so it is removed before the object goes.
DialogItemListViewBase::~DialogItemListViewBase() {
    if (fixed_) g_signal_handlers_disconnect_by_data(fixed_, this);
}

// The returned reference holds until the next addColumn, which may move the vector's contents.
// Columns belong here before create, which builds the tree's columns from this list once.
DialogItemListViewBase::Column& DialogItemListViewBase::addColumn(std::string title, int width,
                                                                  std::unique_ptr<DialogItem> editor) {
    columns.push_back(Column{std::move(title), width, std::move(editor), true});
    return columns.back();
}

// The row is a separate heap object, so the returned reference and the pointer in viewOrder
// survive growth of rows. Rows belong here before create, which copies viewOrder into the store;
// this method does not touch the store.
DialogItemListViewBase::Item& DialogItemListViewBase::addRow(std::unique_ptr<Item> row) {
    rows.push_back(std::move(row));
    viewOrder.push_back(rows.back().get());
    return *rows.back();
}

void DialogItemListViewBase::create(GtkWidget* parent, int x, int y, int width, int height) {
    fixed_ = createControl(parent, gtk_fixed_new(), x, y, width, height);
    g_signal_connect(fixed_, "destroy", G_CALLBACK(ListViewSignals::destroyed), this);
    scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled_), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scrolled_, width, height);
    gtk_fixed_put(GTK_FIXED(fixed_), scrolled_, 0, 0);

    GtkListStore* store = gtk_list_store_new(1, G_TYPE_POINTER);
    // Position -1 appends, so the store starts in the order last recorded; the pair 0, row fills
    // its one column.
    for (Item* row : viewOrder) gtk_list_store_insert_with_values(store, nullptr, -1, 0, row, -1);
    tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The tree view keeps its own reference to the store. store_ is therefore a borrowed pointer,
    // good for as long as the tree lives.
    g_object_unref(store);
    store_ = store;
    control = tree_;
    gtk_widget_set_can_focus(tree_, FALSE);
    gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(tree_), GTK_TREE_VIEW_GRID_LINES_BOTH);
    gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(tree_), TRUE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree_), FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)), GTK_SELECTION_SINGLE);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& column = columns[i];
        GtkTreeViewColumn* view = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(view, Translate::translate(Translate::Table::Dialog, column.title).c_str());
        gtk_tree_view_column_set_sizing(view, GTK_TREE_VIEW_COLUMN_FIXED);
        // A width of 0 or less becomes 1 pixel.
        gtk_tree_view_column_set_fixed_width(view, std::max(column.width, 1));
        gtk_tree_view_column_set_clickable(view, TRUE);
        // The handlers read this index back to find the entry in columns. Index 0 is stored as a
        // null pointer and reads back as 0.
        g_object_set_data(G_OBJECT(view), "list-column", GINT_TO_POINTER(static_cast<int>(i)));
        // The box is packed before the text and does not expand, so it sits at the left of the
        // first column. Its renderer is kept on the column for pressAt, which needs to know where
        // the box ends. checkBoxes must therefore be set before create.
        if (i == 0 && checkBoxes) {
            GtkCellRenderer* check = gtk_cell_renderer_toggle_new();
            gtk_tree_view_column_pack_start(view, check, FALSE);
            gtk_tree_view_column_set_cell_data_func(view, check, ListViewSignals::cellCheck, this, nullptr);
            g_object_set_data(G_OBJECT(view), "list-check", check);
        }
        GtkCellRenderer* text = gtk_cell_renderer_text_new();
        gtk_tree_view_column_pack_start(view, text, TRUE);
        // The store has no text column to bind to, so the renderer gets its text from this
        // function each time a cell is drawn.
        gtk_tree_view_column_set_cell_data_func(view, text, ListViewSignals::cellText, this, nullptr);
        g_signal_connect(view, "clicked", G_CALLBACK(ListViewSignals::titleClicked), this);
        gtk_tree_view_append_column(GTK_TREE_VIEW(tree_), view);
    }
    gtk_widget_add_events(tree_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(tree_, "button-press-event", G_CALLBACK(ListViewSignals::press), this);
    g_signal_connect(tree_, "button-release-event", G_CALLBACK(ListViewSignals::release), this);
    g_signal_connect(tree_, "motion-notify-event", G_CALLBACK(ListViewSignals::motion), this);
    gtk_container_add(GTK_CONTAINER(scrolled_), tree_);
    // Connected after the tree is put into the scrolled window, because that step gives the tree
    // the window's own adjustment; a handler on an earlier one would hear nothing.
    g_signal_connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree_)), "value-changed",
                     G_CALLBACK(ListViewSignals::scrolled), this);
    gtk_widget_show_all(scrolled_);

    // Editors wait hidden over the list until a cell opens one.
    for (auto& column : columns) {
        if (!column.editor) continue;
        // The editors become children of fixed_ after the scrolled window, which puts them above
        // the list. The size of 0 is provisional: placeEditor sets the real one.
        column.editor->create(fixed_, 0, 0, 0, 0);
        if (GtkWidget* editor = column.editor->control) {
            gtk_widget_hide(editor);
            g_signal_connect(editor, "focus-out-event", G_CALLBACK(ListViewSignals::editorFocusOut), this);
        }
    }
}

bool DialogItemListViewBase::takesAllKeys(GtkWidget* focus) const {
    if (editRow < 0 || editColumn < 0) return false;
    const DialogItem* editor = columns[static_cast<std::size_t>(editColumn)].editor.get();
    return editor && editor->takesAllKeys(focus);
}

// A redraw is enough, since the cells fetch their texts and flags again.
void DialogItemListViewBase::update() {
    if (tree_) gtk_widget_queue_draw(tree_);
}

std::vector<DialogItemListViewBase::Item*> DialogItemListViewBase::shownRows() const {
    if (!store_) return viewOrder;
    std::vector<Item*> order;
    GtkTreeModel* model = GTK_TREE_MODEL(store_);
    GtkTreeIter iter;
    for (gboolean valid = gtk_tree_model_get_iter_first(model, &iter); valid;
         valid = gtk_tree_model_iter_next(model, &iter))
        order.push_back(ListViewSignals::rowOf(model, &iter));
    return order;
}

// GTK wants, for each new place, the place the row had before. With A B C shown, the order C A B
// becomes 2, 0, 1. The order given must hold exactly the rows now shown, each once; a row missing
// from them would yield an index past the end.
void DialogItemListViewBase::setShownRows(const std::vector<Item*>& order) {
    if (!store_) {
        viewOrder = order;
        return;
    }
    const std::vector<Item*> old = shownRows();
    std::vector<gint> newOrder;
    for (Item* row : order) newOrder.push_back(static_cast<gint>(std::find(old.begin(), old.end(), row) - old.begin()));
    gtk_list_store_reorder(storeOf(store_), newOrder.data());
}

// Without a store viewOrder already is the record and stays as it is.
void DialogItemListViewBase::updateItemViewList() {
    if (store_) viewOrder = shownRows();
}

int DialogItemListViewBase::getItemLine(const Item* row) const {
    const auto order = shownRows();
    const auto found = std::find(order.begin(), order.end(), row);
    if (found == order.end()) throw System::buildMessageException(itemLinePlace, "ListView_FindItem not found.");
    return static_cast<int>(found - order.begin());
}

DialogItemListViewBase::Item* DialogItemListViewBase::getItem(int index) const {
    const auto order = shownRows();
    if (index < 0 || index >= static_cast<int>(order.size()))
        throw System::buildMessageException(getItemPlace, "ListView_GetItem failed.");
    return order[static_cast<std::size_t>(index)];
}

void DialogItemListViewBase::moveItem(int from, int to) {
    std::vector<Item*> order = shownRows();
    const int count = static_cast<int>(order.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    // Swapping neighbours shifts the rows in between by one and keeps their order. With A B C D,
    // moving 0 to 2 gives B A C D and then B C A D.
    const int step = from < to ? 1 : -1;
    for (int i = from; i != to; i += step)
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(i + step)]);
    setShownRows(order);
}

void DialogItemListViewBase::sortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    // An accepted editor value is stored before the texts are compared, so the sort sees it.
    endEdit();
    std::vector<Item*> order = shownRows();
    const bool ascending = columns[static_cast<std::size_t>(column)].ascending;
    // The sort is stable and both directions use a strict comparison, so rows with equal texts
    // keep their shown order. Sorting by column 1 and then by column 0 leaves rows with the same
    // column 0 text ordered by column 1.
    std::stable_sort(order.begin(), order.end(), [&](Item* a, Item* b) {
        const int result = System::compareNatural(a->getText(column), b->getText(column));
        return ascending ? result < 0 : result > 0;
    });
    // The direction is kept per column: sorting by another column in between does not reset it.
    columns[static_cast<std::size_t>(column)].ascending = !ascending;
    setShownRows(order);
}

// rightClickAt tests menu_ itself, so a list whose menu was never asked for shows none.
Window::PopupMenu& DialogItemListViewBase::popupMenu() {
    if (!menu_) menu_ = std::make_unique<Window::PopupMenu>();
    return *menu_;
}

bool DialogItemListViewBase::cellRect(int row, int column, int& x, int& y, int& width, int& height) const {
    if (!tree_ || row < 0 || column < 0) return false;
    GtkTreeViewColumn* view = gtk_tree_view_get_column(GTK_TREE_VIEW(tree_), column);
    // The row is checked against the rows shown because GTK fills in a rectangle even for a path
    // with no row. The column number is the tree's position, which matches columns because create
    // appends them in that order.
    if (!view || row >= static_cast<int>(shownRows().size())) return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area;
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(tree_), path, view, &area);
    gtk_tree_path_free(path);
    x = area.x;
    y = area.y;
    width = area.width;
    height = area.height;
    return true;
}

int DialogItemListViewBase::rowAt(int x, int y, int* column) const {
    if (column) *column = -1;
    if (!tree_) return -1;
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* view = nullptr;
    // On a miss GTK leaves no path to free. On a hit the path belongs to the caller, while the
    // column stays the tree's.
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(tree_), x, y, &path, &view, nullptr, nullptr)) return -1;
    // The store is flat, so the first index of the path is the row number.
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    if (column && view) *column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "list-column"));
    return row;
}

void DialogItemListViewBase::selectRow(int row) {
    if (!tree_ || row < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)), path);
    gtk_tree_path_free(path);
}

void DialogItemListViewBase::setCursor(const char* name) {
    if (!tree_) return;
    // The cursor is set on the window that holds the rows, so the column titles keep theirs. That
    // window does not exist until the tree is realized. A null name removes the cursor, and the
    // parent window's applies again.
    GdkWindow* window = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree_));
    if (!window) return;
    GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
    gdk_window_set_cursor(window, cursor);
    // The window keeps its own reference to the cursor.
    if (cursor) g_object_unref(cursor);
}

// The column must have an editor and the row must be shown; pressAt checks both. The value is
// loaded before placeEditor makes the field visible, and placeEditor reads the cell from editRow
// and editColumn.
void DialogItemListViewBase::startEdit(int row, int column) {
    DialogItem& editor = *columns[static_cast<std::size_t>(column)].editor;
    editRow = row;
    editColumn = column;
    getItem(row)->loadEditor(column, editor);
    editor.update();
    placeEditor();
}

void DialogItemListViewBase::placeEditor() {
    DialogItem& editor = *columns[static_cast<std::size_t>(editColumn)].editor;
    int x = 0, y = 0, width = 0, height = 0;
    if (!editor.control || !cellRect(editRow, editColumn, x, y, width, height)) return;
    int widgetX = 0, widgetY = 0, fixedX = 0, fixedY = 0;
    // cellRect measures from the area below the column titles, while the editor is placed inside
    // fixed_. The first step adds the title height, the second the tree's own offset within
    // fixed_.
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(tree_), x, y, &widgetX, &widgetY);
    gtk_widget_translate_coordinates(tree_, fixed_, widgetX, widgetY, &fixedX, &fixedY);
    // A column may run on under the list's frame and scroll bar: the editor keeps to the part of
    // the cell that is shown, or it reaches past the list and widens the dialog around it.
    int treeX = 0, treeY = 0;
    gtk_widget_translate_coordinates(tree_, fixed_, 0, 0, &treeX, &treeY);
    // With the tree at 1 and 200 wide, a cell at 151 that is 100 wide ends at min(251, 201), so
    // the editor gets 50 pixels. A cell with no visible part keeps its full rectangle.
    const int shownLeft = std::max(fixedX, treeX);
    const int shownRight = std::min(fixedX + width, treeX + gtk_widget_get_allocated_width(tree_));
    if (shownRight > shownLeft) {
        fixedX = shownLeft;
        width = shownRight - shownLeft;
    }
    gtk_widget_set_size_request(editor.control, width, height);
    gtk_fixed_move(GTK_FIXED(fixed_), editor.control, fixedX, fixedY);
    gtk_widget_show(editor.control);
    gtk_widget_grab_focus(editor.control);
}

// Returns true when nothing is open or the value was stored, and false when the editor refused it,
// which leaves the edit state untouched.
bool DialogItemListViewBase::endEdit() {
    if (editRow < 0) return true;
    DialogItem* editor = columns[static_cast<std::size_t>(editColumn)].editor.get();
    if (!editor) {
        editRow = editColumn = -1;
        return true;
    }
    // A refusal shows its tooltip under the editor, which stays open.
    if (editor->control && !editor->submit()) return false;
    Item* row = getItem(editRow);
    row->storeEditor(editColumn, *editor);
    // The edit is marked as over before the editor is hidden. Hiding a focused field and clearing
    // the focus can raise focus-out, and that handler must find neither an open edit nor editing_
    // unset.
    editRow = editColumn = -1;
    editing_ = true;
    if (editor->control) gtk_widget_hide(editor->control);
    if (tree_)
        if (GtkWidget* top = gtk_widget_get_toplevel(tree_); GTK_IS_WINDOW(top))
            gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    editing_ = false;
    update();
    return true;
}

void DialogItemListViewBase::pressAt(int x, int y) {
    // A refused value keeps its editor open and the press is dropped, so no other cell can be
    // opened or checked meanwhile.
    if (!endEdit()) return;
    int column = -1;
    const int row = rowAt(x, y, &column);
    if (row < 0 || column < 0) return;
    selectRow(row);
    Item* item = getItem(row);
    if (checkBoxes && column == 0) {
        GtkTreeViewColumn* view = gtk_tree_view_get_column(GTK_TREE_VIEW(tree_), 0);
        auto* check = static_cast<GtkCellRenderer*>(g_object_get_data(G_OBJECT(view), "list-check"));
        int start = 0, width = 0, cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0;
        // Everything left of the box's right edge counts as the box. With the cell at x 2 and a
        // box 20 wide at offset 0, a press at 21 toggles the flag, while one at 22 goes on to the
        // editor or the drag.
        if (check && cellRect(row, 0, cellX, cellY, cellWidth, cellHeight) &&
            gtk_tree_view_column_cell_get_position(view, check, &start, &width) && x < cellX + start + width) {
            item->setCheck(!item->isCheck());
            update();
            return;
        }
    }
    if (columns[static_cast<std::size_t>(column)].editor) {
        if (!(editRow == row && editColumn == column)) startEdit(row, column);
        return;
    }
    // A drag starts only from a column without an editor. The row is remembered by pointer,
    // because its index changes with every move.
    if (rowDragging) {
        dragRow = item;
        dragging = true;
        setCursor(dragCursor);
    }
}

void DialogItemListViewBase::moveTo(int x, int y) {
    if (!tree_) return;
    // Without a drag the selection follows the pointer, and the hand shows where a press would do
    // something.
    if (!dragging) {
        int column = -1;
        const int row = rowAt(x, y, &column);
        if (row < 0) return;
        const bool hand = rowDragging || (checkBoxes && column == 0) ||
                          (column >= 0 && columns[static_cast<std::size_t>(column)].editor);
        setCursor(hand ? "pointer" : nullptr);
        selectRow(row);
        return;
    }
    // During a drag a pointer outside the rows scrolls the list by the distance it is outside. At
    // y -5 the list goes up by 5; with a visible height of 200, y 203 moves it down by 203 - 200 +
    // 1 = 4. GTK keeps the value within the scroll range. Scrolling happens on pointer motion, not
    // on a timer.
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(tree_), &visible);
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree_));
    if (y < 0)
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + y);
    else if (y >= visible.height)
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + (y - visible.height + 1));
    // Above or below the rows the row at that edge is the one under the pointer.
    const int row = rowAt(std::max(x, 0), std::clamp(y, 0, std::max(visible.height - 1, 0)));
    if (row >= 0 && dragRow) {
        // The dragged row's place is looked up anew, since earlier moves have changed it. In the
        // empty space after the last row rowAt gives -1 and the order stays.
        const int current = getItemLine(dragRow);
        if (row != current) {
            moveItem(current, row);
            selectRow(row);
        }
    }
    setCursor(dragCursor);
}

// The rows were already reordered while the pointer moved, so the release just ends the drag. It
// also runs after clicks that started none.
void DialogItemListViewBase::releaseAt() {
    dragging = false;
    dragRow = nullptr;
    setCursor(nullptr);
}

void DialogItemListViewBase::rightClickAt(int x, int y) {
    endEdit();
    if (!menu_) return;
    // The returned list is a copy that must be freed; the entries themselves belong to the menu. A
    // menu without entries is not shown, and this is tested before beforeMenu runs, so at least
    // one entry has to exist by then.
    GList* entries = gtk_container_get_children(GTK_CONTAINER(menu_->menu()));
    const bool any = entries != nullptr;
    g_list_free(entries);
    if (!any) return;
    const int row = rowAt(x, y);
    // menuRow is set before beforeMenu, so that callback can fit the entries to the row. It is
    // null when the click hit no row.
    menuRow = row >= 0 ? getItem(row) : nullptr;
    if (beforeMenu) beforeMenu();
    menu_->show();
}

} // namespace Dialog
