// The preview frame's hand-over between a render worker and the main thread: the holder is held
// only to hand things over, never through the frame's read, so that what the main thread does in
// the meantime (ask for the next frame at another area, leave a blank frame, look for a frame to
// show) goes through at once and comes out in the order it was asked.
#include "media/frame_fit.h"
#include "media/image_buffer.h"
#include "ui/timeline/preview_control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Component::PreviewFrameHolder;

constexpr int frameWidth = 64, frameHeight = 48;

// Whether another thread can take the holder's lock now.
bool holderFree(PreviewFrameHolder& holder) {
    bool free = false;
    std::thread([&] {
        std::unique_lock lock(holder.mutex, std::try_to_lock);
        free = lock.owns_lock();
    }).join();
    return free;
}

// What the fake read saw: the image it wrote and whether it was to fit the frame.
struct ReadSeen {
    int reads = 0;
    const Media::ImageBuffer* image = nullptr;
    bool fitted = false;
};

// A read that fills the image with one byte value, after `during` has run (the main thread's
// calls while the worker reads).
Component::PreviewFrameRead fakeRead(ReadSeen& seen, std::uint8_t value, const std::function<void()>& during = {}) {
    return [&seen, value, during](Media::ImageBuffer& image, const Media::FrameFit* fit) {
        ++seen.reads;
        seen.image = &image;
        seen.fitted = fit != nullptr;
        if (during) during();
        for (std::uint32_t y = 0; y < image.height; ++y) std::memset(image.row(y), value, std::size_t{image.width} * 4);
    };
}

// The byte value of the surface's first pixel.
int firstByte(const Component::FrameSurface& surface) {
    cairo_surface_t* shown = surface.get();
    if (!shown) return -1;
    return cairo_image_surface_get_data(shown)[0];
}

// While a frame is read the main thread's calls on the holder go through, and none of them sees a
// half-written frame: nothing is there to take until the read is through.
TEST(PreviewFrameHandOver, TheMainThreadsCallsGoThroughWhileAFrameIsRead) {
    PreviewFrameHolder holder;
    Component::FrameSurface surface;
    ReadSeen seen;
    bool freeDuringRead = false, takenDuringRead = false;
    ASSERT_TRUE(Component::copyFrameForPreview(holder, frameWidth, frameHeight, 1, fakeRead(seen, 0x40, [&] {
                                                   freeDuringRead = holderFree(holder);
                                                   // Only once the lock is known free: else these
                                                   // would wait for the read they are inside of.
                                                   if (!freeDuringRead) return;
                                                   Component::setFitArea(holder, 40, 30, 0);
                                                   takenDuringRead = surface.take(holder);
                                                   Component::letSpareFrameGo(holder);
                                               })));
    EXPECT_TRUE(freeDuringRead) << "the holder is locked through the read";
    EXPECT_FALSE(takenDuringRead);
    EXPECT_FALSE(seen.fitted) << "read for the area it had when the read began";
    ASSERT_TRUE(surface.take(holder));
    EXPECT_EQ(surface.fitted(), nullptr);
    EXPECT_EQ(firstByte(surface), 0x40);

    // The area left during that read is the next read's.
    ASSERT_TRUE(Component::copyFrameForPreview(holder, frameWidth, frameHeight, 2, fakeRead(seen, 0x50)));
    EXPECT_TRUE(seen.fitted);
    ASSERT_TRUE(surface.take(holder));
    const auto rect = Component::previewFitRect(40, 30, frameWidth, frameHeight, 0);
    ASSERT_TRUE(rect);
    ASSERT_NE(surface.fitted(), nullptr);
    EXPECT_EQ(*surface.fitted(), *rect);
    EXPECT_EQ(firstByte(surface), 0x50);

    // A read writes over the image the main thread gave back when it took a frame: no third
    // frame's memory beside the shown one and the one being read.
    const Media::ImageBuffer* spare = holder.image.get();
    ASSERT_NE(spare, nullptr);
    ASSERT_TRUE(Component::copyFrameForPreview(holder, frameWidth, frameHeight, 3, fakeRead(seen, 0x60)));
    EXPECT_EQ(seen.image, spare);
}

// Requests answered out of order: the latest request's frame is the one shown, whether it is a
// blank frame left before or while an earlier request's frame is read, or a frame read after one
// of an earlier request was left and not taken yet.
TEST(PreviewFrameHandOver, TheLatestRequestsFrameIsShown) {
    struct Case {
        const char* name;
        bool pendingBefore; // request 1's frame waits, not taken, when request 2's read begins
        bool blankBefore; // request 3 left blank before request 2's read begins
        bool blankDuringRead; // request 3 left blank while request 2 is read
        bool copied; // copyFrameForPreview's answer for request 2
        int reads; // reads made, request 1's included
        int shownByte; // 0: the blank frame
    };
    const Case cases[] = {
        {"a later request's frame replaces one not taken yet", true, false, false, true, 2, 0x22},
        {"a blank frame left during the read wins", false, false, true, false, 1, 0},
        {"a blank frame left during the read wins over a frame waiting", true, false, true, false, 2, 0},
        {"an earlier request's frame is not read at all", false, true, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFrameHolder holder;
        Component::FrameSurface surface;
        ReadSeen seen;
        if (c.pendingBefore) {
            ASSERT_TRUE(Component::copyFrameForPreview(holder, frameWidth, frameHeight, 1, fakeRead(seen, 0x11)));
        }
        if (c.blankBefore) Component::leaveBlankFrame(holder, frameWidth, frameHeight, 3);
        const bool copied =
            Component::copyFrameForPreview(holder, frameWidth, frameHeight, 2, fakeRead(seen, 0x22, [&] {
                                               if (!c.blankDuringRead) return;
                                               ASSERT_TRUE(holderFree(holder)) << "locked through the read";
                                               Component::leaveBlankFrame(holder, frameWidth, frameHeight, 3);
                                           }));
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(seen.reads, c.reads);
        ASSERT_TRUE(surface.take(holder));
        EXPECT_EQ(surface.width(), frameWidth);
        EXPECT_EQ(surface.height(), frameHeight);
        EXPECT_EQ(firstByte(surface), c.shownByte);
        EXPECT_FALSE(surface.take(holder)) << "one frame to take";
        // A dropped read leaves its image to be written over by the next frame.
        if (c.blankDuringRead) {
            EXPECT_NE(holder.image, nullptr);
        }
    }
}

} // namespace
