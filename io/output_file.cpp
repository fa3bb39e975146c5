#include "io/output_file.h"

#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/string_util.h"
#include "io/output_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Plugin {
namespace {

constexpr std::size_t progressTextLimit = 512;
constexpr std::uint32_t largestBufferSize = 0xFFFFFFE0u; // the largest multiple of 32 in 32 bits

// The last frame to ask for when `first` is fetched with `preload` entries kept.
int lastPreloadFrame(int first, int preload, int lastFrame) {
    int last = first + preload / 2;
    if (last > lastFrame) last = lastFrame;
    if (last < 0) last = 0;
    return last;
}

// A key that is kept already becomes the most recently used: a frame loaded ahead arrives before the
// writer is done with the older ones, and would otherwise be the first to go when the next one
// comes, and be rendered a second time.
template <typename Cache, typename Key, typename Loader>
void preloadKey(Cache& cache, const Key& key, Loader loader) {
    if (!cache.find(key)) cache.preload(key, std::move(loader));
}

std::shared_ptr<Media::RawAudioBuffer> makeRawAudio(int tag) {
    auto raw = std::make_shared<Media::RawAudioBuffer>();
    raw->format = tag;
    raw->bits = tag == Media::AudioFormat::Pcm ? 16 : 32;
    raw->channels = 2;
    raw->blockAlign = raw->bits / 8 * 2;
    raw->sampleCount = 0;
    return raw;
}

} // namespace

OutputFile::OutputFile(OutputService& service, std::string path, bool notifyFlag)
    : path(std::move(path)),
      notifyFlag(notifyFlag),
      scene(service.source().currentScene()),
      lastFrame(scene.lastFrame),
      service_(service),
      frameCache_(service.frameCache()),
      audioCache_(service.audioCache()) {
    frameCache_.clear();
    audioCache_.clear();
    frameCache_.setLimit(1);
    audioCache_.setLimit(1);
    startFrame = 0;
    frameCount = lastFrame + 1;
    if (scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0) {
        startFrame = std::clamp(scene.frameRangeStart, 0, lastFrame);
        frameCount = std::clamp(scene.frameRangeEnd, 0, lastFrame) - startFrame + 1;
    }
    audioStart = frameAudioStart(startFrame);
    audioCount = std::llround(double(scene.audioRate) * frameCount * scene.scale / scene.rate);
}

OutputFile::~OutputFile() = default;

std::int64_t OutputFile::frameAudioStart(std::int64_t frame) const {
    // Multiplied left to right in double before the division, rounded half away from zero.
    return std::llround(double(scene.audioRate) * double(frame) * scene.scale / scene.rate);
}

void OutputFile::setVideoPreload(int count) {
    videoPreload = std::max(count, 1);
    frameCache_.setLimit(std::uint64_t(videoPreload));
}

void OutputFile::setAudioPreload(int count) {
    audioPreload = std::max(count, 1);
    audioCache_.setLimit(std::uint64_t(audioPreload));
}

std::shared_ptr<Media::ImageBuffer> OutputFile::getVideoFrame(int frame, Media::DxgiFormat format, int flag) {
    const int first = std::clamp(frame, 0, lastFrame);
    auto& source = service_.source();
    auto& cache = frameCache_;
    // Runs on the cache's loader thread: one render at a time, in the order asked. While the job
    // walks its range forward, the next frame is expected, so that it renders while this one is
    // read and written.
    const auto loader = [this, &source, &cache, format, flag](int wanted) {
        return [this, &source, &cache, format, flag, wanted] {
            source.requestFrame(wanted, format, flag == 1,
                                [&cache, format, flag](int rendered, std::shared_ptr<Media::ImageBuffer> image) {
                                    cache.put({rendered, format, flag}, std::move(image), 1);
                                });
            const bool forward = wanted == startFrame || wanted == lastLoadedFrame_ + 1;
            lastLoadedFrame_ = wanted;
            if (forward && wanted < startFrame + frameCount - 1) source.expectFrame(wanted + 1, format, flag == 1);
            source.waitFrames();
        };
    };
    const int last = lastPreloadFrame(first, videoPreload, lastFrame);
    for (int ahead = first; ahead <= last; ++ahead)
        preloadKey(cache, OutputFrameKey{ahead, format, flag}, loader(ahead));
    return cache.get({first, format, flag}, loader(first));
}

std::shared_ptr<Media::RawAudioBuffer> OutputFile::getAudioBlock(int frame, int tag) {
    const int first = std::clamp(frame, 0, lastFrame);
    auto& source = service_.source();
    auto& cache = audioCache_;
    const auto loader = [&source, &cache, tag](int wanted) {
        return [&source, &cache, tag, wanted] {
            source.requestAudio(wanted, [&cache, tag](int rendered, const Media::AudioBuffer& audio) {
                auto raw = makeRawAudio(tag);
                try {
                    audio.convertTo(*raw);
                } catch (const std::exception&) {
                    return; // the block stays missing; its waiter gets nothing
                }
                cache.put({rendered, tag}, std::move(raw), 1);
            });
            source.waitAudio();
        };
    };
    const int last = lastPreloadFrame(first, audioPreload, lastFrame);
    for (int ahead = first; ahead <= last; ++ahead) preloadKey(cache, OutputAudioKey{ahead, tag}, loader(ahead));
    return cache.get({first, tag}, loader(first));
}

void OutputFile::getAudioSamples(Media::RawAudioBuffer& target, std::int64_t first, int count, int tag) {
    target.format = tag;
    target.bits = tag == Media::AudioFormat::Pcm ? 16 : 32;
    target.channels = 2;
    target.blockAlign = target.bits / 8 * 2;
    target.sampleCount = 0;
    const int wanted = std::max(count, 0);
    const std::int64_t bytes = std::int64_t(wanted) * target.blockAlign;
    if (bytes > std::int64_t(largestBufferSize))
        throw System::buildErrorCodeException("Plugin::OutputFile::getAudioSamples", System::ErrorCode::OutOfMemory);
    target.data.allocMemory((std::uint32_t(bytes) + 31u) & ~31u);
    target.data.allocMemory(0);
    // A sample before the scene has no frame: the frame of its block would be negative, and the
    // block of frame 0 would be taken for it. One past the scene has none either (and a plug-in's
    // huge number would overflow the frame's computation).
    if (first < 0 || first >= frameAudioStart(std::int64_t(lastFrame) + 1)) return;

    const std::int64_t rate = scene.rate;
    const std::int64_t scale = scene.scale;
    std::int64_t frame = first * rate / (scale * scene.audioRate);
    int copied = 0;
    while (copied < wanted && frame <= lastFrame) {
        const auto block = getAudioBlock(int(frame), tag);
        const std::int64_t offset = copied + first - frameAudioStart(frame);
        if (block && block->blockAlign == target.blockAlign &&
            std::uint64_t(offset) < std::uint64_t(block->sampleCount)) {
            const int take = int(std::min<std::int64_t>(wanted - copied, block->sampleCount - offset));
            std::memcpy(target.data.data() + std::size_t(copied) * target.blockAlign,
                        block->data.data() + std::size_t(offset) * block->blockAlign,
                        std::size_t(take) * target.blockAlign);
            copied += take;
        }
        ++frame;
    }
    target.sampleCount = copied;
    target.data.allocMemory(std::uint32_t(copied) * target.blockAlign);
}

std::string OutputFile::formatProgress(int done, int total, std::int64_t elapsedMs) {
    const float fraction = total != 0 ? float(done) / float(total) : 0.0f;
    std::string text;
    if (elapsedMs >= 15000 && done >= 15) {
        const double remaining = double(total - done) * double(elapsedMs) / (double(done) * 1000.0);
        const float speed = float(done) * 1000.0f / float(elapsedMs);
        text = System::format("%3.2f%% (%d/%d) | RemainingTime %s (%1.2ffps)", fraction * 100.0f, done, total,
                              System::formatTime(remaining), speed);
    } else {
        text = System::format("%3.2f%% (%d/%d)", fraction * 100.0f, done, total);
    }
    if (text.size() > progressTextLimit) text.resize(progressTextLimit); // ASCII only
    return text;
}

void OutputFile::updateProgress() {
    const int done = progress.done.load();
    const int total = progress.total.load();
    const std::int64_t elapsed = service_.now() - progress.startTick.load();
    const std::string detail = formatProgress(done, total, elapsed);
    const float fraction = total != 0 ? float(done) / float(total) : 0.0f;
    if (service_.seams.footerProgress) service_.seams.footerProgress("ファイル出力中", &detail, fraction);
}

} // namespace Plugin
