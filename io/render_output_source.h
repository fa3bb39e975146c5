#pragma once
// The program's output source: the edit service's current scene, its frames rendered by the video
// render worker as output requests, and the movie player's stop through the edit service's hook.
// The services are looked up at each call: the output service is built before both and outlives
// them, so a call without them answers nothing (no frame, no scene change). The frame and audio
// calls run on the job's worker thread: the look-up itself is guarded by the service's lock, and
// the render object cannot go while a job runs, because the program ends the job (exit listener,
// then the start-up step undone before the render object's) before releasing it.
#include "io/output_source.h"

namespace Plugin {

class RenderOutputSource : public OutputSource {
public:
    OutputScene currentScene() override;
    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override;
    // The audio worker renders no audio blocks yet: no block comes, and writers get none.
    void requestAudio(int frame, AudioCallback callback) override;
    void waitFrames() override;
    void waitAudio() override;
    void stopPlayback() override;
};

} // namespace Plugin
