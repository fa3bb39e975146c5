// Holders of the 2D kinds: filled directly or made by their generator, and made without waiting
// for the GPU lock that a drawing thread may hold.
#include "media/com_resource.h"

#include "media/resource/brush.h"
#include "tests/media/gpu_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace MediaTest {
namespace {

TEST(ComResource2D, AHolderFilledDirectlyKeepsItsObjectWithoutAGenerator) {
    Media::ComResource<cairo_pattern_t> holder;
    auto brush = Resource::ColorBrush::create({1, 0, 0, 1});
    // The pointer is noted before the move, because the brush gives up its object there.
    cairo_pattern_t* made = brush.get();
    holder.reset(std::move(brush));
    // Asking to create must hand out the object already held. After release there is neither an
    // object nor a generator, so the same call has to throw.
    EXPECT_EQ(holder.get(), made);
    EXPECT_EQ(holder.createResource(), made);
    holder.release();
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_THROW(holder.createResource(), std::exception);
}

TEST(ComResource2D, IsMadeWhileAnotherThreadHoldsTheGpuLock) {
    Media::Direct3DService& service = gpu();
    std::promise<void> locked;
    std::promise<void> done;
    std::thread drawing([&] {
        auto lock = service.lock();
        locked.set_value();
        // The wait ends by itself, so the thread can finish even if nobody signals. It is longer
        // than the 5 seconds below, so the lock stays held during the whole check.
        done.get_future().wait_for(std::chrono::seconds(10));
    });
    locked.get_future().wait();
    Media::ComResource<cairo_pattern_t> holder([](auto& slot) { slot = Resource::ColorBrush::create({0, 0, 1, 1}); });
    auto made = std::async(std::launch::async, [&] { return holder.createResource(); });
    const bool finished = made.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The lock is freed before any result is judged: a creation stuck on it can then finish, and
    // made.get() does not hang.
    done.set_value();
    drawing.join();
    EXPECT_TRUE(finished);
    EXPECT_NE(made.get(), nullptr);
}

} // namespace
} // namespace MediaTest
