// The pattern field's value rules and the edit scroll bar's range, with input through the mouse
// service's records. No window: painting does nothing here.
#include "ui/window/button_input_control.h"

#include "tests/ui/window/widget_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Control::ButtonInputControl;
using Window::InputKind;
namespace Key = Control::Key;

class PatternField : public TestSupport::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        strip = std::make_unique<TestSupport::WidgetHost>(*host, 10, 20, 300, 24);
        field = std::make_unique<ButtonInputControl>(*strip, 0, 120);
        // The colour field's pattern: six letters or digits, or nothing.
        field->setInputPattern(L"^([0-9a-zA-Z]{6}|)$");
        field->edit->setInputFilter(L"[0-9a-zA-Z]");
        field->defaultText = "ffffff";
        field->changeCallback = [this](ButtonInputControl& f) { values.push_back(f.valueText); };
        field->beginCallback = [this](ButtonInputControl&) { log.push_back("begin"); };
        field->endCallback = [this](ButtonInputControl&) { log.push_back("end"); };
    }
    void TearDown() override {
        field.reset();
        strip.reset();
    }
    void type(std::u16string_view units) {
        for (const char16_t unit : units) character(unit);
    }

    std::unique_ptr<TestSupport::WidgetHost> strip;
    std::unique_ptr<ButtonInputControl> field;
    std::vector<std::string> values;
    std::vector<std::string> log;
};

TEST_F(PatternField, SetTextTakesTheGroupOfAFullMatchOrTheDefault) {
    struct Case {
        const char* text;
        const char* value;
    };
    for (const Case c : {Case{"12ab56", "12ab56"}, Case{"12ab5", "ffffff"}, Case{"", ""}, Case{"12ab567", "ffffff"},
                         Case{"12 ab5", "ffffff"}}) {
        field->setText(c.text, true, false);
        EXPECT_EQ(field->valueText, c.value) << c.text;
        EXPECT_EQ(field->edit->text, c.value) << c.text;
    }
    EXPECT_TRUE(values.empty());
    // Without a pattern the whole text is the value.
    field->setInputPattern(L"");
    field->setText("anything", false, true);
    EXPECT_EQ(values, std::vector<std::string>{"anything"});
}

TEST_F(PatternField, APressOpensTheEditorAndTypingSetsOnlyFullValues) {
    field->setText("000000", true, false);
    click(40, 30);
    EXPECT_TRUE(field->edit->visible);
    EXPECT_FALSE(field->button->visible);
    EXPECT_TRUE(field->edit->focused);
    EXPECT_EQ(field->edit->selectionEnd, 6);
    type(u"12ab5");
    EXPECT_EQ(field->valueText, "000000"); // five are ignored while typing
    type(u"6");
    EXPECT_EQ(field->valueText, "12ab56");
    EXPECT_EQ(values.back(), "12ab56");
    // Clearing: the default first, then the empty value the pattern takes.
    values.clear();
    character(1); // select all
    character(8);
    EXPECT_EQ(values, (std::vector<std::string>{"ffffff", ""}));
    EXPECT_EQ(field->valueText, "");
    key(Key::enter);
    EXPECT_FALSE(field->edit->visible);
    EXPECT_TRUE(field->button->visible);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(PatternField, TabReachesThePatternFieldAsAnEditor) {
    Control::EditControl before(*strip, 150, 100);
    auto group = std::make_shared<Control::EditFocusGroup::List>();
    before.joinGroup(group);
    field->edit->joinGroup(group);
    before.setFocus(true);
    character(9);
    EXPECT_TRUE(field->edit->visible);
    EXPECT_TRUE(field->edit->focused);
    character(9);
    EXPECT_TRUE(before.focused);
    EXPECT_FALSE(field->edit->visible);
}

class EditScrollBar : public TestSupport::WidgetTest {};

TEST_F(EditScrollBar, TheRangeIsTheLayoutPlusAMarginAndTheWindowTheView) {
    TestSupport::WidgetHost area(*host, 0, 0, 200, 100);
    Control::EditControl edit(area, 0, 180);
    Control::EditScrollBarControl bar(area, edit, 180, 20);
    edit.setText("one line");
    const int line = static_cast<int>(std::ceil(edit.lineHeight()));
    EXPECT_EQ(bar.step, 2 * line);
    EXPECT_EQ(bar.minimum, 0);
    EXPECT_EQ(bar.maximum, std::min(100 / 4, line) + edit.layoutHeight);
    // The window of the 92-pixel view from the scroll, kept inside the range.
    EXPECT_EQ(bar.first, 0);
    EXPECT_EQ(bar.last, std::min(92, bar.maximum));

    // Many lines: the bar follows the caret's scroll, and its requests scroll the editor.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line\n";
    edit.setText(text);
    edit.setCursorPosition(edit.length);
    edit.updateScroll();
    EXPECT_GT(edit.scrollY, 0);
    EXPECT_EQ(bar.first, edit.scrollY);
    bar.scrollTo(10);
    EXPECT_EQ(edit.scrollY, 10);
    EXPECT_EQ(bar.first, 10);
    // The editor hands its wheel to the bar.
    edit.wheelTarget = true;
    send(InputKind::MouseMove, 50, 50);
    send(InputKind::Wheel, 50, 50, -120);
    EXPECT_EQ(edit.scrollY, 10 + bar.step);
}

} // namespace
