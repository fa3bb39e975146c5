#pragma once
// Framed values on a pair of pipe descriptors, the same on both sides of a host program:
// an integer is 4 bytes little-endian; a block is a 4-byte length and that many bytes; a string is
// a 4-byte count of UTF-16 units and the units (little-endian), at most stringLimit units.
// Partial transfers and interrupted calls are continued; end-of-file or a real error breaks the
// channel, as does any framing error. A broken channel refuses every further transfer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace System {

class Pipe {
public:
    static constexpr std::uint32_t stringLimit = 4096;

    Pipe() = default;
    // Takes ownership of both descriptors (either may be -1).
    Pipe(int readFd, int writeFd);
    // Closes the write descriptor, then the read descriptor.
    virtual ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    std::int32_t read();
    // Exactly n bytes.
    void read(void* buffer, std::size_t n);
    // The length, then that many bytes; a length above the capacity (negative counts as above)
    // breaks the channel before anything more is read.
    std::int32_t readBlock(void* buffer, std::size_t capacity);
    // The count, then the units; a count above stringLimit breaks the channel before any unit is
    // read.
    void readString(std::u16string& text);

    void write(std::int32_t value);
    // Exactly n bytes.
    void write(const void* bytes, std::size_t n);
    void writeBlock(const void* bytes, std::size_t n);
    // A text above stringLimit units breaks the channel and writes nothing.
    void writeString(std::u16string_view text);

    bool isBroken() const { return broken_; }

    // Ignores SIGPIPE for the whole process, so that writing to a dead peer is an error, not the
    // end of the program.
    static void ignoreBrokenPipeSignal();

protected:
    // Called once when the channel breaks, before the error is raised.
    virtual void onBroken() {}
    void closeDescriptors();

    int readFd_ = -1;
    int writeFd_ = -1;
    bool broken_ = false;

private:
    [[noreturn]] void fail(std::string_view place, int errorNumber, bool systemCall, std::string_view call = {});
    void readExact(void* buffer, std::size_t n, std::string_view place);
    void writeExact(const void* bytes, std::size_t n, std::string_view place);
    void checkUsable(std::string_view place, int fd);
};

} // namespace System
