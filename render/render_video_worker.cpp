#include "render/render_video_worker.h"

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "render/resource_cache.h"

namespace Render {

RenderVideoWorker::RenderVideoWorker(System::IniFile& mainIni, System::IniFile& systemDocument,
                                     System::IniFile& styleDocument, Hooks hooks)
    : RenderWorkerBase("RenderVideoWorker", "RenderObjectWorkerVideo", 8, std::move(hooks)),
      settings(mainIni, systemDocument, styleDocument) {}

RenderVideoWorker::~RenderVideoWorker() {
    // The threads end before the state their tasks use.
    stop();
}

std::shared_ptr<RenderVideoWorker::RenderingBuffer>
RenderVideoWorker::renderSceneFrame(Edit::Scene* scene, int frame, int frameOffset, int lastLayer) {
    auto buffer = std::make_shared<RenderingBuffer>();
    VideoSectionRequest request;
    request.scene = scene;
    request.frame = frame;
    request.target = buffer;
    request.cache = std::make_shared<ResourceCache>(settings.temporaryImageCacheSize);
    request.frameOffset = frameOffset;
    request.lastLayer = lastLayer;
    request.subRender = true;
    VideoRenderSection section(*this, state_, request);
    // Keeps the frame and the cache until every task of the section has run.
    postObjectTask([target = request.target, cache = request.cache] {});
    return buffer;
}

void RenderVideoWorker::requestSceneImage(Edit::Scene* scene, int frame, SceneImageCallback callback) {
    auto pending = std::make_shared<PendingAnswer<std::shared_ptr<Media::ImageBuffer>>>(std::move(callback));
    VideoSectionRequest request;
    request.scene = scene;
    request.frame = frame;
    request.target = std::make_shared<Media::RenderBuffer>();
    request.cache = std::make_shared<ResourceCache>(settings.temporaryImageCacheSize);
    VideoRenderSection section(*this, state_, request);
    postObjectTask([pending, target = request.target, cache = request.cache] {
        std::shared_ptr<Media::ImageBuffer> image;
        {
            auto gpu = Media::Direct3DService::Get().lock();
            image = target->readImageBuffer();
        }
        pending->answer(std::move(image));
    });
}

} // namespace Render
