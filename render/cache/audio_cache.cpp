#include "render/cache/audio_cache.h"

#include "render/cache/render_source.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/audio_buffer.h"
#include "model/scene.h"
#include "render/audio_render_section.h"
#include "render/cache/input_source.h"
#include "render/cache/scene_entries.h"
#include "render/cache/scene_file_name.h"
#include "render/render_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Cache {
namespace {

constexpr const char* fetchPlace = "Cache::getAudioBuffer";

using BlockHandle = std::shared_ptr<Media::AudioBuffer>;

AudioCache::Store::Loader loaderOf(AudioCache& cache, const AudioCacheKey& key) {
    return [&cache, key] { loadAudioBlock(cache, key); };
}

// Rounded to the nearest integer, halves away from zero, and kept within the int64 range.
std::int64_t roundToInt64(double value) {
    constexpr double limit = 9223372036854774784.0; // the largest double below 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return std::llround(value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The source's blocks in order, as one fetch walks them.
class BlockWalk {
public:
    BlockWalk(AudioCache& cache, std::string name, bool scene, std::uint32_t blockLength)
        : cache_(cache), name_(std::move(name)), scene_(scene), blockLength_(blockLength) {}

    // Fetches block `number`; false when it cannot be had.
    bool fetch(std::int32_t number) {
        AudioCacheKey key{name_, number};
        if (!scene_)
            block_ = cache_.store().get(key, loaderOf(cache_, key));
        else if (Render::inAudioObjectTask())
            block_ = cache_.store().find(key); // whatever could deliver it is queued behind this task
        else
            block_ = cache_.store().waitFor(key); // registering it would leave it pending with no render asked for
        number_ = number;
        if (!block_) return false;
        left_ = block_->getChannelBuffer(0);
        right_ = block_->getChannelBuffer(1);
        // A reader may deliver less than a whole block at the end of a file; the rest is silent.
        available_ =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(block_->getSampleCount(), 0)), blockLength_);
        return true;
    }
    bool next() { return number_ < std::numeric_limits<std::int32_t>::max() && fetch(number_ + 1); }

    float left(std::uint32_t index) const { return index < available_ ? left_[index] : 0.0f; }
    float right(std::uint32_t index) const { return index < available_ ? right_[index] : 0.0f; }
    // Copies count samples from index on (silence past what the block holds).
    void copy(std::uint32_t index, std::uint32_t count, float* toLeft, float* toRight) const {
        const std::uint32_t held = index < available_ ? std::min(count, available_ - index) : 0;
        std::memcpy(toLeft, left_ + index, held * sizeof(float));
        std::memcpy(toRight, right_ + index, held * sizeof(float));
        std::fill(toLeft + held, toLeft + count, 0.0f);
        std::fill(toRight + held, toRight + count, 0.0f);
    }

private:
    AudioCache& cache_;
    const std::string name_;
    const bool scene_;
    const std::uint32_t blockLength_;
    BlockHandle block_;
    std::int32_t number_ = 0;
    const float* left_ = nullptr;
    const float* right_ = nullptr;
    std::uint32_t available_ = 0;
};

// Fills out (count samples per channel) from the walk starting at the position; returns the
// samples produced, fewer than count when a later block could not be had.
std::uint32_t resample(BlockWalk& walk, const AudioBlockPosition& position, std::uint32_t count, float* left,
                       float* right) {
    const std::uint32_t blockLength = position.blockLength;
    std::uint32_t index = position.index;
    if (position.step == position.unit && position.fraction == 0) {
        // One source sample per output sample: a copy.
        std::uint32_t produced = 0;
        while (produced < count) {
            if (index == blockLength) {
                if (!walk.next()) return produced;
                index = 0;
            }
            const std::uint32_t n = std::min(count - produced, blockLength - index);
            walk.copy(index, n, left + produced, right + produced);
            produced += n;
            index += n;
        }
        return produced;
    }
    // A box filter: every output sample is the average of the source over its span of step units,
    // a source sample being unit units long.
    const std::uint64_t step = position.step;
    const float wholeStep = static_cast<float>(step);
    std::uint64_t unused = position.unit - position.fraction; // of the current source sample
    for (std::uint32_t j = 0; j < count; ++j) {
        std::uint64_t remaining = step;
        float l = 0, r = 0;
        while (remaining > 0) {
            if (index == blockLength) {
                if (!walk.next()) return j;
                index = 0;
            }
            const std::uint64_t m = std::min(remaining, unused);
            if (m == step) {
                l = walk.left(index);
                r = walk.right(index);
            } else {
                const float weight = static_cast<float>(m) / wholeStep;
                l += walk.left(index) * weight;
                r += walk.right(index) * weight;
            }
            remaining -= m;
            unused -= m;
            if (unused == 0) {
                ++index;
                unused = position.unit;
            }
        }
        left[j] = l;
        right[j] = r;
    }
    return count;
}

// Asks for a scene block; nothing to ask with completes it at once.
void requestSceneBlock(AudioCache& cache, Edit::Scene& scene, const AudioCacheKey& key) {
    if (!cache.scenes().createSceneAudioBlock) {
        cache.store().complete(key);
        return;
    }
    completeByRender(
        cache.store(), key,
        [&](SceneAudio::Callback callback) {
            cache.scenes().createSceneAudioBlock(scene, key.index, std::move(callback));
        },
        audioBytes);
}

} // namespace

SceneAudio defaultSceneAudio() {
    SceneAudio scenes;
    scenes.findScene = [](std::string_view name) { return findSceneOfFileName(name); };
    scenes.createSceneAudioBlock = [](Edit::Scene& scene, int block, SceneAudio::Callback callback) {
        // Through the installed pointer, never the service look-up: see render_source.h.
        Render::RenderService* service = renderService();
        if (!service) {
            callback(nullptr);
            return;
        }
        service->audio.createSceneAudioBlock(&scene, block, std::move(callback));
    };
    return scenes;
}

AudioCache::AudioCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events, SceneAudio scenes)
    : MediaCache(input, mainIni, events, std::move(scenes), "AudioCacheSize", defaultCacheSize) {}

std::uint64_t audioBytes(const Media::AudioBuffer& block) {
    return static_cast<std::uint64_t>(std::max(block.getChannelCount(), 0)) *
           static_cast<std::uint64_t>(std::max(block.getSampleCount(), 0)) * 4;
}

unsigned int getSourceAudioRate(AudioCache& cache, std::string_view name) {
    if (isSceneFileName(name)) {
        auto scene = cache.scenes().findScene ? cache.scenes().findScene(name) : nullptr;
        return scene && scene->audioRate > 0 ? static_cast<unsigned int>(scene->audioRate) : 0;
    }
    return cache.input().audioRate(std::string(name));
}

AudioBlockPosition getAudioBlockPosition(std::int64_t position, std::uint32_t unit, std::uint32_t sourceRate,
                                         double offset, double speed) {
    AudioBlockPosition result;
    result.unit = unit;
    result.blockLength = sourceRate;
    if (speed == 1.0) {
        result.step = sourceRate;
    } else {
        const double step = std::fabs(static_cast<double>(roundToInt64(static_cast<double>(sourceRate) * speed)));
        result.step = static_cast<std::uint32_t>(std::min(step, double(std::numeric_limits<std::uint32_t>::max())));
    }
    std::int64_t a;
    if (__builtin_mul_overflow(position, static_cast<std::int64_t>(result.step), &a))
        a = position > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    if (offset != 0.0) {
        const std::int64_t h =
            roundToInt64(static_cast<double>(static_cast<std::uint64_t>(unit) * sourceRate) * offset);
        a = saturatingAdd(a, h);
    }
    // Nothing lies before the source's first sample; a negative value would index before a block.
    if (a < 0) a = 0;
    if (unit == 0 || sourceRate == 0) return result;
    const std::int64_t whole = a / unit;
    result.block =
        static_cast<std::int32_t>(std::min<std::int64_t>(whole / sourceRate, std::numeric_limits<std::int32_t>::max()));
    result.index = static_cast<std::uint32_t>(whole % sourceRate);
    result.fraction = static_cast<std::uint32_t>(a % unit);
    return result;
}

std::unique_ptr<Media::AudioBuffer> getAudioBuffer(AudioCache& cache, std::string_view fileName, unsigned int track,
                                                   AudioRequest request, std::uint32_t count, double offset,
                                                   double speed) {
    std::string name = cache.input().makeMultiTrackFileName(fileName, track);
    const unsigned int rate = getSourceAudioRate(cache, name);
    if (rate == 0) return nullptr;
    auto result = std::make_unique<Media::AudioBuffer>();
    result->resize(Render::checkedSampleCount(count, fetchPlace), 2);
    result->clear();
    if (count == 0) return result;

    const auto position = getAudioBlockPosition(request.position, request.rate, rate, offset, speed);
    BlockWalk walk(cache, name, isSceneFileName(name), rate);
    std::uint32_t produced = 0;
    if (walk.fetch(position.block) && position.step != 0 && position.unit != 0)
        produced = resample(walk, position, count, result->getChannelBuffer(0), result->getChannelBuffer(1));
    if (speed < 0) {
        std::reverse(result->getChannelBuffer(0), result->getChannelBuffer(0) + produced);
        std::reverse(result->getChannelBuffer(1), result->getChannelBuffer(1) + produced);
    }
    return result;
}

void preloadAudio(AudioCache& cache, std::string_view fileName, unsigned int track, AudioRequest request,
                  std::uint32_t count, double offset, double speed) {
    std::string name = cache.input().makeMultiTrackFileName(fileName, track);
    const unsigned int rate = getSourceAudioRate(cache, name);
    if (rate == 0) return;
    const std::int32_t first = getAudioBlockPosition(request.position, request.rate, rate, offset, speed).block;
    const std::int32_t last =
        getAudioBlockPosition(saturatingAdd(request.position, count), request.rate, rate, offset, speed).block;
    if (!isSceneFileName(name)) {
        for (std::int64_t block = first; block <= last; ++block) {
            AudioCacheKey key{name, static_cast<std::int32_t>(block)};
            cache.store().preload(key, loaderOf(cache, key));
        }
        return;
    }
    auto scene = cache.scenes().findScene ? cache.scenes().findScene(name) : nullptr;
    if (!scene || Render::refuseRecursiveSceneAudio(scene->number)) return;
    for (std::int64_t block = first; block <= last; ++block) {
        AudioCacheKey key{name, static_cast<std::int32_t>(block)};
        // Stored: nothing to do. Unknown: registered now, so render it. Pending: wait for the render
        // asked for it; when that came to nothing, register it anew and render it again.
        for (;;) {
            bool registered = false;
            if (cache.store().get(key, registered)) break;
            if (registered) {
                requestSceneBlock(cache, *scene, key);
                break;
            }
            if (!cache.store().isRunning()) return;
        }
    }
}

void loadAudioBlock(AudioCache& cache, const AudioCacheKey& key) {
    BlockHandle block;
    try {
        block = cache.input().readAudio(key.name, key.index);
    } catch (...) {
        System::Log::error("Cache::loadAudioBlock", "block %d of %s\n%s", key.index, key.name,
                           System::exceptionText(std::current_exception()));
        return;
    }
    if (!block) return;
    const std::uint64_t bytes = audioBytes(*block);
    cache.store().put(key, std::move(block), bytes);
}

} // namespace Cache
