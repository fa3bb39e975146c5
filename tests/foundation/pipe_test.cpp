/*
 * Checks System::Pipe within one process by joining two instances crosswise. The tests look at
 * both levels: whole items passed from one Pipe to the other, and raw bytes put into the kernel
 * pipe to imitate malformed, split or cut-off items. The count of bytes left unread shows how far
 * a failed read or write got. After a failure the Pipe must report itself broken, and where a test
 * goes on to use it again, that use must throw too.
 */
#include "foundation/pipe.h"

#include "foundation/exception.h"
#include "tests/foundation/waiting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Two pipes joined into a channel pair: what `near` writes, `far` reads, and back.
struct Channel {
    // As pipe2() fills them, index 0 is the reading end and index 1 the writing end.
    int toFar[2];
    int toNear[2];
    std::unique_ptr<System::Pipe> near, far;
    Channel() {
        EXPECT_EQ(pipe2(toFar, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(toNear, O_CLOEXEC), 0);
        // Pipe takes the reading descriptor first. It also closes its descriptors when destroyed,
        // which is why Channel has no destructor and the tests can reset one side to hang up.
        near = std::make_unique<System::Pipe>(toNear[0], toFar[1]);
        far = std::make_unique<System::Pipe>(toFar[0], toNear[1]);
    }
    // Bytes written towards `far` and not yet read.
    int unreadAtFar() const {
        // The start value of -1 remains if ioctl() fails, so a failure cannot pass for an empty
        // pipe.
        int bytes = -1;
        ioctl(toFar[0], FIONREAD, &bytes);
        return bytes;
    }
    // Goes around Pipe's own framing and checks, which makes it possible to send lengths that
    // writeString() would refuse.
    void writeRaw(const std::vector<std::uint8_t>& bytes) const {
        ASSERT_EQ(::write(toFar[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// Builds the length field by hand, low byte first: 0x01020304 becomes 4, 3, 2, 1.
std::vector<std::uint8_t> littleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

TEST(Pipe, EachItemCrossesUnchanged) {
    Channel channel;
    // Writer and reader share one thread here, so every item has to fit into the kernel's pipe
    // buffer; a larger one would block the write for good.
    for (std::int32_t value : {0, 1, -1, INT32_MIN, INT32_MAX, 0x12345678}) {
        channel.near->write(value);
        EXPECT_EQ(channel.far->read(), value);
    }
    for (const std::string& block : {std::string(), std::string("abc"), std::string(3000, '\0') + "end"}) {
        channel.near->writeBlock(block.data(), block.size());
        std::vector<char> buffer(4096);
        std::int32_t length = channel.far->readBlock(buffer.data(), buffer.size());
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), block);
    }
    for (const std::u16string& text : {std::u16string(), std::u16string(u"効果"), std::u16string(u"\U0001F600 x"),
                                       std::u16string(System::Pipe::stringLimit, u'あ')}) {
        channel.near->writeString(text);
        // The old content shows that readString() replaces the target, even when an empty string
        // arrives.
        std::u16string received = u"old";
        channel.far->readString(received);
        EXPECT_EQ(received, text);
    }
    // The wire form of an integer and a string: little-endian, units without a terminator.
    channel.near->write(0x01020304);
    channel.near->writeString(u"A");
    std::uint8_t raw[10];
    channel.far->read(raw, sizeof(raw));
    // Four bytes for the integer, four for the length 1, counted in units and not bytes, then the
    // single unit 'A' in two bytes.
    const std::uint8_t expected[10] = {4, 3, 2, 1, 1, 0, 0, 0, 'A', 0};
    EXPECT_EQ(std::memcmp(raw, expected, sizeof(raw)), 0);
}

TEST(Pipe, OverlongStringFailsBeforeAnyUnitIsRead) {
    Channel channel;
    auto frame = littleEndian(System::Pipe::stringLimit + 1);
    // Four bytes of length and two for each announced unit, so the frame is complete and only its
    // length is at fault.
    frame.resize(4 + 2 * (System::Pipe::stringLimit + 1), 'x');
    channel.writeRaw(frame);
    std::u16string text;
    EXPECT_THROW(channel.far->readString(text), System::Exception);
    // Just the four length bytes are gone; the units stay in the pipe.
    EXPECT_EQ(channel.unreadAtFar(), static_cast<int>(2 * (System::Pipe::stringLimit + 1)));
    EXPECT_TRUE(channel.far->isBroken());
    EXPECT_THROW(channel.far->read(), System::Exception); // the channel stays broken
}

TEST(Pipe, OverlongBlockFailsAndLeavesTheRestUnread) {
    struct Case {
        std::uint32_t length;
        int followingBytes;
    };
    // The buffer holds 8 bytes, so 9 is the first length too many. 0x80000000 is the lowest value
    // when read as a signed 32-bit integer, and would slip past a check for the upper bound alone.
    const Case cases[] = {{9, 9}, {0x80000000u, 4}}; // a negative length counts as too long
    for (const auto& c : cases) {
        Channel channel;
        auto frame = littleEndian(c.length);
        frame.resize(4 + static_cast<std::size_t>(c.followingBytes), 'b');
        channel.writeRaw(frame);
        char buffer[8];
        EXPECT_THROW(channel.far->readBlock(buffer, sizeof(buffer)), System::Exception);
        EXPECT_EQ(channel.unreadAtFar(), c.followingBytes);
        EXPECT_TRUE(channel.far->isBroken());
    }
}

TEST(Pipe, WriterRefusesAnOverlongStringAndWritesNothing) {
    Channel channel;
    EXPECT_THROW(channel.near->writeString(std::u16string(System::Pipe::stringLimit + 1, u'x')), System::Exception);
    // Not even the length has gone out, so the reader is never left waiting for units that will
    // not come.
    EXPECT_EQ(channel.unreadAtFar(), 0);
    EXPECT_TRUE(channel.near->isBroken());
    EXPECT_THROW(channel.near->write(1), System::Exception);
    EXPECT_EQ(channel.unreadAtFar(), 0);
}

TEST(Pipe, ItemWrittenInThreeChunksIsReadWhole) {
    Channel channel;
    std::u16string received;
    std::thread reader([&] { channel.far->readString(received); });
    // Each chunk goes out only once the reader has taken everything before it, so the reader
    // really sees three partial transfers.
    auto frame = littleEndian(3);
    for (char16_t unit : std::u16string(u"abc")) {
        frame.push_back(static_cast<std::uint8_t>(unit));
        frame.push_back(0);
    }
    // The frame has ten bytes. The first cut falls inside the length, the second between the two
    // bytes of 'b', so neither a length nor a unit may be assumed to arrive in one piece.
    const std::vector<std::pair<std::size_t, std::size_t>> chunks = {{0, 2}, {2, 5}, {7, 3}};
    for (auto [offset, size] : chunks) {
        ASSERT_TRUE(TestSupport::eventually([&] { return channel.unreadAtFar() == 0; }));
        channel.writeRaw(std::vector<std::uint8_t>(frame.begin() + static_cast<long>(offset),
                                                   frame.begin() + static_cast<long>(offset + size)));
    }
    // Only after the join may this thread look at the received text.
    reader.join();
    EXPECT_EQ(received, u"abc");
    EXPECT_FALSE(channel.far->isBroken());
}

TEST(Pipe, EndOfFileInsideAnItemIsABrokenPipe) {
    Channel channel;
    // Two of an integer's four bytes, so the end of file comes in the middle of the item.
    channel.writeRaw({1, 2});
    channel.near.reset(); // closes the writing end
    try {
        channel.far->read();
        FAIL() << "no error";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("System::Pipe::read()"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(channel.far->isBroken());
}

TEST(Pipe, WritingWithoutAReaderRaisesAnError) {
    Channel channel;
    channel.far.reset(); // closes the reading end
    try {
        // The kernel answers such a write with SIGPIPE, which ends a process by default, and with
        // an error code. Reaching the catch block means the signal did no harm.
        channel.near->write(7);
        FAIL() << "no error";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("write() failed."), std::string::npos) << error.what();
    }
    EXPECT_TRUE(channel.near->isBroken());
}

} // namespace
