// Raw audio blocks as readers and plug-ins hand them in: any format fields and any byte count,
// in an allocation of exactly that size, converted to planar float and out again into every
// saver format. The first bytes choose the fields, the rest is the block.
#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using FuzzSupport::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Media::RawAudioBlockBuffer raw;
    raw.format = input.PickValueInArray({1, 3, 2});
    raw.bits = input.PickValueInArray({16, 24, 32, 8, 64});
    raw.channels = input.ConsumeIntegralInRange<int>(0, 7);
    raw.sampleCount = input.ConsumeIntegral<int>();
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    raw.data.allocMemory(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(raw.data.data(), bytes.data(), bytes.size());

    std::optional<Media::AudioBlockBuffer> block;
    try {
        block.emplace(raw);
    } catch (const System::Exception&) {
        return 0;
    }
    const int frameBytes = raw.bits / 8 * raw.channels;
    check(block->getSampleCount() == int(bytes.size()) / frameBytes, "every whole frame becomes one sample");
    check(block->getChannelCount() == (raw.format == 3 && raw.channels == 1 ? 1 : 2), "only float mono stays mono");

    struct Output {
        int format, bits, channels, blockAlign;
    };
    for (const auto& output : {Output{1, 16, 2, 4}, Output{3, 32, 2, 8}, Output{3, 32, 1, 4}}) {
        Media::RawAudioBuffer target;
        target.format = output.format;
        target.bits = output.bits;
        target.channels = output.channels;
        target.blockAlign = output.blockAlign;
        block->convertTo(target);
        check(target.sampleCount == block->getSampleCount(), "the output holds every sample");
        check(target.data.size() == std::uint32_t(block->getSampleCount() * output.blockAlign),
              "the used size is samples x block alignment");
    }
    // 16-bit stereo comes back byte for byte: the scale is exact both ways.
    if (raw.format == 1 && raw.bits == 16 && raw.channels == 2 && block->getSampleCount() > 0) {
        Media::RawAudioBuffer target;
        block->convertTo(target);
        check(std::memcmp(target.data.data(), bytes.data(), target.data.size()) == 0,
              "16-bit stereo survives a round trip");
    }
    return 0;
}
