// Pipe framing as a host program's answers reach it: a stream of integers, blocks and strings read
// from a real pipe. The fuzz input's last bytes choose the reads, the rest is the stream.
#include "foundation/pipe.h"
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <exception>
#include <vector>

namespace {

using FuzzSupport::check;

enum class Read { Integer, Bytes, Block, String, kMaxValue = String };

struct Step {
    Read read;
    std::size_t size; // bytes for Bytes, the buffer's capacity for Block
};

// The stream goes into the pipe whole before the reader starts, so it must fit the pipe's buffer.
constexpr std::size_t streamLimit = 65536;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Step> steps(input.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (auto& step : steps) {
        step.read = input.ConsumeEnum<Read>();
        step.size = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    }
    const std::vector<std::uint8_t> stream = input.ConsumeRemainingBytes<std::uint8_t>();
    if (stream.size() > streamLimit) return -1;

    int ends[2];
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe2 succeeds");
    for (std::size_t done = 0; done < stream.size();) {
        ssize_t put = ::write(ends[1], stream.data() + done, stream.size() - done);
        check(put > 0, "the pipe takes the whole stream");
        done += static_cast<std::size_t>(put);
    }
    // Closed at once, so that the reader meets the end of the stream instead of waiting for more.
    ::close(ends[1]);

    System::Pipe pipe(ends[0], -1);
    std::size_t consumed = 0;
    try {
        for (const auto& step : steps) {
            switch (step.read) {
            case Read::Integer:
                pipe.read();
                consumed += 4;
                break;
            case Read::Bytes: {
                std::vector<std::uint8_t> buffer(step.size);
                pipe.read(buffer.data(), buffer.size());
                consumed += buffer.size();
                break;
            }
            case Read::Block: {
                std::vector<std::uint8_t> buffer(step.size);
                const std::int32_t length = pipe.readBlock(buffer.data(), buffer.size());
                check(length >= 0 && static_cast<std::size_t>(length) <= buffer.size(), "a block fits its buffer");
                consumed += 4 + static_cast<std::size_t>(length);
                break;
            }
            case Read::String: {
                std::u16string text;
                pipe.readString(text);
                check(text.size() <= System::Pipe::stringLimit, "a string keeps to the limit");
                consumed += 4 + 2 * text.size();
                break;
            }
            }
            check(consumed <= stream.size(), "nothing is read beyond the stream");
        }
    } catch (const std::exception&) {
        check(pipe.isBroken(), "a failed read breaks the channel");
        bool refused = false;
        try {
            pipe.read();
        } catch (const std::exception&) {
            refused = true;
        }
        check(refused, "a broken channel refuses further reads");
    }
    return 0;
}
