#pragma once
// What the image and audio caches share: the store of loaded buffers under a byte limit, the
// limit kept as a key of the "Cache" group of the main ini (written back when the cache goes), the
// input source that reads files, the way to the project's scenes, and the listener that drops a
// scene's entries when it becomes current.
#include "foundation/config.h"
#include "foundation/preload_cache.h"
#include "render/cache/cache_key.h"
#include "render/cache/scene_entries.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Cache {

class InputSource;

template <typename Buffer, typename Scenes>
class MediaCache {
public:
    using Store = System::PreLoadCache<CacheKey, Buffer>;
    static constexpr std::int32_t queueBound = 16;

    MediaCache(const MediaCache&) = delete;
    MediaCache& operator=(const MediaCache&) = delete;

    // The cache size dialog: keeps the size in megabytes and applies it at once.
    void setCacheSize(int megabytes) {
        cacheSize_ = megabytes;
        store_.setLimit(limitOfMegabytes(megabytes));
    }
    int cacheSize() const { return cacheSize_; } // megabytes
    InputSource& input() { return input_; }
    const Scenes& scenes() const { return scenes_; }
    Store& store() { return store_; }

protected:
    // Loads the size key (megabytes) from the main ini, sets the limit and the queue bound, and
    // registers the scene listener (events may be null: no listener).
    MediaCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events, Scenes scenes,
               const char* sizeKey, int defaultSize)
        : input_(input), cacheSize_(defaultSize), scenes_(std::move(scenes)), self_(std::make_shared<Store*>(&store_)) {
        config_.addInt(sizeKey, cacheSize_, defaultSize);
        config_.attach(mainIni);
        store_.setLimit(limitOfMegabytes(cacheSize_));
        store_.setQueueBound(queueBound);
        dropSceneEntriesWhenCurrent(events, self_);
    }
    ~MediaCache() {
        self_.reset();
        store_.stop();
    }

private:
    InputSource& input_;
    int cacheSize_; // megabytes, before the group that saves it
    System::Config config_{"Cache"};
    Store store_;
    const Scenes scenes_;
    // The scene listener holds it weakly, so that it does nothing once the cache is gone.
    std::shared_ptr<Store*> self_;
};

} // namespace Cache
