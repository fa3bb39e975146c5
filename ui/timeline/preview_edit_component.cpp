/*
 * Asks for the frame and sound at the cursor, shows what comes back, and turns the wheel, the
 * context menu and dropped files into edits. Edit events on the main thread lead to
 * requestPreview, which numbers the request and queues the renders. The callbacks store their
 * result under a mutex and post a notice, and frameShown or audioRendered then passes it to the
 * controls. During playback, pictures and levels come from the player instead of these hand-overs.
 * The child controls must exist before the listeners are registered, and callbacks must be cut off
 * before the controls go.
 */
#include "ui/timeline/preview_edit_component.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/large_pages.h"
#include "foundation/log.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/selection.h"
#include "render/render_service.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/timeline/context_menu_entries.h"
#include "ui/timeline/preview_dialogs.h"
#include "ui/timeline/preview_level_meter.h"
#include "ui/timeline/preview_player_bar.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"

namespace Component {

namespace {

int styleLayoutValue(const char* key, int fallback) {
    return Setting::SettingService::get().layout.getOrCreateValue(key).toInt(fallback);
}

// The extension of a file name, lower case, without the dot.
std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/file" has its dot at 1 and its slash
    // at 3, so the result is empty. A name that ends in a dot gives an empty extension too.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    // std::tolower is defined only for unsigned char values and EOF, so bytes above 127 in a file
    // name must not reach it as negative chars.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The frame as clipboard rows (B, G, R, A, premultiplied): an opaque copy gets alpha 255.
std::shared_ptr<System::ClipboardImage> clipboardImageOf(Media::ImageBuffer& image, bool opaque) {
    auto out = std::make_shared<System::ClipboardImage>();
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    // The cast comes first so that the whole product is computed as size_t and not in 32 bits.
    out->pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = out->pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
        // Copied row by row because the output is packed, width * 4 bytes per row, while the
        // source gives out its rows one at a time through row().
        std::memcpy(row, image.row(y), static_cast<std::size_t>(image.width) * 4);
        // The fourth byte of an X8 pixel has no defined content, so an opaque copy must fill it in
        // or a reader of the alpha could see holes.
        if (opaque)
            for (std::uint32_t x = 0; x < image.width; ++x) row[x * 4 + 3] = 0xff;
    }
    return out;
}

// No object of the scene draws at the frame: no layer holds a video object there (a control, a
// camera or a time control is such an object too), so the render would only clear the frame.
bool drawsNothing(const Edit::Scene& scene, int frame) {
    // The last layer is included. If it is below 0 the loop does not run and the scene counts as
    // drawing nothing.
    for (int layer = 0; layer <= scene.getLastLayer(); ++layer)
        if (scene.findLayerObject(layer, frame, Effect::EffectMedia::Video)) return false;
    return true;
}

} // namespace

bool PreviewEditComponent::confirmLanguageFile(const std::string& path) const {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the bare name is looked up in the language folder, since the dropped file may come from
    // any other folder.
    const std::filesystem::path installed = System::FileName::expandPath("%Language%/" + name);
    std::error_code error;
    // The error_code overloads report a failure instead of throwing. A failed exists() counts as
    // "not installed" and goes ahead without a question, while a failed equivalent() counts as
    // "another file" and asks. Dropping the installed file itself replaces nothing, so it needs no
    // question.
    if (!std::filesystem::exists(installed, error) || std::filesystem::equivalent(installed, path, error)) return true;
    return edit_.askOkCancel("同じ名前の言語ファイルを置き換えますか？");
}

const Window::WindowClient::DefaultLayout PreviewEditComponent::defaultLayout{0.2f, 0.0f, 0.8f, 0.7f, 2, true};

PreviewEditComponent::PreviewEditComponent(Edit::EditService& edit, Render::RenderService& render, Seams seams)
    : WindowClientRenderTarget(panelTitle, panelId, defaultLayout),
      seams(std::move(seams)),
      edit_(edit),
      render_(render) {
    // Runs in the body, when the default member initialisers are done: build() needs the allocated
    // gate_ and the starting displayZoom.
    build();
}

PreviewEditComponent::PreviewEditComponent(Window::PanelHost& host, Edit::EditService& edit,
                                           Render::RenderService& render, Seams seams)
    : WindowClientRenderTarget(host, panelTitle, panelId, defaultLayout),
      seams(std::move(seams)),
      edit_(edit),
      render_(render) {
    build();
}

// The order matters. The listeners close first, so no notice starts new work on the panel. Taking
// the gate's mutex then waits for a render callback that is inside the panel, and later ones find
// a null pointer. Only after that do the controls go, in the reverse of the order build() made
// them, while frame_ still exists.
PreviewEditComponent::~PreviewEditComponent() {
    listeners_.close();
    {
        std::lock_guard lock(gate_->mutex);
        gate_->panel = nullptr;
    }
    bar_.reset();
    meter_.reset();
    preview_.reset();
}

void PreviewEditComponent::build() {
    listeners_.reopen();
    // Set without the mutex: no render has been requested yet, so no worker can be holding the
    // gate.
    gate_->panel = this;
    levels_.fill(silentLevel);
    config.addInt("DisplayZoom", displayZoom, 0);
    config.attach(Setting::MainIni::get());
    // Both sizes are read before the controls are made, because they go into the constructors
    // below as placements.
    playerHeight_ = styleLayoutValue("PlayerControlHeight", 32);
    meterWidth_ = styleLayoutValue("LevelMeterWidth", 24);
    wheelTarget = true;
    contextMenuTarget = true;
    dropTarget = true;
    // These are pointers, not copies, so a later relayout works from the current client rectangle
    // without setting them again.
    frame_.clip = &clientRect;
    frame_.source = &clientRect;
    frame_.depth = depth;
    Window::relayoutChildren(frame_);
    // With the default sizes the preview gets a width of -24 and a height of -32, matching the 24
    // the meter takes at the right and the 32 of the player bar below.
    preview_ = std::make_unique<PreviewControl>(frame_, displayZoom, 0, 0, -meterWidth_, -playerHeight_, &edit_);
    // A frame read fitted for an area since resized or zoomed is read again for the new one.
    preview_->refitFrame = [this] { requestPreviewAtCursor(); };
    meter_ = std::make_unique<LevelMeterControl>(frame_, render_.player, -meterWidth_, 0, meterWidth_, -playerHeight_);
    bar_ = std::make_unique<PlayerNavigateControl>(frame_, *this, edit_, render_.player, playerHeight_);
    // Comes after all three controls, since the listeners use preview_, meter_ and bar_ without a
    // null check.
    registerListeners();
    // The placements above assume a visible meter; this applies the player's stored setting and
    // lays the children out again.
    procMove();
}

void PreviewEditComponent::registerListeners() {
    Event::EventService* events = edit_.eventService;
    if (!events) return;
    // The lists keep their callbacks for good: each one checks that the panel still exists.
    const auto guarded = [this](auto action) {
        // One wrapper serves lists of different signatures: it puts the panel in front of the
        // event's own arguments, so each action below takes Self& first and captures nothing.
        return listeners_([this, action](auto&&... args) { action(*this, args...); });
    };
    using Self = PreviewEditComponent;
    using ObjectHandle = Event::EventService::ObjectHandle;
    events->frameListeners.add(guarded([](Self& self, int frame) {
        self.requestPreview(frame);
        self.bar_->update();
    }));
    events->objectListeners.add(guarded([](Self& self, const ObjectHandle&) {
        self.requestPreviewAtCursor();
        self.bar_->update();
    }));
    events->sceneListeners.add(guarded([](Self& self, int) {
        self.requestPreviewAtCursor();
        self.bar_->update();
    }));
    // A new focus can change which section steps are possible, so the bar refreshes just its
    // button states here.
    events->focusListeners.add(guarded([](Self& self, const ObjectHandle&) {
        self.requestPreviewAtCursor();
        self.bar_->updateButtonStates();
    }));
    events->sectionListeners.add(guarded([](Self& self, int) { self.requestPreviewAtCursor(); }));
    // A changed selection only repaints the video area over the frame already held; no render is
    // requested.
    events->selectionListeners.add(guarded([](Self& self) { self.preview_->video().procPaint(); }));
    events->renderListeners.add(guarded([](Self& self, int kind, int frame) { self.frameShown(kind, frame); }));
    events->audioLevelListeners.add(guarded([](Self& self, int kind, int frame) { self.audioRendered(kind, frame); }));
    events->displayRangeListeners.add(guarded([](Self& self, int, int) { self.bar_->update(); }));
    events->rangeListeners.add(guarded([](Self& self, int, int) { self.bar_->update(); }));
    // On a stop the meter is reset, or it would go on showing the last levels played. On a start
    // only the bar changes.
    events->playingListeners.add(guarded([](Self& self, bool playing) {
        self.bar_->showPlaying(playing);
        if (playing) return;
        self.meter_->resetLevels();
        self.meter_->procPaint();
    }));
}

void PreviewEditComponent::requestPreview(int frame) {
    const auto scene = edit_.getCurrentScene();
    // While a scene plays, the player supplies the pictures, so a preview request would compete
    // with it. Returning here also leaves the request number as it was.
    if (!scene || scene->playing.load() || render_.player.isPlaying() || isHidden()) return;
    // Counted up before either branch, so blank and rendered frames share one sequence and a late
    // result can be told from a newer one by its number.
    const std::uint64_t request = ++previewRequests_;
    if (drawsNothing(*scene, frame)) {
        // Nothing to draw leaves the cleared frame, transparent black: the panel makes it itself,
        // without waking the render threads or the GPU (an empty project at start-up never needs
        // them). The request number keeps a frame still being rendered from replacing it.
        leaveBlankFrame(holder_, scene->width, scene->height, request);
        {
            // The old anchors must go together with the old picture, or they would stay over the
            // blank frame. The stored request number lets onVideoFrame turn away anchors of an
            // earlier request.
            std::lock_guard lock(anchors_.mutex);
            anchors_.list.clear();
            anchors_.waiting = true;
            anchors_.request = std::max(anchors_.request, request);
        }
        // Posts the same notice as a rendered frame, so both kinds are taken over in frameShown.
        Event::EventService::post(Event::EventCommandType::RenderNotify, frame);
    } else {
        // The frame is read at the size it is shown when it is shown scaled down whole.
        const auto& area = preview_->video().controlRect;
        // Stored before the request is queued, because the worker copies the frame into this
        // holder as soon as it is rendered.
        setFitArea(holder_, area.width, area.height, displayZoom);
        render_.video.requestRenderingFrame(
            Render::RenderTaskType::Preview, frame,
            [gate = gate_, request](int shown, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
                // The lock is held for the whole of onVideoFrame, so the destructor cannot finish
                // while a worker is still using the panel. The lambda shares ownership of the
                // gate, which therefore outlives the panel if need be.
                std::lock_guard lock(gate->mutex);
                if (gate->panel) gate->panel->onVideoFrame(shown, buffer, anchors, request);
            });
    }
    if (render_.player.levelMeterOnlyPlayback) return;
    // Reached after the blank branch as well: a frame without a picture can still have sound.
    render_.audio.requestRenderingAudio(Render::RenderTaskType::Preview, frame,
                                        [gate = gate_](int block, Media::AudioBuffer& samples) {
                                            std::lock_guard lock(gate->mutex);
                                            if (gate->panel) gate->panel->onAudioBlock(block, samples);
                                        });
}

void PreviewEditComponent::requestPreviewAtCursor() {
    if (const auto scene = edit_.getCurrentScene()) requestPreview(scene->cursorFrame);
}

int PreviewEditComponent::getFitZoom() const {
    const auto& area = preview_->video().controlRect;
    return previewFitZoom(area.width, area.height, preview_->bitmapWidth(), preview_->bitmapHeight());
}

void PreviewEditComponent::onVideoFrame(int frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors,
                                        std::uint64_t request) {
    // A refused copy ends here, so its anchors are not stored and no notice is posted.
    if (!copyFrameForPreview(holder_, buffer, request)) return;
    {
        // The holder's lock is already released at this point; the two are taken one after the
        // other, not nested. In between, the main thread may have left a blank frame, so the
        // number is compared once more under this lock.
        std::lock_guard lock(anchors_.mutex);
        // An empty frame asked for later was left meanwhile: its notice is on its way.
        if (request < anchors_.request) return;
        anchors_.request = request;
        // The worker keeps the old items, which it clears at its next render.
        anchors_.list.clear();
        anchors_.list.swap(anchors);
        anchors_.waiting = true;
    }
    // Posted after the lock is released. A worker thread must not touch the controls, so the rest
    // is left to frameShown on the main thread.
    Event::EventService::post(Event::EventCommandType::RenderNotify, frame);
}

void PreviewEditComponent::onAudioBlock(int frame, const Media::AudioBuffer& block) {
    // Computed before locking, so the mutex is held only while eight floats are copied.
    const LevelValues levels = previewLevels(block);
    {
        std::lock_guard lock(levelMutex_);
        // Only the latest block is kept. If two blocks arrive before the main thread reads them,
        // both notices show the second one's levels.
        levels_ = levels;
    }
    Event::EventService::post(Event::EventCommandType::AudioLevelNotify, frame);
}

std::array<float, 8> PreviewEditComponent::storedLevels() {
    std::lock_guard lock(levelMutex_);
    return levels_;
}

namespace {
constexpr std::uint32_t spareFrameKeptMs = 2000;
} // namespace

bool PreviewEditComponent::keepsSpareFrame() {
    std::lock_guard lock(holder_.mutex);
    // A fresh image is still waiting to be shown, so it does not count as a spare.
    return !holder_.fresh && holder_.image != nullptr;
}

void PreviewEditComponent::frameShown(int kind, int) {
    // A hidden panel leaves the frame in the holder and does not start the spare's timer.
    if (isHidden()) return;
    if (kind == static_cast<int>(Render::RenderTaskType::Preview)) {
        preview_->takeFrame(holder_, anchors_);
        // Frames that follow each other (a drag of the cursor) write over the spare; a preview
        // left at rest lets it go.
        spareFrameTimer_.set(spareFrameKeptMs, [this] {
            // Cleared by its own callback so that it fires once. Each further preview frame sets
            // it again, so the spare goes two seconds after the last frame of a drag, not during
            // it.
            spareFrameTimer_.clear();
            letSpareFrameGo(holder_);
            // The image's pages stay with the heap it came from until the heaps are trimmed.
            System::releaseFreeHeap();
        });
        return;
    }
    // A playback notice that arrives after the stop is dropped, or an old played frame could
    // replace the preview.
    if (kind != static_cast<int>(Render::RenderTaskType::Playback) || !render_.player.isPlaying()) return;
    if (const auto shown = render_.player.getShownFrame()) preview_->showPlayedFrame(*shown);
    bar_->update();
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // Takes levels only up to the frame now playing, so the meter does not run ahead of the
    // picture. This happens even with the meter hidden; only showing them depends on its
    // visibility.
    const auto entry = render_.player.takeLevelEntriesUpTo(scene->playFrame.load());
    if (entry && meter_->visible) {
        meter_->levelFrame = entry->frame;
        meter_->levels = entry->values;
        meter_->procPaint();
    }
}

void PreviewEditComponent::audioRendered(int kind, int) {
    // The playback-only option is tested again here because it may have been switched on between
    // the request and this notice.
    if (kind != static_cast<int>(Render::RenderTaskType::Preview) || isHidden() ||
        render_.player.levelMeterOnlyPlayback)
        return;
    const auto levels = storedLevels();
    if (!meter_->visible) return;
    meter_->levels = levels;
    meter_->procPaint();
}

void PreviewEditComponent::procWheel(int, int, int delta) {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // One call moves one frame, however large delta is: 1 or more goes back, anything else goes
    // forward. The sum is made in long long so that it cannot overflow int.
    const long long wanted = static_cast<long long>(scene->cursorFrame) + (delta >= 1 ? -1 : 1);
    // At frame 0, a step back wants -1 and stays at 0. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    scene->cursorFrame = static_cast<int>(std::clamp<long long>(wanted, 0, std::max(0, scene->getLastFrame())));
    // The cursor is stored first, since listeners may read it from the scene. This panel's own
    // frame listener then requests the new preview.
    if (edit_.eventService) edit_.eventService->frameListeners.raise(scene->cursorFrame);
}

void PreviewEditComponent::showLevelMeter(bool enable) {
    // Must come before procMove, which reads this value to decide the layout.
    render_.player.visibleLevelMeter = enable ? 1 : 0;
    procMove();
    procPaint();
}

void PreviewEditComponent::copyImageToClipboard(bool withAlpha) {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // The callback captures no panel, only the flag, so it needs no gate and may finish after the
    // panel is gone.
    render_.video.requestRenderingFrame(Render::RenderTaskType::Output, scene->cursorFrame,
                                        [withAlpha](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                            const auto format = withAlpha ? Media::DxgiFormat::B8G8R8A8Unorm
                                                                          : Media::DxgiFormat::B8G8R8X8Unorm;
                                            auto image = buffer.createImageBuffer(format, false);
                                            // If no image could be made, nothing is posted.
                                            if (image)
                                                Event::EventService::postImage(clipboardImageOf(*image, !withAlpha));
                                        });
}

void PreviewEditComponent::procContextMenu(int x, int y) {
    const auto scene = edit_.getCurrentScene();
    if (!scene) return;
    // The menu is about the object whose anchor is under the point: it joins the selection first.
    auto& video = preview_->video();
    // Changes the point from the panel's coordinates to the video area's: x = 50 with the panel at
    // 100 and the video at 110 gives 50 + 100 - 110 = 40.
    if (rect && video.rect)
        if (const auto object = video.contextObjectAt(x + rect->x - video.rect->x, y + rect->y - video.rect->y))
            edit_.addSelectObject(&video, object, edit_.config.clickAnchorObjectSelectGroup != 0);
    Window::PopupMenu menu;
    std::vector<Edit::ContextMenuEntry> entries;
    // Tested after the object under the point has joined the selection, so a click on an anchor
    // gets the object entries even if nothing was selected before.
    if (scene->selection.objects.empty()) {
        entries.push_back(
            {"貼り付け", !edit_.clipboard.objects.empty(), [this] { Edit::EditCommand(edit_).pasteObject(); }});
        entries.push_back({});
    } else {
        edit_.buildEditMenu(entries);
        entries.push_back({});
        // Copied, so that the commands act on the same frame for which the entries were enabled or
        // greyed.
        const int cursor = scene->cursorFrame;
        entries.push_back({"中間点を追加", Edit::anyTargetObject(*scene, Edit::isSectionSplitFrame(cursor)),
                           [this, cursor] { Edit::EditCommand(edit_).createSection(cursor); }});
        entries.push_back({"中間点を削除", Edit::anyTargetObject(*scene, Edit::isSectionPointFrame(cursor)),
                           [this, cursor] { Edit::EditCommand(edit_).deleteSection(cursor); }});
        entries.push_back({});
        edit_.buildGroupMenu(entries);
        entries.push_back({});
    }
    Window::appendContextMenuEntries(menu, entries);
    menu.insertItem("クリップボードにイメージをコピー", [this] { copyImageToClipboard(false); });
    menu.insertItem("クリップボードにイメージをコピー(背景透過)", [this] { copyImageToClipboard(true); });
    menu.insertSeparator();
    auto& settings = render_.video.settings;
    // The four switches here capture the opposite of the state the menu was built with: a grid
    // value of 0 gives on = true and no check mark, 1 gives on = false and a check mark.
    Window::checkMenuItem(
        menu.insertItem("グリッド(カメラ制御)の表示",
                        [this, on = settings.cameraGrid == 0] { Edit::EditCommand(edit_).setCameraGrid(on); }),
        settings.cameraGrid != 0);
    Window::checkMenuItem(
        menu.insertItem("編集視点(カメラ制御)表示",
                        [this, on = settings.cameraFreeView == 0] { Edit::EditCommand(edit_).setCameraFreeView(on); }),
        settings.cameraFreeView != 0);
    Window::checkMenuItem(menu.insertItem("クリッピングオブジェクトの視覚化",
                                          [this, on = settings.visibleClippingObject == 0] {
                                              Edit::EditCommand(edit_).setVisibleClippingObjectView(on);
                                          }),
                          settings.visibleClippingObject != 0);
    Window::checkMenuItem(menu.insertItem("音量レベルメーターの表示",
                                          [this, on = render_.player.visibleLevelMeter == 0] {
                                              Edit::EditCommand(edit_).setVisibleLevelMeter(on);
                                          }),
                          render_.player.visibleLevelMeter != 0);
    menu.insertSeparator();
    {
        // The braces end the submenu object's life before the parent menu gets its next separator.
        Window::BaseMenu zoom(menu, "拡大表示");
        preview_->buildZoomMenu(zoom);
    }
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, "オプション");
        options.insertItem("グリッド(カメラ制御)の設定", [this] {
            auto& video = render_.video.settings;
            // The dialog works on copies, so a cancelled run leaves the settings as they were.
            float step = video.cameraGridStep, range = video.cameraGridRange;
            Dialog::GridCameraDialog dialog(step, range);
            if (!dialog.run(step, range)) return;
            video.cameraGridStep = step;
            video.cameraGridRange = range;
            edit_.notifyCursorFrame();
        });
        options.insertItem("音量レベルメーターの設定", [this] {
            auto& player = render_.player;
            int red = player.levelMeterThresholdRed, yellow = player.levelMeterThresholdYellow;
            Dialog::LevelMeterDialog dialog(red, yellow);
            if (!dialog.run(red, yellow)) return;
            player.levelMeterThresholdRed = red;
            player.levelMeterThresholdYellow = yellow;
            // The thresholds concern only the meter, so a new layout and a repaint are enough and
            // no frame is requested.
            procMove();
            procPaint();
        });
        options.insertSeparator();
        Window::checkMenuItem(options.insertItem("再生中のみ音量レベルメーターを反映",
                                                 [this] {
                                                     auto& player = render_.player;
                                                     player.levelMeterOnlyPlayback = !player.levelMeterOnlyPlayback;
                                                     // Switching the option off requests the cursor's
                                                     // levels, which were not rendered while it was on.
                                                     // Switching it on clears the meter, which would
                                                     // otherwise keep the last still frame's levels.
                                                     if (!player.levelMeterOnlyPlayback) {
                                                         requestPreviewAtCursor();
                                                     } else {
                                                         meter_->resetLevels();
                                                         meter_->procPaint();
                                                     }
                                                 }),
                              render_.player.levelMeterOnlyPlayback != 0);
        auto& config = edit_.config;
        // value is a reference to a field of edit_.config, so the inner capture refers to that
        // field and stays valid after flip has returned. rerender is true for the two options that
        // need a new preview frame to show their effect.
        const auto flip = [this, &options](const char* text, int& value, bool rerender) {
            Window::checkMenuItem(options.insertItem(text,
                                                     [this, &value, rerender] {
                                                         value = !value;
                                                         if (rerender) requestPreviewAtCursor();
                                                     }),
                                  value != 0);
        };
        flip("シングルクリックでオブジェクトをフォーカス(プレビュー)", config.singleClickFocusAnchorObject, false);
        flip("クリック時にオブジェクトのグループを選択(プレビュー)", config.clickAnchorObjectSelectGroup, false);
        flip("オブジェクトのスナップ(プレビュー)", config.anchorObjectMoveSnap, false);
        flip("マウスホバー時に対象以外のアンカーを非表示", config.mouseHoverHideOtherAnchor, false);
        flip("オブジェクトの移動軌跡に点を表示", config.displayObjectMovePoint, true);
        flip("区間のアンカー表示をオブジェクトの中心位置にする", config.displayObjectCenterAnchor, true);
    }
    menu.insertSeparator();
    procWindowMenu(menu);
    menu.show();
}

bool PreviewEditComponent::procDropOver(int, int, Window::DropRecord& record) {
    if (record.files.empty()) return false;
    // The first file alone decides for the whole drop. A type added here needs its counterpart in
    // procDrop, which handles the same extensions.
    const std::string& first = record.files.front();
    const std::string extension = extensionOf(first);
    const char* hint = nullptr;
    if (extension == "lml2")
        hint = "言語ファイルを設定";
    else if (extension == "lmp2")
        hint = "プロジェクトを開く";
    else if (extension == "object")
        hint = "レイヤーに追加";
    else if (Effect::EffectService::exists() && Effect::EffectService::get().isTextFile(first))
        hint = "レイヤーに追加";
    if (!hint) return false;
    Window::ToolTips::showAtCursor(hint);
    return true;
}

void PreviewEditComponent::procDropRefused(int, int, Window::DropRecord& record) {
    // Refused while it was dragged: nothing here takes the first file.
    if (!record.files.empty()) Dialog::postError("このファイルには対応していません");
}

bool PreviewEditComponent::procDrop(int, int, Window::DropRecord& record) {
    if (record.files.empty()) return false;
    const std::string& first = record.files.front();
    const std::string extension = extensionOf(first);
    // A language file is taken alone: other files of the same drop are ignored. Declining the
    // question counts as a refused drop.
    if (extension == "lml2") {
        if (!System::Service<Translate::TranslateService>::exists()) return false;
        if (!confirmLanguageFile(first)) return false;
        Translate::TranslateService::get().registerLanguageFile(first);
        return true;
    }
    // Asks before a modified project goes, and the dropped file becomes the project's file.
    if (extension == "lmp2") return edit_.loadProject(first, true, true);
    const auto scene = edit_.getCurrentScene();
    if (!scene) return false;
    const int cursor = scene->cursorFrame;
    const int lastLayer = scene->getLastLayer();
    // Looks downwards from the first visible layer for one that is free at the cursor. With layers
    // 2 to 4 in view and 2 and 3 covered, it picks 4; if 4 is covered too, the loop ends at 5, one
    // past the last layer.
    int layer = std::max(scene->firstVisibleLayer, 0);
    for (; layer <= lastLayer; ++layer) {
        const auto& objects = scene->getLayerEntry(layer).objects;
        const bool covered = std::any_of(objects.begin(), objects.end(), [cursor](const auto& object) {
            // Both ends belong to the object, so one that ends exactly at the cursor still covers
            // it.
            return object->start <= cursor && cursor <= object->end;
        });
        if (!covered) break;
    }
    Edit::EditCommand command(edit_);
    for (const auto& file : record.files) {
        if (extensionOf(file) == "object") {
            command.loadObjectAlias(file, layer, cursor);
        } else {
            // Stays empty when there is no effect service, which leads to the same message as a
            // file no effect accepts. Either way the files after it are not tried.
            std::optional<std::string> effect;
            if (Effect::EffectService::exists()) effect = Effect::EffectService::get().getEffectNameForFile(file);
            if (!effect) {
                Dialog::postError("このファイルには対応していません");
                return false;
            }
            command.createObject(*effect, layer, cursor, Edit::EditCommand::makeFileAssigner(file));
        }
        // Files dropped together all start at the cursor, each one layer further on than the one
        // before.
        ++layer;
    }
    return true;
}

void PreviewEditComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    // Declared here so that the draw area stays open until the children are painted.
    Media::DrawAreaScope scope;
    // The area is given as left, top, right and bottom, not as a size.
    beginDrawArea(scope, clientRect.x, clientRect.y, clientRect.x + clientRect.width, clientRect.y + clientRect.height,
                  true);
    Window::paintChildren(frame_);
}

void PreviewEditComponent::procMove() {
    const bool meter = render_.player.visibleLevelMeter != 0;
    // A hidden meter gives its column to the preview: the width goes from -24 to 0 with the
    // default size. The relayout comes last because it has to see both changes.
    preview_->placement.width = meter ? -meterWidth_ : 0;
    meter_->visible = meter;
    Window::relayoutChildren(frame_);
}

} // namespace Component
