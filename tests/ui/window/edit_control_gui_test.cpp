// The text fields on the real main window: the clipboard, the right-click menu, the caret's blink
// and the painting, and typing from the keyboard as a user does (xdotool).
#include "ui/window/brush_set.h"
#include "ui/window/button_input_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/slider_input_control.h"

#include "platform/gtk/clipboard.h"
#include "tests/ui/window/widget_fixture.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::distance;
using TestSupport::Rgb;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;
using TestSupport::XInput::xdotool;
using Window::InputKind;
namespace Key = Control::Key;

// Index into the service's brush list. The selection test reads this brush as a raw cairo pattern,
// since it needs the alpha as well as the colour.
constexpr std::size_t textSelectBrush = 16;

// The first label text inside a menu item.
std::string labelOf(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    // A widget that is neither a label nor a container ends the recursion with an empty string.
    if (!GTK_IS_CONTAINER(widget)) return {};
    std::string found;
    // The list is newly allocated but its widgets still belong to the container, so the list alone
    // is freed.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // Depth first, stopping at the first label with text; an empty label does not end the search.
    for (GList* c = children; c && found.empty(); c = c->next) found = labelOf(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// Puts one edit field in a strip at (20, 30), 300 by 40. Column 20 is therefore the field's left
// border, and (100, 50), used for the clicks, is on its middle row.
class EditWindow : public TestSupport::WidgetWindowTest {
protected:
    void SetUp() override {
        WidgetWindowTest::SetUp();
        // With no service there is no window to build on. Both pointers then stay null, which the
        // resets in TearDown accept.
        if (!service) return;
        strip = std::make_unique<TestSupport::WidgetHost>(*host, 20, 30, 300, 40);
        edit = std::make_unique<Control::EditControl>(*strip);
        edit->procPaint();
    }
    void TearDown() override {
        // The hook is static and outlives the test. A callback left in it would hold references to
        // locals of openMenu that are gone.
        Window::PopupMenu::onShown = nullptr;
        // The field is built on the strip, so it goes first.
        edit.reset();
        strip.reset();
    }
    // The menu's item labels, choosing the one with this label (none: closing it).
    std::vector<std::string> openMenu(const std::string& choose) {
        std::vector<std::string> labels;
        // The callback reads the menu, activates the chosen item and closes the menu again. It
        // captures labels and choose by reference, so it must not stay installed after this call
        // returns.
        Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(shown.menu()));
            for (GList* i = items; i; i = i->next) {
                const std::string label = labelOf(GTK_WIDGET(i->data));
                labels.push_back(label);
                if (label == choose) gtk_menu_item_activate(GTK_MENU_ITEM(i->data));
            }
            g_list_free(items);
            // Activating an item runs its handler but does not close the menu, so the shell is
            // deactivated whether or not a label matched.
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
        };
        // Press, release and lost capture together make up one right click. The menu has to open
        // while these records are handled, because the hook is taken out right after them.
        send(InputKind::RightDown, 100, 50);
        send(InputKind::RightUp, 100, 50);
        send(InputKind::CaptureChanged, 100, 50);
        Window::PopupMenu::onShown = nullptr;
        return labels;
    }
    // The caret's column on the surface.
    int caretColumn() {
        // Goes from layout to surface coordinates: the inset moves the text right and scrollX
        // moves it left. The caret's fractional x is rounded down to the pixel column that holds
        // it.
        return edit->controlRect.x + Control::EditControl::inset - edit->scrollX +
               static_cast<int>(std::floor(edit->caretCell().x));
    }
    int caretRow() {
        // Aims at half the height of the caret's cell, so that a pixel read there lies well inside
        // the caret and not at one of its ends.
        return edit->controlRect.y + edit->verticalInset() - edit->scrollY +
               static_cast<int>(std::lround(edit->caretCell().y + edit->caretCell().height / 2));
    }

    std::unique_ptr<TestSupport::WidgetHost> strip;
    std::unique_ptr<Control::EditControl> edit;
};

TEST_F(EditWindow, PastedLineBreaksBecomeLineFeedsAndCutAndCopyFillTheClipboard) {
    edit->setFocus(true);
    // The text holds both a CR LF pair, which must become one line feed, and a lone CR, which must
    // become one as well.
    ASSERT_TRUE(System::Clipboard::setText("a\r\nb\rc"));
    // Ctrl with a letter arrives as an ASCII control character: 22 is Ctrl+V, 24 is Ctrl+X and 3
    // is Ctrl+C.
    character(22);
    EXPECT_EQ(edit->text, "a\nb\nc");
    // Select "b" with Shift+Left and cut it; then paste it twice at the end.
    edit->setCursorPosition(3);
    // Selections are half-open byte ranges: in "a\nb\nc" the range 2 to 3 holds just the "b". The
    // anchor and the caret are put at its two ends by hand.
    edit->anchor = 2;
    edit->selectionStart = 2;
    edit->selectionEnd = 3;
    character(24);
    EXPECT_EQ(edit->text, "a\n\nc");
    std::string clip;
    ASSERT_TRUE(System::Clipboard::getText(clip));
    EXPECT_EQ(clip, "b");
    // The cut left "a\n\nc", so the length is now 4 and both pastes land behind the "c".
    edit->setCursorPosition(edit->length);
    character(22);
    character(22);
    EXPECT_EQ(edit->text, "a\n\ncbb");
    // Ctrl+Insert copies the selection and leaves the text.
    edit->selectionStart = 0;
    edit->selectionEnd = 1;
    edit->procKeyDown(Key::insert); // no Ctrl held: plain Insert does nothing
    // The clipboard must still hold the "b" from the cut, although "a" is selected now.
    ASSERT_TRUE(System::Clipboard::getText(clip));
    EXPECT_EQ(clip, "b");
    character(3);
    ASSERT_TRUE(System::Clipboard::getText(clip));
    EXPECT_EQ(clip, "a");
    EXPECT_EQ(edit->text, "a\n\ncbb");
}

TEST_F(EditWindow, TheMenuOffersCutCopyAndDeleteOnlyWithASelection) {
    edit->takesRightButton = true;
    edit->setText("hello");
    click(100, 50); // focuses it, so that it takes the right button
    // The labels are Paste and Select All. The empty argument matches neither of them, so this
    // call just lists the items and closes the menu.
    EXPECT_EQ(openMenu(""), (std::vector<std::string>{"貼り付け", "すべてを選択"}));
    EXPECT_EQ(openMenu("すべてを選択"), (std::vector<std::string>{"貼り付け", "すべてを選択"}));
    EXPECT_EQ(edit->selectionEnd, 5);
    // With the text selected the menu reads Cut, Copy, Paste, Delete, and Select All is gone. The
    // list is read before the chosen item acts.
    EXPECT_EQ(openMenu("コピー"), (std::vector<std::string>{"切り取り", "コピー", "貼り付け", "削除"}));
    std::string clip;
    ASSERT_TRUE(System::Clipboard::getText(clip));
    EXPECT_EQ(clip, "hello");
    // The selection is set again so that Delete does not depend on what copying did to it.
    edit->selectionStart = 0;
    edit->selectionEnd = 5;
    openMenu("削除");
    EXPECT_EQ(edit->text, "");
}

TEST_F(EditWindow, TheBorderShowsTheFocusAndTheSelectionIsPaintedUnderTheText) {
    edit->setText("WWWW");
    edit->procPaint();
    // Column 20 is the strip's first column, so this pixel belongs to the border. Column 200 below
    // is past the end of the four letters and shows the bare background.
    EXPECT_EQ(distance(pixel(20, 50), brushColour(Window::BrushSet::border)), 0);
    EXPECT_EQ(distance(pixel(200, 50), brushColour(Window::BrushSet::background)), 0);
    // No procPaint call follows, so the focus change itself must bring the new border colour to
    // the surface.
    edit->setFocus(true);
    EXPECT_EQ(distance(pixel(20, 50), brushColour(Window::BrushSet::borderFocus)), 0);
    character(1); // select all
    // The selection colour is see-through: over the background it shows blended.
    double r = 0, g = 0, b = 0, a = 0;
    cairo_pattern_get_rgba(service->brushes()[textSelectBrush], &r, &g, &b, &a);
    const Rgb under = brushColour(Window::BrushSet::background);
    // Ordinary "over" blending of a 0 to 1 channel on a 0 to 255 one. For example, a top of 1.0 at
    // alpha 0.5 over 55 gives 127.5 + 27.5 = 155.
    const auto blend = [&](double top, int bottom) {
        return static_cast<int>(std::lround(top * 255 * a + bottom * (1 - a)));
    };
    const Rgb selection{blend(r, under.red), blend(g, under.green), blend(b, under.blue)};
    // Between the letters' strokes and above them the selection shows, and not past the text.
    EXPECT_GT(countNearer({24, 34, 20, 30}, selection, under), 20);
    EXPECT_EQ(countNearer({200, 34, 20, 30}, selection, under), 0);
}

// A one-line field only as high as its line and its border (a setting's number while typing) shows
// every row of the text that a tall field shows.
TEST_F(EditWindow, AFieldAsLowAsItsLineShowsTheWholeLine) {
    // Rounded up, because a fractional line height needs the whole last pixel row.
    const int line = static_cast<int>(std::ceil(edit->lineHeight()));
    // Two pixels more than the line leave one for the border above and one below. The strip starts
    // at y 100, clear of the first one, which ends at 70.
    TestSupport::WidgetHost lowStrip(*host, 20, 100, 300, line + 2);
    Control::EditControl low(lowStrip);
    for (Control::EditControl* field : {edit.get(), &low}) {
        // The descenders and the tall bar reach towards the bottom and top of the line, so a row
        // cut off at either end changes the ink count.
        field->setText("Wgjy|");
        field->procPaint();
    }
    const Rgb ink = brushColour(Window::BrushSet::text);
    const Rgb background = brushColour(Window::BrushSet::background);
    // Inside the borders.
    const auto inkIn = [&](const Control::EditControl& field) {
        const auto& r = field.controlRect;
        // Two pixels are dropped on each side, so a 300 by 40 field is counted over 296 by 36 and
        // its border never counts as ink.
        return countNearer({r.x + 2, r.y + 2, r.width - 4, r.height - 4}, ink, background);
    };
    // Without this check two fields that drew nothing would pass as equal.
    ASSERT_GT(inkIn(*edit), 0);
    EXPECT_EQ(inkIn(low), inkIn(*edit));
}

TEST_F(EditWindow, TheCaretBlinksInItsOwnColumnOnly) {
    // Set before the field gets the focus. The short time lets the caret go off and on again well
    // within the waits below.
    Setting::SettingService::get().system.caretBlinkTime = 60;
    edit->setText("");
    edit->setFocus(true);
    // The field is empty, so the caret stays in this column for the whole first part and its
    // position can be read once.
    const int x = caretColumn();
    const int y = caretRow();
    const Rgb ink = brushColour(Window::BrushSet::text);
    const Rgb background = brushColour(Window::BrushSet::background);
    // The caret must show at once on focus, before any timer has run. The next check, one pixel to
    // the right, limits it to a single column there.
    EXPECT_EQ(distance(pixel(x, y), ink), 0);
    EXPECT_EQ(distance(pixel(x + 1, y), background), 0);
    // The timer turns it off and on again.
    ASSERT_TRUE(pumpUntil([&] { return distance(pixel(x, y), background) == 0; }, 2000));
    EXPECT_EQ(distance(pixel(x - 1, y), background), 0);
    ASSERT_TRUE(pumpUntil([&] { return distance(pixel(x, y), ink) == 0; }, 2000));
    // Hidden, what it covered comes back.
    edit->setText("||||");
    edit->setCursorPosition(0);
    edit->procPaint();
    const int column = caretColumn();
    // The blink phase is not known here, so the caret is hidden before the pixel beneath it is
    // recorded.
    edit->drawCursor(false);
    const Rgb under = pixel(column, y);
    edit->drawCursor(true);
    EXPECT_EQ(distance(pixel(column, y), ink), 0);
    edit->drawCursor(false);
    EXPECT_EQ(distance(pixel(column, y), under), 0);
    edit->setFocus(false);
}

TEST_F(EditWindow, KeysTypedOnTheKeyboardReachTheFocusedField) {
    GdkWindow* window = gtk_widget_get_window(service->drawingArea());
    int originX = 0, originY = 0;
    // xdotool works in screen coordinates, so the drawing area's origin is added to the client
    // point.
    gdk_window_get_origin(window, &originX, &originY);
    xdotool({"mousemove", std::to_string(originX + 100), std::to_string(originY + 50)});
    xdotool({"click", "1"});
    // The click comes back through the X server some time later. Keys sent before the field has
    // the focus could miss it.
    ASSERT_TRUE(pumpUntil([&] { return edit->focused; }));
    xdotool({"type", "--delay", "20", "ab1 c"});
    ASSERT_TRUE(pumpUntil([&] { return edit->text == "ab1 c"; })) << edit->text;
    // BackSpace takes the "c" and leaves "ab1 " with the caret at 4. Two Lefts move it to 2, where
    // Delete removes the "1".
    xdotool({"key", "BackSpace", "Left", "Left", "Delete"});
    ASSERT_TRUE(pumpUntil([&] { return edit->text == "ab "; })) << edit->text;
    // The caret is at 2, so this selects "ab", and the Delete after it leaves just the space.
    xdotool({"key", "shift+Home"});
    ASSERT_TRUE(pumpUntil([&] { return edit->selectionEnd == 2 && edit->selectionStart == 0; }));
    xdotool({"key", "Delete"});
    ASSERT_TRUE(pumpUntil([&] { return edit->text == " "; })) << edit->text;
}

TEST_F(EditWindow, APatternFieldShowsItsPlaceholderWhileEmpty) {
    Control::ButtonInputControl field(*strip, 0, 120);
    field.placeholderText = "未指定";
    field.procPaint();
    const Rgb ink = brushColour(Window::BrushSet::text);
    // Ink is counted against this field's own body brush, where the plain edit field is compared
    // with the background brush.
    const Rgb body = brushColour(17);
    const Media::PixelRect area{20, 30, 120, 40};
    EXPECT_GT(countNearer(area, ink, body), 0);
    // With the placeholder gone the same area must hold no ink, which shows that the ink counted
    // before came from the placeholder.
    field.placeholderText.clear();
    field.procPaint();
    EXPECT_EQ(countNearer(area, ink, body), 0);
    field.setText("abc", true, false);
    field.procPaint();
    EXPECT_GT(countNearer(area, ink, body), 0);
}

TEST_F(EditWindow, ASliderDraggedByTheMouseChangesItsValueAndAClickOpensItsEditor) {
    Control::SliderInputControl slider(*host, 20, 200, 24);
    slider.placement.width = 300;
    // Changing placement alone moves nothing; the new width reaches the controls through the
    // layout.
    Window::relayoutChildren(frame);
    slider.setRange(0, -1000, 1000, 1);
    // At a rate of 1 with a snap of 1, each pixel dragged to the right adds one unit, so 40 pixels
    // take the value from 0 to 40.
    slider.dragRate = 1;
    slider.dragSnap = 1;
    slider.procPaint();
    GdkWindow* window = gtk_widget_get_window(service->drawingArea());
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    // The slider starts at (20, 200) and is 300 by 24, so (170, 212) is its centre.
    const int x = originX + 170;
    const int y = originY + 212;
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", std::to_string(x + 20), std::to_string(y)});
    xdotool({"mousemove", std::to_string(x + 40), std::to_string(y)});
    // Lets the window handle the moves before the button comes up.
    pump(50);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(pumpUntil([&] { return slider.value == 40; })) << slider.value;
    // A press that moved counts as a drag and must not open the number editor. The click below,
    // with no movement, must.
    EXPECT_FALSE(slider.edit->visible);
    xdotool({"click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return slider.edit->visible && slider.edit->focused; }));
    xdotool({"type", "--delay", "20", "12"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(pumpUntil([&] { return !slider.edit->visible; }));
    // The value was 40 when the editor opened, so a result of 12 shows that typing replaces the
    // old number instead of adding digits to it.
    EXPECT_EQ(slider.value, 12);
}

// A number too wide for its field shows its leading digits: the narrow field's ink starts at its
// left edge and repeats, column by column, the start of the same number drawn where it fits.
TEST_F(EditWindow, ASliderValueWiderThanItsFieldKeepsItsLeadingDigits) {
    Control::SliderInputControl wide(*host, 20, 100, 24);
    wide.placement.width = 300;
    Control::SliderInputControl narrow(*host, 20, 200, 24);
    const int textSize = static_cast<int>(narrow.textFormat->getTextSize("100.00"));
    // Two thirds of the text's width, so the number cannot fit: a text 60 pixels wide gets a
    // slider of 40.
    narrow.placement.width = textSize * 2 / 3;
    Window::relayoutChildren(frame);
    for (Control::SliderInputControl* slider : {&wide, &narrow}) {
        slider->setRange(100, 0, 1000, 0.01);
        slider->procPaint();
    }
    // The comparison needs the full text in the narrow slider, cut by drawing and not shortened
    // beforehand, and a layout without the decrement button.
    ASSERT_EQ(narrow.valueText, "100.00");
    ASSERT_FALSE(narrow.decrement->visible);
    const Rgb ink = brushColour(Window::BrushSet::text);
    const Rgb body = brushColour(Window::BrushSet::buttonBody);
    const auto& n = narrow.button->controlRect;
    const auto& w = wide.button->controlRect;
    // Counts the ink in a single pixel column. Both sliders are 24 high, so the narrow one's
    // height serves for both.
    const auto inkOf = [&](int x, int top) { return countNearer({x, top, 1, n.height}, ink, body); };
    const int narrowStart = inkColumns({n.x, n.y, n.width, n.height}, ink, body).first;
    const int wideStart = inkColumns({w.x, w.y, w.width, w.height}, ink, body).first;
    ASSERT_GE(narrowStart, 0);
    ASSERT_GE(wideStart, 0);
    EXPECT_LE(narrowStart - n.x, 3) << "the text starts at the field's start";
    // Runs from the first inked column to the field's right edge. With ink starting 2 pixels into
    // a 40 pixel field, 38 columns are compared.
    for (int x = 0; narrowStart + x < n.x + n.width; ++x)
        EXPECT_EQ(inkOf(narrowStart + x, n.y), inkOf(wideStart + x, w.y)) << "column " << x;
}

// A player-bar value button: a number that the test keeps.
class VolumeButton : public Component::SliderButtonControl {
public:
    using SliderButtonControl::SliderButtonControl;
    int getValue() override { return volume; }
    // The offset counts from the value at the press, not from the current one, so repeated moves
    // do not add up.
    void setValue(int startValue, int offset) override { volume = startValue + offset; }
    std::string valueText() override { return std::to_string(volume); }
    int volume = 50;
};

TEST_F(EditWindow, APlayerSliderButtonShowsItsValueAndRisesHalfAStepAPixelUpward) {
    VolumeButton volume(*host, 400, 100, 20, 60);
    // The button covers 400 to 420 by 100 to 160, so this is its centre. The drag below is
    // measured from y 130.
    send(InputKind::MouseMove, 410, 130);
    press(410, 130);
    EXPECT_EQ(Window::WindowMouseService::get().currentCursor, &Window::MouseCursor::program143);
    EXPECT_TRUE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::text(), "50");
    struct Case {
        int y, volume;
    };
    // The value is 50 plus half the pixels risen, with the fraction dropped: y 120 gives 50 + 5, y
    // 119 gives 5.5 and stays at 55, y 118 gives 56. Below the start, y 140 gives 45, and back at
    // 130 the value is 50 again.
    for (const Case c : {Case{120, 55}, Case{119, 55}, Case{118, 56}, Case{140, 45}, Case{130, 50}}) {
        send(InputKind::MouseMove, 410, c.y);
        EXPECT_EQ(volume.volume, c.volume) << c.y;
        EXPECT_EQ(Window::ToolTips::text(), std::to_string(c.volume));
    }
    release(410, 130);
    // The tool tip is shared by the whole process, so it is hidden here and does not show up in
    // the next test.
    Window::ToolTips::hide();
}

} // namespace
