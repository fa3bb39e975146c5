// The list view's rows without a control: moving, finding and the typed lists.
#include "foundation/exception.h"
#include "tests/ui/dialogs/list_view_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TestSupport::NumberRow;
using List = Dialog::DialogItemListView<NumberRow>;

// Reads the view order, which moveItem() changes, as opposed to the insertion order that
// getItemList() gives.
std::vector<std::string> names(List& list) {
    std::vector<std::string> shown;
    for (auto* row : list.getItemViewList()) shown.push_back(row->name);
    return shown;
}

TEST(ListViewRows, MoveItemTakesARowStepByStepAndIgnoresIndexesOutsideTheRows) {
    struct Case {
        const char* name;
        int from;
        int to;
        std::vector<std::string> shown;
    };
    // Moving 0 to 2 passes through b, a, c and ends at b, c, a, whereas swapping the two ends
    // would give c, b, a.
    const Case cases[] = {
        {"down to the end", 0, 2, {"b", "c", "a"}},
        {"up to the start", 2, 0, {"c", "a", "b"}},
        {"one step", 1, 2, {"a", "c", "b"}},
        {"equal indexes", 1, 1, {"a", "b", "c"}},
        {"a negative index", -1, 1, {"a", "b", "c"}},
        {"a target beyond the rows", 0, 3, {"a", "b", "c"}},
        {"a source beyond the rows", 7, 0, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        List list(100, true);
        for (const char* name : {"a", "b", "c"}) list.addRow(std::make_unique<NumberRow>(name, 0));
        list.moveItem(c.from, c.to);
        EXPECT_EQ(names(list), c.shown) << c.name;
        EXPECT_EQ(list.getItemList().front()->name, "a") << c.name << ": the insertion order stays";
    }
}

TEST(ListViewRows, LookUpsOutsideTheRowsAndRowsOfAnotherClassThrow) {
    List list(100, false);
    auto& first = list.addRow(std::make_unique<NumberRow>("a", 0));
    EXPECT_EQ(list.getItemLine(&first), 0);
    EXPECT_EQ(list.getItem(0), &first);
    TestSupport::OtherRow stranger;
    // Returns an empty string when nothing is thrown, so the searches below find nothing and a
    // missing exception fails the test as well as a wrong message does.
    const auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_NE(message([&] { list.getItemLine(&stranger); }).find("ListView_FindItem not found."), std::string::npos);
    EXPECT_NE(message([&] { list.getItem(1); }).find("ListView_GetItem failed."), std::string::npos);
    EXPECT_NE(message([&] { list.getItem(-1); }).find("ListView_GetItem failed."), std::string::npos);
    // Adding a row of another class succeeds; the exception comes only when the typed list is
    // built. This step has to stay last, because the second row would make index 1 valid and the
    // getItem(1) check above relies on a single row.
    list.addRow(std::make_unique<TestSupport::OtherRow>());
    EXPECT_NE(message([&] { list.getItemList(); }).find("invalid item class."), std::string::npos);
}

} // namespace
