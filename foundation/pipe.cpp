/*
 * Carries integers, raw bytes, length-prefixed blocks and UTF-16 strings over a pair of file
 * descriptors, with lengths and characters low byte first. The typed calls end in readExact() or
 * writeExact(), which loop until the whole amount has moved. Errors go through fail(), which marks
 * the pipe broken and throws; later transfers are then refused, because the position in the stream
 * is no longer known.
 */
#include "foundation/pipe.h"

#include "foundation/exception.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

namespace System {
namespace {

void putInt(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The cast comes before the shift: a plain byte of 0x80 or more, promoted to int and shifted by
// 24, would run into the sign bit.
std::uint32_t getInt(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

// Takes over both descriptors, which the destructor closes; a negative one leaves that direction
// unusable. With SIGPIPE ignored for the whole process, writing to a closed peer returns EPIPE
// instead of ending the program.
Pipe::Pipe(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) { ignoreBrokenPipeSignal(); }

Pipe::~Pipe() { closeDescriptors(); }

void Pipe::closeDescriptors() {
    if (writeFd_ >= 0) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    writeFd_ = readFd_ = -1;
}

void Pipe::ignoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

// Always throws, and the callers rely on that to stop. The flag is set before onBroken(), so the
// handler runs once even if it uses the pipe itself and lands here again. Without systemCall the
// error number is not used.
void Pipe::fail(std::string_view place, int errorNumber, bool systemCall, std::string_view call) {
    Exception error = systemCall ? buildSystemErrorException(call, place, errorNumber)
                                 : buildErrorCodeException(place, ErrorCode::BrokenPipe);
    if (!broken_) {
        broken_ = true;
        try {
            onBroken();
        } catch (...) {
            // The channel's own error is the one the caller needs to see.
        }
    }
    throw error;
}

void Pipe::checkUsable(std::string_view place, int fd) {
    if (broken_ || fd < 0) fail(place, EPIPE, false);
}

void Pipe::readExact(void* buffer, std::size_t n, std::string_view place) {
    checkUsable(place, readFd_);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        // One call may deliver less than asked: of 10 bytes, 4 may come first, and the next round
        // asks for the other 6.
        ssize_t got = ::read(readFd_, out, n);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(place, errno, true, "read");
        }
        if (got == 0) fail(place, EPIPE, false); // the peer closed its end
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

void Pipe::writeExact(const void* bytes, std::size_t n, std::string_view place) {
    checkUsable(place, writeFd_);
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        ssize_t put = ::write(writeFd_, in, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(place, errno, true, "write");
        }
        in += put;
        n -= static_cast<std::size_t>(put);
    }
}

std::int32_t Pipe::read() {
    std::uint8_t bytes[4];
    readExact(bytes, 4, "System::Pipe::read");
    return static_cast<std::int32_t>(getInt(bytes));
}

void Pipe::read(void* buffer, std::size_t n) { readExact(buffer, n, "System::Pipe::read"); }

std::int32_t Pipe::readBlock(void* buffer, std::size_t capacity) {
    std::int32_t length = read();
    // Compared as unsigned, so a negative length is refused too: -1 becomes 4294967295. The
    // refusal breaks the pipe because the unread body would otherwise be taken for the next value.
    if (static_cast<std::uint32_t>(length) > capacity) fail("System::Pipe::readBlock", EPIPE, false);
    readExact(buffer, static_cast<std::size_t>(length), "System::Pipe::readBlock");
    return length;
}

void Pipe::readString(std::u16string& text) {
    auto count = static_cast<std::uint32_t>(read());
    // Checked before the buffer is allocated, so a corrupt count cannot demand a huge one. The
    // count is in UTF-16 units, two bytes each.
    if (count > stringLimit) fail("System::Pipe::readString", EPIPE, false);
    std::vector<std::uint8_t> bytes(count * 2);
    readExact(bytes.data(), bytes.size(), "System::Pipe::readString");
    text.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

void Pipe::write(std::int32_t value) {
    std::uint8_t bytes[4];
    putInt(bytes, static_cast<std::uint32_t>(value));
    writeExact(bytes, 4, "System::Pipe::write");
}

void Pipe::write(const void* bytes, std::size_t n) { writeExact(bytes, n, "System::Pipe::write"); }

void Pipe::writeBlock(const void* bytes, std::size_t n) {
    // The length travels as a signed 32-bit value, which readBlock() also returns.
    if (n > static_cast<std::size_t>(INT32_MAX)) fail("System::Pipe::writeBlock", EPIPE, false);
    // One buffer, so that a reader never sees a length without its bytes following.
    std::vector<std::uint8_t> frame(4 + n);
    putInt(frame.data(), static_cast<std::uint32_t>(n));
    // An empty block is just four zero bytes, and the source pointer is not touched.
    if (n) std::copy_n(static_cast<const std::uint8_t*>(bytes), n, frame.data() + 4);
    writeExact(frame.data(), frame.size(), "System::Pipe::writeBlock");
}

void Pipe::writeString(std::u16string_view text) {
    if (text.size() > stringLimit) fail("System::Pipe::writeString", EPIPE, false);
    std::vector<std::uint8_t> frame(4 + 2 * text.size());
    putInt(frame.data(), static_cast<std::uint32_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        frame[4 + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        frame[5 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    writeExact(frame.data(), frame.size(), "System::Pipe::writeString");
}

} // namespace System
