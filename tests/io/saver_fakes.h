#pragma once
// Render workers for the built-in savers' tests: frames of the scene's size whose every pixel tells
// the frame (or a colour the test paints), and the output fakes' audio ramp. The fixture builds the
// output service with the program's own savers on them.
#include "io/avi_file_save.h"
#include "io/builtin_savers.h"
#include "io/image_file_save.h"
#include "tests/io/output_fakes.h"
#include "tests/test_support.h"

#include <set>

namespace TestSupport {

// The bytes of frame f's pixels: byte k of a pixel is pixelByte(f, k); a fourth byte is 255.
inline std::uint8_t pixelByte(int frame, int k) { return k == 3 ? 255 : std::uint8_t(frame * 17 + k * 50 + 1); }

// The output fakes' source with frames of the scene's size, painted by the test or by pixelByte,
// and frames or audio blocks that do not come each on their own.
class SceneFrameSource : public FakeOutputSource {
public:
    using Painter = std::function<void(int frame, Media::ImageBuffer& image)>;

    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override {
        if (onFrameRequest) onFrameRequest(frame);
        {
            std::lock_guard lock(mutex_);
            asked.push_back({frame, format, straightAlpha});
        }
        video_.addTask(0, [this, frame, format, callback] {
            if (missing(missingFrames, frame)) return;
            auto image = Media::ImageBuffer::create(format, std::uint32_t(scene.width), std::uint32_t(scene.height));
            if (painter)
                painter(frame, *image);
            else
                paintFrame(frame, *image);
            callback(frame, image);
        });
    }
    void requestAudio(int frame, AudioCallback callback) override {
        if (!missing(missingAudio, frame)) FakeOutputSource::requestAudio(frame, std::move(callback));
    }
    void waitFrames() override { video_.waitTasks(); }

    static void paintFrame(int frame, Media::ImageBuffer& image) {
        const unsigned bytes = Media::ImageBuffer::bytesPerPixel(image.format, "test");
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                for (unsigned k = 0; k < bytes; ++k) image.row(y)[x * bytes + k] = pixelByte(frame, int(k));
    }

    // Set before a job runs.
    Painter painter;
    std::set<int> missingFrames;
    std::set<int> missingAudio;
    std::function<void(int frame)> onFrameRequest; // on the cache's loader thread
    // What was asked for, in order; read once the job has ended.
    struct Request {
        int frame;
        Media::DxgiFormat format;
        bool straightAlpha;
    };
    std::vector<Request> asked;

private:
    bool missing(const std::set<int>& frames, int frame) {
        std::lock_guard lock(mutex_);
        return frames.contains(frame);
    }

    std::mutex mutex_;
    Worker::WorkerThread video_{"FakeSceneVideo"};
};

// The output service with the built-in savers, on a scene of 4 x 2 pixels at 30 fps and 48 kHz
// with 30 frames.
class SaverFixture : public OutputServiceFixture {
protected:
    void SetUp() override {
        OutputServiceFixture::SetUp();
        buildSavers();
    }

    // A new service, whose savers load their settings from the main ini as it is now.
    void buildSavers() {
        service.reset();
        auto fake = std::make_unique<SceneFrameSource>();
        fake->scene.width = 4;
        fake->scene.height = 2;
        fake->scene.rate = 30;
        fake->scene.scale = 1;
        fake->scene.audioRate = 48000;
        fake->scene.lastFrame = 29;
        frames = fake.get();
        Plugin::OutputService::Phases phases;
        phases.builtinSavers = Plugin::registerBuiltinSavers;
        service = std::make_unique<Plugin::OutputService>(phases, std::move(fake), &events);
        installShell(*service);
    }

    template <typename T>
    T& saver() {
        for (const auto& plugin : service->plugins())
            if (auto* found = dynamic_cast<T*>(plugin.get())) return *found;
        throw std::logic_error("saver not registered");
    }
    std::string file(const std::string& name) const { return folder.str() + "/" + name; }

    SceneFrameSource* frames = nullptr;
    TempDir folder;
};

} // namespace TestSupport
