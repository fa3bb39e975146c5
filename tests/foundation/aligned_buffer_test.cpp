#include "foundation/aligned_buffer.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool aligned(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer) % System::AlignedBuffer::alignment == 0;
}

TEST(AlignedBuffer, GrowsOnlyAndStaysAligned) {
    System::AlignedBuffer buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(buffer.size(), 0u);

    buffer.allocMemory(100);
    std::uint8_t* first = buffer.data();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(aligned(first));
    EXPECT_EQ(buffer.capacity(), 100u);
    EXPECT_EQ(buffer.size(), 100u);
    std::memset(first, 0x5A, 100);

    buffer.allocMemory(50); // a smaller request keeps the memory and its content
    EXPECT_EQ(buffer.data(), first);
    EXPECT_EQ(buffer.capacity(), 100u);
    EXPECT_EQ(buffer.size(), 50u);
    EXPECT_EQ(buffer.data()[99], 0x5A);

    buffer.allocMemory(200);
    EXPECT_TRUE(aligned(buffer.data()));
    EXPECT_EQ(buffer.capacity(), 200u);
    EXPECT_EQ(buffer.size(), 200u);

    for (std::uint32_t n : {1u, 33u, 4097u, 1u << 20}) {
        buffer.allocMemory(n);
        EXPECT_TRUE(aligned(buffer.data())) << n;
        EXPECT_GE(buffer.capacity(), n);
        EXPECT_EQ(buffer.size(), n);
    }

    buffer.freeMemory();
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(buffer.size(), 0u);
    buffer.allocMemory(0);
    EXPECT_EQ(buffer.data(), nullptr);
}

// Frame-sized buffers start on a 2 MiB boundary, so that the kernel may back their whole 2 MiB
// pages with huge pages: the capacity is the asked size in small pages, or in whole large pages when
// the last one would be mostly used anyway; the whole capacity is usable, and the memory is
// released as it came.
TEST(AlignedBuffer, LargeBuffersStartOnTwoMebibytePages) {
    constexpr std::uint32_t page = 2u << 20;
    struct Case {
        std::uint32_t asked, capacity;
    };
    const Case cases[] = {
        {page - 1, page - 1},
        {page, page},
        {page + 1, page + 4096},
        {1920 * 1080 * 2 + 256, 2 * page}, // a YUY2 picture: its last large page is mostly used
        {1920 * 1080 * 8, 8 * page},
        {1960 * 1120 * 8, 1960 * 1120 * 8 + 2048}, // a blur's pass of a frame: 0.75 MiB into its ninth
        {0xFFFFFFE0u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        System::AlignedBuffer buffer;
        try {
            buffer.allocMemory(c.asked);
        } catch (const System::Exception&) {
            continue; // a machine without 4 GB of address space to spare
        }
        EXPECT_EQ(buffer.size(), c.asked);
        EXPECT_EQ(buffer.capacity(), c.capacity) << c.asked;
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        EXPECT_EQ(address % (c.asked >= page ? page : System::AlignedBuffer::alignment), 0u) << c.asked;
        if (c.capacity > 16 * page) continue;
        std::memset(buffer.data(), 0x3C, buffer.capacity());
        buffer.allocMemory(c.capacity); // fits: the memory stays
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()), address);
        EXPECT_EQ(buffer.data()[buffer.capacity() - 1], 0x3C);
        buffer.allocMemory(100); // a small request after a large one keeps the large memory
        EXPECT_EQ(buffer.capacity(), c.capacity);
        System::AlignedBuffer moved(std::move(buffer));
        moved.freeMemory();
        moved.allocMemory(100);
        EXPECT_EQ(moved.capacity(), 100u);
    }
}

// The content of a buffer that ends a little way into a large page holds no whole large page
// there: only the small pages it reaches are resident.
TEST(AlignedBuffer, ALastLargePageBarelyUsedIsNotResident) {
    const std::uint32_t asked = 1960 * 1120 * 8; // a blur's pass of a 1080p frame
    System::AlignedBuffer buffer;
    buffer.allocMemory(asked);
    std::memset(buffer.data(), 0x11, asked);
    const auto smallPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (buffer.capacity() + smallPage - 1) / smallPage;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(buffer.data(), pages * smallPage, resident.data()), 0);
    std::size_t residentPages = 0;
    for (const unsigned char flags : resident) residentPages += flags & 1u;
    EXPECT_LE(residentPages * smallPage, (asked + smallPage - 1) / smallPage * smallPage);
}

TEST(AlignedBuffer, MovesOwnership) {
    System::AlignedBuffer a;
    a.allocMemory(64);
    std::uint8_t* memory = a.data();
    System::AlignedBuffer b(std::move(a));
    EXPECT_EQ(b.data(), memory);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0u);
    System::AlignedBuffer c;
    c.allocMemory(8);
    c = std::move(b);
    EXPECT_EQ(c.data(), memory);
    EXPECT_EQ(c.capacity(), 64u);
}

TEST(AlignedBuffer, OutOfMemoryRaisesTheErrorCodeAndKeepsNothing) {
    // Limit the address space to a little more than is in use, so that a large request fails.
    rlimit previous{};
    ::getrlimit(RLIMIT_AS, &previous);
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
    std::fclose(statm);
    rlimit limit = previous;
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    System::AlignedBuffer buffer;
    buffer.allocMemory(64);
    std::string text;
    try {
        buffer.allocMemory(0xF0000000u);
    } catch (const System::Exception& error) {
        text = error.what();
    }
    ::setrlimit(RLIMIT_AS, &previous);
    EXPECT_EQ(text, "Cannot allocate memory\n\n[Place]\nSystem::AlignedBuffer::allocMemory()");
    EXPECT_EQ(buffer.data(), nullptr); // the old block was released first, as growing always does
    EXPECT_EQ(buffer.capacity(), 0u);
}

} // namespace
