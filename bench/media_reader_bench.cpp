// The general media reader on a 1920 x 1080 H.264 movie (4 s at 30 fps, a key frame each second):
// sequential reads and random reads, each beside a plain FFmpeg loop that decodes and converts the
// same frames without the reader (the reader should stay within 1.2 x of it).
#include "io/media_source_reader.h"
#include "media/image_buffer.h"
#include "platform/media/ffmpeg_objects.h"
#include "platform/media/frame_converter.h"
#include "tests/io/media_fixtures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int frameCount = 120;
// Random reads: each seeks (a step back, then a jump of two seconds ahead) and decodes 15 frames
// past its key frame.
constexpr int randomTargets[] = {75, 15};

const std::string& movie() {
    static const std::string path =
        TestSupport::makeMedia("bench_1080p.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=4", "-c:v",
                                                   "libx264", "-g", "30", "-bf", "2", "-pix_fmt", "yuv420p"})
            .string();
    return path;
}

// Decoding and converting with FFmpeg alone, as the reader does underneath.
class PlainDecoder {
public:
    PlainDecoder() {
        input_ = Ffmpeg::openInput(movie(), "bench");
        stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        decoder_ = Ffmpeg::openDecoder(*input_->streams[stream_], "bench");
        packet_ = Ffmpeg::makePacket("bench");
        frame_ = Ffmpeg::makeFrame("bench");
        out_.resize(1920 * 2 * 1080 + Ffmpeg::FrameConverter::trailingBytes);
    }
    // Seeks to the key frame at or before the frame and decodes up to it; converts the frames
    // from `convertFrom` on.
    void decode(int keyFrame, int last, int convertFrom) {
        AVRational base = input_->streams[stream_]->time_base;
        av_seek_frame(input_.get(), stream_, av_rescale_q(keyFrame, AVRational{1, 30}, base), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder_.get());
        int decoded = -1;
        bool draining = false;
        while (decoded < last) {
            int received = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (received == 0) {
                int index = static_cast<int>(av_rescale_q(frame_->best_effort_timestamp, base, AVRational{1, 30}));
                decoded = index;
                if (index >= convertFrom) converter_.convert(*frame_, Ffmpeg::PixelLayout::Yuy2, out_.data(), 1920 * 2);
                continue;
            }
            if (received == AVERROR_EOF || draining) break;
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                avcodec_send_packet(decoder_.get(), nullptr);
                draining = true;
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
        }
    }

private:
    Ffmpeg::FormatContext input_;
    Ffmpeg::CodecContext decoder_;
    Ffmpeg::Packet packet_;
    Ffmpeg::Frame frame_;
    Ffmpeg::FrameConverter converter_;
    std::vector<std::uint8_t> out_;
    int stream_ = -1;
};

std::unique_ptr<Media::MediaSourceReader> openReader() {
    auto reader = std::make_unique<Media::MediaSourceReader>();
    reader->open(movie());
    reader->selectVideoStream(0);
    return reader;
}

void plainSequential(benchmark::State& state) {
    PlainDecoder plain;
    for (auto _ : state) plain.decode(0, frameCount - 1, 0);
    state.SetItemsProcessed(state.iterations() * frameCount);
}

void readerSequential(benchmark::State& state) {
    auto reader = openReader();
    for (auto _ : state)
        for (int frame = 0; frame < frameCount; ++frame) benchmark::DoNotOptimize(reader->readVideo(frame));
    state.SetItemsProcessed(state.iterations() * frameCount);
}

void plainRandom(benchmark::State& state) {
    PlainDecoder plain;
    for (auto _ : state)
        for (int target : randomTargets) plain.decode(target / 30 * 30, target, target);
    state.SetItemsProcessed(state.iterations() * std::size(randomTargets));
}

void readerRandom(benchmark::State& state) {
    auto reader = openReader();
    for (auto _ : state)
        for (int target : randomTargets) benchmark::DoNotOptimize(reader->readVideo(target));
    state.SetItemsProcessed(state.iterations() * std::size(randomTargets));
}

BENCHMARK(plainSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readerSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainRandom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readerRandom)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
