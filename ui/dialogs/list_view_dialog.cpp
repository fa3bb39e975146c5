/*
 * Gathers columns and rows, then hands them to a list view item and runs the dialog at the summed
 * column width.
 */
#include "ui/dialogs/list_view_dialog.h"

#include <memory>

namespace Dialog {

std::string ListViewDialog::ListViewItem::getText(int column) {
    // A row with fewer texts than there are columns shows empty cells for the rest.
    if (column < 0 || column >= static_cast<int>(texts.size())) return {};
    return texts[static_cast<std::size_t>(column)];
}

void ListViewDialog::addColumn(std::string title, int width) {
    columns.emplace_back(std::move(title), width);
    totalWidth += width;
}

bool ListViewDialog::show() {
    auto made = std::make_unique<DialogItemListView<ListViewItem>>(totalWidth, false);
    for (const auto& [title, width] : columns) made->addColumn(title, width);
    for (auto& row : rows) made->addRow(std::make_unique<ListViewItem>(std::move(row)));
    rows.clear();
    list = addItem(std::move(made));
    return create(totalWidth);
}

} // namespace Dialog
