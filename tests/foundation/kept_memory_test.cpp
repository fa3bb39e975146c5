#include "foundation/kept_memory.h"
#include "tests/foundation/waiting.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

constexpr std::uint32_t blockBytes = 3 << 20; // large enough for whole pages

// Blocks are made ready up to the spares asked for, at the size asked for, and handed out before
// any fresh memory; those given back are kept up to the limit.
TEST(KeptMemory, SparesAreMadeReadyAndGivenBlocksAreKeptUpToTheLimit) {
    auto memory = System::KeptMemory::create(4, 2);
    auto first = memory->take(blockBytes, 3);
    EXPECT_EQ(first.data(), nullptr); // nothing kept yet: the caller allocates
    ASSERT_TRUE(TestSupport::eventually([&] { return memory->keptNow() == 3; }));

    std::set<const std::uint8_t*> spares;
    std::vector<System::AlignedBuffer> taken;
    for (int i = 0; i < 3; ++i) {
        taken.push_back(memory->take(blockBytes, 0)); // no more spares wanted
        ASSERT_NE(taken.back().data(), nullptr);
        EXPECT_GE(taken.back().capacity(), blockBytes);
        spares.insert(taken.back().data());
    }
    EXPECT_EQ(spares.size(), 3u);
    EXPECT_EQ(memory->keptNow(), 0u);

    // Given back: kept up to the limit of four, the rest freed.
    first.allocMemory(blockBytes);
    spares.insert(first.data()); // now the four blocks kept
    memory->give(std::move(first));
    for (auto& block : taken) memory->give(std::move(block));
    System::AlignedBuffer extra;
    extra.allocMemory(blockBytes);
    memory->give(std::move(extra));
    memory->give(System::AlignedBuffer{}); // nothing to keep
    EXPECT_EQ(memory->keptNow(), 4u);

    // Kept blocks come out again, and no spares are made past the limit.
    const auto again = memory->take(blockBytes, 10);
    EXPECT_TRUE(spares.contains(again.data()));
    ASSERT_TRUE(TestSupport::eventually([&] { return memory->keptNow() == 4; }));
}

// The memory outlives its owner's handle while its threads are still making blocks, and goes once
// they are done.
TEST(KeptMemory, TheMemoryLastsUntilItsThreadsAreDone) {
    auto memory = System::KeptMemory::create(2, 1);
    auto block = memory->take(blockBytes, 2);
    std::weak_ptr<System::KeptMemory> watch = memory;
    memory.reset(); // a preparing thread still holds it until it is done
    ASSERT_TRUE(TestSupport::eventually([&] { return watch.expired(); }));
}

} // namespace
