#pragma once
// The wire protocol between the program and the two 32-bit host programs (pipe32lmi for older
// input plug-ins, pipe32lmo for older output plug-ins), shared by both sides. Values travel as
// System::Pipe frames: int (4 bytes little-endian), string (UTF-16 units), block.
// Header only: the i386 hosts include it without linking the io library.
#include <cstdint>

namespace Plugin::Pipe32 {

// Codes from the program to a host, each followed by its arguments.
enum class Command : std::int32_t {
    Quit = 0, // both hosts; no reply
    LoadPlugin = 1, // both: string file name -> int capability, string name, filter, information
    ShowConfig = 2, // both: int owner window, int mutex slot -> int 1 before and int 1 after the dialog
    Ignored3 = 3, // output host: accepted, no effect
    Ignored4 = 4, // output host: accepted, no effect
    OpenFile = 10, // input: string path -> int handle, ...; output: run the output routine
    CloseFile = 11, // input: int handle -> nothing
    ReadVideo = 12, // input: int handle, frame, byte count -> block of that count
    ReadAudio = 13, // input: int handle, start, length, byte count -> block of that count
};
// The output host's run of the plug-in's output routine shares code 10 with opening a file.
constexpr Command OutputFile = Command::OpenFile;

// Requests from the output host to the program while its output routine runs.
enum class Request : std::int32_t {
    Result = 20, // int result; ends the exchange
    GetVideo = 21, // int frame, int pixel code -> int size, block
    GetAudio = 22, // int start, int length -> int samples, int size, block
    IsAbort = 23, // -> int abort flag
    Progress = 24, // int done, int total -> nothing
};

// Pixel layouts on the wire, numbered like the program's own pixel formats.
enum class PixelCode : std::int32_t {
    None = 0, // no valid layout
    Rgb24 = 88, // packed 24-bit bottom-up rows, each padded to 4 bytes
    Rgb32 = 87, // 32-bit rows
    Yuy2 = 107,
    Yc48 = 13, // 6 bytes a pixel
};

// Capability word answering LoadPlugin, kept by the program as the plug-in's flag.
namespace Capability {
constexpr std::uint32_t video = 0x1;
constexpr std::uint32_t audio = 0x2;
constexpr std::uint32_t config = 0x4;
constexpr std::uint32_t stillImage = 0x10000; // the older plug-in's own bit 0x8
constexpr std::uint32_t output = 0x3; // an output host's word without a configuration routine
} // namespace Capability

// Bits of an older input plug-in's table flag and of its file flag.
namespace InputFlag {
constexpr std::uint32_t video = 0x1;
constexpr std::uint32_t audio = 0x2;
constexpr std::uint32_t stillImage = 0x8;
} // namespace InputFlag

constexpr std::uint32_t makeFourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t fourCcYuy2 = makeFourCc('Y', 'U', 'Y', '2');
constexpr std::uint32_t fourCcYc48 = makeFourCc('Y', 'C', '4', '8');
static_assert(fourCcYuy2 == 0x32595559 && fourCcYc48 == 0x38344359);

constexpr std::uint32_t inputCapability(std::uint32_t tableFlag, bool hasConfig) {
    std::uint32_t word = tableFlag & (Capability::video | Capability::audio);
    if (tableFlag & InputFlag::stillImage) word |= Capability::stillImage;
    if (hasConfig) word |= Capability::config;
    return word;
}
constexpr std::uint32_t outputCapability(bool hasConfig) {
    return hasConfig ? Capability::output | Capability::config : Capability::output;
}

// The code of a video stream an input plug-in describes; None for a layout the program cannot take.
constexpr PixelCode inputPixelCode(std::uint32_t compression, std::uint32_t bitCount) {
    if (compression == 0)
        return bitCount == 24 ? PixelCode::Rgb24 : bitCount == 32 ? PixelCode::Rgb32 : PixelCode::None;
    if (compression == fourCcYuy2) return PixelCode::Yuy2;
    if (compression == fourCcYc48) return PixelCode::Yc48;
    return PixelCode::None;
}

// The code an output plug-in's frame request is sent with: FourCC 0 asks for the default layout.
constexpr PixelCode outputPixelCode(std::uint32_t fourCc) {
    if (fourCc == 0) return PixelCode::Rgb24;
    if (fourCc == fourCcYuy2) return PixelCode::Yuy2;
    if (fourCc == fourCcYc48) return PixelCode::Yc48;
    return PixelCode::None;
}

// Bytes of one 24-bit frame with rows padded to 4 bytes, as told to an output plug-in.
constexpr std::int64_t outputFrameSize(std::int64_t width, std::int64_t height) {
    return 4 * height * ((3 * width + 3) / 4);
}
// The buffer an output plug-in gets after an empty frame reply: room for its widest layout.
constexpr std::int64_t emptyFrameBufferSize(std::int64_t width, std::int64_t height) {
    return (6 * width + 8) * height;
}

} // namespace Plugin::Pipe32
