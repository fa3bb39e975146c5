#pragma once
// The one cache behind every media cache: loaded buffers kept under a byte limit, least recently
// used first out, and missing buffers loaded on a background thread of its own ("PreLoadCache").
// A caller fetches a buffer and waits for it (get), or only asks for it ahead of time (preload);
// callers asking for one key while it loads share that load and all receive the same buffer.
//
// The cache does not know how a buffer is made: a request carries a loader that runs on the
// thread and hands its buffer back with put(). A buffer may also arrive from outside without any
// loader (a scene frame rendered by a render worker): such a key stays pending until someone puts
// its buffer or completes it empty, or the cache stops.
//
// Locking: one mutex guards the pending map and the store. Nobody waits, loads, posts or frees a
// buffer while holding it; a hit is one hash look-up and one list splice.
#include "foundation/log.h"
#include "foundation/sync.h"
#include "foundation/worker_thread.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace System {

template <typename Key, typename Buffer, typename Hash = std::hash<Key>>
class PreLoadCache {
public:
    using BufferHandle = std::shared_ptr<Buffer>;
    using Loader = std::function<void()>;
    using Predicate = std::function<bool(const Key&)>;

    // One pending load, shared by the pending map and every caller waiting for it.
    struct LoadTask {
        Sync::Event event; // manual reset: set once the load is complete
        BufferHandle buffer; // written under the cache mutex before the event is set
        int waiters = 0; // callers blocked on the event; under the cache mutex
    };

    PreLoadCache() : loader_("PreLoadCache") {
        pending_.max_load_factor(1.0f);
        pending_.rehash(8);
        index_.max_load_factor(1.0f);
        index_.rehash(8);
    }

    ~PreLoadCache() {
        try {
            stop();
        } catch (const std::exception& error) {
            Log::error("System::PreLoadCache::~PreLoadCache", "%s", error.what());
        }
    }

    PreLoadCache(const PreLoadCache&) = delete;
    PreLoadCache& operator=(const PreLoadCache&) = delete;

    // Bounds the loader's queue, once, right after construction: posting then blocks while that
    // many loads wait, which throttles callers that preload far ahead.
    void setQueueBound(std::int32_t bound) {
        if (bound <= 0 || queueBound_ > 0) return;
        loader_.semaphore().setMax(bound);
        queueBound_ = bound;
    }

    // Stores the byte limit and evicts down to it at once.
    void setLimit(std::uint64_t bytes) {
        std::list<Entry> evicted; // freed after the unlock
        std::lock_guard lock(mutex_);
        limit_ = bytes;
        trim(evicted);
    }

    // The stored buffer (now the most recently used), or the buffer of the key's load once it is
    // complete, which may be empty. An unknown key is registered as pending; with a loader its
    // load is posted and waited for, without one the call returns empty at once and the key waits
    // for a put. After stop() nothing is registered and a key not stored gives empty at once.
    BufferHandle get(const Key& key, Loader loader = {}) {
        bool registered = false;
        return fetch(key, std::move(loader), registered);
    }

    // A fetch without a loader that also tells whether this call registered the key: its caller
    // then owes the buffer, which it delivers with put() or gives up with complete().
    BufferHandle get(const Key& key, bool& registered) {
        registered = false;
        return fetch(key, {}, registered);
    }

    // Registers and posts the load of a key that is neither stored nor pending, and returns at
    // once; a stored key keeps its place in the recency list.
    void preload(const Key& key, Loader loader) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (index_.contains(key) || stopped_) return;
            bool registered = false;
            task = registerKey(key, registered);
            if (!registered) return;
        }
        postLoad(key, task, std::move(loader));
    }

    // A fetch that never registers: the stored buffer (now the most recently used), the buffer of a
    // pending load once it is complete, or empty at once for a key that is neither.
    BufferHandle waitFor(const Key& key) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto found = index_.find(key); found != index_.end()) {
                entries_.splice(entries_.begin(), entries_, found->second);
                return found->second->buffer;
            }
            auto pending = pending_.find(key);
            if (pending == pending_.end()) return {};
            task = pending->second;
            ++task->waiters;
        }
        return waitForTask(*task);
    }

    // Stores a loaded buffer of `bytes` (replacing a stored one of the key) as the most recently
    // used, evicts down to the limit (the new entry too when it alone is larger) and completes the
    // key's pending load with it. An empty buffer does nothing.
    void put(const Key& key, BufferHandle buffer, std::uint64_t bytes) {
        if (!buffer) return;
        std::list<Entry> evicted;
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto found = index_.find(key); found != index_.end()) {
                total_ -= found->second->bytes;
                evicted.splice(evicted.end(), entries_, found->second);
                index_.erase(found);
            }
            entries_.push_front(Entry{bytes, buffer, key});
            index_.emplace(key, entries_.begin());
            total_ += bytes;
            trim(evicted);
            if (auto pending = pending_.find(key); pending != pending_.end()) {
                task = std::move(pending->second);
                task->buffer = std::move(buffer);
                pending_.erase(pending);
            }
        }
        if (task) task->event.set();
    }

    // Ends the key's pending load without a buffer: its waiters wake with empty, and the next
    // request registers the key again. For buffers that arrive from outside and could not be made.
    void complete(const Key& key) { completeTask(key, nullptr); }

    // The stored buffer (now the most recently used) or empty; loads and registers nothing.
    BufferHandle find(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return {};
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->buffer;
    }

    // Removes every stored entry whose key satisfies the predicate (called under the cache mutex);
    // pending loads are not touched.
    void removeIf(const Predicate& predicate) {
        std::list<Entry> removed;
        std::lock_guard lock(mutex_);
        for (auto it = index_.begin(); it != index_.end();) {
            if (predicate(it->first)) {
                total_ -= it->second->bytes;
                removed.splice(removed.end(), entries_, it->second);
                it = index_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Returns once the loader has run every load queued so far (at once after stop()). Not from a
    // loader.
    void waitLoads() { loader_.waitTasks(); }

    // Empties the store once the loader has run every load queued so far; the limit and the
    // pending loads stay. Not from a loader.
    void clear() {
        loader_.waitTasks();
        std::list<Entry> removed;
        std::lock_guard lock(mutex_);
        index_.clear();
        removed.splice(removed.end(), entries_);
        total_ = 0;
    }

    // Stops the loader after its running load (queued loads do not run) and completes every
    // pending key with what it holds: waiting callers return the buffer a put delivered, or empty.
    void stop() {
        {
            // From here on nothing is registered and no queued load starts.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        loader_.stop();
        std::unordered_map<Key, std::shared_ptr<LoadTask>, Hash> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& entry : pending) entry.second->event.set();
    }

    // Read by owners that must never block: the loads posted and not yet started (a post still
    // waiting for a slot counts), and the queue bound (0: unbounded).
    int queuedTasks() const { return stopped_ ? 0 : queued_.load(std::memory_order_relaxed); }
    int queueBound() const { return queueBound_; }
    // False from the moment stop() begins.
    bool isRunning() const { return !stopped_; }

    std::uint64_t limit() const {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    std::uint64_t totalBytes() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    bool isPending(const Key& key) const {
        std::lock_guard lock(mutex_);
        return pending_.contains(key);
    }
    // Callers blocked on the key's pending load.
    int waitingCallers(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto pending = pending_.find(key);
        return pending == pending_.end() ? 0 : pending->second->waiters;
    }
    // The stored keys, the most recently used first.
    std::vector<Key> storedKeys() const {
        std::lock_guard lock(mutex_);
        std::vector<Key> keys;
        keys.reserve(entries_.size());
        for (const auto& entry : entries_) keys.push_back(entry.key);
        return keys;
    }

private:
    // Both get()s; `registered` is set when this call registered the key.
    BufferHandle fetch(const Key& key, Loader loader, bool& registered) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto found = index_.find(key); found != index_.end()) {
                entries_.splice(entries_.begin(), entries_, found->second);
                return found->second->buffer;
            }
            if (stopped_) return {};
            task = registerKey(key, registered);
            if (registered && !loader) return {};
            ++task->waiters;
        }
        // A key already pending is served by the load that runs for it; this loader is dropped.
        if (registered) postLoad(key, task, std::move(loader));
        return waitForTask(*task);
    }

    struct Entry {
        std::uint64_t bytes;
        BufferHandle buffer;
        Key key;
    };

    // With the mutex held: the key's pending task, made and registered when there is none.
    std::shared_ptr<LoadTask> registerKey(const Key& key, bool& registered) {
        if (auto pending = pending_.find(key); pending != pending_.end()) return pending->second;
        auto task = std::make_shared<LoadTask>();
        pending_.emplace(key, task);
        registered = true;
        return task;
    }

    // Without the mutex: the post may wait for a queue slot.
    void postLoad(const Key& key, const std::shared_ptr<LoadTask>& task, Loader loader) {
        queued_.fetch_add(1, std::memory_order_relaxed);
        try {
            loader_.addTask(0, [this, key, task, loader = std::move(loader)] { runLoad(key, task, loader); });
        } catch (...) {
            queued_.fetch_sub(1, std::memory_order_relaxed);
            completeTask(key, task.get());
            throw;
        }
    }

    // On the loader thread.
    void runLoad(const Key& key, const std::shared_ptr<LoadTask>& task, const Loader& loader) {
        queued_.fetch_sub(1, std::memory_order_relaxed);
        try {
            if (loader && !stopped_) loader();
        } catch (const std::exception&) {
            // A failed load leaves its waiters without a buffer; the next request loads again.
        } catch (...) {
            completeTask(key, task.get());
            throw; // the worker reports what is no standard exception
        }
        completeTask(key, task.get());
    }

    // Completes the key's pending load (only when it is still `only`'s registration, unless
    // `only` is null): a put may have completed it and a later request registered it again.
    void completeTask(const Key& key, const LoadTask* only) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            auto pending = pending_.find(key);
            if (pending == pending_.end() || (only && pending->second.get() != only)) return;
            task = std::move(pending->second);
            pending_.erase(pending);
        }
        task->event.set();
    }

    BufferHandle waitForTask(LoadTask& task) {
        try {
            task.event.wait();
        } catch (...) {
            std::lock_guard lock(mutex_);
            --task.waiters;
            throw;
        }
        std::lock_guard lock(mutex_);
        --task.waiters;
        return task.buffer;
    }

    // With the mutex held: evicts from the back until the total is within the limit.
    void trim(std::list<Entry>& evicted) {
        while (total_ > limit_ && !entries_.empty()) {
            auto last = std::prev(entries_.end());
            total_ -= last->bytes;
            index_.erase(last->key);
            evicted.splice(evicted.end(), entries_, last);
        }
    }

    Worker::WorkerThread loader_;
    mutable std::mutex mutex_;
    std::unordered_map<Key, std::shared_ptr<LoadTask>, Hash> pending_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    std::uint64_t limit_ = 0;
    std::uint64_t total_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> queued_{0};
    std::atomic<std::int32_t> queueBound_{0};
};

} // namespace System
