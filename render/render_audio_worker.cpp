#include "render/render_audio_worker.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/audio_buffer.h"
#include "model/edit_section.h"
#include "model/scene.h"
#include "render/audio_render_section.h"

#include <algorithm>
#include <cstring>

namespace Render {
namespace {

constexpr const char* requestPlace = "Render::RenderAudioWorker::requestRenderingAudio";
constexpr const char* scenePlace = "Render::RenderAudioWorker::requestSceneAudio";
constexpr const char* blockPlace = "Render::RenderAudioWorker::createSceneAudioBlock";

SectionFailure newFailure() { return std::make_shared<std::atomic<bool>>(false); }

// Copies count samples of both channels (a mono block gives its one channel to both).
void copySamples(Media::AudioBuffer& to, std::int64_t toIndex, const Media::AudioBuffer& from, std::int64_t fromIndex,
                 std::int64_t count) {
    for (int channel = 0; channel < 2; ++channel)
        std::memcpy(to.getChannelBuffer(channel) + toIndex, from.getChannelBuffer(channel) + fromIndex,
                    static_cast<std::size_t>(count) * sizeof(float));
}

} // namespace

RenderAudioWorker::RenderAudioWorker(Edit::SectionOwner& sections, Seams seams)
    : RenderWorkerBase("RenderAudioWorker", "RenderObjectWorkerAudio", 10, std::move(seams)), sections_(sections) {}

RenderAudioWorker::~RenderAudioWorker() {
    // The threads end before the state their tasks use.
    stop();
}

void RenderAudioWorker::requestRenderingAudio(RenderTaskType type, int frame, AudioCallback callback) {
    postRequest(type, [this, frame, callback = std::move(callback)] {
        runRequest(requestPlace, [&] { renderAudio(frame, callback); });
    });
}

void RenderAudioWorker::renderAudio(int frame, const AudioCallback& callback) {
    auto block = std::make_shared<Media::AudioBuffer>();
    Edit::ReadSection read;
    sections_.beginReadSection(read);
    {
        // Declared after the block and the read section: whatever ends the render, the queued
        // object tasks have run before those go.
        ObjectTasksDone done(objectThread());
        if (read.scene) AudioRenderSection section(*this, *read.scene, frame, block);
    }
    sections_.endReadSection(read);
    callback(frame, *block);
}

std::shared_ptr<RenderAudioWorker::RenderingBuffer> RenderAudioWorker::requestSceneAudio(Edit::Scene* scene,
                                                                                         int frame) {
    auto buffer = std::make_shared<RenderingBuffer>();
    // Whoever holds it last (the request, or a queue that drops it) sets the event.
    auto done = std::make_shared<PendingAnswer<bool>>([buffer](bool whole) {
        if (!whole) buffer->resize(0, 2);
        buffer->set();
    });
    if (!scene || !objectThread().isRunning()) return buffer;
    // The layers are walked here, inside the caller's read section, not as a request of this
    // worker: a request could be queued behind one that waits for the project lock, which an edit
    // waiting for the lock keeps from it as long as the caller holds it shared and waits for this.
    auto failure = newFailure();
    try {
        AudioRenderSection section(*this, *scene, frame, buffer, failure);
    } catch (...) {
        System::Log::error(scenePlace, "exception.\n%s", System::exceptionText());
        failure->store(true);
    }
    // After the section's tasks, which use the caller's scene until the event is set.
    postObjectTask([done, failure] { done->answer(!failure->load()); });
    return buffer;
}

void RenderAudioWorker::createSceneAudioBlock(Edit::Scene* scene, int blockIndex, BlockCallback callback) {
    // Held by the final task; whoever holds it last calls back, empty unless the block is whole.
    auto answer = std::make_shared<PendingAnswer<std::shared_ptr<Media::AudioBuffer>>>(std::move(callback));
    if (!scene) return;
    const std::int64_t rate = scene->audioRate;
    const int length = checkedSampleCount(rate, blockPlace);
    auto result = std::make_shared<Media::AudioBuffer>();
    result->resize(length, 2);
    result->clear();
    auto frameBlock = std::make_shared<Media::AudioBuffer>();
    auto failure = newFailure();

    const std::int64_t first = std::int64_t(blockIndex) * rate;
    // The frame that holds the first sample; wide enough for any block and rate.
    const __int128 holding = static_cast<__int128>(first) * scene->getRate() /
                             (static_cast<__int128>(scene->getScale()) * std::max<std::int64_t>(rate, 1));
    std::int64_t written = 0;
    // A block before the scene's start has no object to hear: it stays silent.
    for (__int128 f = holding; blockIndex >= 0 && f <= scene->getLastFrame() && written < rate; ++f) {
        const int frame = static_cast<int>(f);
        AudioRenderSection(*this, *scene, frame, frameBlock, failure);
        const std::int64_t frameFirst = firstSampleOfFrame(*scene, frame);
        const std::int64_t offset = first + written - frameFirst;
        const std::int64_t count = firstSampleOfFrame(*scene, std::int64_t(frame) + 1) - frameFirst;
        if (count < offset) {
            System::Log::error(blockPlace, "invalid rendering sample position.");
            failure->store(true);
            break;
        }
        postObjectTask([result, written, frameBlock, offset, count, rate] {
            if (frameBlock->getSampleCount() != count) {
                System::Log::error(blockPlace, "invalid rendering sample num.");
                return;
            }
            if (offset >= count) return;
            copySamples(*result, written, *frameBlock, offset, std::min(rate - written, count - offset));
        });
        written += count - offset;
    }
    postObjectTask([answer, result, failure] { answer->answer(failure->load() ? nullptr : result); });
}

} // namespace Render
