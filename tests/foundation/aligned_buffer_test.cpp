#include "foundation/aligned_buffer.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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
