#pragma once
// Render workers and savers for the output service's tests. The fake source renders on threads of
// its own, like the render workers: each frame is a small image whose first pixel tells the frame
// and the pixel format it was made in, each audio block a ramp whose samples tell their own index.
// It counts what it was asked for.
#include "foundation/event_service.h"
#include "foundation/main_ini.h"
#include "foundation/message_box.h"
#include "foundation/worker_thread.h"
#include "io/output_file.h"
#include "io/output_plugin.h"
#include "io/output_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// The ramp: sample s is (s mod 30000) / 32768 on the left and its negative on the right, exact in
// 16-bit integers and in float.
inline int rampValue(std::int64_t sample) { return int(sample % 30000); }

class FakeOutputSource : public Plugin::OutputSource {
public:
    Plugin::OutputScene currentScene() override { return scene; }

    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override {
        count(frameRequests, frame);
        video_.addTask(0, [this, frame, format, straightAlpha, callback] {
            if (fails(frame)) return;
            auto image = Media::ImageBuffer::create(format, 4, 2);
            auto* pixel = image->row(0);
            pixel[0] = std::uint8_t(frame);
            pixel[1] = std::uint8_t(frame >> 8);
            pixel[2] = std::uint8_t(Media::toNumber(format));
            pixel[3] = straightAlpha ? 1 : 0;
            callback(frame, image);
        });
    }

    void requestAudio(int frame, AudioCallback callback) override {
        count(audioRequests, frame);
        audio_.addTask(0, [this, frame, callback] {
            if (fails(frame)) return;
            const std::int64_t start = blockStart(frame);
            const int samples = int(blockStart(frame + 1) - start);
            Media::AudioBuffer block;
            block.resize(samples, 2);
            float* left = block.getChannelBuffer(0);
            float* right = block.getChannelBuffer(1);
            for (int i = 0; i < samples; ++i) {
                left[i] = float(rampValue(start + i)) / 32768.0f;
                right[i] = -left[i];
            }
            callback(frame, block);
        });
    }

    void waitFrames() override { video_.waitTasks(); }
    void waitAudio() override { audio_.waitTasks(); }
    void expectFrame(int frame, Media::DxgiFormat, bool) override {
        std::lock_guard lock(mutex_);
        expected_.push_back(frame);
    }
    void beginJob(const Plugin::OutputScene& started) override {
        jobsBegun.emplace_back(started.width, started.height);
    }
    void dropFramesAhead() override { ++aheadDrops; }
    void stopPlayback() override { ++playbackStops; }

    std::int64_t blockStart(std::int64_t frame) const {
        return std::llround(double(scene.audioRate) * double(frame) * scene.scale / scene.rate);
    }
    int framesAsked(int frame) {
        std::lock_guard lock(mutex_);
        return frameRequests[frame];
    }
    int audioAsked(int frame) {
        std::lock_guard lock(mutex_);
        return audioRequests[frame];
    }
    int totalFramesAsked() {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [frame, times] : frameRequests) total += times;
        return total;
    }
    std::vector<int> framesExpected() {
        std::lock_guard lock(mutex_);
        return expected_;
    }
    void failFrame(int frame) {
        std::lock_guard lock(mutex_);
        failing_.insert(frame);
    }

    Plugin::OutputScene scene;
    int playbackStops = 0; // main thread
    int aheadDrops = 0; // main thread
    std::vector<std::pair<int, int>> jobsBegun; // the scene sizes jobs began with (main thread)

private:
    void count(std::map<int, int>& requests, int frame) {
        std::lock_guard lock(mutex_);
        ++requests[frame];
    }
    bool fails(int frame) {
        std::lock_guard lock(mutex_);
        return failing_.contains(frame);
    }

    std::mutex mutex_;
    std::map<int, int> frameRequests;
    std::map<int, int> audioRequests;
    std::set<int> failing_;
    std::vector<int> expected_;
    Worker::WorkerThread video_{"FakeRenderVideo"};
    Worker::WorkerThread audio_{"FakeRenderAudio"};
};

// The frame and format a fake frame says it is.
inline int frameOf(const Media::ImageBuffer& image) { return image.row(0)[0] | image.row(0)[1] << 8; }

// A job whose save runs what the test gives it on the worker.
class ScriptedJob : public Plugin::OutputFile {
public:
    using Plugin::OutputFile::OutputFile;
    bool save() override { return body ? body(*this) : true; }
    std::function<bool(ScriptedJob&)> body;
};

// A saver that makes a ScriptedJob with the body, or none (the user cancelled its dialog).
class FakeSaver : public Plugin::OutputPlugin {
public:
    FakeSaver(std::string name, bool notify = true)
        : OutputPlugin(std::move(name), {{"Fake (*.fake)", "*.fake"}}, "", Plugin::OutputPlugin::builtinFlag),
          notify_(notify) {}
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService& service) override {
        ++created;
        if (cancel) return {};
        auto job = std::make_shared<ScriptedJob>(service, "/tmp/out.fake", notify_);
        job->body = body;
        return job;
    }
    std::function<bool(ScriptedJob&)> body;
    bool cancel = false;
    int created = 0;

private:
    bool notify_;
};

class FailingSaver : public Plugin::OutputPlugin {
public:
    FailingSaver() : OutputPlugin("failing", {}, "", 5) { throw std::runtime_error("no codec here"); }
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService&) override { return {}; }
};

// What the window and the desktop were asked, in order.
struct ShellJournal {
    std::vector<std::string> calls;
    std::vector<std::string> footerDetails;
    std::function<bool(bool)> inputFilter;
    std::function<void()> timerCallback;
    std::vector<std::string> notices;
    std::int64_t clock = 100000;
};

// The main ini, an event service on the default context, a recording message box, a fake source
// and the output service built on them with the savers the test registers.
class OutputServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ini = &Setting::MainIni::acquire();
        previousBox = System::MessageBox::install(box);
    }
    void TearDown() override {
        service.reset();
        System::MessageBox::install(previousBox);
        Setting::MainIni::release();
    }

    Plugin::OutputService& build(const std::function<void(Plugin::OutputService&)>& savers = {}) {
        Plugin::OutputService::Phases phases;
        phases.builtinSavers = savers;
        return buildWith(phases);
    }

    Plugin::OutputService& buildWith(const Plugin::OutputService::Phases& phases) {
        auto fake = std::make_unique<FakeOutputSource>();
        fake->scene.rate = 30;
        fake->scene.scale = 1;
        fake->scene.audioRate = 48000;
        fake->scene.lastFrame = 29;
        source = fake.get();
        service = std::make_unique<Plugin::OutputService>(phases, std::move(fake), &events);
        installShell(*service);
        return *service;
    }

    void installShell(Plugin::OutputService& output) {
        auto& seams = output.seams;
        seams.setInputEnabled = [this](bool enabled, std::function<bool(bool)> filter) {
            journal.calls.push_back(enabled ? "input on" : "input off");
            journal.inputFilter = std::move(filter);
        };
        seams.footerProgress = [this](std::string_view text, const std::string* detail, float) {
            journal.calls.push_back("footer " + std::string(text));
            if (detail) journal.footerDetails.push_back(*detail);
        };
        seams.registerTimer = [this](Sync::Timer&, std::function<void()> callback) {
            journal.calls.push_back("timer on");
            journal.timerCallback = std::move(callback);
        };
        seams.unregisterTimer = [this](Sync::Timer&) {
            journal.calls.push_back("timer off");
            journal.timerCallback = nullptr;
        };
        seams.showNotice = [this](const std::string& title, const std::string& text, int timeout) {
            journal.notices.push_back(title + " / " + text + " / " + std::to_string(timeout));
        };
        seams.closeNotice = [this] { journal.calls.push_back("notice closed"); };
        seams.clock = [this] { return journal.clock; };
    }

    // Lets the job's task finish and runs the commands it posted (the end, a shown error).
    void finishJob() {
        service->worker().waitTasks();
        events.dispatchPending();
    }

    int boxes() const { return int(box->requests.size()); }

    CapturedLog log;
    System::IniFile* ini = nullptr;
    Event::EventService events;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
    FakeOutputSource* source = nullptr;
    ShellJournal journal;
    std::unique_ptr<Plugin::OutputService> service;
};

} // namespace TestSupport
