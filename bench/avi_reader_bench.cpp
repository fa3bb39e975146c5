// The AVI reader: raw full-HD frames read in turn (the counter "frames" is frames delivered per
// second), the open of a one-hour file whose 'idx1' holds 108000 frames, and MJPEG frames read in
// turn beside a plain libavcodec decode of the same chunks (one thread each, as the reader
// decodes).
#include "io/avi_file_reader.h"
#include "io/shared_buffers.h"
#include "media/image_buffer.h"
#include "platform/media/ffmpeg_objects.h"
#include "tests/io/media_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The file as the reader opens it; none when it does not open (the benchmark then says so).
std::shared_ptr<Plugin::AviFileInput> openAvi(benchmark::State& state, const std::filesystem::path& path) {
    Plugin::AviFileReader reader;
    auto file = std::dynamic_pointer_cast<Plugin::AviFileInput>(reader.openFile(path.string(), 0));
    if (!file) state.SkipWithError("the AVI file did not open");
    return file;
}

// Reads the frames in turn; the counter "frames" is frames delivered per second.
void readFramesInTurn(benchmark::State& state, Plugin::InputFile& file) {
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.readVideo(frame));
        frame = (frame + 1) % file.frameNum;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void rawFullHdFrames(benchmark::State& state) {
    const auto path =
        TestSupport::makeMedia("bench_raw_1080.avi", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=10:d=1", "-c:v",
                                                      "rawvideo", "-pix_fmt", "bgr24"});
    System::ServiceReference<Plugin::SharedBitmapBuffer> staging;
    if (auto file = openAvi(state, path)) readFramesInTurn(state, *file);
}
BENCHMARK(rawFullHdFrames)->Unit(benchmark::kMillisecond);

std::string le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
std::string chunk(const std::string& code, const std::string& body) {
    return code + le32(static_cast<std::uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string list(const std::string& type, const std::string& body) { return chunk("LIST", type + body); }

// An hour at 30 frames per second of 2 x 2 raw frames, indexed by 'idx1'.
std::string oneHourAvi() {
    constexpr std::uint32_t count = 108000;
    const std::string frame(16, '\x40'); // two rows of 2 x 3 bytes, padded to 8
    std::string strh =
        "vids" + le32(0) + std::string(12, '\0') + le32(1) + le32(30) + le32(0) + le32(count) + std::string(20, '\0');
    std::string strf =
        le32(40) + le32(2) + le32(2) + std::string("\x01\0\x18\0", 4) + le32(0) + le32(16) + std::string(16, '\0');
    const std::string hdrl =
        list("hdrl", chunk("avih", std::string(56, '\0')) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    std::string movi, idx1;
    movi.reserve(count * 24);
    idx1.reserve(count * 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        idx1 += "00db" + le32(0x10) + le32(static_cast<std::uint32_t>(4 + movi.size())) + le32(16);
        movi += chunk("00db", frame);
    }
    const std::string body = "AVI " + hdrl + list("movi", movi) + chunk("idx1", idx1);
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

void oneHourIdx1Open(benchmark::State& state) {
    const auto path = TestSupport::mediaFolder() / "bench_hour_idx1.avi";
    std::ofstream(path, std::ios::binary) << oneHourAvi();
    Plugin::AviFileReader reader;
    for (auto _ : state) {
        auto file = reader.openFile(path.string(), 0);
        if (!file || file->frameNum != 108000) {
            state.SkipWithError("the hour did not open whole");
            return;
        }
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(oneHourIdx1Open)->Unit(benchmark::kMillisecond);

std::filesystem::path mjpegAvi() {
    return TestSupport::makeMedia("bench_mjpeg_720.avi",
                                  {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=1", "-c:v", "mjpeg", "-q:v", "3"});
}

void mjpegFramesThroughTheReader(benchmark::State& state) {
    System::ServiceReference<Plugin::SharedBitmapBuffer> staging;
    if (auto file = openAvi(state, mjpegAvi())) readFramesInTurn(state, *file);
}
BENCHMARK(mjpegFramesThroughTheReader)->Unit(benchmark::kMillisecond);

void mjpegFramesPlainDecode(benchmark::State& state) {
    System::ServiceReference<Plugin::SharedBitmapBuffer> staging;
    auto file = openAvi(state, mjpegAvi());
    if (!file) return;
    std::ifstream in(mjpegAvi(), std::ios::binary);
    std::vector<std::string> chunks;
    for (const auto& chunk : file->videoChunks()) {
        std::string bytes(chunk.size + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
        in.seekg(static_cast<std::streamoff>(chunk.offset));
        in.read(bytes.data(), chunk.size);
        chunks.push_back(std::move(bytes));
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    Ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    context->thread_count = 1;
    avcodec_open2(context.get(), codec, nullptr);
    Ffmpeg::Packet packet = Ffmpeg::makePacket("bench");
    Ffmpeg::Frame decoded = Ffmpeg::makeFrame("bench");
    std::size_t frame = 0;
    for (auto _ : state) {
        // The bytes are read from the file as the reader reads them.
        const auto& source = file->videoChunks()[frame];
        in.seekg(static_cast<std::streamoff>(source.offset));
        in.read(chunks[frame].data(), source.size);
        packet->data = reinterpret_cast<std::uint8_t*>(chunks[frame].data());
        packet->size = static_cast<int>(source.size);
        avcodec_send_packet(context.get(), packet.get());
        avcodec_receive_frame(context.get(), decoded.get());
        benchmark::DoNotOptimize(decoded->data[0]);
        frame = (frame + 1) % chunks.size();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(mjpegFramesPlainDecode)->Unit(benchmark::kMillisecond);

} // namespace
