/*
 * Joins the two render workers and the movie player into one process-wide object. The player asks
 * for frames and audio blocks through an adapter, which posts them as Playback requests; the
 * worker's callback then hands the result to the player on that worker's coordinating thread.
 * Destruction and exit both stop the video worker before the audio worker, and at exit the wait
 * for this is bounded.
 */
#include "render/render_service.h"

#include "foundation/hook.h"
#include "foundation/service.h"
#include "media/render_buffer.h"
#include "media/xaudio2_service.h"

#include <future>
#include <thread>

namespace Render {
namespace {

// The player's kind-2 requests on the service's two workers.
class ServiceWorkers : public PlaybackWorkers {
public:
    ServiceWorkers(RenderVideoWorker& video, RenderAudioWorker& audio) : video_(video), audio_(audio) {}

    // The player's constructor takes the adapter, so the player can only be filled in afterwards.
    // The callbacks use the pointer without a check: it must be set before the first request runs.
    void setPlayer(MoviePlayer* player) { player_ = player; }

    void requestVideo(int frame) override {
        video_.requestRenderingFrame(RenderTaskType::Playback, frame,
                                     [this](int shown, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                         // The player gets a function that copies, not a finished
                                         // image. It refers to a buffer that lives only for the
                                         // callback, so it must be run before onVideoFrame
                                         // returns.
                                         player_->onVideoFrame(shown, [&](Media::CpuImageHolder& holder) {
                                             Media::copyRenderBufferToImage(holder, buffer);
                                         });
                                     });
    }
    void requestAudio(int frame) override {
        audio_.requestRenderingAudio(RenderTaskType::Playback, frame, [this](int block, Media::AudioBuffer& samples) {
            player_->onAudioBlock(block, samples);
        });
    }
    int queuedVideo() override { return video_.queuedRequests(RenderTaskType::Playback); }
    int queuedAudio() override { return audio_.queuedRequests(RenderTaskType::Playback); }
    bool idle() override { return isIdle(video_) && isIdle(audio_); }
    void setPlaybackPosition(int frame) override { video_.playbackPosition = frame; }
    void cancelVideo() override { video_.cancelRequests(RenderTaskType::Playback); }
    void cancelAudio() override { audio_.cancelRequests(RenderTaskType::Playback); }

private:
    // A request leaves its count when it starts, so zero counts can still mean that one is
    // running; the thread's busy state covers that one.
    static bool isIdle(RenderWorkerBase& worker) {
        for (auto type : {RenderTaskType::Preview, RenderTaskType::Playback, RenderTaskType::Output})
            if (worker.queuedRequests(type) > 0) return false;
        return !worker.coordinatingThread().isBusy();
    }

    RenderVideoWorker& video_;
    RenderAudioWorker& audio_;
    MoviePlayer* player_ = nullptr;
};

std::unique_ptr<Media::XAudio2Service> audioUnlessShared() {
    return Media::XAudio2Service::exists() ? nullptr : std::make_unique<Media::XAudio2Service>();
}

const System::HookProbe refreshCursorHook{
    {"Render::PlayerSeams::refreshCursor", "window service", "the cursor is not refreshed"}, [] {
        using Instance = System::Service<RenderService>;
        return Instance::exists() && static_cast<bool>(Instance::get().player.seams().refreshCursor);
    }};

} // namespace

// Members are built in the order of the class: the adapter needs both workers, and the player
// needs the audio output and the adapter.
RenderService::RenderService(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                             System::IniFile& styleDocument, RenderWorkerBase::Seams seams)
    : video(sections, *mainIni_, systemDocument, styleDocument, seams),
      audio(sections, seams),
      ownAudio_(audioUnlessShared()),
      playbackWorkers_(std::make_unique<ServiceWorkers>(video, audio)),
      player(sections, ownAudio_ ? *ownAudio_ : Media::XAudio2Service::get(), *mainIni_, *playbackWorkers_) {
    static_cast<ServiceWorkers&>(*playbackWorkers_).setPlayer(&player);
}

RenderService::~RenderService() {
    // The members are all still alive here, so a request that ends during the stop can still call
    // back into the player.
    video.stop();
    audio.stop();
}

bool RenderService::stopAtExit(std::chrono::milliseconds most) {
    // A script file that loops in plain Lua runs on LuaJIT as machine code that no request to
    // stop reaches, and a worker's thread in it never ends: the threads are joined on a thread of
    // their own, which the exit waits for only so long.
    std::promise<void> stopped;
    // The promise moves into the thread, since after a timeout this function returns while the
    // thread may still set it. Destroying a future taken from a promise does not wait, unlike one
    // from std::async.
    std::future<void> done = stopped.get_future();
    std::thread stopper([this, stopped = std::move(stopped)]() mutable {
        video.stop();
        audio.stop();
        stopped.set_value();
    });
    if (done.wait_for(most) != std::future_status::ready) {
        // Playback is not stopped on this path: cancelling its requests waits for a coordinating
        // thread, which may be the one that does not end.
        stopper.detach();
        return false;
    }
    stopper.join();
    // With the workers stopped, its cancelled requests wait for nothing.
    player.stop(false);
    return true;
}

RenderService& RenderService::acquire(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                                      System::IniFile& styleDocument) {
    return System::Service<RenderService>::acquire(sections, systemDocument, styleDocument);
}

void RenderService::release() { System::Service<RenderService>::release(); }

RenderService& RenderService::get() { return System::Service<RenderService>::get(); }

bool RenderService::exists() { return System::Service<RenderService>::exists(); }

RenderInstance::RenderInstance() : renderService(RenderService::get()) {}

} // namespace Render
