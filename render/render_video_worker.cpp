/*
 * Renders scene frames in three ways: a queued request for the current scene, a sub-render up to a
 * given layer, and a scene frame read back as an image. All three build a section request with its
 * own cache and let a VideoRenderSection queue the object tasks. The first waits for those tasks;
 * the other two return early and queue a last task that holds the frame and the cache. A
 * thread-local pointer names the running worker for nested renders and the recursion check.
 */
#include "render/render_video_worker.h"

#include "foundation/log.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "model/edit_section.h"
#include "render/resource_cache.h"

namespace Render {
namespace {

constexpr const char* requestPlace = "Render::RenderVideoWorker::requestRenderingFrame";

thread_local RenderVideoWorker* currentWorker = nullptr;

// Names the worker as the calling thread's for one request.
class CurrentWorker {
public:
    // Nested renders on the same thread each make one of these; putting back the previous worker,
    // not null, keeps the outer request's name in place.
    explicit CurrentWorker(RenderVideoWorker* worker) : previous_(currentWorker) { currentWorker = worker; }
    ~CurrentWorker() { currentWorker = previous_; }
    CurrentWorker(const CurrentWorker&) = delete;
    CurrentWorker& operator=(const CurrentWorker&) = delete;

private:
    RenderVideoWorker* previous_;
};

} // namespace

RenderVideoWorker* RenderVideoWorker::current() { return currentWorker; }

bool RenderVideoWorker::refuseRecursiveScene(int number) {
    if (!currentWorker) return false;
    const int open = currentWorker->openSceneCount();
    // Tested before the depth, so a scene that contains itself is reported as recursive even when
    // the nesting limit is reached too.
    if (currentWorker->isSceneOpen(number)) {
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                          number, open);
        return true;
    }
    // Refused before its frame is even made.
    if (open < maxSceneNesting) return false;
    warnSceneNesting(number, open + 1);
    return true;
}

bool RenderVideoWorker::inObjectTask() {
    // The cast gives null both for a task of another kind of worker and for a thread that runs no
    // object task.
    return dynamic_cast<const RenderVideoWorker*>(runningObjectTask()) != nullptr;
}

RenderVideoWorker::RenderVideoWorker(Edit::SectionOwner& sections, System::IniFile& mainIni,
                                     System::IniFile& systemDocument, System::IniFile& styleDocument, Seams seams)
    : RenderWorkerBase("RenderVideoWorker", "RenderObjectWorkerVideo", 8, std::move(seams)),
      settings(mainIni, systemDocument, styleDocument),
      sections_(sections) {}

RenderVideoWorker::~RenderVideoWorker() {
    // The threads end before the state their tasks use.
    stop();
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType type, int frame, FrameCallback callback) {
    postRequest(type, [this, type, frame, callback = std::move(callback)] {
        runRequest(requestPlace, [&] { renderFrame(type, frame, callback); });
    });
}

VideoSectionRequest RenderVideoWorker::makeRequest(Edit::Scene* scene, int frame,
                                                   std::shared_ptr<Media::RenderBuffer> target) const {
    VideoSectionRequest request;
    request.scene = scene;
    request.frame = frame;
    request.target = std::move(target);
    request.cache = std::make_shared<ResourceCache>(settings.temporaryImageCacheSize);
    request.visibleClippingObject = settings.visibleClippingObject != 0;
    request.clippingMask = settings.clippingMask;
    return request;
}

void RenderVideoWorker::renderFrame(RenderTaskType type, int frame, const FrameCallback& callback) {
    // Compared when the request runs, not when it is queued, so a frame that fell behind while
    // waiting costs no render: at position 120, frame 118 is skipped and 120 is still drawn.
    if (type == RenderTaskType::Playback && frame < playbackPosition.load()) return;
    CurrentWorker running(this);
    const double start = now();
    auto buffer = std::make_shared<Media::RenderBuffer>();
    // The last receiver may have swapped its own list in here, so old anchors are dropped before
    // the render.
    anchors_.clear();
    Edit::ReadSection read;
    sections_.beginReadSection(read);
    {
        auto request = makeRequest(read.scene.get(), frame, buffer);
        if (type == RenderTaskType::Preview) request.anchorList = &anchors_;
        // Declared after the frame, the cache and the read section: whatever ends the render, the
        // queued object tasks have run before those go.
        ObjectTasksDone done(objectThread());
        if (request.scene) VideoRenderSection section(*this, state_, request);
    }
    Media::Direct3DService::get().flush();
    sections_.endReadSection(read);
    // Called after the read section has ended, so a slow receiver does not hold up an edit. The
    // time logged below includes the receiver's work.
    callback(frame, *buffer, anchors_);
    System::Log::verbose(requestPlace, "rendered video frame [%d] %1.3lf ms", frame, now() - start);
}

std::shared_ptr<RenderVideoWorker::RenderingBuffer>
RenderVideoWorker::renderSceneFrame(Edit::Scene* scene, int frame, int frameOffset, int lastLayer) {
    CurrentWorker running(this);
    auto buffer = std::make_shared<RenderingBuffer>();
    auto request = makeRequest(scene, frame, buffer);
    request.frameOffset = frameOffset;
    request.lastLayer = lastLayer;
    request.subRender = true;
    VideoRenderSection section(*this, state_, request);
    // Keeps the frame and the cache until every task of the section has run.
    postObjectTask([target = request.target, cache = request.cache] {});
    return buffer;
}

void RenderVideoWorker::requestSceneImage(Edit::Scene* scene, int frame, SceneImageCallback callback) {
    CurrentWorker running(this);
    // Made before the section, so that if the section throws, unwinding drops the last holder and
    // the callback still comes, with an empty image.
    auto pending = std::make_shared<PendingAnswer<std::shared_ptr<Media::ImageBuffer>>>(std::move(callback));
    const auto request = makeRequest(scene, frame, std::make_shared<Media::RenderBuffer>());
    VideoRenderSection section(*this, state_, request);
    postObjectTask([pending, target = request.target, cache = request.cache] {
        std::shared_ptr<Media::ImageBuffer> image;
        {
            // The lock ends with this block, so the callback runs without holding it.
            auto gpu = Media::Direct3DService::get().lock();
            image = target->readImageBuffer();
        }
        pending->answer(std::move(image));
    });
}

} // namespace Render
