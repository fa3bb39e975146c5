/*
 * Follows media from opening to converted pixels, and checks how failures are reported on the way.
 * Errors must carry the failing call, the number and FFmpeg's text, and unusable inputs must raise
 * them. The decoding test goes through the whole chain: open the input, pick the video stream,
 * open its decoder, feed packets until a frame comes out, then convert that frame to the packed
 * layout.
 */
#include "platform/media/ffmpeg_error.h"
#include "platform/media/ffmpeg_objects.h"
#include "platform/media/frame_converter.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(FfmpegError, AFailingCallNamesItselfItsNumberAndFfmpegsText) {
    std::string text = Ffmpeg::buildError("avformat_open_input", "Somewhere::open", AVERROR(ENOENT)).what();
    EXPECT_NE(text.find("avformat_open_input() failed."), std::string::npos) << text;
    EXPECT_NE(text.find(System::format("error: %d", AVERROR(ENOENT))), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("Somewhere::open()"), std::string::npos) << text;
    EXPECT_EQ(Ffmpeg::errorText(AVERROR_EOF), "End of file");
}

TEST(FfmpegError, CheckPassesResultsThatAreNotNegative) {
    EXPECT_EQ(Ffmpeg::check(0, "call", "place"), 0);
    EXPECT_EQ(Ffmpeg::check(17, "call", "place"), 17);
    EXPECT_THROW(Ffmpeg::check(AVERROR_INVALIDDATA, "call", "place"), System::Exception);
}

TEST(FfmpegObjects, InputsThatAreNoMediaRaiseWithTheCallsName) {
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder.path() / "empty.mp4", "");
    std::string noise(4096, '\0');
    // A fixed formula makes the same bytes on every run, starting 13, 151, so a failure can be
    // repeated.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    TestSupport::writeFile(folder.path() / "noise.mp4", noise);
    for (const char* name : {"missing.mp4", "empty.mp4", "noise.mp4"}) {
        try {
            Ffmpeg::openInput((folder.path() / name).string(), "Test::open");
            ADD_FAILURE() << name << " opened";
        } catch (const System::Exception& error) {
            // The three inputs may be refused by different FFmpeg calls, so just the ending shared
            // by such messages is looked for.
            EXPECT_NE(std::string(error.what()).find("() failed."), std::string::npos) << error.what();
        }
    }
}

// A picture decoded from a real file reaches our layout: black is Y 16, U and V 128 after the
// encoder's limited-range conversion.
TEST(FfmpegObjects, AnH264FileDecodesIntoYuy2) {
    auto file = TestSupport::makeMedia("ffmpeg_black.mp4", {"-f", "lavfi", "-i", "color=black:s=64x48:r=30:d=1", "-c:v",
                                                            "libx264", "-pix_fmt", "yuv420p"});
    auto input = Ffmpeg::openInput(file.string(), "Test::open");
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    auto decoder = Ffmpeg::openDecoder(*input->streams[index], "Test::open");
    ASSERT_TRUE(decoder);
    auto packet = Ffmpeg::makePacket("test");
    auto frame = Ffmpeg::makeFrame("test");
    bool decoded = false;
    while (!decoded && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
        // The packet is reused each round, so its data is released even when it belongs to another
        // stream.
        av_packet_unref(packet.get());
        // A decoder may want more packets before it has a picture; it then returns a negative code
        // and the loop reads on.
        decoded = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    }
    if (!decoded) {
        // A null packet tells the decoder that the input has ended, which makes it hand out frames
        // it was still holding back.
        avcodec_send_packet(decoder.get(), nullptr);
        decoded = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    }
    ASSERT_TRUE(decoded);
    auto layout = Ffmpeg::deliveredLayout(static_cast<AVPixelFormat>(frame->format));
    ASSERT_EQ(layout, Ffmpeg::PixelLayout::Yuy2);
    // Two bytes per pixel make a row of 128 bytes and a picture of 6144. The converter's trailing
    // bytes come on top, and the check below leaves them out.
    std::vector<std::uint8_t> out(64 * 2 * 48 + Ffmpeg::FrameConverter::trailingBytes);
    Ffmpeg::FrameConverter converter;
    converter.convert(*frame, *layout, out.data(), 128);
    // Luma sits at even offsets, with U and V taking turns at the odd ones. The tolerance of 2
    // allows for lossy encoding.
    for (std::size_t i = 0; i < 64 * 2 * 48; i += 2) {
        ASSERT_NEAR(out[i], 16, 2) << i;
        ASSERT_NEAR(out[i + 1], 128, 2) << i;
    }
}

TEST(FfmpegObjects, AStreamWithoutADecoderGivesNoDecoder) {
    AVFormatContext* context = avformat_alloc_context();
    ASSERT_TRUE(context);
    AVStream* stream = avformat_new_stream(context, nullptr);
    ASSERT_TRUE(stream);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_NONE;
    // No decoder matches this codec id, and that must give an empty result, not an exception. The
    // stream belongs to the context and is freed with it.
    EXPECT_FALSE(Ffmpeg::openDecoder(*stream, "Test::open"));
    avformat_free_context(context);
}

} // namespace
