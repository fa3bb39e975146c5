// The command stream of the two 32-bit host programs, as their servers read it from the program:
// commands in any order and with any arguments, strings at and past the limit, unknown codes and
// torn frames. The input host has the i386 test plug-in in its %Plugin% folder, so loads, opens,
// reads (faulting ones too) and closes reach a real plug-in; the output host has none. Built for
// i386 like the hosts and run through qemu-i386 where the kernel cannot run it.
// Properties: a server ends on quit or with an error it throws, never by a crash, a hang or
// undefined behaviour; release after either leaves nothing behind.
// A block the stream asks for is allocated and cleared whole, as the program's own requests need;
// any integer may stand for its size, and clearing 2 GB under qemu takes longer than the fuzzer
// waits. So here an allocation past 16 MB fails, as it would on a machine without the memory,
// and the server must end with its out-of-memory error instead.
#include "foundation/log.h"
#include "foundation/pipe.h"
#include "hosts/input/input_pipe32_client.h"
#include "hosts/output/output_pipe32_client.h"
#include "io/pipe32_protocol.h"
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using FuzzSupport::check;
using Plugin::Pipe32::Command;

// The stream goes into the pipe whole before the server starts, so it must fit the pipe's buffer.
constexpr std::size_t streamLimit = 65536;

class Stream {
public:
    void integer(std::int32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
    }
    void command(Command code) { integer(std::int32_t(code)); }
    // The count of UTF-16 units, then the units.
    void string(const std::u16string& text) {
        integer(std::int32_t(text.size()));
        for (char16_t unit : text) {
            bytes.push_back(std::uint8_t(unit));
            bytes.push_back(std::uint8_t(unit >> 8));
        }
    }
    std::vector<std::uint8_t> bytes;
};

std::u16string anyText(FuzzedDataProvider& input) {
    std::u16string text;
    // Short, or around the limit of 4096 units.
    const std::size_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(4090, 4100)
                                                   : input.ConsumeIntegralInRange<std::size_t>(0, 24);
    const char16_t unit = input.ConsumeIntegral<char16_t>();
    for (std::size_t i = 0; i < length; ++i) text.push_back(i < 24 ? input.ConsumeIntegral<char16_t>() : unit);
    return text;
}

// The file names the test plug-ins act on, and one of anything.
std::u16string mediaName(FuzzedDataProvider& input) {
    static const char16_t* const names[] = {u"/m/clip.avi",    u"/m/audio.wav", u"/m/refuse.avi", u"/m/noinfo.avi",
                                            u"/m/video16.avi", u"/m/yuy2.avi",  u"/m/fault.avi",  u"/m/half.avi"};
    const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(names));
    return pick < std::size(names) ? std::u16string(names[pick]) : anyText(input);
}

void writeInput(FuzzedDataProvider& input, Stream& stream) {
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: // open
        stream.command(Command::OpenFile);
        stream.string(mediaName(input));
        break;
    case 1: // close
        stream.command(Command::CloseFile);
        stream.integer(input.ConsumeIntegralInRange<std::int32_t>(-1, 8));
        break;
    case 2: // a frame: the test plug-in writes 24 bytes, so the program's size is never below that
        stream.command(Command::ReadVideo);
        stream.integer(input.ConsumeIntegralInRange<std::int32_t>(-1, 8));
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        stream.integer(input.ConsumeBool() ? -1 : input.ConsumeIntegralInRange<std::int32_t>(24, 1 << 16));
        break;
    case 3: { // audio: the test plug-in writes 4 bytes a sample
        stream.command(Command::ReadAudio);
        stream.integer(input.ConsumeIntegralInRange<std::int32_t>(-1, 8));
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        const std::int32_t length = input.ConsumeIntegralInRange<std::int32_t>(0, 4096);
        stream.integer(length);
        stream.integer(input.ConsumeBool() ? -1 : length * 4 + input.ConsumeIntegralInRange<std::int32_t>(0, 64));
        break;
    }
    case 4: // the configuration routine (absent in the test plug-in)
        stream.command(Command::ShowConfig);
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        break;
    default: break;
    }
}

void writeOutput(FuzzedDataProvider& input, Stream& stream) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: stream.command(input.ConsumeBool() ? Command::Ignored3 : Command::Ignored4); break;
    case 1: // an output: the path and seven ints
        stream.command(Plugin::Pipe32::OutputFile);
        stream.string(anyText(input));
        for (int i = 0; i < 7; ++i) stream.integer(input.ConsumeIntegral<std::int32_t>());
        break;
    case 2:
        stream.command(Command::ShowConfig);
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        stream.integer(input.ConsumeIntegral<std::int32_t>());
        break;
    default: break;
    }
}

} // namespace

#if defined(__i386__) && !defined(__USE_FILE_OFFSET64)
// libFuzzer lists its corpus folders with the 32-bit readdir, which fails with EOVERFLOW on file
// systems whose directory offsets need 64 bits (ext4's hashed ones): the target then read "0 files"
// and fuzzed from nothing. This definition takes the place of the C library's for the whole
// program and reads through readdir64.
extern "C" struct dirent* readdir(DIR* folder) {
    static thread_local struct dirent entry;
    const struct dirent64* wide = ::readdir64(folder);
    if (!wide) return nullptr;
    entry.d_ino = static_cast<decltype(entry.d_ino)>(wide->d_ino);
    entry.d_off = 0; // telldir's business, which nobody here asks
    entry.d_reclen = sizeof entry;
    entry.d_type = wide->d_type;
    std::strncpy(entry.d_name, wide->d_name, sizeof entry.d_name - 1);
    entry.d_name[sizeof entry.d_name - 1] = '\0';
    return &entry;
}
#endif

namespace {
// Set while a server runs: the fuzzer's own start-up allocates more than the limit.
bool limitAllocations = false;
} // namespace

// This target runs without the address sanitizer (it does not run under qemu-i386), so the limit
// wraps the C library's allocator; smaller requests, and every free, go to it unchanged.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) {
    constexpr std::size_t allocationLimit = std::size_t{16} << 20;
    if (limitAllocations && size > allocationLimit) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The hosts' errors are the expected outcome of most inputs; nobody reads them here.
    System::Log::setSink([](const System::Log::Type&, const std::string&, const std::string&) {});
    System::Pipe::ignoreBrokenPipeSignal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool output = input.ConsumeBool();
    Stream stream;
    const std::size_t steps = input.ConsumeIntegralInRange<std::size_t>(1, 24);
    for (std::size_t step = 0; step < steps && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: // load: the test plug-in, or any name
            stream.command(Command::LoadPlugin);
            stream.string(input.ConsumeBool() ? anyText(input) : output ? u"test_output.lmo" : u"test_input.lmi");
            break;
        case 1: stream.command(Command::Quit); break;
        case 2: stream.integer(input.ConsumeIntegral<std::int32_t>()); break; // any code or argument
        case 3: { // torn or stray bytes
            const auto stray = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, 8));
            stream.bytes.insert(stream.bytes.end(), stray.begin(), stray.end());
            break;
        }
        default:
            if (output)
                writeOutput(input, stream);
            else
                writeInput(input, stream);
        }
    }
    if (stream.bytes.size() > streamLimit) return -1;

    int ends[2];
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe2 succeeds");
    for (std::size_t done = 0; done < stream.bytes.size();) {
        const ssize_t put = ::write(ends[1], stream.bytes.data() + done, stream.bytes.size() - done);
        check(put > 0, "the pipe takes the whole stream");
        done += std::size_t(put);
    }
    // Closed at once, so that the server meets the end of the stream instead of waiting for more.
    ::close(ends[1]);
    // Replies go nowhere: however much a server answers, it never waits for a reader.
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    check(sink >= 0, "/dev/null opens");

    System::Pipe pipe(ends[0], sink);
    limitAllocations = true;
    std::unique_ptr<Plugin::HostServer> server;
    if (output)
        server = std::make_unique<Plugin::OutputPipe32Client>(pipe);
    else
        server = std::make_unique<Plugin::InputPipe32Client>(pipe);
    try {
        server->processPipe();
    } catch (const std::exception&) {
        // The host's end on an error; its exit code says so.
    }
    server->release();
    limitAllocations = false;
    return 0;
}
