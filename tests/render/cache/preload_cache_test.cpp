// The preload cache: keys and their hash, the store under its byte limit, loads shared by their
// callers, failures, and stop. Thread cases force their order with gates that loaders block on and
// with the cache's own count of waiting callers, never with timed sleeps.
#include "foundation/preload_cache.h"
#include "render/cache/cache_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cache::CacheKey;

struct Blob {
    int value = 0;
};
using BlobHandle = std::shared_ptr<Blob>;
using TestCache = System::PreLoadCache<CacheKey, Blob>;

CacheKey key(const char* name, std::int32_t index = 0) { return {name, index}; }

// A one-shot gate: loaders wait on it, the test opens it.
class Gate {
public:
    void open() { latch_.count_down(); }
    void wait() { latch_.wait(); }

private:
    std::latch latch_{1};
};

// Spins (yielding) until the condition holds: for states that another thread reaches without
// telling, such as a caller blocked on a pending key.
template <typename Condition>
void waitUntil(Condition condition) {
    while (!condition()) std::this_thread::yield();
}

// A loader that counts its runs and puts a new blob of the given size.
struct CountingLoader {
    TestCache& cache;
    CacheKey loaded;
    std::uint64_t bytes;
    std::atomic<int> runs{0};

    TestCache::Loader make() {
        return [this] {
            ++runs;
            cache.put(loaded, std::make_shared<Blob>(Blob{runs.load()}), bytes);
        };
    }
};

// ---- keys

struct HashCase {
    const char* name;
    std::int32_t index;
    std::uint64_t expected;
};

TEST(CacheKeyTest, HashIsFnv1aOfIndexBytesXorFnv1aOfNameBytes) {
    EXPECT_EQ(Cache::fnv1a(std::string_view("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Cache::fnv1a(std::string_view("foobar")), 0x85944171f73967e8ull);
    const HashCase cases[] = {
        {"", 0, 0x633564d6ac381ae0ull},
        {"a", 0, 0x07a4247eae1bd549ull},
        {"foobar", 7, 0xce43e266f0753c8aull},
        {"*3", -1, 0x8b128f8c480812b7ull}, // the index is sign-extended to eight bytes
        {"/m/a.png", 2147483647, 0x9dfbaab73dbb4e9dull},
        {"画像.png", 1, 0x6fc78cac71ba8661ull}, // the UTF-8 bytes of the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cache::hashCacheKey(c.name, c.index), c.expected);
        EXPECT_EQ(std::hash<CacheKey>{}(key(c.name, c.index)), static_cast<std::size_t>(c.expected));
    }
}

TEST(CacheKeyTest, KeysAreEqualByNameAndIndex) {
    EXPECT_EQ(key("*3", 4), key("*3", 4));
    EXPECT_NE(key("*3", 4), key("*3", 5));
    EXPECT_NE(key("*3", 4), key("*30", 4));
    EXPECT_NE(key("a.png"), key("A.png"));
}

// ---- store and limit

TEST(PreLoadCacheTest, TwoThreadsFetchingOneMissingKeyShareOneLoad) {
    TestCache cache;
    cache.setLimit(1000);
    Gate started, release;
    std::atomic<int> runs{0};
    auto loader = [&] {
        ++runs;
        started.open();
        release.wait();
        cache.put(key("a"), std::make_shared<Blob>(Blob{7}), 10);
    };
    auto first = std::async(std::launch::async, [&] { return cache.get(key("a"), loader); });
    started.wait();
    auto second = std::async(std::launch::async, [&] { return cache.get(key("a"), loader); });
    waitUntil([&] { return cache.waitingCallers(key("a")) == 2; });
    release.open();
    BlobHandle a = first.get();
    BlobHandle b = second.get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(cache.isPending(key("a")));
    EXPECT_EQ(cache.find(key("a")), a);
}

struct LimitCase {
    const char* what;
    std::uint64_t limit;
    std::uint64_t bytes;
    bool kept;
};

TEST(PreLoadCacheTest, ABufferLargerThanTheLimitReachesItsCallerButIsNotKept) {
    const LimitCase cases[] = {
        {"fits", 100, 100, true},
        {"one byte over", 100, 101, false},
        {"limit 0 keeps nothing", 0, 1, false},
        {"an empty buffer of 0 bytes fits a limit of 0", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestCache cache;
        cache.setLimit(c.limit);
        CountingLoader loader{cache, key("big"), c.bytes};
        BlobHandle first = cache.get(key("big"), loader.make());
        BlobHandle second = cache.get(key("big"), loader.make());
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_EQ(loader.runs, c.kept ? 1 : 2);
        EXPECT_EQ(first == second, c.kept);
        EXPECT_EQ(cache.storedKeys().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(cache.totalBytes(), c.kept ? c.bytes : 0u);
        EXPECT_FALSE(cache.isPending(key("big")));
    }
}

TEST(PreLoadCacheTest, LeastRecentlyUsedLeavesFirst) {
    TestCache cache;
    cache.setLimit(30);
    for (const char* name : {"a", "b", "c"}) cache.put(key(name), std::make_shared<Blob>(), 10);
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("c"), key("b"), key("a")}));

    // A fetch and a find make a key the most recent; a preload of a stored key does not.
    ASSERT_TRUE(cache.get(key("a")));
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("a"), key("c"), key("b")}));
    cache.preload(key("b"), [] { FAIL() << "a stored key is not loaded"; });
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("a"), key("c"), key("b")}));
    ASSERT_TRUE(cache.find(key("c")));
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("c"), key("a"), key("b")}));

    cache.put(key("d"), std::make_shared<Blob>(), 10);
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("d"), key("c"), key("a")}));

    // Lowering the limit evicts at once.
    cache.setLimit(15);
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("d")}));
    EXPECT_EQ(cache.totalBytes(), 10u);
}

TEST(PreLoadCacheTest, APutOfAStoredKeyReplacesItsEntryAndSize) {
    TestCache cache;
    cache.setLimit(100);
    cache.put(key("a"), std::make_shared<Blob>(Blob{1}), 40);
    cache.put(key("b"), std::make_shared<Blob>(Blob{2}), 10);
    auto replacement = std::make_shared<Blob>(Blob{3});
    cache.put(key("a"), replacement, 70);
    EXPECT_EQ(cache.find(key("a")), replacement);
    EXPECT_EQ(cache.totalBytes(), 80u);
    EXPECT_EQ(cache.storedKeys(), (std::vector<CacheKey>{key("a"), key("b")}));
    // An empty buffer is no put at all.
    cache.put(key("a"), nullptr, 1);
    EXPECT_EQ(cache.find(key("a")), replacement);
    EXPECT_EQ(cache.totalBytes(), 80u);
}

TEST(PreLoadCacheTest, RemoveIfTakesMatchingEntriesAndTheirBytes) {
    TestCache cache;
    cache.setLimit(1000);
    for (int frame = 0; frame < 3; ++frame) {
        cache.put(key("*2", frame), std::make_shared<Blob>(), 10);
        cache.put(key("*3", frame), std::make_shared<Blob>(), 20);
    }
    cache.put(key("/m/a.png"), std::make_shared<Blob>(), 5);
    cache.removeIf([](const CacheKey& k) { return k.name == "*3"; });
    EXPECT_EQ(cache.totalBytes(), 35u);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(cache.find(key("*3", frame)));
        EXPECT_TRUE(cache.find(key("*2", frame)));
    }
    EXPECT_TRUE(cache.find(key("/m/a.png")));
}

// The byte limit and the recency order after every operation of a random sequence, against a
// plain list that does what the cache should.
TEST(PreLoadCacheTest, RandomOperationsKeepTheLimitAndTheOrderOfASimpleModel) {
    struct ModelEntry {
        CacheKey key;
        std::uint64_t bytes;
    };
    std::vector<ModelEntry> model; // most recent first
    std::uint64_t limit = 200;
    const auto modelTotal = [&] {
        std::uint64_t total = 0;
        for (const auto& e : model) total += e.bytes;
        return total;
    };
    const auto modelTrim = [&] {
        while (modelTotal() > limit && !model.empty()) model.pop_back();
    };
    const auto modelTouch = [&](const CacheKey& k) {
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (model[i].key == k) {
                ModelEntry entry = model[i];
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                model.insert(model.begin(), entry);
                return true;
            }
        }
        return false;
    };
    const auto modelPut = [&](const CacheKey& k, std::uint64_t bytes) {
        if (modelTouch(k)) model.erase(model.begin());
        model.insert(model.begin(), {k, bytes});
        modelTrim();
    };

    TestCache cache;
    cache.setLimit(limit);
    std::mt19937 random(12345);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* names[] = {"a", "b", "*1", "*2"};
    for (int step = 0; step < 3000; ++step) {
        CacheKey k{names[pick(4)], pick(6)};
        std::uint64_t bytes = static_cast<std::uint64_t>(pick(90));
        switch (pick(6)) {
        case 0:
            cache.put(k, std::make_shared<Blob>(), bytes);
            modelPut(k, bytes);
            break;
        case 1: { // a fetch that loads on a miss
            bool hit = modelTouch(k);
            cache.get(k, [&] { cache.put(k, std::make_shared<Blob>(), bytes); });
            if (!hit) modelPut(k, bytes);
            break;
        }
        case 2: { // a preload, then a wait for whatever it started
            bool stored = false;
            for (const auto& e : model) stored = stored || e.key == k;
            cache.preload(k, [&cache, k, bytes] { cache.put(k, std::make_shared<Blob>(), bytes); });
            cache.waitFor(k);
            if (!stored)
                modelPut(k, bytes);
            else
                modelTouch(k); // waitFor makes a stored key the most recent
            break;
        }
        case 3:
            if (cache.find(k)) {
                EXPECT_TRUE(modelTouch(k));
            }
            break;
        case 4: {
            int parity = pick(2);
            cache.removeIf([parity](const CacheKey& c) { return c.index % 2 == parity; });
            std::erase_if(model, [parity](const ModelEntry& e) { return e.key.index % 2 == parity; });
            break;
        }
        case 5:
            limit = static_cast<std::uint64_t>(pick(300));
            cache.setLimit(limit);
            modelTrim();
            break;
        }
        std::vector<CacheKey> expected;
        for (const auto& e : model) expected.push_back(e.key);
        ASSERT_EQ(cache.storedKeys(), expected) << "step " << step;
        ASSERT_EQ(cache.totalBytes(), modelTotal()) << "step " << step;
        ASSERT_TRUE(cache.totalBytes() <= limit || cache.storedKeys().empty()) << "step " << step;
    }
}

// ---- failures

struct FailureCase {
    const char* what;
    std::function<void()> fail;
};

TEST(PreLoadCacheTest, AFailingLoaderLeavesEveryWaiterEmptyAndTheKeyAbsent) {
    const FailureCase cases[] = {
        {"puts nothing", [] {}},
        {"throws a standard exception", [] { throw std::runtime_error("read failed"); }},
        {"throws something else", [] { throw 42; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestCache cache;
        cache.setLimit(100);
        Gate started, release;
        auto failing = [&] {
            started.open();
            release.wait();
            c.fail();
        };
        auto first = std::async(std::launch::async, [&] { return cache.get(key("x"), failing); });
        started.wait();
        auto second = std::async(std::launch::async, [&] { return cache.get(key("x")); });
        waitUntil([&] { return cache.waitingCallers(key("x")) == 2; });
        release.open();
        EXPECT_FALSE(first.get());
        EXPECT_FALSE(second.get());
        EXPECT_FALSE(cache.isPending(key("x")));
        EXPECT_TRUE(cache.storedKeys().empty());
        // The next fetch loads again.
        CountingLoader loader{cache, key("x"), 5};
        EXPECT_TRUE(cache.get(key("x"), loader.make()));
        EXPECT_EQ(loader.runs, 1);
    }
}

TEST(PreLoadCacheTest, AFetchWithoutLoaderRegistersTheKeyAndALaterFetchWaitsForItsPut) {
    TestCache cache;
    cache.setLimit(100);
    EXPECT_FALSE(cache.get(key("*3", 5)));
    EXPECT_TRUE(cache.isPending(key("*3", 5)));
    auto later = std::async(std::launch::async, [&] { return cache.get(key("*3", 5)); });
    waitUntil([&] { return cache.waitingCallers(key("*3", 5)) == 1; });
    auto frame = std::make_shared<Blob>(Blob{5});
    cache.put(key("*3", 5), frame, 10);
    EXPECT_EQ(later.get(), frame);
    EXPECT_FALSE(cache.isPending(key("*3", 5)));
    EXPECT_EQ(cache.find(key("*3", 5)), frame);
}

// The fetch that registers a key is told so (it owes the buffer); one that joins it is not.
TEST(PreLoadCacheTest, CompletingAKeyWithoutBufferWakesItsWaitersAndTheNextFetchRegistersAgain) {
    TestCache cache;
    cache.setLimit(100);
    bool registered = false;
    EXPECT_FALSE(cache.get(key("*3", 5), registered));
    EXPECT_TRUE(registered);
    auto waiter = std::async(std::launch::async, [&] {
        bool joined = true;
        auto buffer = cache.get(key("*3", 5), joined);
        return std::make_pair(buffer, joined);
    });
    waitUntil([&] { return cache.waitingCallers(key("*3", 5)) == 1; });
    cache.complete(key("*3", 5));
    const auto [buffer, joined] = waiter.get();
    EXPECT_FALSE(buffer);
    EXPECT_FALSE(joined);
    EXPECT_FALSE(cache.isPending(key("*3", 5)));
    EXPECT_FALSE(cache.get(key("*3", 5), registered));
    EXPECT_TRUE(registered);
    EXPECT_TRUE(cache.isPending(key("*3", 5)));

    // A stored key, and any key once the cache stopped, registers nothing.
    cache.put(key("*3", 5), std::make_shared<Blob>(), 1);
    EXPECT_TRUE(cache.get(key("*3", 5), registered));
    EXPECT_FALSE(registered);
    cache.stop();
    EXPECT_FALSE(cache.get(key("*3", 6), registered));
    EXPECT_FALSE(registered);
}

TEST(PreLoadCacheTest, WaitForNeverRegistersAKey) {
    TestCache cache;
    cache.setLimit(100);
    EXPECT_FALSE(cache.waitFor(key("*3", 1)));
    EXPECT_FALSE(cache.isPending(key("*3", 1)));
    cache.put(key("*3", 1), std::make_shared<Blob>(), 1);
    EXPECT_TRUE(cache.waitFor(key("*3", 1)));
}

// A load whose put was evicted at once may end after a later request registered the key again:
// its end must not complete that newer registration, whose own load is still queued.
TEST(PreLoadCacheTest, AnEndingLoadDoesNotCompleteALaterRegistrationOfItsKey) {
    TestCache cache;
    cache.setLimit(0); // every put is evicted at once
    Gate put, release;
    auto slow = [&] {
        cache.put(key("a"), std::make_shared<Blob>(Blob{1}), 1);
        put.open();
        release.wait();
    };
    auto first = std::async(std::launch::async, [&] { return cache.get(key("a"), slow); });
    put.wait();
    ASSERT_TRUE(first.get()); // delivered by the put while the load still runs
    auto second = std::async(std::launch::async, [&] {
        return cache.get(key("a"), [&] { cache.put(key("a"), std::make_shared<Blob>(Blob{2}), 1); });
    });
    waitUntil([&] { return cache.waitingCallers(key("a")) == 1; });
    release.open();
    BlobHandle result = second.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 2);
}

// ---- the loader thread

TEST(PreLoadCacheTest, NothingWaitsOrPostsUnderTheMutex) {
    TestCache cache;
    cache.setQueueBound(1);
    cache.setLimit(100);
    cache.put(key("stored"), std::make_shared<Blob>(), 1);
    Gate started, release;
    cache.preload(key("running"), [&] {
        started.open();
        release.wait();
    });
    started.wait();
    cache.preload(key("queued"), [] {});
    // The third post waits for a queue slot outside the mutex.
    auto blockedPost = std::async(std::launch::async, [&] { cache.preload(key("third"), [] {}); });
    waitUntil([&] { return cache.queuedTasks() == 2; });
    EXPECT_TRUE(cache.find(key("stored")));
    EXPECT_TRUE(cache.get(key("stored")));
    cache.put(key("other"), std::make_shared<Blob>(), 1);
    cache.removeIf([](const CacheKey& k) { return k.name == "other"; });
    EXPECT_EQ(cache.queueBound(), 1);
    release.open();
    blockedPost.get();
    cache.clear();
    EXPECT_EQ(cache.queuedTasks(), 0);
}

TEST(PreLoadCacheTest, ALoaderMayUseItsOwnCache) {
    TestCache cache;
    cache.setLimit(100);
    auto stored = std::make_shared<Blob>(Blob{1});
    cache.put(key("base"), stored, 1);
    BlobHandle result = cache.get(key("derived"), [&] {
        BlobHandle base = cache.get(key("base")); // a hit on the loader thread
        cache.put(key("derived"), std::make_shared<Blob>(Blob{base->value + 1}), 1);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value, 2);
}

TEST(PreLoadCacheTest, QueuedTasksCountsLoadsNotYetStarted) {
    TestCache cache;
    cache.setQueueBound(16);
    cache.setLimit(100);
    EXPECT_EQ(cache.queueBound(), 16);
    Gate started, release;
    cache.preload(key("running"), [&] {
        started.open();
        release.wait();
    });
    started.wait();
    EXPECT_EQ(cache.queuedTasks(), 0);
    for (int i = 0; i < 3; ++i) cache.preload(key("q", i), [] {});
    cache.preload(key("q", 0), [] {}); // already pending: not posted again
    EXPECT_EQ(cache.queuedTasks(), 3);
    release.open();
    cache.clear();
    EXPECT_EQ(cache.queuedTasks(), 0);
}

TEST(PreLoadCacheTest, ClearWaitsForTheLoaderAndLeavesPendingKeys) {
    TestCache cache;
    cache.setLimit(100);
    cache.put(key("stored"), std::make_shared<Blob>(), 1);
    EXPECT_FALSE(cache.get(key("*1", 0))); // pending without a loader
    Gate started, release;
    cache.preload(key("loading"), [&] {
        started.open();
        release.wait();
        cache.put(key("loading"), std::make_shared<Blob>(), 1);
    });
    started.wait();
    auto clearing = std::async(std::launch::async, [&] { cache.clear(); });
    release.open();
    clearing.get();
    // The load's put came before the clear emptied the store.
    EXPECT_TRUE(cache.storedKeys().empty());
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_EQ(cache.limit(), 100u);
    EXPECT_TRUE(cache.isPending(key("*1", 0)));
}

// ---- stop

TEST(PreLoadCacheTest, StopWakesEveryWaiterWithWhatWasPut) {
    TestCache cache;
    cache.setLimit(100);
    Gate started, release;
    auto delivered = std::make_shared<Blob>(Blob{1});
    auto running = std::async(std::launch::async, [&] {
        return cache.get(key("running"), [&] {
            started.open();
            release.wait();
            cache.put(key("running"), delivered, 1);
        });
    });
    started.wait();
    // Queued behind the running load: dropped by the stop.
    auto queued = std::async(std::launch::async, [&] {
        return cache.get(key("queued"), [&] { cache.put(key("queued"), std::make_shared<Blob>(), 1); });
    });
    // Pending without a loader: only a put or the stop completes it.
    EXPECT_FALSE(cache.get(key("*2", 0)));
    auto scene = std::async(std::launch::async, [&] { return cache.get(key("*2", 0)); });
    waitUntil([&] { return cache.waitingCallers(key("queued")) == 1 && cache.waitingCallers(key("*2", 0)) == 1; });
    auto stopping = std::async(std::launch::async, [&] { cache.stop(); }); // waits for the running load
    waitUntil([&] { return !cache.isRunning(); });
    release.open();
    stopping.get();
    EXPECT_EQ(running.get(), delivered);
    EXPECT_FALSE(queued.get());
    EXPECT_FALSE(scene.get());
    EXPECT_FALSE(cache.isPending(key("queued")));
    EXPECT_FALSE(cache.isPending(key("*2", 0)));
}

TEST(PreLoadCacheTest, AfterStopNothingIsRegisteredOrLoaded) {
    TestCache cache;
    cache.setLimit(100);
    auto stored = std::make_shared<Blob>();
    cache.put(key("stored"), stored, 1);
    cache.stop();
    EXPECT_FALSE(cache.isRunning());
    bool loaded = false;
    EXPECT_FALSE(cache.get(key("a"), [&] { loaded = true; }));
    EXPECT_FALSE(cache.get(key("*1", 0)));
    cache.preload(key("b"), [&] { loaded = true; });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(cache.isPending(key("a")));
    EXPECT_FALSE(cache.isPending(key("*1", 0)));
    EXPECT_FALSE(cache.isPending(key("b")));
    EXPECT_EQ(cache.queuedTasks(), 0);
    // What is stored still answers, and clear returns at once.
    EXPECT_EQ(cache.get(key("stored")), stored);
    cache.clear();
    EXPECT_TRUE(cache.storedKeys().empty());
    cache.stop(); // twice is harmless
}

} // namespace
