#pragma once
// A row of the list view tests: a name, a number edited in an integer field, and a check flag.
#include "ui/dialogs/dialog_item_list_view.h"

#include <string>

namespace TestSupport {

class NumberRow : public Dialog::DialogItemListViewBase::Item {
public:
    NumberRow(std::string name, int value, bool checked = false)
        : name(std::move(name)), value(value), checked(checked) {}
    std::string getText(int column) override { return column == 0 ? name : std::to_string(value); }
    void loadEditor(int, Dialog::DialogItem& editor) override {
        static_cast<Dialog::DialogItemInteger&>(editor).value = value;
    }
    void storeEditor(int, Dialog::DialogItem& editor) override {
        value = static_cast<Dialog::DialogItemInteger&>(editor).value;
    }
    void setCheck(bool check) override { checked = check; }
    bool isCheck() override { return checked; }

    std::string name;
    int value;
    bool checked;
};

class OtherRow : public Dialog::DialogItemListViewBase::Item {
public:
    std::string getText(int) override { return {}; }
    void loadEditor(int, Dialog::DialogItem&) override {}
    void storeEditor(int, Dialog::DialogItem&) override {}
};

} // namespace TestSupport
