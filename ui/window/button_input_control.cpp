/*
 * Shows a text value as a button that gives way to an in-place editor, and ties a scroll bar to a
 * text editor. A press calls showEdit, which swaps the two children; each edit then reaches
 * onEditChange, which passes matching text to setText and so to changeCallback. The active flag
 * pairs beginCallback with endCallback around a run of changes. The scroll bar and its editor
 * update each other through callbacks that the bar installs and removes.
 */
#include "ui/window/button_input_control.h"

#include "platform/text/utf8.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Control {
namespace {} // namespace

ButtonInputControl::ButtonInputControl(Window::WindowControl& parent, int x, int width)
    : WindowControlRenderTarget(parent, x, 0, width, 0), textFormat(&controlTextFormat(0)) {
    button = std::make_unique<Button>(*this);
    // The editor opens and closes itself through this callback, so both ways of switching go
    // through showEdit.
    edit = std::make_unique<Edit>(*this, *textFormat, [this](bool open) { showEdit(open); });
    edit->changeCallback = [this](EditControl&) { onEditChange(); };
}

// The children go while the owner's members still exist, because both refer back to the owner.
ButtonInputControl::~ButtonInputControl() {
    edit.reset();
    button.reset();
}

void ButtonInputControl::procMove() {
    if (!button) return;
    for (Window::WindowControl* child : std::initializer_list<Window::WindowControl*>{button.get(), edit.get()}) {
        // The child's position is brought up to date first, so that its procMove works from the
        // new one.
        child->updatePosition();
        child->procMove();
    }
}

void ButtonInputControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0) return;
    Window::paintChildren(*this);
}

// An invalid pattern makes the regex constructor throw. The present value is not checked again; a
// new pattern counts from the next setText or edit.
void ButtonInputControl::setInputPattern(std::wstring_view pattern) {
    if (pattern.empty())
        inputPattern.reset();
    else
        inputPattern.emplace(pattern.begin(), pattern.end());
}

// The group may be null when only the answer matters. With the pattern ([0-9]+)px, the text 12px
// gives 12, while 12p or a12px fails, since the whole text has to match.
bool ButtonInputControl::matches(std::string_view text, std::string* group) const {
    if (!inputPattern) {
        if (group) *group = std::string(text);
        return true;
    }
    // Matching runs on code points, so a dot in the pattern takes a whole character and not one
    // byte of its UTF-8 form.
    const std::wstring codes = Platform::Text::toCodePoints(text);
    std::wsmatch match;
    if (!std::regex_match(codes, match, *inputPattern)) return false;
    // A pattern without a group, or whose first group took no part in the match, gives an empty
    // text.
    if (group)
        *group = match.size() > 1 && match[1].matched ? Platform::Text::fromCodePoints(match[1].str()) : std::string();
    return true;
}

bool ButtonInputControl::setText(std::string_view text, bool writeBack, bool notify) {
    std::string group;
    valueText = matches(text, &group) ? group : defaultText;
    // Left out while typing, where the text comes from the editor itself.
    if (writeBack) edit->setText(valueText);
    if (notify && changeCallback) {
        const Callback callback = changeCallback;
        callback(*this);
    }
    return true;
}

void ButtonInputControl::showEdit(bool open) {
    // Ends the run of changes on opening as well as on closing. The flag falls before the
    // callback, so a nested showEdit does not report the end twice.
    if (active) {
        active = false;
        if (endCallback) {
            const Callback callback = endCallback;
            callback(*this);
        }
    }
    if (open) {
        button->visible = false;
        edit->visible = true;
        // Reloads the accepted value, which drops any unmatched text left from the last time.
        edit->setText(valueText);
        edit->beginTyping();
        edit->takeFocusAsClick();
    } else {
        button->visible = true;
        edit->visible = false;
        edit->dropFocus();
    }
    edit->procPaint();
    button->procPaint();
}

// The first change since opening raises active and calls beginCallback, so opening and closing
// without an edit calls neither begin nor end. Text that does not match leaves the last accepted
// value standing.
void ButtonInputControl::onEditChange() {
    if (!active) {
        active = true;
        if (beginCallback) {
            const Callback callback = beginCallback;
            callback(*this);
        }
    }
    if (edit->text.empty() && !defaultText.empty()) setText(defaultText, false, true);
    if (!matches(edit->text, nullptr)) return; // ignored while typing
    setText(edit->text, false, true);
}

ButtonInputControl::Button::Button(ButtonInputControl& owner) : ButtonControl(owner, 0, 0, 0, 0), owner_(owner) {}

// Opens the editor in place of the base behaviour, so a clickHandler set on this button is not run
// by a press.
void ButtonInputControl::Button::procLeftDown(int, int) { owner_.showEdit(true); }

void ButtonInputControl::Button::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    // Disabled, the button is a plain area without its text.
    if (!enabled) {
        fillRectangle(0, 0, width, height, Window::styleBrush(Window::BrushSet::grouping));
        return;
    }
    fillRectangle(0, 0, width, height,
                  Window::styleBrush(pressed   ? Window::BrushSet::borderFocus
                                     : hovered ? Window::BrushSet::buttonBodyHover
                                               : Window::BrushSet::buttonBody));
    cairo_t* cr = context();
    cairo_pattern_t* ink = Window::styleBrush(Window::BrushSet::text);
    if (!cr || !ink) return;
    const std::string& shown = owner_.valueText.empty() ? owner_.placeholderText : owner_.valueText;
    Resource::TextLayout text(owner_.textFormat->get(), shown);
    const Resource::TextSize size = text.getSize();
    cairo_save(cr);
    cairo_set_source(cr, ink);
    // The text size is rounded up to whole pixels before centring: 30.4 in a width of 80 counts as
    // 31 and starts at 24.
    cairo_move_to(cr, originX_ + (width - static_cast<int>(std::ceil(size.width))) / 2,
                  originY_ + (height - static_cast<int>(std::ceil(size.height))) / 2);
    pango_cairo_show_layout(cr, text.get());
    cairo_restore(cr);
}

EditScrollBarControl::EditScrollBarControl(Window::WindowControl& parent, EditControl& edit, int x, int width)
    : ScrollBarControl(parent, x, 0, width, 0), edit_(edit) {
    edit_.wheelReceiver = this;
    // One step is two lines, each rounded up: a line height of 17.2 gives 36.
    step = 2 * static_cast<int>(std::ceil(edit_.lineHeight()));
    edit_.scrollCallback = [this](EditControl&) { update(); };
    changeHandler = [this](ScrollBarControl&, int wanted) {
        edit_.scrollY = wanted;
        edit_.procPaint();
        update();
    };
    update();
}

// The editor must outlive the bar, since it is reached here. The callback holds a pointer to this
// bar and has to go; the wheel receiver is cleared only if no other control has taken it over.
EditScrollBarControl::~EditScrollBarControl() {
    if (edit_.wheelReceiver == this) edit_.wheelReceiver = nullptr;
    edit_.scrollCallback = nullptr;
}

void EditScrollBarControl::update() {
    const int h = edit_.visibleRect.height;
    const int view = std::max(h - 2 * edit_.verticalInset(), 0);
    // Adds room below the text of one line, but at most a quarter of the height. With h 100, inset
    // 4, line height 17.2 and a layout of 300, view is 92, margin 18 and total 318. Without any
    // view the range is empty.
    const int margin = std::min(h / 4, static_cast<int>(std::ceil(edit_.lineHeight())));
    const int total = view > 0 ? margin + edit_.layoutHeight : 0;
    minimum = std::min(total, 0);
    maximum = std::max(total, 0);
    setPosition(first, last);
    setPosition(edit_.scrollY, edit_.scrollY + view);
    procPaint();
}

} // namespace Control
