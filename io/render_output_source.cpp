#include "io/render_output_source.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/render_service.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace Plugin {
namespace {

using EditServiceInstance = System::Service<Edit::EditService>;

} // namespace

struct RenderOutputSource::FrameRender {
    int frame = 0;
    Media::DxgiFormat format = Media::DxgiFormat::Unknown;
    bool straightAlpha = false;
    bool asked = false; // asked for by requestFrame, not only expected
    bool finished = false;
    FrameCallback callback; // once asked
    std::shared_ptr<Media::ImageBuffer> image; // a finished render's, until it is asked for

    static std::shared_ptr<FrameRender> make(int frame, Media::DxgiFormat format, bool straightAlpha) {
        auto render = std::make_shared<FrameRender>();
        render->frame = frame;
        render->format = format;
        render->straightAlpha = straightAlpha;
        return render;
    }

    bool is(int wanted, Media::DxgiFormat wantedFormat, bool wantedStraightAlpha) const {
        return frame == wanted && format == wantedFormat && straightAlpha == wantedStraightAlpha;
    }
};

// Finishes the render when the last task holding it lets go: the render worker and the converter
// drop a task whether it ran, failed or never started, so every render finishes and no wait hangs.
class RenderOutputSource::Completion {
public:
    Completion(RenderOutputSource& source, std::shared_ptr<FrameRender> render)
        : source_(source), render_(std::move(render)) {}
    ~Completion() {
        try {
            source_.finish(*render_, std::move(image_));
        } catch (...) {
            System::Log::error("Plugin::RenderOutputSource::finish", "%s", System::exceptionText());
        }
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    const FrameRender& render() const { return *render_; }
    void setImage(std::shared_ptr<Media::ImageBuffer> image) { image_ = std::move(image); }

private:
    RenderOutputSource& source_;
    std::shared_ptr<FrameRender> render_;
    std::shared_ptr<Media::ImageBuffer> image_;
};

RenderOutputSource::RenderOutputSource() = default;

RenderOutputSource::~RenderOutputSource() {
    endPreparation();
    // The conversions still queued finish empty while the rest is there.
    converter_.stop();
}

void RenderOutputSource::beginJob(const OutputScene& scene) {
    if (!Render::RenderService::exists()) return;
    endPreparation();
    const auto width = static_cast<std::uint32_t>(std::max(scene.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(scene.height, 0));
    preparation_ = std::thread([width, height] {
        pthread_setname_np(pthread_self(), "FramePrepare");
        try {
            Media::prepareFrameRenders(width, height);
        } catch (...) {
            // The frames make what they need themselves.
            System::Log::warn("Plugin::RenderOutputSource::beginJob", "%s", System::exceptionText());
        }
    });
}

void RenderOutputSource::endPreparation() {
    if (preparation_.joinable()) preparation_.join();
}

OutputScene RenderOutputSource::currentScene() {
    OutputScene values;
    if (!EditServiceInstance::exists()) return values;
    const auto scene = EditServiceInstance::get().getCurrentScene();
    if (!scene) return values;
    values.width = scene->width;
    values.height = scene->height;
    values.rate = scene->getRate();
    values.scale = scene->getScale();
    values.audioRate = scene->audioRate;
    values.lastFrame = scene->getLastFrame();
    values.frameRangeStart = scene->frameRangeStart;
    values.frameRangeEnd = scene->frameRangeEnd;
    values.cursorFrame = scene->cursorFrame;
    return values;
}

void RenderOutputSource::requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) {
    if (!Render::RenderService::exists()) return;
    std::shared_ptr<FrameRender> render;
    {
        std::lock_guard lock(mutex_);
        ++asked_;
        if (ahead_ && ahead_->is(frame, format, straightAlpha)) {
            render = std::move(ahead_);
            render->asked = true;
            if (!render->finished) {
                // It calls back when it finishes.
                --unasked_;
                render->callback = std::move(callback);
                return;
            }
        }
    }
    if (render) {
        // Rendered ahead and done: answered here. One that failed answers nothing, as its render
        // would have.
        render->callback = std::move(callback);
        finish(*render, std::move(render->image));
        return;
    }
    render = FrameRender::make(frame, format, straightAlpha);
    render->asked = true;
    render->callback = std::move(callback);
    post(render);
}

void RenderOutputSource::expectFrame(int frame, Media::DxgiFormat format, bool straightAlpha) {
    if (!Render::RenderService::exists()) return;
    auto render = FrameRender::make(frame, format, straightAlpha);
    {
        std::lock_guard lock(mutex_);
        if (ahead_ && ahead_->is(frame, format, straightAlpha)) return;
        // An older expectation that was not met is dropped when its render finishes.
        ahead_ = render;
        ++unasked_;
    }
    post(render);
}

void RenderOutputSource::post(const std::shared_ptr<FrameRender>& render) {
    auto completion = std::make_shared<Completion>(*this, render);
    Render::RenderService::get().video.requestRenderingFrame(
        Render::RenderTaskType::Output, render->frame,
        [this, completion](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
            const auto& wanted = completion->render();
            // The frame is drawn no more: its texture goes with the read, which waits for its
            // draws and reads beside the next render.
            auto read = buffer.handOverForImageBuffer(wanted.format, wanted.straightAlpha);
            converter_.addTask(0, [completion, read]() mutable { completion->setImage(read.image()); });
        });
}

void RenderOutputSource::finish(FrameRender& render, std::shared_ptr<Media::ImageBuffer> image) {
    FrameCallback callback;
    {
        std::lock_guard lock(mutex_);
        if (!render.asked) {
            render.finished = true;
            render.image = std::move(image);
            --unasked_;
            finished_.notify_all();
            return;
        }
        render.finished = true;
        callback = std::move(render.callback);
    }
    // Counted out after the callback, so that a wait ends with the frame delivered.
    struct CountOut {
        RenderOutputSource& source;
        ~CountOut() {
            std::lock_guard lock(source.mutex_);
            --source.asked_;
            source.finished_.notify_all();
        }
    } countOut{*this};
    if (image && callback) callback(render.frame, std::move(image));
}

void RenderOutputSource::requestAudio(int frame, AudioCallback callback) {
    if (!Render::RenderService::exists()) return;
    Render::RenderService::get().audio.requestRenderingAudio(
        Render::RenderTaskType::Output, frame,
        [callback = std::move(callback)](int rendered, Media::AudioBuffer& block) { callback(rendered, block); });
}

void RenderOutputSource::waitFrames() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return asked_ == 0; });
}

void RenderOutputSource::dropFramesAhead() {
    // What it made stays for the next job; the GPU service may go once the job has ended.
    endPreparation();
    std::unique_lock lock(mutex_);
    ahead_.reset();
    // Expectations replaced before they were met may still be rendering too.
    finished_.wait(lock, [this] { return unasked_ == 0; });
}

void RenderOutputSource::waitAudio() {
    if (Render::RenderService::exists()) Render::RenderService::get().audio.coordinatingThread().waitTasks();
}

void RenderOutputSource::stopPlayback() {
    if (!EditServiceInstance::exists()) return;
    if (const auto& stop = EditServiceInstance::get().sectionSeams.stopPlayback) stop();
}

} // namespace Plugin
