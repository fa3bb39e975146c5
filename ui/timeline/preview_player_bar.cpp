/*
 * Lays out the player bar, runs its buttons and menus, and keeps its display in step with the
 * current scene. Clicks go through press and seeks through the track bar's handler to the player
 * or the edit service; the display comes back separately through update, which compares the scene
 * with what is shown and repaints only the differences. While the scene plays, the shown frame is
 * the playback frame, otherwise the cursor. The volume and zoom buttons work by dragging from the
 * value held at the press, and write straight to the player and the preview.
 */
#include "ui/timeline/preview_player_bar.h"

#include <algorithm>
#include <cmath>

#include "foundation/event_service.h"
#include "foundation/format.h"
#include "foundation/string_util.h"
#include "media/resource/resource_service.h"
#include "media/resource/text_layout.h"
#include "media/xaudio2_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/movie_player.h"
#include "ui/timeline/preview_edit_component.h"
#include "ui/window/bitmap_set.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/layout_control.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/tool_tips.h"
#include "ui/window/track_bar_control.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

constexpr const char* playText = "プレビュー再生";
constexpr const char* pauseText = "プレビュー一時停止";

// Indexed by PlayerNavigateControl::Button, as is icons below: a new or moved button needs the
// same change in the enum and in both tables.
constexpr std::array<const char*, 8> toolTips{
    playText,
    "プレビュー停止",
    "前のフレームに移動",
    "次のフレームに移動",
    "前のセクションに移動",
    "次のセクションに移動",
    "範囲選択の開始フレームに設定",
    "範囲選択の終了フレームに設定",
};

constexpr std::array<Window::Icon, 8> icons{
    Window::Icon::Play,       Window::Icon::Stop,        Window::Icon::StepBack,        Window::Icon::StepForward,
    Window::Icon::DoubleLeft, Window::Icon::DoubleRight, Window::Icon::BarAndLeftArrow, Window::Icon::RightArrowAndBar,
};

// Null without the resource service; counterWidth then falls back to 80 and the counter paints
// only its background.
const PangoFontDescription* counterFont() {
    return Resource::ResourceService::exists() ? Resource::ResourceService::get().textFormats[4].get() : nullptr;
}

int counterWidth() {
    const PangoFontDescription* font = counterFont();
    if (!font) return 80;
    Resource::TextLayout layout(font, "00:00:00.00");
    // Rounded up with 2 pixels to spare: a measured 70.3 gives 73. The width is taken once, when
    // the bar is built.
    return static_cast<int>(std::ceil(layout.getMetrics().width)) + 2;
}

// Null while there is no window service, which is why the two bitmap buttons ask again in
// procPaint.
cairo_surface_t* bitmapOf(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[index] : nullptr;
}

} // namespace

TimeCounterControl::TimeCounterControl(Window::WindowControl& parent, int width)
    : WindowControlRenderTarget(parent, 0, 0, width, 0) {}

void TimeCounterControl::procPaint() {
    if (!visible || !drawState() || controlRect.width <= 0 || controlRect.height <= 0) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    // Cleared before the font is looked up, so that an old time does not remain when there is no
    // font.
    fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::background));
    // The conversion to double comes first, so neither the product overflows an int nor the
    // division drops the fraction: frame 45 at rate 30 and scale 1 is 1.5 s. A rate of 0 counts as
    // 1.
    const double seconds = static_cast<double>(scale) * frame / std::max(rate, 1);
    const std::string text = System::formatTimePrecise(seconds);
    const PangoFontDescription* font = counterFont();
    if (!font) return;
    Resource::TextLayout layout(font, text);
    const auto metrics = layout.getMetrics();
    const int x = (controlRect.width - static_cast<int>(metrics.width)) / 2;
    const int y = (controlRect.height - static_cast<int>(metrics.height)) / 2;
    drawText(text, font, Window::styleBrush(Window::BrushSet::text), x, y, 0, 0);
}

VolulmeButtonControl::VolulmeButtonControl(Window::WindowControl& parent, Render::MoviePlayer& player)
    : SliderButtonControl(parent, 0, 0, 0, 0), player_(player) {
    contextMenuTarget = true;
    toolTipText = "プレビュー再生の音量を変更";
    bitmap = bitmapOf(6); // loudspeaker
}

int VolulmeButtonControl::getValue() { return player_.volume; }

void VolulmeButtonControl::setValue(int startValue, int offset) {
    // The player keeps the clamped value even without the audio service. Reading it back from
    // there gives the service the same 0..100 value: 95 with an offset of 20 sends 100.
    player_.volume = volumeDragValue(startValue, offset);
    if (Media::XAudio2Service::exists()) Media::XAudio2Service::get().setVolume(player_.volume);
}

std::string VolulmeButtonControl::valueText() { return System::format("%d%%", player_.volume); }

void VolulmeButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    // Eleven entries in steps of 10. After a drag to 47 none of them is checked. A choice goes
    // through setValue with no offset, so it takes the same path as a drag.
    for (int value = 0; value <= 100; value += 10) {
        auto item = menu.insertItem(System::format("%d%%", value), [this, value] { setValue(value, 0); });
        menu.setRadioItem(item);
        Window::checkMenuItem(item, value == player_.volume);
    }
    menu.show();
}

// Ends the press and removes the tool tip, which would otherwise keep showing the drag's last
// value.
void VolulmeButtonControl::procCaptureEnd() {
    pressed = false;
    procPaint();
    if (Window::ToolTips::shown()) Window::ToolTips::hide();
}

void VolulmeButtonControl::procPaint() {
    if (!bitmap) bitmap = bitmapOf(6);
    BitmapButtonControl::procPaint();
}

ZoomButtonControl::ZoomButtonControl(Window::WindowControl& parent, PreviewEditComponent& preview)
    : BitmapButtonControl(parent, 0, 0, 0, 0), preview_(preview) {
    contextMenuTarget = true;
    rightButtonTarget = true;
    toolTipText = "プレビュー表示の拡大率を変更";
    bitmap = bitmapOf(7); // magnifier
}

void ZoomButtonControl::procPaint() {
    if (!bitmap) bitmap = bitmapOf(7);
    BitmapButtonControl::procPaint();
}

void ZoomButtonControl::procLeftDown(int x, int y) {
    if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeNorthSouth);
    pressed = true;
    procPaint();
    zoomMode = true;
    // A zoom of 0 means fit and is kept as such until the pointer moves, so a press without a drag
    // leaves the fit mode on.
    startZoom = preview_.displayZoom;
    showToolTip(startZoom == 0 ? std::string("WindowSize") : System::format("%d%%", startZoom));
}

// The right button drags the picture instead of the zoom. The scroll positions at the press are
// the base for the whole drag.
void ZoomButtonControl::procRightDown(int x, int y) {
    if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeAll);
    pressed = true;
    zoomMode = false;
    startScrollX = preview_.preview().horizontalBar().first;
    startScrollY = preview_.preview().verticalBar().first;
}

void ZoomButtonControl::procDrag(int dx, int dy) {
    if (!zoomMode) {
        // The offsets are subtracted so that the picture follows the pointer: from a scroll
        // position of 100, a drag of 30 to the right scrolls to 70.
        preview_.preview().scrollTo(startScrollX - dx, startScrollY - dy);
        return;
    }
    // Fit is turned into its percentage once, at the first movement, and stored. Later movements
    // of the same drag then count from that fixed start and not from a zoom this drag has already
    // changed.
    if (startZoom == 0) startZoom = preview_.getFitZoom();
    const int zoom = zoomDragValue(startZoom, startZoom, dy);
    preview_.preview().setZoom(zoom);
    showToolTip(System::format("%d%%", zoom));
}

void ZoomButtonControl::procCaptureEnd() {
    pressed = false;
    procPaint();
    if (Window::ToolTips::shown()) Window::ToolTips::hide();
}

void ZoomButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    preview_.preview().buildZoomMenu(menu);
    menu.show();
}

PlayerNavigateControl::PlayerNavigateControl(Window::LayoutFrame& frame, PreviewEditComponent& preview,
                                             Edit::EditService& edit, Render::MoviePlayer& player, int height)
    : WindowControlRenderTarget(frame, 0, -height, 0, height),
      preview_(preview),
      edit_(edit),
      player_(player),
      height_(height) {
    contextMenuTarget = true;
    const int h = height_;
    // The frame points at this control's own rectangles, so relayoutChildren in procMove sees
    // their current values. It must be filled before inner_, which is built on it.
    frame_.clip = &visibleRect;
    frame_.source = &controlRect;
    frame_.depth = depth;
    Window::relayoutChildren(frame_);
    inner_ = std::make_unique<Control::LayoutControl>(frame_, 6, 0, -6, 0);
    counter_ = std::make_unique<TimeCounterControl>(*inner_, counterWidth());
    // The offsets that depend on h must agree with the button sizes. For h = 40 the button group
    // runs from −318 to −52, which is 266, just what eight buttons of 28 at steps of 34 need (7 ×
    // 34 + 28). The seek bar's −324 leaves 6 before the group. Another button or step width
    // changes these numbers too.
    seekBar_ = std::make_unique<Control::TrackBarControl>(*inner_, counter_->placement.width + 8, 0, 76 - 10 * h, 0);
    buttonGroup_ = std::make_unique<Control::LayoutControl>(*inner_, 82 - 10 * h, 6, 28 - 2 * h, -6);
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        const auto* shape = &Window::iconShape(icons[k]);
        const int x = static_cast<int>(k) * (h - 6);
        // Only the two frame steps use the repeating button. Its constructor takes no position, so
        // the placement is set afterwards and applied with updatePosition.
        if (k == PreviousFrame || k == NextFrame) {
            auto repeat = std::make_unique<Control::RepeatClickButtonControl>(*buttonGroup_, shape);
            repeat->placement = {x, 0, h - 12, 0};
            repeat->updatePosition();
            buttons_[k] = std::move(repeat);
        } else {
            buttons_[k] = std::make_unique<Control::IconButtonControl>(*buttonGroup_, x, h - 12, shape, false);
        }
        buttons_[k]->toolTipText = toolTips[k];
        // Each button clears its own place: the play button repaints alone with another picture
        // when playback starts or stops, and the old one must not show through.
        buttons_[k]->backgroundBrush = Window::BrushSet::background;
        // Captured by value, since k has moved on by the time of a click. Capturing this is sound
        // because the bar owns its buttons.
        const auto which = static_cast<Button>(k);
        buttons_[k]->clickHandler = [this, which](Control::ButtonControl&) { press(which); };
    }
    // Starts 6 after the button group's end and holds two buttons of h − 20 with 6 between them:
    // for h = 40, 20 + 6 + 20 = 46, the same as the −46 here.
    valueGroup_ = std::make_unique<Control::LayoutControl>(*inner_, 34 - 2 * h, 10, 0, -10);
    volume_ = std::make_unique<VolulmeButtonControl>(*valueGroup_, player_);
    volume_->placement = {0, 0, h - 20, 0};
    volume_->updatePosition();
    zoom_ = std::make_unique<ZoomButtonControl>(*valueGroup_, preview_);
    zoom_->placement = {h - 14, 0, h - 20, 0};
    zoom_->updatePosition();
    seekBar_->changeHandler = [this](Control::TrackBarControl&, int value) { edit_.setCurrentFrame(value); };
    // The player may already be running when the bar is built, while the icon table starts with
    // the play picture.
    showPlaying(player_.isPlaying());
}

// The children hold on to the parent they were built in, so they go first: the buttons before
// their groups, the groups before inner_. Spelling it out keeps this order independent of how the
// members are declared.
PlayerNavigateControl::~PlayerNavigateControl() {
    zoom_.reset();
    volume_.reset();
    valueGroup_.reset();
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) it->reset();
    buttonGroup_.reset();
    seekBar_.reset();
    counter_.reset();
    inner_.reset();
}

void PlayerNavigateControl::procPaint() {
    if (!visible || !drawState() || controlRect.width <= 0 || controlRect.height <= 0) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::background));
    Window::paintChildren(frame_);
}

void PlayerNavigateControl::procMove() { Window::relayoutChildren(frame_); }

void PlayerNavigateControl::showPlaying(bool playing) {
    auto& play = *buttons_[Play];
    play.icon = &Window::iconShape(playing ? Window::Icon::Pause : Window::Icon::Play);
    play.toolTipText = playing ? pauseText : playText;
    play.procPaint();
}

// Moves the scene's cursor itself and then tells the frame listeners, so that other views follow.
// They are told even when the cursor was already at an end and did not move.
void PlayerNavigateControl::stepFrame(int delta) {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // The sum is made in long long so that it cannot overflow. The upper limit is at least 0,
    // because clamp needs a range that is not reversed; from frame 0 a step back stays at 0.
    const long long wanted = static_cast<long long>(scene->cursorFrame) + delta;
    scene->cursorFrame = static_cast<int>(std::clamp<long long>(wanted, 0, std::max(0, scene->getLastFrame())));
    if (edit_.eventService) edit_.eventService->frameListeners.raise(scene->cursorFrame);
}

// The argument of stop tells a pause (false) from a full stop (true), as the context menu's
// entries do.
void PlayerNavigateControl::press(Button button) {
    const auto scene = edit_.getCurrentScene();
    switch (button) {
    case Play:
        if (player_.isPlaying())
            player_.stop(false);
        else
            player_.start(false);
        break;
    case Stop: player_.stop(true); break;
    case PreviousFrame: stepFrame(-1); break;
    case NextFrame: stepFrame(1); break;
    case PreviousSection: edit_.moveCursorToPrevSection(); break;
    case NextSection: edit_.moveCursorToNextSection(); break;
    case RangeStart:
    case RangeEnd:
        // The −1 stands in for the end that this button does not set; the context menu passes −1
        // for both to clear the range. Without a scene or a handler nothing happens.
        if (scene && preview_.seams.setFrameRange) {
            if (button == RangeStart)
                preview_.seams.setFrameRange(scene->cursorFrame, -1);
            else
                preview_.seams.setFrameRange(-1, scene->cursorFrame);
        }
        break;
    }
}

void PlayerNavigateControl::update() {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // Read once, so that the frame and the visible range below are chosen for the same state.
    const bool playing = scene->playing.load();
    const int frame = playing ? scene->playFrame.load() : scene->cursorFrame;
    // While playing, the timeline's visible range is left empty, 0 to 0. Otherwise a first frame
    // of 120 with 300 visible gives 120 to 420.
    int first = 0, count = 0;
    if (!playing) {
        first = scene->firstVisibleFrame;
        count = scene->visibleFrameCount;
    }
    const int last = std::max(0, scene->getLastFrame());
    auto& bar = *seekBar_;
    // Compared before the setters below overwrite the old values; an unchanged scene then costs no
    // repaint of the bar or the counter.
    const bool changed = bar.value != frame || bar.maximum != last || bar.primaryStart != first ||
                         bar.primaryEnd != first + count || bar.secondaryStart != scene->frameRangeStart ||
                         bar.secondaryEnd != scene->frameRangeEnd || counter_->frame != frame;
    counter_->rate = scene->getRate();
    counter_->scale = scene->getScale();
    if (changed) {
        bar.setRange(last);
        bar.setPosition(frame);
        bar.setPrimaryRange(first, first + count);
        bar.setSecondaryRange(scene->frameRangeStart, scene->frameRangeEnd);
        bar.updateBar();
        counter_->frame = frame;
    }
    // The values above are stored even when nothing can be drawn now; only the painting depends on
    // drawState.
    if (drawState()) {
        Media::DrawScope batch(*this);
        if (changed) {
            seekBar_->procPaint();
            counter_->procPaint();
        }
        // Runs even when nothing above changed, since the focus object can change while the frame
        // stays the same.
        updateButtonStates();
    }
}

void PlayerNavigateControl::updateButtonStates() {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // A start after the end is how playerButtonStates is told that no object has the focus.
    int start = 1, end = 0;
    if (scene->focusObject) {
        start = scene->focusObject->start;
        end = scene->focusObject->end;
    }
    const PlayerButtonStates wanted =
        playerButtonStates(scene->cursorFrame, std::max(0, scene->getLastFrame()), start, end);
    const std::array<std::pair<Button, bool>, 4> states{{{PreviousFrame, wanted.previousFrame},
                                                         {NextFrame, wanted.nextFrame},
                                                         {PreviousSection, wanted.previousSection},
                                                         {NextSection, wanted.nextSection}}};
    for (const auto& [which, enabled] : states) {
        auto& button = *buttons_[which];
        // Only a button whose state flips is repainted, so the frequent calls from update do not
        // redraw all four.
        if (button.enabled == enabled) continue;
        button.enabled = enabled;
        button.procPaint();
    }
    states_ = wanted;
}

// Built anew at each call, so the enabled flags show the player and the scene at that moment. An
// entry with an empty text is a separator.
std::vector<PlayerNavigateControl::MenuEntry> PlayerNavigateControl::contextEntries() {
    const bool playing = player_.isPlaying();
    const auto scene = edit_.getCurrentScene();
    // Both ends must be set: a range of 10 and −1 leaves the clearing entry disabled.
    const bool range = scene && scene->frameRangeStart >= 0 && scene->frameRangeEnd >= 0;
    return {
        {"再生", !playing, [this] { player_.start(false); }},
        {"一時停止", playing, [this] { player_.stop(false); }},
        {"停止", playing, [this] { player_.stop(true); }},
        {"", true, {}},
        {"再生バッファの最大まで取得して再生", !playing, [this] { player_.start(true); }},
        {"", true, {}},
        {"指定時間に移動", true, [this] { edit_.moveCursorToTime(); }},
        {"フレーム範囲選択を解除", range,
         [this] {
             if (preview_.seams.setFrameRange) preview_.seams.setFrameRange(-1, -1);
         }},
    };
}

void PlayerNavigateControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    for (auto& entry : contextEntries()) {
        if (entry.text.empty()) {
            menu.insertSeparator();
            continue;
        }
        auto item = menu.insertItem(entry.text, entry.action);
        // An entry that cannot be chosen stays in the menu, disabled, so the items keep their
        // places.
        if (!entry.enabled) Window::enableMenuItem(item, false);
    }
    menu.show();
}

} // namespace Component
