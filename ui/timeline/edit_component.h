#pragma once
// The timeline panel ("Window.edit"): the current scene as rows of layers over a frame axis. It
// keeps the view geometry (through TimelineViewState, whose scroll state lives in the scene) and
// places its children: the layer header, the time gauge, the object area, the scene button, the
// zoom gauge and the two scroll bars. Built once by the program's start-up, which owns it among its
// panels. Main thread only.
#include <memory>
#include <string>

#include "media/resource/text_format.h"
#include "ui/timeline/timeline_config.h"
#include "ui/timeline/timeline_view_state.h"
#include "ui/window/listener_guard.h"
#include "ui/window/window_client.h"
#include "ui/window/window_control.h"

namespace Edit {
class EditService;
}
namespace Control {
class LayoutControl;
class RectControl;
class ScrollBarControl;
class TextButtonControl;
class ZoomGaugeControl;
} // namespace Control

namespace Component {

class EditLayerObjectControl;
class EditLayerHeaderControl;
class TimeGaugeControl;

class EditComponent : public Window::WindowClientRenderTarget {
public:
    // The scene button: a click lists the scenes, its context menu holds the scene commands.
    class SceneButtonControl;

    static constexpr const char* panelId = "Window.edit";
    static constexpr const char* panelTitle = "レイヤー編集";

    // In the main window.
    explicit EditComponent(Edit::EditService& edit);
    // In another host (tests).
    EditComponent(Window::PanelHost& host, Edit::EditService& edit);
    ~EditComponent() override;

    void procPaint() override;
    void procMove() override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit() const { return edit_; }
    // The current scene; the view state follows a switch it was not told of.
    Edit::Scene* scene() const;
    TimelineView view() const {
        scene();
        return state_.view();
    }
    TimelineViewState& state() { return state_; }
    TimelineConfig config;

    int layerHeight() const { return layerHeight_; }
    int layerHeaderWidth() const { return layerHeaderWidth_; }
    int timeGaugeHeight() const { return timeGaugeHeight_; }
    int headerTextOffset() const { return headerTextOffset_; }
    int objectTextOffset() const { return objectTextOffset_; }
    int gaugeTextHeight() const { return gaugeTextHeight_; }
    const PangoFontDescription* objectFont() const;
    const PangoFontDescription* gaugeFont() const;

    void setZoomRecord(int zoom);
    void setFrameZoom(int zoom, int keepFrame);
    bool setLayerScroll(int first, bool force);
    bool setFrameScroll(int first, bool force);
    void setViewPosition(int firstLayer, int firstFrame, int cursor);
    void setCursorByPixel(int x);
    void setFrameRange(int start, int end);
    // The display aids of the timeline's own settings: logged, stored and repainted.
    void setTempoGrid(bool enable);
    void setWaveform(bool enable);
    // Repaints what changed in one draw batch; with only `all`, the object area (or one row).
    void repaintParts(bool all, bool layers, bool frames, bool cursor, int row = -1);
    // The scene switched (also at the start): the view follows the scene's stored state.
    void showCurrentScene();
    // Objects changed: the ranges are recomputed and what changed repaints; with a row and nothing
    // else changed, that row only.
    void objectsChanged(int row = -1);
    // The cursor moved elsewhere (the frame listeners).
    void cursorMoved(int frame);
    // The zoom gauge, the scroll bars and the scene button show the view state.
    void showViewState();

    EditLayerObjectControl& objectArea() const { return *objectArea_; }
    EditLayerHeaderControl& layerHeader() const { return *layerHeader_; }
    TimeGaugeControl& timeGauge() const { return *timeGauge_; }
    Control::ScrollBarControl& layerBar() const { return *layerBar_; }
    Control::ScrollBarControl& frameBar() const { return *frameBar_; }
    Control::ZoomGaugeControl& zoomGauge() const { return *zoomGauge_; }
    Control::TextButtonControl& sceneButton() const;

private:
    void build();
    void registerListeners();
    void showSceneMenu();

    Edit::EditService& edit_;
    mutable TimelineViewState state_;
    int layerHeight_ = 26;
    int layerHeaderWidth_ = 80;
    int timeGaugeHeight_ = 40;
    int headerTextOffset_ = 0;
    int objectTextOffset_ = 6;
    int gaugeTextHeight_ = 0;
    int paintedCursor_ = -1;
    Resource::TextFormat::Pointer objectFont_;
    Resource::TextFormat::Pointer gaugeFont_;
    Window::ListenerGuard listeners_; // listeners cannot be removed: they see it close
    Window::LayoutFrame frame_;
    std::unique_ptr<Control::LayoutControl> mainArea_;
    std::unique_ptr<Control::LayoutControl> topStrip_;
    std::unique_ptr<Control::LayoutControl> bodyStrip_;
    std::unique_ptr<Control::LayoutControl> bottomStrip_;
    std::unique_ptr<Control::ScrollBarControl> layerBar_;
    std::unique_ptr<Control::RectControl> cornerBox_;
    std::unique_ptr<SceneButtonControl> sceneButton_;
    std::unique_ptr<TimeGaugeControl> timeGauge_;
    std::unique_ptr<EditLayerHeaderControl> layerHeader_;
    std::unique_ptr<EditLayerObjectControl> objectArea_;
    std::unique_ptr<Control::ZoomGaugeControl> zoomGauge_;
    std::unique_ptr<Control::ScrollBarControl> frameBar_;
};

} // namespace Component
