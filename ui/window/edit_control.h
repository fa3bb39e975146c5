#pragma once
// The one text-entry widget of the main window: a single- or multi-line plain-text editor drawn
// into the window's surface and laid out with Pango, with no native entry behind it. It keeps a
// caret that blinks, selects by mouse and keyboard (a double click takes a word, another the
// line), moves by character, line and page, cuts, copies and pastes through the clipboard, offers
// a right-click menu, filters typed characters through a pattern, places the input method's
// window at the caret, scrolls to keep the caret in view, and moves between the members of a
// focus group with Tab.
//
// The text is UTF-8 and every index is a byte offset standing on a character boundary, so that
// one Left passes an emoji and one Backspace erases it whole. Pango takes byte offsets too; the
// control keeps its text exactly as the layout holds it: ill-formed bytes become U+FFFD and NUL is
// left out whenever the text is laid out. Main thread only.
#include "foundation/timer.h"
#include "media/resource/text_format.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_control.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Control {

// A member of a Tab order. Destroying any member empties the whole list.
class EditFocusGroup {
public:
    using List = std::vector<EditFocusGroup*>;

    EditFocusGroup() = default;
    virtual ~EditFocusGroup();
    EditFocusGroup(const EditFocusGroup&) = delete;
    EditFocusGroup& operator=(const EditFocusGroup&) = delete;

    // Takes the keyboard focus (true) or gives it up (false).
    virtual void setFocus(bool focus) = 0;
    virtual bool canFocus() = 0;
    // Keeps the list (leaving the one it had) and appends itself.
    void joinGroup(std::shared_ptr<List> list);

    std::shared_ptr<List> group;
};

// The text format of a widget kind: the shared one of the resource set, or the same read from
// the style when there is no resource set ("Control" 0, "EditControl" 2).
Resource::TextFormat& controlTextFormat(std::size_t index);

// The text with ill-formed bytes as U+FFFD and without NUL: what a Pango layout holds.
std::string cleanText(std::string_view text);

class EditControl : public Window::WindowControlRenderTarget, public EditFocusGroup {
public:
    static constexpr int inset = 4; // the text area inside the control's edges
    // The word delimiters (none above U+00FF).
    static constexpr std::string_view delimiters = " ,(){}[]=+-/*<>#|\"\n\t";

    // At (0, 0) reaching the parent's edges.
    explicit EditControl(Window::WindowControl& parent);
    // At x with that width, reaching the parent's bottom.
    EditControl(Window::WindowControl& parent, int x, int width);
    ~EditControl() override;

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procWheel(int x, int y, int delta) override;
    bool procKeyDown(unsigned key) override;
    bool procChar(char16_t unit) override;
    bool procString(const std::u16string& text) override;
    void procFocusLost(Window::WindowMouse* next) override;
    bool procFocusIme(Window::ImeState& state) override;
    void procPaint() override;
    // The right-click menu's items; each runs the character operation with its code.
    virtual void addMenuItems(Window::PopupMenu& menu);
    // Shows one of the field's own menus (its right-click menu, an owner's tag menu): the field
    // keeps its selection for the command chosen and has the keyboard focus again afterwards.
    void showMenu(Window::PopupMenu& menu);

    void setFocus(bool focus) override;
    bool canFocus() override;

    // Owners assign the text and then call updateLayout and updateScroll; setText does all three.
    void setText(std::string_view value);
    void updateLayout();
    void updateScroll();
    // The index at a point of the text (trailing halves answer the next index).
    int getTextPosition(float x, float y);
    // The caret there, clamped, moved to the end of a character it falls inside.
    void setCursorPosition(int index);
    void insertText(std::string_view value);
    void deleteRange(int from, int to);
    void deleteChar();
    void deleteBackChar();
    void selectWord(int index);
    void editCursorUp(int lines);
    void editCursorDown(int lines);
    void afterEdit();
    void drawCursor(bool shown);
    void drawSelectRange();
    void updateImePosition();
    void scrollByDrag(int x, int y);
    // The character operation for one code point (the control codes 1, 3, 8, 9, 13, 22, 24, 127
    // and printable characters).
    bool processCharacter(char32_t code);
    // The filter, a pattern over code points; empty: none.
    void setInputFilter(std::wstring_view pattern);
    // The caret's character cell in text coordinates.
    struct Cell {
        float x = 0, y = 0, width = 0, height = 0;
    };
    Cell caretCell();
    // The width of the laid-out text without trailing white space on any line.
    float layoutTextWidth();
    float lineHeight() { return textFormat->getHeight(); }
    // The text area's margin above and below: the inset, less in a field too low for it, so that a
    // single line stays whole and centred.
    int verticalInset();
    bool hasSelection() const { return selectionStart < selectionEnd; }
    // Opens a draw area relative to the control, each edge clamped into it.
    void beginDrawSubArea(Media::DrawAreaScope& scope, int left, int top, int right, int bottom);
    // Restarts the blink with the caret shown.
    void restartCaret();
    // Takes the keyboard focus as a left click does (the routing flags, the focus, the input method).
    void takeFocusAsClick();
    // The whole text selected with the caret at its end.
    void selectAll();

    int selectionStart = 0;
    int selectionEnd = 0;
    int scrollX = 0;
    int scrollY = 0;
    Resource::TextFormat* textFormat;
    std::string text;
    int caret = 0;
    int anchor = 0;
    int length = 0;
    int layoutWidth = 0;
    int layoutHeight = 0;
    int hitTestCapacity = 0;
    bool centerHorizontally = false;
    bool centerVertically = false;
    System::Timer caretTimer;
    bool caretShown = false;
    bool takesRightButton = false;
    Window::WindowMouse* wheelReceiver = nullptr;
    Media::DrawObject<PangoLayout> layout;
    std::size_t backgroundBrush = 0; // "Background"
    std::function<void(EditControl&)> changeCallback;
    std::function<void(EditControl&)> scrollCallback;
    std::function<bool(unsigned)> keyCallback;
    std::optional<std::wregex> inputFilter;

protected:
    void hidePointer();
    bool shiftHeld();
    bool controlHeld();
    // A key held with Ctrl, or a function key, that the field has no use for is a command's: it
    // goes on to the window's shortcuts. True when a command ran.
    bool passCommandKey(unsigned key);

private:
    int nextBoundary(int index) const;
    int previousBoundary(int index) const;
    // The index itself, or the end of the character it falls inside.
    int boundaryAtOrAfter(int index) const;
    void selectFromAnchor();
    void clearSelection();
    void drawLayout(cairo_t* cr, float x, float y);
    std::string filtered(std::string_view value) const;
    bool passesFilter(char32_t code) const;
    void setImeArea();

    char16_t pendingHigh_ = 0; // a high surrogate waiting for its low half
    bool ownMenuOpen_ = false; // while one of the field's own menus runs
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Control
