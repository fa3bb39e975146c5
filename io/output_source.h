#pragma once
// What an output job takes from the rest of the program: the figures of the current scene, its
// frames and audio blocks rendered as output requests, and the stop of playback before a question
// is asked. The program's answers come from the edit service and the render workers
// (RenderOutputSource); tests and benchmarks give their own.
#include "media/dxgi_format.h"

#include <functional>
#include <memory>

namespace Media {
class AudioBuffer;
class ImageBuffer;
} // namespace Media

namespace Plugin {

// The current scene as a job reads it when it is made (main thread).
struct OutputScene {
    int width = 0;
    int height = 0;
    int rate = 30; // frames per second = rate / scale
    int scale = 1;
    int audioRate = 48000;
    int lastFrame = 0;
    int frameRangeStart = -1; // -1: no range
    int frameRangeEnd = -1;
    int cursorFrame = 0; // the frame a still-image saver writes
};

class OutputSource {
public:
    // Called on a render thread with the frame in the asked pixel format; the image is empty when
    // the frame could not be converted. A render that failed calls nothing back.
    using FrameCallback = std::function<void(int frame, std::shared_ptr<Media::ImageBuffer> image)>;
    // Called on a render thread with the frame's audio block, planar float; it lives for the call.
    using AudioCallback = std::function<void(int frame, const Media::AudioBuffer& audio)>;

    virtual ~OutputSource() = default;

    // Main thread.
    virtual OutputScene currentScene() = 0;
    // Queue the render of one frame (8-bit colour with straight alpha when asked) or of one frame's
    // audio block, and return at once.
    virtual void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) = 0;
    virtual void requestAudio(int frame, AudioCallback callback) = 0;
    // Return once every request queued so far has run (and called back, when it does).
    virtual void waitFrames() = 0;
    virtual void waitAudio() = 0;
    // The frame likely to be asked for next: a source may render it ahead while the frames before
    // it are still being read and written, and answer its request from that render. Nothing
    // calls back for it until it is asked for.
    virtual void expectFrame(int /*frame*/, Media::DxgiFormat /*format*/, bool /*straightAlpha*/) {}
    // A job starts that will ask for frames of the scene's size (main thread): a source may make
    // ready, beside the render, what its first frames would otherwise wait for.
    virtual void beginJob(const OutputScene& /*scene*/) {}
    // At a job's end: a frame rendered ahead and never asked for is waited for and dropped, so
    // that nothing of the job renders on after it and no later job receives its frame.
    virtual void dropFramesAhead() {}
    // Main thread: before a question interrupts the user.
    virtual void stopPlayback() = 0;
};

} // namespace Plugin
