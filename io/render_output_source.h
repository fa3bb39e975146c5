#pragma once
// The program's output source: the edit service's current scene, its frames rendered by the video
// render worker as output requests, and the movie player's stop through the edit service's hook.
// The services are looked up at each call: the output service is built before both and outlives
// them, so a call without them answers nothing (no frame, no scene change). The frame and audio
// calls run on the job's worker thread: the look-up itself is guarded by the service's lock, and
// the render object cannot go while a job runs, because the program ends the job (exit listener,
// then the start-up step undone before the render object's) before releasing it.
//
// A frame is read back on the render worker's thread under the GPU lock, and converted for the
// writer on the source's own thread, so that the render worker goes on to the next request at
// once; the frame expected next is rendered ahead for that, and kept until it is asked for.
#include "foundation/worker_thread.h"
#include "io/output_source.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Plugin {

class RenderOutputSource : public OutputSource {
public:
    RenderOutputSource();
    ~RenderOutputSource() override;
    RenderOutputSource(const RenderOutputSource&) = delete;
    RenderOutputSource& operator=(const RenderOutputSource&) = delete;

    OutputScene currentScene() override;
    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override;
    // The audio worker renders no audio blocks yet: no block comes, and writers get none.
    void requestAudio(int frame, AudioCallback callback) override;
    // Waits for the frames asked for (not for one rendered ahead and not asked for yet).
    void waitFrames() override;
    void waitAudio() override;
    void expectFrame(int frame, Media::DxgiFormat format, bool straightAlpha) override;
    // Makes the first frames' textures, reading threads and the like on a thread of its own,
    // which the job's end waits for.
    void beginJob(const OutputScene& scene) override;
    void dropFramesAhead() override;
    void stopPlayback() override;

private:
    struct FrameRender;
    class Completion;
    void post(const std::shared_ptr<FrameRender>& render);
    // The render ended, with its image or without one (it failed, or was dropped): an asked render
    // calls back with the image and counts itself out, one rendered ahead keeps it for its ask.
    void finish(FrameRender& render, std::shared_ptr<Media::ImageBuffer> image);
    void endPreparation();

    std::mutex mutex_;
    std::condition_variable finished_;
    int asked_ = 0; // asked renders that have not finished
    int unasked_ = 0; // renders of expected frames that have not finished and were not asked for
    std::shared_ptr<FrameRender> ahead_; // the expected frame's render until it is asked for or dropped
    std::thread preparation_; // main thread
    // Last: stopped (its queued conversions dropped and finished empty) before the rest goes.
    Worker::WorkerThread converter_{"OutputConvert"};
};

} // namespace Plugin
