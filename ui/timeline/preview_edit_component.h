#pragma once
// The preview panel ("Window.preview"): asks the render workers for the frame at the cursor
// whenever the project or the cursor changes, takes the frame, its anchors and the audio levels
// from the worker threads and shows them in the preview area and the level meter; below them the
// player bar. It also steps the cursor with the wheel, offers the preview's context menu and takes
// dropped files. Built once by the program's start-up, which owns it among its panels. The two
// render callbacks run on the workers' threads and touch only the hand-overs below; everything else
// runs on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/config.h"
#include "foundation/timer.h"
#include "media/render_buffer.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_geometry.h"
#include "ui/window/listener_guard.h"
#include "ui/window/window_client.h"

namespace Edit {
class EditService;
}
namespace Media {
class AudioBuffer;
}
namespace Render {
class RenderService;
}
namespace Component {

class LevelMeterControl;
class PlayerNavigateControl;

class PreviewEditComponent : public Window::WindowClientRenderTarget {
public:
    static constexpr const char* panelId = "Window.preview";
    static constexpr const char* panelTitle = "プレビュー編集";
    static const DefaultLayout defaultLayout;

    // What the panel asks of the panels beside it.
    struct Seams {
        // The player bar's range buttons: the timeline's frame range (-1 leaves an end as it is,
        // both -1 clear it).
        std::function<void(int start, int end)> setFrameRange;
    };

    // In the main window.
    PreviewEditComponent(Edit::EditService& edit, Render::RenderService& render, Seams seams = {});
    // In another host (tests).
    PreviewEditComponent(Window::PanelHost& host, Edit::EditService& edit, Render::RenderService& render,
                         Seams seams = {});
    ~PreviewEditComponent() override;

    void procPaint() override;
    void procMove() override;
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    bool procDropOver(int x, int y, Window::DropRecord& record) override;
    bool procDrop(int x, int y, Window::DropRecord& record) override;
    void procDropRefused(int x, int y, Window::DropRecord& record) override;

    // Asks for the frame (and its audio levels unless the meter follows only playback); nothing
    // while the scene plays or the panel is hidden.
    void requestPreview(int frame);
    // At the current scene's cursor.
    void requestPreviewAtCursor();
    // The zoom at which the held frame fits the preview area; 100 without one.
    int getFitZoom() const;
    // The render callbacks (worker threads).
    // request: the number of the preview request the frame answers.
    void onVideoFrame(int frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors, std::uint64_t request);
    void onAudioBlock(int frame, const Media::AudioBuffer& block);
    // The notifications on the main thread.
    void frameShown(int kind, int frame);
    void audioRendered(int kind, int frame);
    // Stores the player's "VisibleLevelMeter", lays the panel out again and repaints (the view
    // command's last step).
    void showLevelMeter(bool enable);
    // The one-shot render of the cursor frame put on the clipboard, opaque or with its alpha.
    void copyImageToClipboard(bool withAlpha);

    const Seams seams;
    int displayZoom = 0; // "DisplayZoom": percent, 0 fits
    System::Config config{"Window.preview"};

    PreviewControl& preview() const { return *preview_; }
    LevelMeterControl& levelMeter() const { return *meter_; }
    PlayerNavigateControl& playerBar() const { return *bar_; }
    Edit::EditService& edit() const { return edit_; }
    Render::RenderService& render() const { return render_; }
    // Whether an image beside the shown frame is kept to write the next frame over.
    bool keepsSpareFrame();
    // The latest preview levels (under their mutex).
    std::array<float, 8> storedLevels();

    // A dropped language file replaces an installed one of its name only when the user agrees.
    bool confirmLanguageFile(const std::string& path) const;

private:
    void build();
    void registerListeners();

    Edit::EditService& edit_;
    Render::RenderService& render_;
    PreviewFrameHolder holder_; // the last preview frame; its own mutex
    // Set by every preview frame shown: once frames stop coming for a while, the holder's spare
    // image goes (see letSpareFrameGo).
    System::Timer spareFrameTimer_;
    std::uint64_t previewRequests_ = 0; // preview requests made (main thread)
    AnchorHandOver anchors_;
    std::mutex levelMutex_;
    std::array<float, 8> levels_;
    int playerHeight_ = 32; // "PlayerControlHeight"
    int meterWidth_ = 24; // "LevelMeterWidth"
    Window::ListenerGuard listeners_; // listeners cannot be removed: they see it close
    // What the render callbacks reach the panel through: emptied when the panel goes, so that a
    // request still queued or running calls nothing (waiting for it could wait for ever at exit).
    struct CallbackGate {
        std::mutex mutex;
        PreviewEditComponent* panel = nullptr;
    };
    std::shared_ptr<CallbackGate> gate_ = std::make_shared<CallbackGate>();
    Window::LayoutFrame frame_;
    std::unique_ptr<PreviewControl> preview_;
    std::unique_ptr<LevelMeterControl> meter_;
    std::unique_ptr<PlayerNavigateControl> bar_;
};

} // namespace Component
