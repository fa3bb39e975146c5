#pragma once
// What the media caches do alike for sources that are scenes of the project: the scenes' entries go
// when one becomes current, and an entry that a render worker makes is completed by the render's
// one answer, so that nobody waits for a buffer that will never come.
#include "foundation/event_service.h"
#include "render/cache/cache_key.h"
#include "render/cache/scene_file_name.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Cache {

// Registers the scene listener of a cache: when a scene becomes current (about to be edited) or
// changes its settings, the entries of every scene are removed, so that other scenes render them
// again the next time they use them. Not only those of the announced scene: a scene that shows it,
// directly, through further scenes or by a script, holds frames and sound made of its old content,
// and the cache cannot tell which ones do. Files stay. The listener holds the store weakly and does
// nothing once its owner is gone; pending loads are left.
template <class Store>
void dropSceneEntriesWhenCurrent(Event::EventService* events, const std::shared_ptr<Store*>& store) {
    if (!events) return;
    events->sceneListeners.add([weak = std::weak_ptr<Store*>(store)](int) {
        auto self = weak.lock();
        if (!self) return;
        (*self)->removeIf([](const CacheKey& key) { return isSceneFileName(key.name); });
    });
}

// Completes a pending key with what a render makes: `render` is called with the one callback that
// takes its buffer (put, charged bytes(buffer)) or nothing (the key completes empty and the next
// request renders again). A render that raises completes the key and passes the failure on.
template <class Store, class Render, class Bytes>
void completeByRender(Store& store, const CacheKey& key, const Render& render, Bytes bytes) {
    try {
        render([&store, key, bytes](typename Store::BufferHandle buffer) {
            if (buffer) {
                const std::uint64_t size = bytes(*buffer);
                store.put(key, std::move(buffer), size);
            } else {
                store.complete(key);
            }
        });
    } catch (...) {
        store.complete(key);
        throw;
    }
}

} // namespace Cache
