/*
 * A text field of one or more lines, laid out by Pango. The text is clean UTF-8, and caret, anchor
 * and selection are byte offsets kept at the start of a character. Methods that change the text
 * finish with updateLayout, which cleans it, brings the offsets back into range and rebuilds the
 * layout that measuring, hit tests and painting read. Typed characters, editing keys and menu
 * items meet in processCharacter, where control codes stand for commands, and afterEdit then
 * scrolls, repaints and reports the change. The scroll offset is subtracted for drawing and added
 * back for hit tests.
 */
#include "ui/window/edit_control.h"

#include "foundation/setting_service.h"
#include "media/resource/resource_service.h"
#include "platform/gtk/clipboard.h"
#include "platform/text/utf8.h"
#include "ui/window/brush_set.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace Control {
namespace {

constexpr std::size_t textSelectBrush = 16; // "TextSelect"

// UTF-8 bytes of the form 10xxxxxx continue a character. In "あ", E3 81 82, the last two do.
bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Lines end in "\n" only.
void unifyLineBreaks(std::string& text) {
    if (text.find('\r') == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A pair of CR and LF is one break: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
}

} // namespace

// The result is valid UTF-8 without NUL, which the offset stepping relies on. It can be longer
// than the input: one undecodable byte becomes the three bytes of U+FFFD.
std::string cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t size = Platform::Text::decodeUtf8(text, i, code);
        if (size == 0) {
            Platform::Text::appendUtf8(out, 0xFFFD);
            // Only one byte is skipped, so a good character right after a bad byte is kept.
            ++i;
            continue;
        }
        if (code != 0) out.append(text.substr(i, size));
        i += size;
    }
    return out;
}

// Without a resource service the formats come from a list of their own, built at the first call.
// The keys stand in index order, and the loop reads one for each slot, so a new slot needs a new
// key. Index 2, "EditControl", is the one the field takes.
Resource::TextFormat& controlTextFormat(std::size_t index) {
    if (Resource::ResourceService::exists()) return Resource::ResourceService::get().textFormats[index];
    static std::array<Resource::TextFormat, Resource::TextFormatList::count> own;
    static const bool made = [] {
        static constexpr const char* keys[] = {"Control",   "Control",    "EditControl", "LayerObject", "PreviewTime",
                                               "TimeGauge", "LevelMeter", "Footer",      "TextEdit",    "Log"};
        for (std::size_t i = 0; i < own.size(); ++i)
            own[i].setGenerator([key = keys[i]](Resource::TextFormat::Pointer& slot) {
                const Resource::StyleFont style = Resource::readStyleFont(key);
                slot = Resource::TextFormat::create(style.family, style.size);
            });
        return true;
    }();
    (void)made;
    return own.at(index);
}

// The list is shared by the group and holds plain pointers. Clearing it when one member goes
// leaves the others with an empty group, so Tab cannot reach a destroyed member.
EditFocusGroup::~EditFocusGroup() {
    if (group) group->clear();
    group.reset();
}

// The order of joining is the order in which Tab visits the members.
void EditFocusGroup::joinGroup(std::shared_ptr<List> list) {
    group = std::move(list);
    if (group) group->push_back(this);
}

EditControl::EditControl(Window::WindowControl& parent) : EditControl(parent, 0, 0) {}

EditControl::EditControl(Window::WindowControl& parent, int x, int width)
    : WindowControlRenderTarget(parent, x, 0, width, 0), textFormat(&controlTextFormat(2)) {
    // The layout has to exist before updateScroll, which measures the caret in it.
    updateLayout();
    updateScroll();
}

// Menu items may outlive the field; they hold the shared flag and check it before they use the
// field. The blink timer holds a plain pointer to it, so it is stopped here.
EditControl::~EditControl() {
    *alive_ = false;
    caretTimer.clear();
}

// --- text and indexes -------------------------------------------------------------------------

int EditControl::nextBoundary(int index) const {
    if (index >= length) return length;
    // Goes at least one byte, then over the rest of the character: in "aあ" index 1 leads to 4.
    ++index;
    while (index < length && isContinuation(text[static_cast<std::size_t>(index)])) ++index;
    return index;
}

// The mirror of nextBoundary: in "aあ" index 4 leads back to 1, and 0 stays 0.
int EditControl::previousBoundary(int index) const {
    if (index <= 0) return 0;
    --index;
    while (index > 0 && isContinuation(text[static_cast<std::size_t>(index)])) --index;
    return index;
}

// An index outside the text is brought to its nearer end, and one inside a character moves
// forward: in "aあ" index 2 gives 4.
int EditControl::boundaryAtOrAfter(int index) const {
    index = std::clamp(index, 0, length);
    while (index < length && isContinuation(text[static_cast<std::size_t>(index)])) ++index;
    return index;
}

// Text set by the program does not call changeCallback, and the caret keeps its offset where the
// new text is long enough.
void EditControl::setText(std::string_view value) {
    text.assign(value);
    updateLayout();
    updateScroll();
}

void EditControl::updateLayout() {
    text = cleanText(text);
    unifyLineBreaks(text);
    // The length is set before the offsets, because boundaryAtOrAfter clamps to it.
    length = static_cast<int>(text.size());
    caret = boundaryAtOrAfter(caret);
    anchor = boundaryAtOrAfter(anchor);
    // A selection that reaches past the end is dropped, not shortened: with length 5, a selection
    // from 2 to 8 is cleared.
    if (hasSelection() && selectionEnd > length) {
        anchor = caret;
        clearSelection();
    }
    // The offsets may be in range and still fall inside a character of the new text.
    selectionStart = boundaryAtOrAfter(selectionStart);
    selectionEnd = boundaryAtOrAfter(selectionEnd);
    layout = Resource::TextLayout::create(textFormat->get(), text);
    hitTestCapacity = pango_layout_get_line_count(layout.get());
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    layoutWidth = static_cast<int>(std::ceil(layoutTextWidth()));
    layoutHeight = static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE));
}

float EditControl::layoutTextWidth() {
    // Pango's logical width counts trailing white space; the end of each line's last visible
    // character is what the scrolling needs.
    int widest = 0;
    for (GSList* l = pango_layout_get_lines_readonly(layout.get()); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        // Line indexes are bytes of the whole text. In "ab  " the end goes back from 4 to 2, and
        // the right edge of "b" is measured.
        int end = line->start_index + line->length;
        while (end > line->start_index) {
            const char c = text[static_cast<std::size_t>(end - 1)];
            if (c != ' ' && c != '\t' && c != '\n') break;
            --end;
        }
        // A line of white space only adds no width.
        if (end == line->start_index) continue;
        int x = 0;
        // TRUE asks for the far edge of the character that starts at this index, not its near one.
        pango_layout_line_index_to_x(line, previousBoundary(end), TRUE, &x);
        widest = std::max(widest, x);
    }
    return static_cast<float>(widest) / PANGO_SCALE;
}

EditControl::Cell EditControl::caretCell() {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout.get(), caret, &pos);
    const auto pixels = [](int units) { return static_cast<float>(units) / PANGO_SCALE; };
    float x = pixels(pos.x);
    float width = pixels(pos.width);
    // Pango gives right-to-left characters a negative width. Position 50 with width -8 becomes 42
    // with width 8, so x is the left edge for the callers.
    if (width < 0) {
        x += width;
        width = -width;
    }
    return {x, pixels(pos.y), width, pixels(pos.height)};
}

// Takes layout pixels, so callers have already added the scroll offset and taken off the inset.
// Pango brings points outside to the nearest character.
int EditControl::getTextPosition(float x, float y) {
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(layout.get(), static_cast<int>(std::lround(x * PANGO_SCALE)),
                             static_cast<int>(std::lround(y * PANGO_SCALE)), &index, &trailing);
    // Trailing counts the characters to go past. A click on the right half of the first character
    // gives index 0 and trailing 1, so the caret lands behind it.
    for (int k = 0; k < trailing; ++k) index = nextBoundary(index);
    return std::clamp(index, 0, length);
}

void EditControl::setCursorPosition(int index) { caret = boundaryAtOrAfter(index); }

// The anchor stays where the selection began while the caret moves: anchor 8 and caret 3 select
// from 3 to 8.
void EditControl::selectFromAnchor() {
    anchor = boundaryAtOrAfter(anchor);
    selectionStart = std::min(anchor, caret);
    selectionEnd = std::max(anchor, caret);
}

void EditControl::clearSelection() {
    selectionStart = 0;
    selectionEnd = 0;
}

// --- editing ----------------------------------------------------------------------------------

bool EditControl::passesFilter(char32_t code) const {
    if (!inputFilter) return true;
    // One code point in one wchar_t relies on the 32-bit wchar_t of Linux.
    const std::wstring one(1, static_cast<wchar_t>(code));
    return std::regex_search(one, *inputFilter);
}

// Pasted text keeps only the parts that match, joined together: the pattern "[0-9]" turns "12a3"
// into "123". Matching works on code points, so a character is not split into its bytes.
std::string EditControl::filtered(std::string_view value) const {
    std::string clean = cleanText(value);
    unifyLineBreaks(clean);
    if (!inputFilter) return clean;
    const std::wstring codes = Platform::Text::toCodePoints(clean);
    std::wstring kept;
    for (auto it = std::wsregex_iterator(codes.begin(), codes.end(), *inputFilter); it != std::wsregex_iterator(); ++it)
        kept += it->str();
    return Platform::Text::fromCodePoints(kept);
}

// A malformed pattern throws std::regex_error and leaves no filter set. Text already in the field
// is not filtered again.
void EditControl::setInputFilter(std::wstring_view pattern) {
    if (pattern.empty())
        inputFilter.reset();
    else
        inputFilter.emplace(pattern.begin(), pattern.end());
}

// Leaves the selection alone: callers that replace it delete it first. When the filter keeps
// nothing, the text and the layout stay as they are.
void EditControl::insertText(std::string_view value) {
    const std::string part = filtered(value);
    if (part.empty()) return;
    caret = boundaryAtOrAfter(caret);
    text.insert(static_cast<std::size_t>(caret), part);
    caret += static_cast<int>(part.size());
    updateLayout();
}

// An end before the start makes an empty range, and nothing happens.
void EditControl::deleteRange(int a, int b) {
    const int from = boundaryAtOrAfter(std::clamp(a, 0, length));
    const int to = boundaryAtOrAfter(std::clamp(b, from, length));
    if (from == to) return;
    // Done before the layout is rebuilt, while the caret still refers to the old text. Deleting 2
    // to 5 moves a caret at 7 to 4, and one at 4, inside the range, to 2.
    if (caret > from) caret = std::max(from, caret - (to - from));
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    updateLayout();
}

void EditControl::deleteChar() {
    if (caret >= length) return;
    const int end = nextBoundary(caret);
    text.erase(static_cast<std::size_t>(caret), static_cast<std::size_t>(end - caret));
    updateLayout();
}

void EditControl::deleteBackChar() {
    if (caret <= 0) return;
    const int start = previousBoundary(caret);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(caret - start));
    caret = start;
    updateLayout();
}

// Selects between the delimiters around the index; a second call on the same word takes the whole
// line. With a space as delimiter, index 5 in "foo bar" gives 4 to 7. The caret and the anchor are
// not moved.
void EditControl::selectWord(int index) {
    const auto isDelimiter = [&](int k) {
        return delimiters.find(text[static_cast<std::size_t>(k)]) != std::string_view::npos;
    };
    index = std::clamp(index, 0, length);
    int start = 0;
    // Starts one byte before the index, so index 3 in "foo bar", right behind the word, selects
    // "foo".
    for (int k = std::min(index - 1, length - 1); k >= 0; --k)
        if (isDelimiter(k)) {
            start = k + 1;
            break;
        }
    int end = length;
    for (int k = index; k < length; ++k)
        if (isDelimiter(k)) {
            end = k;
            break;
        }
    if (start == selectionStart && end == selectionEnd) {
        // The word is selected already: the line.
        const std::size_t next = text.find('\n', static_cast<std::size_t>(index));
        end = next == std::string::npos ? length : static_cast<int>(next);
        // The search begins before the index, so a line break at the index ends this line and does
        // not start it. The test for 0 keeps the position from wrapping round.
        const std::size_t before =
            index > 0 ? text.rfind('\n', static_cast<std::size_t>(index - 1)) : std::string::npos;
        start = before == std::string::npos ? 0 : static_cast<int>(before) + 1;
    }
    selectionStart = std::min(start, end);
    selectionEnd = std::max(start, end);
}

void EditControl::editCursorUp(int lines) {
    const Cell cell = caretCell();
    // Aims at the middle of the line above: with the caret at y 40 and height 20 that is 30. For
    // three lines the point is -10, which Pango brings to the first line. The column comes from
    // the caret at each call and is not remembered.
    const float y = cell.y - 0.5f * cell.height;
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(
        layout.get(), static_cast<int>(std::lround(cell.x * PANGO_SCALE)),
        static_cast<int>(std::lround((y - static_cast<float>(lines - 1) * cell.height) * PANGO_SCALE)), &index,
        &trailing);
    PangoRectangle found;
    pango_layout_index_to_pos(layout.get(), index, &found);
    // Compared with the point one line up, not with the full distance, so a page up that goes too
    // far still lands on the first line and only a caret already there stays.
    if (static_cast<float>(found.y) / PANGO_SCALE > y) return; // above the first line
    // The right half of a character means the place behind it, but stepping over a line break
    // would land on the next line.
    if (trailing > 0 && index < length && text[static_cast<std::size_t>(index)] != '\n') index = nextBoundary(index);
    setCursorPosition(index);
}

void EditControl::editCursorDown(int lines) {
    const Cell cell = caretCell();
    // The middle of the line below: with y 40 and height 20 that is 70. When the last line ends at
    // 60, the test further down leaves the caret alone.
    const float y = cell.y + 1.5f * cell.height;
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(
        layout.get(), static_cast<int>(std::lround(cell.x * PANGO_SCALE)),
        static_cast<int>(std::lround((y + static_cast<float>(lines - 1) * cell.height) * PANGO_SCALE)), &index,
        &trailing);
    PangoRectangle found;
    pango_layout_index_to_pos(layout.get(), index, &found);
    if (y > static_cast<float>(found.y + found.height) / PANGO_SCALE) return; // below the last line
    if (trailing > 0 && index < length && text[static_cast<std::size_t>(index)] != '\n') index = nextBoundary(index);
    setCursorPosition(index);
}

// The common end of an edit. The selection is cleared before the painting, and the scroll offset
// is set before the input method is told the caret's place.
void EditControl::afterEdit() {
    anchor = caret;
    clearSelection();
    restartCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    if (changeCallback) {
        // Called through a copy, so the function stays alive if the handler sets another one while
        // it runs. It comes last, when the field is complete again.
        const auto callback = changeCallback;
        callback(*this);
    }
}

// --- scrolling --------------------------------------------------------------------------------

int EditControl::verticalInset() {
    const int line = static_cast<int>(std::ceil(lineHeight()));
    return std::clamp((controlRect.height - line) / 2, 0, inset);
}

// Moves the view just far enough to keep the caret visible with some margin around it. Unlike
// scrollByDrag it calls scrollCallback even when nothing moved.
void EditControl::updateScroll() {
    const int w = visibleRect.width;
    const int h = visibleRect.height;
    const int viewWidth = std::max(w - 2 * inset, 0);
    const int viewHeight = std::max(h - 2 * verticalInset(), 0);
    const int line = static_cast<int>(std::ceil(lineHeight()));
    const int marginX = std::min(w / 4, 2 * line);
    const int marginY = std::min(h / 4, line);
    const Cell cell = caretCell();
    scrollX = std::max(scrollX, static_cast<int>(std::floor(cell.x + cell.width)) - viewWidth + marginX);
    scrollX = std::min(scrollX, static_cast<int>(std::floor(cell.x)) - marginX);
    scrollY = std::max(scrollY, static_cast<int>(std::floor(cell.y + cell.height)) - viewHeight + marginY);
    scrollY = std::min(scrollY, static_cast<int>(std::floor(cell.y)) - marginY);
    scrollX = std::max(scrollX, 0);
    scrollY = std::max(scrollY, 0);
    // Centered text has a negative offset, which moves it right: width 40 in a view of 92 gives
    // -26.
    if (centerHorizontally && viewWidth > layoutWidth + marginX / 2) scrollX = (layoutWidth - viewWidth) / 2;
    if (centerVertically && viewHeight > layoutHeight + marginY / 2) scrollY = (layoutHeight - viewHeight) / 2;
    // Only an upper limit, at least 0, so a negative centering offset stays.
    scrollX = std::min(scrollX, std::max(layoutWidth + marginX / 2 - viewWidth, 0));
    scrollY = std::min(scrollY, std::max(layoutHeight + marginY / 2 - viewHeight, 0));
    if (scrollCallback) {
        const auto callback = scrollCallback;
        callback(*this);
    }
}

// Scrolls while the pointer is dragged outside the field, faster the further out it is.
void EditControl::scrollByDrag(int x, int y) {
    const int w = visibleRect.width;
    const int h = visibleRect.height;
    const int viewWidth = std::max(w - 2 * inset, 0);
    const int viewHeight = std::max(h - 2 * verticalInset(), 0);
    const int line = static_cast<int>(std::ceil(lineHeight()));
    const int marginX = std::min(w / 4, 2 * line);
    const int marginY = std::min(h / 4, line);
    const int oldX = scrollX;
    const int oldY = scrollY;
    // A band of three pixels outside the edge does nothing. Beyond it a quarter of the distance is
    // added per call: x = -20 scrolls by -5, and -4 by -1.
    if (x < -3)
        scrollX += x / 4;
    else if (x >= controlRect.width + 4)
        scrollX += (x - controlRect.width) / 4;
    if (y < -3)
        scrollY += y / 4;
    else if (y >= controlRect.height + 4)
        scrollY += (y - controlRect.height) / 4;
    // Comes before the centering, since its lower limit of 0 would undo a negative offset.
    scrollX = std::clamp(scrollX, 0, std::max(layoutWidth + marginX / 2 - viewWidth, 0));
    scrollY = std::clamp(scrollY, 0, std::max(layoutHeight + marginY / 2 - viewHeight, 0));
    if (centerHorizontally && viewWidth > layoutWidth + marginX / 2) scrollX = (layoutWidth - viewWidth) / 2;
    if (centerVertically && viewHeight > layoutHeight + marginY / 2) scrollY = (layoutHeight - viewHeight) / 2;
    if ((scrollX != oldX || scrollY != oldY) && scrollCallback) {
        const auto callback = scrollCallback;
        callback(*this);
    }
}

// --- input ------------------------------------------------------------------------------------

bool EditControl::shiftHeld() { return service && service->platform().isKeyDown(Key::shift); }
bool EditControl::controlHeld() { return service && service->platform().isKeyDown(Key::control); }

void EditControl::hidePointer() {
    if (!service) return;
    service->currentCursor = &Window::MouseCursor::hidden;
    service->updateWindowCursor();
}

// Shows the caret at once and starts the blink period anew, so it stays visible while keys move
// it. A blink time of zero or less is raised to 1.
void EditControl::restartCaret() {
    caretShown = true;
    const int blink = Setting::SettingService::get().system.caretBlinkTime;
    caretTimer.set(static_cast<std::uint32_t>(std::max(blink, 1)), [this] {
        caretShown = !caretShown;
        drawCursor(caretShown);
    });
}

void EditControl::takeFocusAsClick() {
    if (wheelReceiver) wheelTarget = true;
    if (takesRightButton) rightButtonTarget = true;
    // A field that has the focus already does not take it again.
    if (!focused && service) service->takeFocus(*this);
}

// The anchor goes to the start, so a later Shift move keeps the text from the start selected. Code
// 1 in processCharacter also selects all, but leaves caret and anchor where they are.
void EditControl::selectAll() {
    caret = length;
    anchor = 0;
    selectionStart = 0;
    selectionEnd = length;
}

void EditControl::procLeftDown(int x, int y) {
    restartCaret();
    takeFocusAsClick();
    if (service) service->beginDrag(0, 0, &Window::MouseCursor::iBeam);
    // From field to layout pixels: x 30 with scroll offset 141 and inset 4 is 167.
    setCursorPosition(
        getTextPosition(static_cast<float>(x + scrollX - inset), static_cast<float>(y + scrollY - verticalInset())));
    if (service && service->isDoubleClick()) {
        selectWord(caret);
    } else if (shiftHeld()) {
        // The anchor is still the one from before the click, so Shift extends the selection to the
        // new caret.
        selectFromAnchor();
    } else {
        anchor = caret;
        clearSelection();
    }
    updateImePosition();
    procPaint();
}

void EditControl::procDrag(int x, int y) {
    // Scrolled first, so that the hit test below, with the pointer clamped to the edge, finds text
    // that has just come into view.
    scrollByDrag(x, y);
    const int cx = std::clamp(x, 0, controlRect.width);
    const int cy = std::clamp(y, 0, controlRect.height);
    setCursorPosition(
        getTextPosition(static_cast<float>(cx + scrollX - inset), static_cast<float>(cy + scrollY - verticalInset())));
    selectFromAnchor();
    procPaint();
}

void EditControl::procHover(int, int) {
    if (focused && service) service->currentCursor = &Window::MouseCursor::iBeam;
}

void EditControl::procWheel(int x, int y, int delta) {
    if (!wheelReceiver || !wheelReceiver->rect) return;
    // From this field's coordinates to the receiver's: with the field at 100 and the receiver at
    // 60, x 5 becomes 45.
    wheelReceiver->procWheel(x + rect->x - wheelReceiver->rect->x, y + rect->y - wheelReceiver->rect->y, delta);
}

// The callback has the first say, and a key it takes must not also type its character. Keys that
// move the caret leave the switch for the common end below; editing keys go through
// processCharacter, which has its own end.
bool EditControl::procKeyDown(unsigned key) {
    if (keyCallback && keyCallback(key)) {
        if (service) service->discardPendingCharacters();
        return true;
    }
    switch (key) {
    case Key::pageUp:
    case Key::pageDown: {
        const float view = static_cast<float>(std::max(visibleRect.height - 2 * verticalInset(), 0));
        // At least one line, also in a very low field: a view of 92 with lines of 16 gives 5. The
        // floor of 1 on the line height prevents a division by zero.
        const int lines = std::max(static_cast<int>(view / std::max(lineHeight(), 1.0f)), 1);
        if (key == Key::pageUp)
            editCursorUp(lines);
        else
            editCursorDown(lines);
        break;
    }
    case Key::end:
        if (controlHeld()) {
            caret = length;
        } else {
            const std::size_t next = text.find('\n', static_cast<std::size_t>(caret));
            caret = next == std::string::npos ? length : static_cast<int>(next);
        }
        break;
    case Key::home:
        if (controlHeld()) {
            caret = 0;
        } else {
            // Searching from the byte before the caret finds the break that opens this line, so a
            // caret at the line's start stays there. At 0 the subtraction would wrap round, hence
            // the test.
            const std::size_t before =
                caret > 0 ? text.rfind('\n', static_cast<std::size_t>(caret - 1)) : std::string::npos;
            caret = before == std::string::npos ? 0 : static_cast<int>(before) + 1;
        }
        break;
    case Key::left: caret = previousBoundary(std::clamp(caret, 0, length)); break;
    case Key::right: caret = nextBoundary(std::clamp(caret, 0, length)); break;
    case Key::up: editCursorUp(1); break;
    case Key::down: editCursorDown(1); break;
    case Key::insert:
        // Ctrl+Insert copies and Shift+Insert pastes, through the same codes as the letters.
        if (controlHeld()) return processCharacter(3);
        if (shiftHeld()) return processCharacter(22);
        return false;
    case Key::del:
        // The one deletion of Delete: no character follows its key.
        if (!shiftHeld() || controlHeld()) return processCharacter(127);
        // Shift+Delete cuts a selection; without one it deletes the character before the caret, as
        // code 8 does.
        return processCharacter(hasSelection() ? 24 : 8);
    default: return passCommandKey(key);
    }
    // Shift keeps the anchor and extends the selection; a plain move drops the selection and sets
    // the anchor anew.
    if (shiftHeld()) {
        selectFromAnchor();
    } else {
        anchor = caret;
        clearSelection();
    }
    restartCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    return true;
}

bool EditControl::passCommandKey(unsigned key) {
    if (!service || !service->seams.executeShortcut) return false;
    // The letters a field edits with under Ctrl: select all, copy, paste, cut, and the undo keys
    // of text editing.
    constexpr std::string_view editingLetters = "ACVXYZ";
    const bool functionKey = key >= 0x70 && key <= 0x7B; // F1 to F12
    const bool control = controlHeld();
    if (!functionKey && !control) return false;
    // These keys have to stay with the field, because their control characters, such as 3 for
    // copy, are handled in processCharacter.
    if (!functionKey && editingLetters.find(static_cast<char>(key)) != std::string_view::npos) return false;
    // Digits, letters and the function keys; the field keeps Space, Enter, Tab and the moving keys.
    const bool commandKey = functionKey || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    if (!commandKey) return false;
    unsigned modifiers = 0;
    if (control) modifiers |= Window::ShortcutControl;
    if (shiftHeld()) modifiers |= Window::ShortcutShift;
    // The command may end this field (a project opened anew): nothing of it is touched afterwards.
    const auto run = service->seams.executeShortcut;
    auto* mouse = service;
    // When no command took the key, false leaves it to the field, and its character is not
    // discarded.
    if (!run(key, modifiers)) return false;
    mouse->discardPendingCharacters();
    return true;
}

bool EditControl::procChar(char16_t unit) {
    // A pair of surrogates is one code point, joined and filtered once.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Nothing is typed until the second half comes.
        pendingHigh_ = unit;
        return true;
    }
    char32_t code = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!pendingHigh_) return true; // a lone low half: nothing to type
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((static_cast<char32_t>(pendingHigh_) - 0xD800) << 10) + (unit - 0xDC00);
    }
    // Cleared for an ordinary character too, so a high half without its partner is forgotten.
    pendingHigh_ = 0;
    return processCharacter(code);
}

// Returns false only for Tab with no other member to go to; other codes count as handled even when
// they change nothing.
bool EditControl::processCharacter(char32_t code) {
    // Copied before the switch, because a cut deletes the selection there. Code 3 then ends in the
    // default case with no edit. Without a selection the clipboard keeps its content.
    if ((code == 3 || code == 24) && hasSelection())
        System::Clipboard::setText(std::string_view(text).substr(
            static_cast<std::size_t>(selectionStart), static_cast<std::size_t>(selectionEnd - selectionStart)));
    switch (code) {
    case 1:
        selectionStart = 0;
        selectionEnd = length;
        updateScroll();
        procPaint();
        hidePointer();
        return true;
    case 8:
        if (hasSelection())
            deleteRange(selectionStart, selectionEnd);
        else
            deleteBackChar();
        afterEdit();
        return true;
    case 9:
        if (group) {
            const List& members = *group;
            const auto self = std::find(members.begin(), members.end(), this);
            if (members.size() <= 1 || self == members.end()) return false;
            const long n = static_cast<long>(members.size());
            const long at = self - members.begin();
            const long direction = shiftHeld() ? -1 : 1;
            // Tries the other members in turn, going round at the ends, and stops before it
            // reaches itself.
            for (long k = 1; k < n; ++k) {
                // The remainder of a negative number is negative in C++, so n is added: from 0
                // backwards among three members, (-1 % 3 + 3) % 3 is 2.
                EditFocusGroup* member = members[static_cast<std::size_t>(((at + direction * k) % n + n) % n)];
                if (!member->canFocus()) continue;
                // This field gives up the focus and stops its caret before the other one starts
                // its own.
                setFocus(false);
                member->setFocus(true);
                return true;
            }
            return false;
        }
        break; // typed like any character
    case 22: {
        std::string pasted;
        // The selection is deleted only when the clipboard has text to put in its place.
        if (System::Clipboard::getText(pasted)) {
            if (hasSelection()) deleteRange(selectionStart, selectionEnd);
            insertText(pasted);
        }
        afterEdit();
        return true;
    }
    case 24:
        if (hasSelection()) deleteRange(selectionStart, selectionEnd);
        afterEdit();
        return true;
    // Enter goes on as a line break and passes through the filter like other characters.
    case 13: code = '\n'; break;
    default:
        if (code < 32) return true; // consumed and ignored
        break;
    }
    if (code == 127) {
        if (hasSelection()) {
            deleteRange(selectionStart, selectionEnd);
        } else if (controlHeld()) {
            // Ctrl+Delete removes the rest of the line but not its break, so at the end of a line
            // nothing goes.
            const std::size_t next = text.find('\n', static_cast<std::size_t>(caret));
            deleteRange(caret, next == std::string::npos ? length : static_cast<int>(next));
        } else {
            deleteChar();
        }
    } else {
        // The selection goes first, whether or not the filter then lets the character in.
        if (hasSelection()) deleteRange(selectionStart, selectionEnd);
        if (passesFilter(code)) {
            std::string bytes;
            Platform::Text::appendUtf8(bytes, code);
            caret = boundaryAtOrAfter(caret);
            text.insert(static_cast<std::size_t>(caret), bytes);
            // The caret moves by the encoded size, three bytes for "あ".
            caret += static_cast<int>(bytes.size());
            updateLayout();
        }
    }
    afterEdit();
    return true;
}

// The string goes in as one edit, with one call of changeCallback. Surrogate pairs are joined; a
// half without its partner becomes U+FFFD.
bool EditControl::procString(const std::u16string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char32_t code = value[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (value[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        Platform::Text::appendUtf8(bytes, code);
    }
    if (hasSelection()) deleteRange(selectionStart, selectionEnd);
    insertText(bytes);
    afterEdit();
    return true;
}

void EditControl::procFocusLost(Window::WindowMouse*) {
    if (wheelReceiver) wheelTarget = false;
    if (takesRightButton) rightButtonTarget = false;
    // The field's own menu takes the window's keyboard while it runs; its command works on the
    // selection, which stays.
    if (!ownMenuOpen_) {
        anchor = caret;
        clearSelection();
    }
    // The timer would go on drawing the caret of a field that no longer has the focus.
    caretTimer.clear();
    procPaint();
}

void EditControl::setFocus(bool focus) {
    if (!focus) {
        // The service calls procFocusLost on the field that holds the focus. A field without it is
        // cleaned up directly, so both ways end in the same state.
        if (service && service->focus() == this) {
            service->releaseFocus(nullptr); // tells procFocusLost
        } else {
            procFocusLost(nullptr);
        }
        return;
    }
    restartCaret();
    takeFocusAsClick();
    procPaint();
}

bool EditControl::canFocus() { return visible && enabled; }

void EditControl::procRightDown(int, int) {
    if (service && service->pressedObject()) service->pressedObject()->pressed = true;
    Window::PopupMenu menu;
    addMenuItems(menu);
    showMenu(menu);
}

void EditControl::showMenu(Window::PopupMenu& menu) {
    const bool hadFocus = focused;
    ownMenuOpen_ = true;
    // Tells the catch block whether the closing step has run. After it the command may have ended
    // the field, so its members must not be written again.
    bool closed = false;
    try {
        // Once the menu is down and before its command runs (the command may end the field).
        menu.show([this, hadFocus, &closed] {
            closed = true;
            ownMenuOpen_ = false;
            // The focus is taken back only if the field had it before the menu and lost it
            // meanwhile.
            if (!hadFocus || focused) return;
            restartCaret();
            takeFocusAsClick();
            procPaint();
        });
    } catch (...) {
        if (!closed) ownMenuOpen_ = false;
        throw;
    }
}

void EditControl::addMenuItems(Window::PopupMenu& menu) {
    // Each item keeps its own copy of the flag, so the check works after the field is gone.
    const std::shared_ptr<bool> alive = alive_;
    const auto item = [&](const char* caption, char32_t code) {
        menu.insertItem(caption, [this, alive, code] {
            if (*alive) processCharacter(code);
        });
    };
    if (hasSelection()) {
        item("切り取り", 24);
        item("コピー", 3);
    }
    item("貼り付け", 22);
    if (hasSelection())
        item("削除", 127);
    else
        item("すべてを選択", 1);
}

// --- input method -----------------------------------------------------------------------------

void EditControl::setImeArea() {
    if (!service) return;
    const Cell cell = caretCell();
    // The inverse of the hit test: the layout position less the scroll offset, plus the inset and
    // the field's own place.
    const int x = controlRect.x + static_cast<int>(std::lround(cell.x)) - scrollX + inset;
    const int y = controlRect.y + static_cast<int>(std::lround(cell.y)) - scrollY + verticalInset() + 1;
    service->platform().setInputMethodArea(x, y, 1, static_cast<int>(std::ceil(cell.height)));
}

void EditControl::updateImePosition() {
    // A field without the focus must not move the area that belongs to another.
    if (!service || service->focus() != this || !service->imeState().associated) return;
    setImeArea();
}

bool EditControl::procFocusIme(Window::ImeState& state) {
    if (!service) return false;
    // The state outlives this call, so the input method is associated only if it was not before.
    if (!state.associated) {
        state.associated = true;
        service->platform().associateInputMethod(true);
    }
    setImeArea();
    // The input method draws its composition itself; the font it was last told is kept here as
    // the family and the negative pixel size, compared before it is told again.
    const std::string font =
        textFormat->getName() + "," + std::to_string(-static_cast<int>(std::ceil(textFormat->getSize())));
    if (state.compositionFont != font) state.compositionFont = font;
    return true;
}

// --- painting ---------------------------------------------------------------------------------

void EditControl::beginDrawSubArea(Media::DrawAreaScope& scope, int left, int top, int right, int bottom) {
    // The edges are relative to the field. They are first limited to the field and then to its
    // visible part: with the field at 100 and the visible part from 120, a left edge of 4 gives
    // 120.
    const auto clampInto = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    const int x0 = std::max(controlRect.x + clampInto(left, 0, controlRect.width), visibleRect.x);
    const int y0 = std::max(controlRect.y + clampInto(top, 0, controlRect.height), visibleRect.y);
    const int x1 = std::min(controlRect.x + clampInto(right, 0, controlRect.width), visibleRect.x + visibleRect.width);
    const int y1 =
        std::min(controlRect.y + clampInto(bottom, 0, controlRect.height), visibleRect.y + visibleRect.height);
    // When nothing is visible the far edge is raised to the near one, for an empty area and not a
    // negative size.
    beginDrawArea(scope, x0, y0, std::max(x0, x1), std::max(y0, y1), true);
}

void EditControl::drawLayout(cairo_t* cr, float x, float y) {
    cairo_pattern_t* ink = Window::styleBrush(Window::BrushSet::text);
    if (!cr || !ink) return;
    cairo_save(cr);
    cairo_set_source(cr, ink);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

void EditControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState()) return;
    Media::DrawAreaScope outer;
    beginDrawArea(outer, visibleRect.x, visibleRect.y, visibleRect.x + visibleRect.width,
                  visibleRect.y + visibleRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    fillRectangle(0, 0, visibleRect.width, visibleRect.height, Window::styleBrush(backgroundBrush));
    // Negative when the left or top part is out of sight: field at 100 and visible from 120 give
    // -20, so that side of the border falls outside the area.
    const int dx = controlRect.x - visibleRect.x;
    const int dy = controlRect.y - visibleRect.y;
    drawRectangle(dx, dy, dx + controlRect.width, dy + controlRect.height,
                  Window::styleBrush(focused ? Window::BrushSet::borderFocus : Window::BrushSet::border), 2);
    {
        // The block closes the inner area before the caret opens one of its own. Inside it,
        // scrolled text cannot run over the inset and the border.
        Media::DrawAreaScope inner;
        beginDrawSubArea(inner, inset, verticalInset(), controlRect.width - inset,
                         controlRect.height - verticalInset());
        // Drawn before the text, which would be covered otherwise.
        drawSelectRange();
        drawLayout(context(), static_cast<float>(controlRect.x - scrollX + inset),
                   static_cast<float>(controlRect.y - scrollY + verticalInset()));
    }
    drawCursor(true);
}

void EditControl::drawSelectRange() {
    cairo_t* cr = context();
    cairo_pattern_t* ink = Window::styleBrush(textSelectBrush);
    if (!hasSelection() || hitTestCapacity <= 0 || !cr || !ink) return;
    const double originX = controlRect.x - scrollX + inset;
    const double originY = controlRect.y - scrollY + verticalInset();
    cairo_save(cr);
    cairo_set_source(cr, ink);
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        // In a do-while loop, continue goes to the condition, so the iterator still moves on to
        // the next line.
        if (line->start_index > selectionEnd || line->start_index + line->length < selectionStart) continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int* ranges = nullptr;
        int count = 0;
        // The selection is cut to the line: 3 to 12 on a line from 5 to 10 gives 5 to 10. A line
        // with mixed writing directions can give several ranges, each a pair of left and right
        // edges; the array is ours to free.
        pango_layout_line_get_x_ranges(line, std::max(selectionStart, line->start_index),
                                       std::min(selectionEnd, line->start_index + line->length), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            const double left = static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
            const double right = static_cast<double>(ranges[2 * i + 1]) / PANGO_SCALE;
            cairo_rectangle(cr, originX + left, originY + static_cast<double>(logical.y) / PANGO_SCALE, right - left,
                            static_cast<double>(logical.height) / PANGO_SCALE);
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // One fill for all the rectangles together.
    cairo_fill(cr);
    cairo_restore(cr);
}

void EditControl::drawCursor(bool shown) {
    if (!focused || !visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState()) return;
    const Cell cell = caretCell();
    const int x = static_cast<int>(std::floor(cell.x));
    const int y = static_cast<int>(std::lround(cell.y));
    const int h = static_cast<int>(std::lround(cell.height));
    Media::DrawAreaScope scope;
    const int top = verticalInset();
    // The area is one pixel wide and as high as the caret, so the whole layout can be drawn again
    // below to restore the text there and nowhere else.
    beginDrawSubArea(scope, x - scrollX + inset, y - scrollY + top, x - scrollX + inset + 1, y + h - scrollY + top);
    if (!context()) return;
    if (shown) {
        fillRectangle(0, 0, 1, h, Window::styleBrush(Window::BrushSet::text));
    } else {
        // What the caret covered: the background and the text under it.
        fillRectangle(0, 0, 1, h, Window::styleBrush(backgroundBrush));
        drawLayout(context(), static_cast<float>(controlRect.x - scrollX + inset),
                   static_cast<float>(controlRect.y - scrollY + verticalInset()));
    }
}

} // namespace Control
