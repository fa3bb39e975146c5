/*
 * Shows a slice of the logger's view store in a scrollable panel. The timer check compares the
 * logger's change count with the last one seen, jumps to the newest line and has the panel clamp
 * the position and repaint; painting copies the visible slice first and lays it out afterwards.
 * The view's `first` is the state shared by timer, scroll bar and drag: each sets it and then
 * calls clampScroll, which passes it on to the bar. Lambda names are shortened when lines are
 * painted or copied, so the store keeps the full text.
 */
#include "ui/dialogs/log_component.h"

#include "foundation/logger.h"
#include "foundation/setting_service.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_format.h"
#include "media/resource/text_layout.h"
#include "platform/gtk/clipboard.h"
#include "platform/text/utf8.h"
#include "ui/dialogs/log_setting_dialog.h"
#include "ui/window/brush_set.h"
#include "ui/window/handle_table.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Component {
namespace {

constexpr const char* logTitle = "ログ表示";
constexpr const char* logHeader = "ログ";
constexpr std::uint32_t checkIntervalMs = 200;
constexpr std::size_t logFontIndex = 9; // "Log" of the shared text formats

// The "Log" font of the shared resources, or one of our own where they are not built (a window
// without the GPU services in tests).
Resource::TextFormat& logFont() {
    if (Resource::ResourceService::exists()) return Resource::ResourceService::get().textFormats[logFontIndex];
    // Static because the view keeps a reference to the font for its whole life.
    static Resource::TextFormat own(
        [](Resource::TextFormat::Pointer& slot) { slot = Resource::TextFormat::createFromStyle("Log"); });
    return own;
}

// A style size of 0 or less gives 20, so the bar keeps a usable width.
int scrollBarWidth() { return Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 20; }

} // namespace

namespace {

// "<lambda", at least one character, ">::operator ()": each leftmost one, with as few characters
// between as there can be, becomes "<lambda>". One pass: a log line may be long (a script's), and
// a backtracking matcher would recurse once per character behind an opening that never closes.
std::wstring shortenAngleLambdas(const std::wstring& codes) {
    static const std::wstring open = L"<lambda", close = L">::operator ()";
    std::wstring out;
    std::size_t from = 0;
    for (std::size_t at = codes.find(open); at != std::wstring::npos; at = codes.find(open, from)) {
        // The extra 1 demands a character between the two parts. In "a<lambda_1a>::operator ()(x)"
        // the opening is at 1, the search starts at 9 and finds the close at 11, which gives
        // "a<lambda>(x)".
        const std::size_t end = codes.find(close, at + open.size() + 1);
        if (end == std::wstring::npos) break; // no later opening closes either
        out.append(codes, from, at - from);
        out += L"<lambda>";
        from = end + close.size();
    }
    out.append(codes, from);
    return out;
}

// "{lambda(", as few characters as possible, ")#", digits, "}", and "::operator()" when it follows.
std::wstring shortenBraceLambdas(const std::wstring& codes) {
    static const std::wstring open = L"{lambda(", call = L"::operator()";
    std::wstring out;
    std::size_t from = 0;
    std::size_t close = 0, closeEnd = 0; // the first whole ")#N}" at or behind `close`
    bool known = false;
    for (std::size_t at = codes.find(open); at != std::wstring::npos; at = codes.find(open, from)) {
        const std::size_t first = at + open.size();
        if (!known || close < first) {
            known = true;
            close = std::wstring::npos;
            // A ")#" without digits and "}" behind it is passed over. In "{lambda(void
            // (*)(int))#12}" the inner parentheses are skipped because no "#" follows them, and
            // the match is the ")#12}" at the end.
            for (std::size_t p = codes.find(L")#", first); p != std::wstring::npos; p = codes.find(L")#", p + 1)) {
                std::size_t q = p + 2;
                while (q < codes.size() && codes[q] >= L'0' && codes[q] <= L'9') ++q;
                // At least one digit is required: q must have moved past p + 2.
                if (q > p + 2 && q < codes.size() && codes[q] == L'}') {
                    close = p;
                    closeEnd = q + 1;
                    break;
                }
            }
        }
        if (close == std::wstring::npos) break;
        std::size_t end = closeEnd;
        // closeEnd is at most the length of the text, so compare does not throw; at the very end
        // it compares an empty rest and finds no call part.
        if (codes.compare(end, call.size(), call) == 0) end += call.size();
        out.append(codes, from, at - from);
        out += L"<lambda>";
        from = end;
    }
    out.append(codes, from);
    return out;
}

} // namespace

std::string normalizeLambdaNames(std::string_view text) {
    // One compiler writes "<lambda_1a2b>::operator ()", another "{lambda(int)#1}::operator()"; the
    // parameter list may hold parentheses of its own, so it ends at the first ")#N}". A name never
    // spans a line break.
    const std::wstring codes = Platform::Text::toCodePoints(text);
    std::wstring out;
    // The bound includes codes.size(), where substr still gives an empty string. For "ab\n" the
    // first pass copies "ab" and the break, the second handles the empty rest at 3, and from = 4
    // ends the loop. "\r\n" counts as two breaks with an empty line between, and both are kept.
    for (std::size_t from = 0; from <= codes.size();) {
        const std::size_t lineEnd = std::min(codes.find_first_of(L"\r\n\u2028\u2029", from), codes.size());
        out += shortenBraceLambdas(shortenAngleLambdas(codes.substr(from, lineEnd - from)));
        if (lineEnd < codes.size()) out += codes[lineEnd];
        from = lineEnd + 1;
    }
    return Platform::Text::fromCodePoints(out);
}

std::string logCopyText(const Logger& log) {
    std::string text;
    // One read covers the whole store, so the copy is a single consistent state of the log.
    log.readViewLines([&](const std::deque<Logger::ViewLine>& stored, std::uint32_t) {
        for (const auto& line : stored) {
            text += normalizeLambdaNames(line.text);
            text += "\r\n";
        }
    });
    return text;
}

LogViewControl::LogViewControl(LogComponent& panel, Window::LayoutFrame& layoutFrame, int x, int y, int width,
                               int height)
    : WindowControlRenderTarget(layoutFrame, x, y, width, height), owner(panel), font_(logFont()) {
    // Rounded up so that neighbouring lines do not overlap, and at least 1 because procMove and
    // the panel's drag divide by it.
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(font_.getHeight())));
}

LogViewControl::~LogViewControl() {
    try {
        setTimerRunning(false);
    } catch (...) {
        // A timer that cannot be disarmed still leaves the table; its descriptor closes with it.
    }
}

// Does nothing when the state already fits, so procMove can call it after each layout without
// registering the timer twice.
void LogViewControl::setTimerRunning(bool run) {
    if (run == timerRunning_) return;
    if (run) {
        timer_.setInterval(checkIntervalMs);
        owner.handles.registerHandle(timer_, [this] { checkLogChange(); });
    } else {
        // The handle leaves the table before the timer is cleared, the reverse of the order used
        // for starting.
        owner.handles.unregisterHandle(timer_);
        timer_.clear();
    }
    // Set last: if a step above throws, the old state stands and the next call tries again.
    timerRunning_ = run;
}

void LogViewControl::procMove() {
    // The extra line is the one cut off at the top edge: a height of 100 with lines of 16 gives 6
    // + 1 = 7.
    visibleLines = controlRect.height / lineHeight_ + 1;
    setTimerRunning(!owner.isHidden() && visible && controlRect.width > 0 && controlRect.height > 0);
}

void LogViewControl::checkLogChange() {
    // Logging during playback never repaints: the view catches up at the first check after it.
    if (owner.playing && owner.playing()) return;
    // The count is taken before the lines are read. A line logged in between is then at worst
    // refreshed twice; the other way round it could be missed until the next change.
    const std::uint32_t count = owner.log.changeCount();
    if (count == lastChangeCount) return;
    lastChangeCount = count;
    owner.log.readViewLines([&](const std::deque<Logger::ViewLine>& stored, std::uint32_t) {
        // Deliberately past the end, for clampScroll to pull back: with 100 lines and 21 visible,
        // first goes from 100 to 79, which puts the newest line at the bottom.
        total = first = static_cast<int>(stored.size());
    });
    owner.clampScroll();
    owner.procPaint();
}

// Copies the texts so that layout and drawing happen after the store has been read. The type is
// kept as a pointer and must outlive `lines`.
void LogViewControl::copyVisibleLines() {
    lines.clear();
    owner.log.readViewLines([&](const std::deque<Logger::ViewLine>& stored, std::uint32_t) {
        const int n = static_cast<int>(stored.size());
        total = n;
        const int start = std::max(0, n - first - visibleLines);
        const int end = std::min(n, start + visibleLines);
        for (int i = start; i < end; ++i) {
            const auto& line = stored[static_cast<std::size_t>(i)];
            lines.emplace_back(line.type, line.text);
        }
    });
}

void LogViewControl::procPaint() {
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    fillRectangle(0, 0, controlRect.width, controlRect.height,
                  Window::WindowService::get().brushes()[Window::BrushSet::background]);
    copyVisibleLines();
    cairo_t* cr = context();
    if (!cr) return;
    PangoFontDescription* format = font_.get();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& [type, text] = lines[k];
        Resource::TextLayout layout(format, normalizeLambdaNames(text));
        const int height = static_cast<int>(std::ceil(layout.getSize().height));
        // Line k has its bottom edge k line heights above the view's bottom, whatever its own
        // height, so a taller text grows upwards.
        const int y = controlRect.height - static_cast<int>(k) * lineHeight_ - height;
        if (y + height <= 0) break; // the rest lies above the view
        // The colour is read as 0xRRGGBB, 0xff8000 giving 1.0, 128/255 and 0; a line without a
        // type is white.
        const std::uint32_t colour = type ? type->colour : 0xffffff;
        cairo_save(cr);
        cairo_set_source_rgba(cr, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0,
                              1.0);
        cairo_move_to(cr, originX_, originY_ + y);
        pango_cairo_show_layout(cr, layout.get());
        cairo_restore(cr);
    }
}

const Window::WindowClient::DefaultLayout LogComponent::defaultLayout{0.0f, 0.7f, 1.0f, 1.0f, 4, false};

LogComponent::LogComponent(Logger& logger, PlayingQuestion playingNow)
    : WindowClientRenderTarget(logTitle, "Window.log", defaultLayout),
      log(logger),
      handles(Window::WindowService::get().handles()),
      playing(std::move(playingNow)) {
    build();
}

LogComponent::LogComponent(Window::PanelHost& host, Window::HandleTable& table, Logger& logger,
                           PlayingQuestion playingNow)
    : WindowClientRenderTarget(host, logTitle, "Window.log", defaultLayout),
      log(logger),
      handles(table),
      playing(std::move(playingNow)) {
    build();
}

// The view goes first: its destructor takes the timer out of `handles` through the panel, which is
// still whole here.
LogComponent::~LogComponent() {
    view.reset();
    scrollBar.reset();
    header.reset();
}

// Both constructors call this after log, handles and playing are set, because the view reaches the
// handle table and the logger through its owner.
void LogComponent::build() {
    contextMenuTarget = true;
    rightButtonTarget = true;
    wheelTarget = true;
    frame.depth = depth;
    // The frame refers to clientRect by address, so a later relayout sees the panel's current
    // rectangle without the frame being set again.
    frame.source = &clientRect;
    frame.clip = &clientRect;
    Window::relayoutChildren(frame);
    header = std::make_unique<Control::TitleHeaderControl>(frame, logHeader);
    const int top = header->placement.height;
    const int bar = scrollBarWidth();
    scrollBar = std::make_unique<Control::ScrollBarControl>(frame, -bar, top, bar);
    scrollBar->step = wheelLines;
    // The handler uses `view`, which is created only below, so the bar must not report a change
    // before then.
    scrollBar->changeHandler = [this](Control::ScrollBarControl&, int position) {
        view->first = position;
        clampScroll();
        procPaint();
    };
    view = std::make_unique<LogViewControl>(*this, frame, 0, top, -bar, 0);
    // Has to precede clampScroll, which needs the view's count of visible lines for its real size.
    Window::relayoutChildren(frame);
    clampScroll();
}

void LogComponent::clampScroll() {
    LogViewControl& v = *view;
    // Never above the newest line at the bottom; with fewer lines than fit, the oldest sits as high
    // as the newest at the bottom allows, so a drag cannot push every line out of the view.
    const int newestAtBottom = v.total - v.visibleLines;
    // With 100 lines and 21 visible, first stays within 0 to 79. With 5 lines both limits are -16,
    // so the position is fixed and the newest line stays at the bottom.
    v.first = std::max(std::min(v.first, newestAtBottom), std::min(newestAtBottom, 0));
    // An empty log has total - 1 = -1; the min and max then give the range -1 to 0 instead of a
    // reversed one.
    scrollBar->minimum = std::min(0, v.total - 1);
    scrollBar->maximum = std::max(0, v.total - 1);
    scrollBar->setPosition(v.first, v.first + v.visibleLines - 1);
}

// Takes the whole store, not just the lines in view.
void LogComponent::copyLog() { System::Clipboard::setText(logCopyText(log)); }

void LogComponent::clearLog() {
    log.clearViewLines();
    // Painted here because clearing keeps the change count, so the timer's check would see nothing
    // new.
    procPaint();
}

void LogComponent::showLogSettings() {
    Dialog::LogSettingDialog dialog;
    dialog.title = "ログの設定";
    dialog.show();
}

void LogComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    Window::paintChildren(frame);
}

void LogComponent::procMove() {
    // Layout first: clampScroll works with the visibleLines that the view's procMove counts from
    // its new size.
    Window::relayoutChildren(frame);
    clampScroll();
}

void LogComponent::procRightDown(int x, int y) {
    pressed = true;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeNorthSouth);
    dragFirst = scrollBar->first;
}

void LogComponent::procDrag(int, int y) {
    // Positive y leads to older lines: dragFirst 50, y 40 and a line height of 16 give 50 - 2 =
    // 48. Working from the position at the press keeps the remainders of the division from adding
    // up over the drag.
    view->first = dragFirst - y / view->lineHeight();
    clampScroll();
    procPaint();
}

void LogComponent::procWheel(int x, int y, int delta) {
    // Converts the point from the panel's client area to the bar's own origin, so the wheel
    // scrolls wherever it is turned over the panel.
    scrollBar->procWheel(x + clientRect.x - scrollBar->controlRect.x, y + clientRect.y - scrollBar->controlRect.y,
                         delta);
}

void LogComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    menu.insertItem("ログをコピー", [this] { copyLog(); });
    menu.insertItem("ログをクリア", [this] { clearLog(); });
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, "オプション");
        options.insertItem("ログの設定", [this] { showLogSettings(); });
    }
    menu.insertSeparator();
    procWindowMenu(menu);
    menu.show();
}

} // namespace Component
