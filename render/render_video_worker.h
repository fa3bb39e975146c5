#pragma once
// The video render worker: renders a scene's frame on its coordinating thread
// ("RenderVideoWorker") with the effect chains on its object thread ("RenderObjectWorkerVideo",
// at most 8 queued tasks). Scene sources and scene changes render inside the request that needs
// them, from the coordinating thread.
#include "effect/anchor_list.h"
#include "media/render_buffer.h"
#include "render/pre_input_buffer.h"
#include "render/render_worker_base.h"
#include "render/video_render_section.h"
#include "render/video_worker_settings.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Edit {
class Scene;
class SectionOwner;
} // namespace Edit
namespace Media {
class ImageBuffer;
}
namespace System {
class IniFile;
}

namespace Render {

class RenderVideoWorker : public RenderWorkerBase {
public:
    // A frame buffer created empty and sized by the render section.
    class RenderingBuffer : public PreInputBuffer, public Media::RenderBuffer {};

    using SceneImageCallback = std::function<void(std::shared_ptr<Media::ImageBuffer>)>;
    // Called on the coordinating thread with the frame number, the finished frame and the anchors
    // the effects added (only previews gather them; the list is empty for the other kinds). Both
    // live only for the call: the receiver copies the frame and swaps the list for its own.
    using FrameCallback = std::function<void(int frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors)>;

    // sections: the owner of the project lock (the edit service), whose current scene a request
    // renders. Reads its settings from the three documents; the "Render.video" group is written
    // back into the main ini when the worker is destroyed.
    RenderVideoWorker(Edit::SectionOwner& sections, System::IniFile& mainIni, System::IniFile& systemDocument,
                      System::IniFile& styleDocument, Seams seams = {});

    // Renders the current scene at the frame on the coordinating thread and calls back there.
    // Returns at once. A preview drops the queued previews; a playback frame behind the playback
    // position is skipped without a call back; a failed render calls nothing back.
    void requestRenderingFrame(RenderTaskType type, int frame, FrameCallback callback);
    ~RenderVideoWorker() override;

    // On the coordinating thread (a scene change's preparation): layers 0 to lastLayer of the scene
    // as a sub-render. Returns at once; the buffer is complete once the object tasks queued so far
    // have run, which the caller's own later task can rely on.
    std::shared_ptr<RenderingBuffer> renderSceneFrame(Edit::Scene* scene, int frame, int frameOffset, int lastLayer);
    // The worker whose request runs on the calling thread: set on its coordinating thread while a
    // request renders, so that effects preparing there (scene changes) can ask it for sub-renders.
    // None on every other thread.
    static RenderVideoWorker* current();
    // On the coordinating thread (the image cache's preload of a scene source): renders the scene
    // and calls back on the object thread with the frame read back. When the frame cannot be
    // delivered (the render failed, the task was dropped, the worker stopped) it calls back with
    // an empty image, so that its waiter never hangs.
    void requestSceneImage(Edit::Scene* scene, int frame, SceneImageCallback callback);

    // True, with the warning line of a recursive scene, when the calling thread renders the scene
    // further up its chain: rendering it again for a scene source would make it contain itself,
    // and waiting for that frame would never end.
    static bool refuseRecursiveScene(int number);
    // True while this thread runs an object task of a video worker. A scene frame still pending
    // then can only be delivered by a later task of this same thread.
    static bool inObjectTask();

    // The object images kept between frames (read between requests).
    const SteadyImages& steadyImages() const { return state_.steadyImages; }
    // The command "キャッシュを破棄": the images kept between frames go with the media caches.
    void discardSteadyImages() { state_.steadyImages.clear(); }

    // Written by the movie player on the main thread, read by the coordinating thread.
    std::atomic<int> playbackPosition{0};
    VideoWorkerSettings settings;

private:
    void renderFrame(RenderTaskType type, int frame, const FrameCallback& callback);
    // A section request for the scene at the frame into the target, with a new cache.
    VideoSectionRequest makeRequest(Edit::Scene* scene, int frame, std::shared_ptr<Media::RenderBuffer> target) const;

    Edit::SectionOwner& sections_;
    VideoWorkerState state_; // object thread only
    Anchor::AnchorList anchors_; // the running request's; coordinating and object thread in turn
};

} // namespace Render
