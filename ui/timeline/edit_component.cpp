/*
 * Builds the timeline panel's child controls and keeps them in step with one shared view state.
 * Input from the bars and the zoom gauge goes to a setter that changes the view state, then
 * showViewState copies the result to the bars, and repaintParts or a direct paint draws the
 * affected controls. Changes made elsewhere arrive through the event service's listeners and
 * follow the same path. The scene is reached through scene(), which also rebinds the view state
 * when the current scene has changed. The controls must exist before the listeners are registered,
 * and the listeners must be closed before the controls are destroyed.
 */
#include "ui/timeline/edit_component.h"

#include <algorithm>

#include "foundation/event_service.h"
#include "foundation/log.h"
#include "foundation/main_ini.h"
#include "foundation/setting_service.h"
#include "media/resource/text_layout.h"
#include "model/edit_service.h"
#include "ui/timeline/context_menu_entries.h"
#include "ui/timeline/edit_layer_header_control.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/grid_temp_dialog.h"
#include "ui/timeline/time_gauge_control.h"
#include "ui/timeline/zoom_gauge_control.h"
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/text_control.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

constexpr Window::WindowClient::DefaultLayout defaultLayout{0.2f, 0.7f, 0.5f, 1, 3, true};

int styleLayoutSize(const char* key, int fallback) {
    return Setting::SettingService::get().layout.getOrCreateValue(key).toInt(fallback);
}

// Measures an empty string, so the result is the height of a line and not of particular glyphs.
// Without a font it is 0, and text centred with it then starts at the middle of the row.
int textHeight(const PangoFontDescription* font) {
    return font ? static_cast<int>(Resource::TextLayout(font, "").getMetrics().height) : 0;
}

// Connects the view state to the event service. This runs while the constructor initialises its
// members, so the service must be set by then: one that is set later is not picked up. The lambdas
// keep the raw pointer, so the service has to outlive the view state.
TimelineViewState::Listeners viewListeners(Edit::EditService& edit) {
    TimelineViewState::Listeners listeners;
    Event::EventService* events = edit.eventService;
    if (!events) {
        return listeners;
    }
    listeners.displayRange = [events](int first, int count) { events->displayRangeListeners.raise(first, count); };
    listeners.frameRange = [events](int start, int end) { events->rangeListeners.raise(start, end); };
    // The panel listens to frameListeners too, so a cursor change raised here also reaches its own
    // cursorMoved.
    listeners.cursorFrame = [events](int frame) { events->frameListeners.raise(frame); };
    return listeners;
}

} // namespace

// Asks the edit service for the menu entries each time the menu opens, so they fit the scene that
// is current at that moment. Without a current scene no menu appears.
class EditComponent::SceneButtonControl : public Control::TextButtonControl {
public:
    SceneButtonControl(EditComponent& owner, Window::WindowControl& parent)
        : TextButtonControl(parent, 0, 2, -3, -4, 0), owner_(owner) {
        contextMenuTarget = true;
    }
    void procContextMenu(int, int) override {
        const auto scene = owner_.edit().getCurrentScene();
        if (!scene) return;
        std::vector<Edit::ContextMenuEntry> entries;
        owner_.edit().buildSceneMenu(*scene, entries);
        Window::PopupMenu menu;
        Window::appendContextMenuEntries(menu, entries);
        menu.show();
    }

private:
    EditComponent& owner_;
};

// Defined here because converting to the base class needs the full SceneButtonControl type, which
// the header only declares.
Control::TextButtonControl& EditComponent::sceneButton() const { return *sceneButton_; }

EditComponent::EditComponent(Edit::EditService& edit)
    : WindowClientRenderTarget(panelTitle, panelId, defaultLayout), edit_(edit), state_(viewListeners(edit)) {
    build();
}

EditComponent::EditComponent(Window::PanelHost& host, Edit::EditService& edit)
    : WindowClientRenderTarget(host, panelTitle, panelId, defaultLayout), edit_(edit), state_(viewListeners(edit)) {
    build();
}

// Closes the listener guard first, because the registered callbacks stay in the event service and
// still hold this panel's address. The controls then go before the parents they were built in: the
// frame bar and zoom gauge before the bottom strip, the scene button before the corner box, and
// the strips before the main area.
EditComponent::~EditComponent() {
    listeners_.close();
    if (edit_.seams.timelineMouse) edit_.seams.timelineMouse = {};
    frameBar_.reset();
    zoomGauge_.reset();
    objectArea_.reset();
    layerHeader_.reset();
    timeGauge_.reset();
    sceneButton_.reset();
    cornerBox_.reset();
    layerBar_.reset();
    bottomStrip_.reset();
    bodyStrip_.reset();
    topStrip_.reset();
    mainArea_.reset();
}

// This const method may rebind the view state, which is why state_ is mutable. view() calls it
// first, so the geometry belongs to the scene that is current now. The result is null when there
// is no scene, and callers have to test for that.
Edit::Scene* EditComponent::scene() const {
    Edit::Scene* current = edit_.getCurrentScene().get();
    if (current != state_.scene()) state_.setScene(current);
    return current;
}

const PangoFontDescription* EditComponent::objectFont() const { return objectFont_.get(); }
const PangoFontDescription* EditComponent::gaugeFont() const { return gaugeFont_.get(); }

// Both constructors end here. Sizes and fonts come first because the control rectangles and text
// offsets use them, then the controls with parents before children, then the handlers and
// listeners, and last the first display of the scene.
void EditComponent::build() {
    listeners_.reopen();
    config.load(Setting::MainIni::get());
    timeGaugeHeight_ = styleLayoutSize("TimeGaugeHeight", 40);
    layerHeaderWidth_ = styleLayoutSize("LayerHeaderWidth", 80);
    // At least 1, so a stored zero or negative value cannot give rows without height.
    layerHeight_ = std::max(1, styleLayoutSize("LayerHeight", 26));
    objectFont_ = Resource::TextFormat::createFromStyle("LayerObject");
    gaugeFont_ = Resource::TextFormat::createFromStyle("TimeGauge");
    const int objectText = textHeight(objectFont_.get());
    // Centres the text in the row, and the cast drops the half pixel. With rows of 26 and text of
    // 15 the header offset is 11 * 0.5 = 5. Object names leave the top 6 pixels of the row free: 6
    // + 5 * 0.5 gives 8.
    headerTextOffset_ = static_cast<int>((layerHeight_ - objectText) * 0.5);
    objectTextOffset_ = 6 + static_cast<int>((layerHeight_ - 6 - objectText) * 0.5);
    gaugeTextHeight_ = textHeight(gaugeFont_.get());
    // Decides whether a cursor move extends the frame range: the setting must be on and Shift held
    // down. exists() is tested before get(), so the panel also works where no mouse service was
    // created.
    state_.setRangeExtender([this] {
        return edit_.config.moveFrameSelectRangeMode != 0 && Window::WindowMouseService::exists() &&
               Window::WindowMouseService::get().platform().isKeyDown(Control::Key::shift);
    });

    const int sb = std::max(1, Setting::Style::scrollBarSize);
    const int tgh = timeGaugeHeight_;
    const int lhw = layerHeaderWidth_;
    // The frame keeps pointers to clientRect, so a later relayout sees the panel's new size
    // without setting them again.
    frame_.clip = &clientRect;
    frame_.source = &clientRect;
    frame_.depth = depth;
    Window::relayoutChildren(frame_);
    // The main area leaves sb pixels free at the right for the layer bar and at the bottom for the
    // strip with the zoom gauge and frame bar. Inside it the top strip is tgh high and the left
    // column lhw wide, so with the default sizes the object area starts at x 80 and y 40.
    mainArea_ = std::make_unique<Control::LayoutControl>(frame_, 0, 0, -sb, -sb);
    topStrip_ = std::make_unique<Control::LayoutControl>(*mainArea_, 0, 0, 0, tgh);
    bodyStrip_ = std::make_unique<Control::LayoutControl>(*mainArea_, 0, tgh, 0, 0);
    bottomStrip_ = std::make_unique<Control::LayoutControl>(frame_, 0, -sb, -sb, 0);
    layerBar_ = std::make_unique<Control::ScrollBarControl>(frame_, -sb, 0, sb);
    cornerBox_ = std::make_unique<Control::RectControl>(*topStrip_, 0, 0, lhw, 0);
    cornerBox_->fillBrush = Window::BrushSet::background;
    sceneButton_ = std::make_unique<SceneButtonControl>(*this, *cornerBox_);
    timeGauge_ = std::make_unique<TimeGaugeControl>(*this, *topStrip_, lhw, 0, 0, 0);
    layerHeader_ = std::make_unique<EditLayerHeaderControl>(*this, *bodyStrip_, 0, 0, lhw, 0);
    objectArea_ = std::make_unique<EditLayerObjectControl>(*this, *bodyStrip_, lhw, 0, 0, 0);
    zoomGauge_ = std::make_unique<Control::ZoomGaugeControl>(*bottomStrip_, 0, 0, lhw, 0);
    frameBar_ = std::make_unique<Control::ScrollBarControl>(*bottomStrip_, lhw, -sb, 0, sb);

    layerBar_->changeHandler = [this](Control::ScrollBarControl&, int position) {
        if (Edit::Scene* current = scene()) {
            // The last allowed position still shows a full page: a range of 100 with 20 visible
            // ends at 80. When more is visible than the range holds, the inner max turns the
            // negative limit into 0, as std::clamp needs an upper bound not below the lower one.
            // First frame and cursor are passed back unchanged.
            const auto& axis = state_.layerAxis();
            setViewPosition(std::clamp(position, 0, std::max(0, axis.range - axis.visible)), current->firstVisibleFrame,
                            current->cursorFrame);
        }
    };
    frameBar_->changeHandler = [this](Control::ScrollBarControl&, int position) {
        if (Edit::Scene* current = scene()) {
            const auto& axis = state_.frameAxis();
            setViewPosition(current->firstVisibleLayer, std::clamp(position, 0, std::max(0, axis.range - axis.visible)),
                            current->cursorFrame);
        }
    };
    // The cursor's frame is passed as the one to keep, so zooming with the gauge is centred on the
    // cursor and not on the edge of the view.
    zoomGauge_->changeHandler = [this](Control::ZoomGaugeControl&, const Edit::FrameZoom& wanted) {
        if (Edit::Scene* current = scene()) setFrameZoom(wanted.get(), current->cursorFrame);
    };
    sceneButton_->clickHandler = [this](Control::ButtonControl&) { showSceneMenu(); };
    // Comes after the last control and handler is in place, since the callbacks use the controls
    // without testing them for null.
    registerListeners();
    showCurrentScene();
}

// Maps each kind of event to the smallest repaint that covers it. Without an event service the
// panel still works, but it hears of no change made elsewhere.
void EditComponent::registerListeners() {
    Event::EventService* events = edit_.eventService;
    if (!events) {
        return;
    }
    // The lists keep their callbacks for good: each one checks that the panel still exists.
    const auto guarded = [this](auto action) {
        // The action receives the panel as an argument, so the small lambdas below need no capture
        // of their own.
        return listeners_([this, action](auto&&... args) { action(*this, args...); });
    };
    events->frameListeners.add(guarded([](EditComponent& self, int frame) { self.cursorMoved(frame); }));
    events->objectListeners.add(
        guarded([](EditComponent& self, const Event::EventService::ObjectHandle&) { self.objectsChanged(); }));
    events->layerListeners.add(guarded([](EditComponent& self) { self.layerHeader().procPaint(); }));
    events->sceneListeners.add(guarded([](EditComponent& self, int) { self.showCurrentScene(); }));
    events->selectionListeners.add(guarded([](EditComponent& self) { self.objectArea().procPaint(); }));
    events->cacheListeners.add(guarded([](EditComponent& self) { self.objectArea().procPaint(); }));
    events->focusListeners.add(
        guarded([](EditComponent& self, const Event::EventService::ObjectHandle&) { self.objectArea().procPaint(); }));
    // Moves the playback cursor. When the frame leaves the visible page, the view turns the page
    // and the frame bar, time gauge and object area repaint. Otherwise only the picture behind the
    // cursor's last place is put back, which is far cheaper than painting the area for every
    // frame. Either way the old cursor is gone before the new one is drawn.
    events->renderListeners.add(guarded([](EditComponent& self, int kind, int frame) {
        if (kind != 2) return; // playback
        auto& area = self.objectArea();
        if (self.state_.pageForPlayback(frame)) {
            self.showViewState();
            self.repaintParts(false, false, true, false);
        } else {
            area.restoreBackground();
        }
        area.drawPlaybackCursor();
    }));
    // Only the stop matters: the background is restored so that the last playback cursor does not
    // stay on screen, then the area is painted in its normal state.
    events->playingListeners.add(guarded([](EditComponent& self, bool playing) {
        if (playing) return;
        self.objectArea().restoreBackground();
        self.objectArea().procPaint();
    }));
}

// Copies the axes to the two bars and the zoom to the gauge. Each bar gets its limits before its
// position, and the position is given as the first unit and the one after the last: first 10 with
// 20 visible becomes 10 to 30. Callers change the view state first and call this afterwards.
void EditComponent::showViewState() {
    Edit::Scene* current = scene();
    if (!current) {
        return;
    }
    const auto& layers = state_.layerAxis();
    layerBar_->minimum = 0;
    layerBar_->maximum = std::max(0, layers.range);
    layerBar_->setPosition(layers.first, layers.first + layers.visible);
    const auto& frames = state_.frameAxis();
    frameBar_->minimum = 0;
    frameBar_->maximum = std::max(0, frames.range);
    frameBar_->step = 100;
    frameBar_->setPosition(frames.first, frames.first + frames.visible);
    zoomGauge_->showZoom(current->zoom);
}

// Binds the view state to the scene, gives it the area's size, and then sets the scene's own zoom
// and scroll values again. These equal what the scene already holds, so the scrolls are forced.
void EditComponent::showCurrentScene() {
    const auto current = edit_.getCurrentScene();
    state_.setScene(current.get());
    if (!current) {
        return;
    }
    state_.setArea(objectArea_->controlRect.width, bodyStrip_->controlRect.height, layerHeight_);
    state_.setZoomRecord(current->zoom.get());
    state_.setLayerScroll(current->firstVisibleLayer, true);
    state_.setFrameScroll(current->firstVisibleFrame, true);
    // A range selected after the switch starts at this scene's cursor and not at an anchor left
    // from earlier.
    current->rangeAnchor = current->cursorFrame;
    // The hovered object may belong to the scene just left, so it is dropped before anything
    // paints.
    objectArea_->hover = nullptr;
    sceneButton_->caption = current->name.empty() ? Edit::sceneDisplayName(current->number) : current->name;
    sceneButton_->toolTipText = current->getInfoTipText();
    showViewState();
    procPaint();
}

// Brings scroll positions, cursor and bars back in line with the changed objects, then repaints
// once. The old positions are read first because the setters write the new ones into the scene.
void EditComponent::objectsChanged(int row) {
    Edit::Scene* current = scene();
    if (!current) {
        return;
    }
    const int oldLayer = current->firstVisibleLayer;
    const int oldFrame = current->firstVisibleFrame;
    // The setter stands on the left of the ||, so it runs in every case; the comparison adds a
    // position that moved without being reported.
    const bool layers =
        state_.setLayerScroll(current->firstVisibleLayer, true) || oldLayer != current->firstVisibleLayer;
    const bool frames =
        state_.setFrameScroll(current->firstVisibleFrame, true) || oldFrame != current->firstVisibleFrame;
    // With a last frame of 99 a cursor at 150 goes to 99, and one at 40 stays. The inner max keeps
    // the upper limit from falling below 0.
    const int cursor = std::clamp(current->cursorFrame, 0, std::max(0, current->getLastFrame()));
    const bool cursorChanged = cursor != current->cursorFrame;
    if (cursorChanged) {
        // An edit that shortened the scene pulled the cursor back; that is no move of the user's,
        // so it extends no frame range even while Shift is down (held for the redo key).
        current->cursorFrame = cursor;
        current->rangeAnchor = cursor;
    }
    showViewState();
    repaintParts(true, layers, frames, cursorChanged, row);
}

// A frame that is already the painted one needs no work. Following the cursor may scroll the view,
// so the frames flag is always passed and the whole object area repaints.
void EditComponent::cursorMoved(int frame) {
    if (frame == paintedCursor_ || !scene()) {
        return;
    }
    state_.followCursor(frame);
    showViewState();
    repaintParts(false, false, true, true);
}

// Asks for no repaint of its own, unlike setFrameZoom.
void EditComponent::setZoomRecord(int zoom) {
    state_.setZoomRecord(zoom);
    showViewState();
}

// Paints by itself instead of through repaintParts, which leaves out the zoom gauge. The layer bar
// and header do not depend on the frame zoom and are not painted.
void EditComponent::setFrameZoom(int zoom, int keepFrame) {
    state_.setFrameZoom(zoom, keepFrame);
    showViewState();
    if (!drawState()) return;
    Media::DrawScope batch(*this);
    zoomGauge_->procPaint();
    frameBar_->procPaint();
    timeGauge_->procPaint();
    objectArea_->procPaint();
}

// Moves the view and the bar but asks for no repaint of the timeline; the result tells the caller
// whether one is needed. setFrameScroll works the same way.
bool EditComponent::setLayerScroll(int first, bool force) {
    const bool changed = state_.setLayerScroll(first, force);
    if (changed) showViewState();
    return changed;
}

bool EditComponent::setFrameScroll(int first, bool force) {
    const bool changed = state_.setFrameScroll(first, force);
    if (changed) showViewState();
    return changed;
}

// Takes all three values at once so that a combined move repaints only once. A caller that changes
// one of them passes the other two back as they are.
void EditComponent::setViewPosition(int firstLayer, int firstFrame, int cursor) {
    const auto changes = state_.setViewPosition(firstLayer, firstFrame, cursor);
    if (changes.any()) {
        showViewState();
        repaintParts(false, changes.layers, changes.frames, changes.cursor);
    }
}

void EditComponent::setCursorByPixel(int x) {
    const auto changes = state_.setCursorByPixel(x);
    if (changes.any()) {
        showViewState();
        repaintParts(false, changes.layers, changes.frames, changes.cursor);
    }
}

void EditComponent::setFrameRange(int start, int end) {
    if (state_.setFrameRange(start, end)) timeGauge_->procPaint();
}

// A layer change paints the layer bar and header, a frame or cursor change the frame bar and time
// gauge, and any of the three the whole object area. The row therefore counts only when `all` is
// the sole flag: (true, false, false, false, 3) paints row 3, while (true, true, false, false, 3)
// paints the full area.
void EditComponent::repaintParts(bool all, bool layers, bool frames, bool cursor, int row) {
    if (drawState()) {
        Media::DrawScope batch(*this);
        if (layers) {
            layerBar_->procPaint();
            layerHeader_->procPaint();
        }
        if (frames || cursor) {
            frameBar_->procPaint();
            timeGauge_->procPaint();
        }
        if (layers || frames || cursor || (all && row < 0)) {
            objectArea_->procPaint();
        } else if (all) {
            objectArea_->paintRow(row);
        }
    }
    // Stands outside the draw test, so cursorMoved compares with the current frame even while
    // nothing can be drawn.
    if (Edit::Scene* current = scene()) paintedCursor_ = current->cursorFrame;
}

void EditComponent::procPaint() {
    if (isHidden() || !drawState()) {
        return;
    }
    Media::DrawScope batch(*this);
    Window::paintChildren(frame_);
    // The corner box paints only itself.
    Window::paintChildren(*cornerBox_);
}

// The relayout comes first because the area's size is read from the children's new rectangles. The
// scroll positions are then set again with force, as a different number of layers and frames may
// fit now.
void EditComponent::procMove() {
    Window::relayoutChildren(frame_);
    if (!scene()) {
        state_.setScene(edit_.getCurrentScene().get());
    }
    state_.setArea(objectArea_->controlRect.width, bodyStrip_->controlRect.height, layerHeight_);
    if (Edit::Scene* current = scene()) {
        state_.setLayerScroll(current->firstVisibleLayer, true);
        state_.setFrameScroll(current->firstVisibleFrame, true);
        state_.setZoomRecord(current->zoom.get());
    }
    showViewState();
}

void EditComponent::setTempoGrid(bool enable) {
    config.tempoGrid = enable ? 1 : 0;
    System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", config.tempoGrid);
    procPaint();
}

void EditComponent::setWaveform(bool enable) {
    config.displayWaveform = enable ? 1 : 0;
    System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d", config.displayWaveform);
    procPaint();
}

// The layer header also calls this to extend its own context menu, so the menu may already hold
// items.
void EditComponent::procWindowMenu(Window::BaseMenu& menu) {
    Window::checkMenuItem(menu.insertItem("グリッド(BPM)の表示", [this] { setTempoGrid(config.tempoGrid == 0); }),
                          config.tempoGrid != 0);
    Window::checkMenuItem(menu.insertItem("音声波形の表示", [this] { setWaveform(config.displayWaveform == 0); }),
                          config.displayWaveform != 0);
    menu.insertSeparator();
    Window::BaseMenu options(menu, "オプション");
    options.insertItem("グリッド(BPM)の設定", [this] {
        Dialog::GridTempDialog dialog(config);
        if (dialog.run(config)) procPaint();
    });
    // Adds an item whose tick shows the value and whose click inverts it, giving 0 or 1. The
    // action keeps a reference to the value, so only fields that outlive the menu may be passed;
    // those below belong to the panel's or the edit service's config. Two of the items ask for a
    // repaint at once.
    const auto flip = [this, &options](const char* text, int& value, bool repaint) {
        Window::checkMenuItem(options.insertItem(text,
                                                 [this, &value, repaint] {
                                                     value = !value;
                                                     if (repaint) procPaint();
                                                 }),
                              value != 0);
    };
    options.insertSeparator();
    flip("シングルクリックでオブジェクトをフォーカス(レイヤー)", edit_.config.singleClickFocusLayerObject, false);
    flip("クリック時にオブジェクトのグループを選択(レイヤー)", edit_.config.clickLayerObjectSelectGroup, false);
    flip("オブジェクトのスナップ(レイヤー)", edit_.config.layerObjectMoveSnap, false);
    flip("マウスホイールで縦スクロール(レイヤー)", config.layerWheelMode, false);
    flip("中間点追加・分割を現在のフレームで行う", edit_.config.addSectionSplitByCursorFrame, false);
    flip("音声波形表示時はオブジェクト名を非表示", config.hideObjectNameWaveform, true);
    flip("オブジェクト名を常に先頭から表示", config.displayObjectNameFromHead, false);
    flip("オブジェクトの区間変更時に時間を表示", config.showMoveObjectTime, false);
    flip("対象レイヤー範囲を表示", config.displayLayerRange, true);
    WindowClientRenderTarget::procWindowMenu(menu);
}

// Lists the scenes as radio items with the current one ticked. Each action keeps the scene's
// number and not the scene itself.
void EditComponent::showSceneMenu() {
    Window::PopupMenu menu;
    const auto current = edit_.getCurrentScene();
    for (const auto& scene : edit_.project.getSceneList()) {
        const int number = scene->number;
        const auto item = menu.insertItem(scene->name.empty() ? Edit::sceneDisplayName(number) : scene->name,
                                          [this, number] { edit_.updateScene(number); });
        menu.setRadioItem(item);
        Window::checkMenuItem(item, scene == current);
    }
    menu.show();
}

} // namespace Component
