// The store of frame-sized CPU images: a block given back serves the next image that fits and is
// not much smaller, the best fitting one first, a block a little short of a new one's size goes,
// and the limits keep the larger blocks.
#include "media/image_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Media::DxgiFormat;
using Media::ImageStore;

TEST(ImageStore, ABlockGivenBackServesTheNextImageThatFitsTheBestFittingFirst) {
    auto store = std::make_shared<ImageStore>();
    const std::uint8_t* large = nullptr;
    const std::uint8_t* small = nullptr;
    {
        auto a = store->take(DxgiFormat::R16G16B16A16Float, 64, 32);
        auto b = store->take(DxgiFormat::R16G16B16A16Float, 16, 8);
        large = a->data.data();
        small = b->data.data();
    }
    EXPECT_EQ(store->keptBytes(), 64u * 8 * 32 + 16u * 8 * 8);
    // The smaller block fits a smaller image of another format; the larger one stays.
    auto c = store->take(DxgiFormat::B8G8R8X8Unorm, 32, 7);
    EXPECT_EQ(c->data.data(), small);
    EXPECT_EQ(c->width, 32u);
    EXPECT_EQ(c->pitch, 128u);
    auto d = store->take(DxgiFormat::R16G16B16A16Float, 60, 30);
    EXPECT_EQ(d->data.data(), large);
    EXPECT_EQ(store->keptBytes(), 0u);
}

TEST(ImageStore, ABlockALittleShortOfANewOneGoesAndTheNewOneServesBothSizes) {
    auto store = std::make_shared<ImageStore>();
    {
        auto frame = store->take(DxgiFormat::R16G16B16A16Float, 64, 30);
        auto other = store->take(DxgiFormat::B8G8R8X8Unorm, 16, 8);
    }
    // A frame grown by a blur's pass does not fit the frame's block, which would then lie idle
    // beside the new block; a block far smaller stays for the small images.
    auto grown = store->take(DxgiFormat::R16G16B16A16Float, 64, 32);
    const std::uint8_t* grownBlock = grown->data.data();
    EXPECT_EQ(store->keptBytes(), 16u * 4 * 8);
    grown.reset();
    auto frame = store->take(DxgiFormat::R16G16B16A16Float, 64, 30);
    EXPECT_EQ(frame->data.data(), grownBlock);
    EXPECT_EQ(frame->height, 30u);
    EXPECT_EQ(store->keptBytes(), 16u * 4 * 8);
}

TEST(ImageStore, AFrameBlockIsNotTakenByAFewRowsAndStaysForTheNextFrame) {
    auto store = std::make_shared<ImageStore>();
    const std::uint8_t* frameBlock = nullptr;
    {
        auto frame = store->take(DxgiFormat::R16G16B16A16Float, 64, 64);
        frameBlock = frame->data.data();
    }
    // A few rows (a blur's rows between two passes) get a block of their own...
    auto rows = store->take(DxgiFormat::R16G16B16A16Float, 64, 8);
    EXPECT_NE(rows->data.data(), frameBlock);
    EXPECT_EQ(store->keptBytes(), 64u * 8 * 64);
    // ... and so does an image a little more than a quarter smaller.
    auto smaller = store->take(DxgiFormat::R16G16B16A16Float, 64, 47);
    EXPECT_NE(smaller->data.data(), frameBlock);
    EXPECT_EQ(store->keptBytes(), 64u * 8 * 64);
    // The next frame, and an image up to a third smaller, land in it.
    auto next = store->take(DxgiFormat::R16G16B16A16Float, 64, 48);
    EXPECT_EQ(next->data.data(), frameBlock);
    EXPECT_EQ(store->keptBytes(), 0u);
}

TEST(ImageStore, PastTheLimitsTheSmallestBlocksGoFirst) {
    auto store = std::make_shared<ImageStore>();
    std::vector<std::shared_ptr<Media::ImageBuffer>> images;
    for (std::size_t i = 0; i < ImageStore::keptLimit; ++i)
        images.push_back(store->take(DxgiFormat::B8G8R8X8Unorm, 8 + static_cast<std::uint32_t>(i), 8));
    auto frame = store->take(DxgiFormat::B8G8R8X8Unorm, 256, 256);
    const std::uint8_t* frameBlock = frame->data.data();
    images.clear();
    frame.reset();
    // The frame's block was given back last, beyond the count: a small block made room for it.
    auto again = store->take(DxgiFormat::B8G8R8X8Unorm, 256, 256);
    EXPECT_EQ(again->data.data(), frameBlock);
    EXPECT_LE(store->keptBytes(), ImageStore::keptByteLimit);
}

} // namespace
