#pragma once
// A read-only table in a dialog with an OK button: the opener sets the title, the columns with
// their widths and the rows; nothing is read back.
#include "ui/dialogs/dialog_item_list_view.h"
#include "ui/dialogs/dialog_template.h"

#include <string>
#include <utility>
#include <vector>

namespace Dialog {

class ListViewDialog : public DialogTemplate {
public:
    class ListViewItem : public DialogItemListViewBase::Item {
    public:
        explicit ListViewItem(std::vector<std::string> texts) : texts(std::move(texts)) {}
        std::string getText(int column) override;
        void loadEditor(int, DialogItem&) override {}
        void storeEditor(int, DialogItem&) override {}
        std::vector<std::string> texts;
    };

    // Adds the width to the total width.
    void addColumn(std::string title, int width);
    // The list is as high as the columns are wide together, and the dialog at least as wide.
    bool show();

    std::vector<std::pair<std::string, int>> columns;
    std::vector<std::vector<std::string>> rows; // emptied by show, which hands them to the list
    int totalWidth = 0;
    DialogItemListView<ListViewItem>* list = nullptr; // while the dialog object lives
};

} // namespace Dialog
