// The per-request cache of named work images: least recently used out first, bounded in pixels.
#include "render/resource_cache.h"
#include "tests/render/render_doubles.h"

#include "media/resource_buffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the cache with tiny images whose real size doesn't matter to insert, since the charge is
// passed in separately; getOrCreate instead charges width times height. Both put the image at the
// front and then drop images from the back until the total fits the limit. find also moves its
// image to the front, so a lookup in a test can change what is evicted next.
std::shared_ptr<Media::ResourceBuffer> image() { return RenderTest::makeImage(2, 2); }

TEST(ResourceCache, ANewImageEvictsTheLeastRecentlyUsed) {
    Render::ResourceCache cache(1000000);
    auto a = image();
    std::weak_ptr<Media::ResourceBuffer> aSeen = a;
    // Moving the pointer leaves the cache as sole owner, so the weak pointer can tell whether
    // eviction really frees the image.
    cache.insert("A", std::move(a), 600000);
    auto b = image();
    // 600000 + 600000 is over the limit of 1000000, so A leaves and the total returns to 600000.
    cache.insert("B", b, 600000);
    EXPECT_FALSE(cache.find("A"));
    EXPECT_TRUE(aSeen.expired()); // the evicted image is released
    EXPECT_EQ(cache.find("B"), b);
    EXPECT_EQ(cache.getTotal(), 600000);
    EXPECT_EQ(cache.getCount(), 1u);
}

TEST(ResourceCache, ASecondInsertUnderOneNameReplacesTheFirst) {
    Render::ResourceCache cache(1000000);
    cache.insert("A", image(), 300000);
    auto second = image();
    // The old charge is taken off before the new one counts: the total is 200000, not 500000.
    cache.insert("A", second, 200000);
    EXPECT_EQ(cache.getCount(), 1u);
    EXPECT_EQ(cache.getTotal(), 200000);
    EXPECT_EQ(cache.find("A"), second);
}

TEST(ResourceCache, FindingAnImageMakesItTheMostRecent) {
    Render::ResourceCache cache(1000);
    auto a = image();
    cache.insert("A", a, 400);
    cache.insert("B", image(), 400); // order B, A
    EXPECT_EQ(cache.find("A"), a); // order A, B
    // The third image brings the total to 1200 against a limit of 1000. Dropping B, now at the
    // back, gives 800 and is enough.
    cache.insert("C", image(), 400); // B leaves
    EXPECT_FALSE(cache.find("B"));
    EXPECT_TRUE(cache.find("A"));
    EXPECT_TRUE(cache.find("C"));
}

TEST(ResourceCache, EachRequestStartsEmpty) {
    {
        Render::ResourceCache first(1000);
        first.insert("cache:x", image(), 10);
        EXPECT_TRUE(first.find("cache:x"));
    }
    Render::ResourceCache next(1000);
    EXPECT_FALSE(next.find("cache:x"));
    EXPECT_EQ(next.getTotal(), 0);
}

TEST(ResourceCache, WhatDoesNotFitIsNotKept) {
    struct Case {
        const char* name;
        std::int64_t limit;
        std::int64_t size;
        bool kept;
    };
    // A limit of zero or less keeps nothing, not even an image charged as 0. A negative size
    // counts as 0, so it can't lower the total and make room for others.
    const Case cases[] = {
        {"larger than the limit", 1000, 1001, false},
        {"exactly the limit", 1000, 1000, true},
        {"limit 0", 0, 1, false},
        {"limit 0, no pixels", 0, 0, false},
        {"negative limit", -5, 0, false},
        {"negative size charged as none", 1000, -500, true},
    };
    for (const auto& c : cases) {
        Render::ResourceCache cache(c.limit);
        // Gives the trim something to remove: in the "exactly the limit" case the sum is 1001, so
        // this image leaves and the big one stays.
        cache.insert("other", image(), c.limit > 0 ? 1 : 0);
        cache.insert("big", image(), c.size);
        EXPECT_EQ(static_cast<bool>(cache.find("big")), c.kept) << c.name;
        // Under the limit of -5 even an empty cache has a total above it, hence the alternative of
        // no images.
        EXPECT_TRUE(cache.getTotal() <= c.limit || cache.getCount() == 0) << c.name;
        EXPECT_GE(cache.getTotal(), 0) << c.name;
    }
}

TEST(ResourceCache, GetOrCreateKeepsAnImageOfTheSizeAndRemakesAnyOther) {
    RenderTest::makeImage(1, 1); // the GPU service
    Render::ResourceCache cache(1000);
    auto first = cache.getOrCreate("cache:a", 4, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 4u);
    EXPECT_EQ(first->height, 3u);
    EXPECT_EQ(cache.getOrCreate("cache:a", 4, 3), first) << "same size: the same image";
    EXPECT_EQ(cache.getTotal(), 12) << "charged once";

    struct Case {
        const char* name;
        std::uint32_t width, height;
    };
    // Each size is compared with the one before it: 5 by 4 differs from 5 by 3 in height alone,
    // and 2 by 2 shows that a larger image isn't reused for a smaller request.
    const Case others[] = {{"wider", 5, 3}, {"taller", 5, 4}, {"both smaller", 2, 2}};
    auto previous = first;
    for (const auto& c : others) {
        auto made = cache.getOrCreate("cache:a", c.width, c.height);
        // The test still holds the previous image, so a new one can't happen to get the same
        // address.
        EXPECT_NE(made, previous) << c.name;
        EXPECT_EQ(made->width, c.width) << c.name;
        EXPECT_EQ(made->height, c.height) << c.name;
        EXPECT_EQ(cache.find("cache:a"), made) << c.name;
        EXPECT_EQ(cache.getCount(), 1u) << c.name;
        EXPECT_EQ(cache.getTotal(), std::int64_t{c.width} * c.height) << c.name;
        previous = made;
    }
}

TEST(ResourceCache, GetOrCreateMovesTheImageToTheFront) {
    RenderTest::makeImage(1, 1);
    Render::ResourceCache cache(20);
    // Each image is charged 4 × 2 = 8, so two fit into 20 and a third doesn't.
    auto a = cache.getOrCreate("A", 4, 2);
    cache.getOrCreate("B", 4, 2); // order B, A
    EXPECT_EQ(cache.getOrCreate("A", 4, 2), a); // order A, B
    cache.getOrCreate("C", 4, 2); // 24 pixels over 20: B leaves
    EXPECT_FALSE(cache.find("B"));
    EXPECT_EQ(cache.find("A"), a);
    EXPECT_TRUE(cache.find("C"));
}

TEST(ResourceCache, AnImageLargerThanTheLimitIsHandedOutAndNotKept) {
    RenderTest::makeImage(1, 1);
    Render::ResourceCache cache(10);
    cache.getOrCreate("small", 2, 2);
    // 4 + 16 is over 10, so "small" goes first; 16 alone is still too much and "big" goes as well.
    // The caller's pointer keeps the image alive.
    auto big = cache.getOrCreate("big", 4, 4);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, 4u);
    EXPECT_FALSE(cache.find("big"));
    EXPECT_FALSE(cache.find("small")) << "the trim empties the cache on the way";
    EXPECT_EQ(cache.getTotal(), 0);
}

TEST(ResourceCache, GetOrCreateCapsEachSide) {
    RenderTest::makeImage(1, 1);
    // A limit of 2 to the power 40 keeps the trim out of this test.
    Render::ResourceCache cache(std::int64_t{1} << 40);
    auto wide = cache.getOrCreate("wide", 20000, 1);
    EXPECT_EQ(wide->width, Media::ResourceBuffer::maxSide);
    // The capped width has to be used for the comparison too; comparing 20000 with the stored
    // width would remake the image at every call.
    EXPECT_EQ(cache.getOrCreate("wide", 20000, 1), wide) << "a capped request matches the capped image";
    EXPECT_EQ(cache.getTotal(), std::int64_t{Media::ResourceBuffer::maxSide});
}

} // namespace
