// The WAV reader: which files open and with what, what one-second blocks hold, and how damaged
// files are refused.
#include "io/wave_file_reader.h"

#include "foundation/exception.h"
#include "io/riff_file.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/io/media_fixtures.h"
#include "tests/io/sound_samples.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Plugin::WaveFileReader;
using Strings = std::vector<std::string>;
using TestSupport::littleEndian32;
using TestSupport::WaveFormat;

// The samples of the file's data chunk as floats, read here independently of the reader.
std::vector<float> storedSamples(const fs::path& path, int format, int bits) {
    Media::RiffFile riff;
    riff.open(path.string());
    Media::RiffFile::ChunkRange wave, data;
    // EXPECT stands here because a fatal ASSERT needs a function that returns void. If a find
    // fails, the code runs on with whatever the ranges then hold.
    EXPECT_TRUE(riff.getRiffChunk(Media::fourCC('W', 'A', 'V', 'E'), wave));
    EXPECT_TRUE(riff.findChunk(Media::fourCC('d', 'a', 't', 'a'), data, wave));
    // The size comes from the walker, which cuts a chunk to the bytes the file holds, so a data
    // chunk that claims too much cannot make this buffer or the read run past the end.
    std::string bytes(data.size, '\0');
    riff.read(data.start, bytes.data(), bytes.size());
    std::vector<float> samples;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t width = bits / 8;
    // The bound tests the end of the sample, so a part sample left at the end of the chunk is
    // dropped and raw[at + 2] stays inside the bytes.
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        if (format == 3) {
            float value;
            // Copied bytewise because the position in the buffer need not suit a float's
            // alignment, and a cast pointer would break the aliasing rules.
            std::memcpy(&value, raw + at, 4);
            samples.push_back(value);
        } else if (bits == 16) {
            // The low byte comes first, and the cast to 16 bits brings the sign back: bytes 00 80
            // give 0x8000, which is -32768 and so -1.0.
            samples.push_back(static_cast<std::int16_t>(raw[at] | raw[at + 1] << 8) / 32768.0f);
        } else {
            // The three bytes go to the top of a 32-bit word so that the sample's sign bit becomes
            // the word's own. Bytes 00 00 80 give 0x80000000, which is -1.0 after the division by
            // 2 to the 31st. The shifts are done unsigned to keep them clear of signed overflow.
            const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw[at]) << 8 |
                                                                 static_cast<std::uint32_t>(raw[at + 1]) << 16 |
                                                                 static_cast<std::uint32_t>(raw[at + 2]) << 24);
            // The division runs in double, and a 24-bit sample fits a float's mantissa, so the
            // narrowing loses nothing and the tests can compare for equality.
            samples.push_back(static_cast<float>(value / 2147483648.0));
        }
    }
    return samples;
}

// One reader serves a whole test, so a test can also show that a refused file leaves it able to
// open the next one. Files written by name go to a folder of the test's own, and writing a name
// again replaces the file.
class WaveReader : public ::testing::Test {
protected:
    std::shared_ptr<Plugin::InputFile> open(const fs::path& path) { return reader.openFile(path.string(), 0); }
    fs::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir.path() / name;
        TestSupport::writeFile(path, bytes);
        return path;
    }
    // Left then right of sample i of the block, -2 where the block has none.
    static std::pair<float, float> frame(const Media::AudioBlockBuffer& block, int i) {
        // An integer sample scales to at least -1, so -2 can match neither a stored sample nor
        // silence, and a block that is too short fails the comparison. The line below reads
        // channel 1 without asking, so the block must have two channels, as the mono file's block
        // does too.
        if (i >= block.getSampleCount()) return {-2.0f, -2.0f};
        return {block.getChannelBuffer(0)[i], block.getChannelBuffer(1)[i]};
    }

    // Reads need this reference: without one, readAudio throws, as the last test of the file
    // shows. It is declared before the reader and therefore destroyed after it.
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> staging;
    WaveFileReader reader;
    TestSupport::TempDir dir;
};

TEST_F(WaveReader, IntegerPcmOf16Or24BitsAndFloatOf32BitsOpen) {
    struct Case {
        const char* codec;
        int format, bits; // 0: refused
        const char* refusal;
    };
    // The align in the refusals is channels times bytes a sample: 2 x 1 = 2 for 8 bits, 2 x 4 = 8
    // for 32 and 2 x 8 = 16 for 64. The 32-bit integer and the 32-bit float differ in the format
    // number alone, so the reader has to look at both fields.
    const Case cases[] = {
        {"pcm_s16le", 1, 16, nullptr},
        {"pcm_s24le", 1, 24, nullptr},
        {"pcm_f32le", 3, 32, nullptr},
        {"pcm_u8", 0, 0, "format=1 bit=8 channel=2 rate=44100 align=2"},
        {"pcm_s32le", 0, 0, "format=1 bit=32 channel=2 rate=44100 align=8"},
        {"pcm_f64le", 0, 0, "format=3 bit=64 channel=2 rate=44100 align=16"},
    };
    for (const auto& c : cases) {
        const auto path = TestSupport::makeWave(std::string("format_") + c.codec + ".wav", c.codec, 44100, 1.0);
        TestSupport::CapturedLog log;
        auto file = open(path);
        // Format 0 marks a refused row. The refusal text is null in the other rows, so it may be
        // used in this branch alone.
        if (!c.format) {
            EXPECT_EQ(file, nullptr) << c.codec;
            EXPECT_EQ(log.texts("ERROR"),
                      Strings{std::string("unsupported wav format. in "
                                          "Plugin::WaveFileReader::WavFileInput::FileParse::open() [") +
                              c.refusal + "]"})
                << c.codec;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.codec;
        EXPECT_TRUE(log.texts("ERROR").empty()) << c.codec;
        EXPECT_EQ(file->flag, Plugin::InputFile::hasAudio) << c.codec;
        EXPECT_EQ(file->audioFormat, c.format) << c.codec;
        EXPECT_EQ(file->audioBits, c.bits) << c.codec;
        EXPECT_EQ(file->audioChannels, 2) << c.codec;
        EXPECT_EQ(file->audioRate, 44100) << c.codec;
        EXPECT_EQ(file->sampleNum, 44100) << c.codec;
        // The block holds the stored samples, left first.
        const auto stored = storedSamples(path, c.format, c.bits);
        auto block = file->readAudio(0);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->getSampleCount(), 44100) << c.codec;
        // Stored samples are interleaved, so frame i sits at 2i and 2i + 1; the last one, 44099,
        // takes 88198 and 88199, the end of the second. The floats are compared exactly, which
        // holds the reader to the same scale as storedSamples.
        for (int i : {0, 1, 100, 22050, 44099}) {
            EXPECT_EQ(frame(*block, i), std::make_pair(stored[2 * i], stored[2 * i + 1])) << c.codec << " " << i;
        }
        // A sample that must not be zero keeps the comparison above from passing on silence
        // against silence.
        EXPECT_NE(block->getChannelBuffer(0)[100], 0.0f) << c.codec;
    }
}

TEST_F(WaveReader, BlocksAreOneSecondWithSilencePastTheEnd) {
    const auto path = TestSupport::makeWave("one_and_a_half.wav", "pcm_s16le", 44100, 1.5);
    auto file = open(path);
    ASSERT_NE(file, nullptr);
    // 1.5 x 44100 = 66150, so block 1 starts at stored frame 44100 and has 22050 frames of sound,
    // then 22050 of silence.
    EXPECT_EQ(file->sampleNum, 66150);
    const auto stored = storedSamples(path, 1, 16);
    auto block = file->readAudio(1);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->getSampleCount(), 44100);
    // Differences are counted and checked once, so a wrong block gives one failure with its count
    // and not thousands of lines.
    int mismatches = 0;
    for (int i = 0; i < 22050; ++i)
        if (frame(*block, i) != std::make_pair(stored[2 * (44100 + i)], stored[2 * (44100 + i) + 1])) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    int loud = 0;
    for (int i = 22050; i < 44100; ++i)
        if (frame(*block, i) != std::make_pair(0.0f, 0.0f)) ++loud;
    EXPECT_EQ(loud, 0);

    // Past the end, before the start, and where a 32-bit offset would wrap back into the data
    // (24348 seconds of 176400 bytes is 19904 bytes past 4 GiB): silence, no exception.
    for (int index : {2, 1000, -1, 24348}) {
        // Each block must come back at full length and not null, so a caller needs no special case
        // for an index outside the file.
        auto silent = file->readAudio(index);
        ASSERT_NE(silent, nullptr) << index;
        ASSERT_EQ(silent->getSampleCount(), 44100) << index;
        int sounding = 0;
        for (int i = 0; i < 44100; ++i) sounding += frame(*silent, i) != std::make_pair(0.0f, 0.0f);
        EXPECT_EQ(sounding, 0) << index;
    }
}

TEST_F(WaveReader, DataBeforeFormatOpens) {
    std::string samples;
    // The low byte counts up and the high byte stays 0x10, so neighbouring samples differ: sample
    // 3 is 0x1003, the value checked at the end. The braces make a string of exactly two
    // characters, zero bytes included.
    for (int i = 0; i < 8000; ++i) samples += std::string{static_cast<char>(i & 0xFF), static_cast<char>(0x10)};
    const auto path =
        write("data_first.wav",
              TestSupport::riffWave({{"LIST", "INFOxxxx"},
                                     {"data", samples},
                                     {"fmt ", TestSupport::waveFormatBytes(WaveFormat{1, 1, 8000, 0, 0, 16})}}));
    auto file = open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->audioChannels, 1);
    EXPECT_EQ(file->audioRate, 8000);
    EXPECT_EQ(file->sampleNum, 8000);
    auto block = file->readAudio(0);
    ASSERT_NE(block, nullptr);
    // Integer mono comes out as two equal channels.
    EXPECT_EQ(frame(*block, 3), std::make_pair(0x1003 / 32768.0f, 0x1003 / 32768.0f));
}

TEST_F(WaveReader, ATruncatedFileOpensWithTheSecondsItHolds) {
    const auto full = TestSupport::makeWave("ten_seconds.wav", "pcm_s16le", 44100, 10.0);
    std::string bytes = TestSupport::readFile(full);
    // The first "data" in the bytes is taken for the chunk's header, which holds as long as
    // nothing before it spells the same letters.
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // Keeps the chunk's 8-byte header and 44100 frames of 4 bytes, one second. Both size fields
    // still claim ten seconds, so the count below has to come from the bytes that are there.
    bytes.resize(data + 8 + 44100 * 4);
    auto file = open(write("truncated.wav", bytes));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->sampleNum, 44100);
    TestSupport::CapturedLog log;
    // Blocks 1 to 9 lie past the cut but inside the length the header claims. They must still come
    // as blocks, and without an error line.
    for (int index = 0; index < 10; ++index) EXPECT_NE(file->readAudio(index), nullptr) << index;
    EXPECT_TRUE(log.texts("ERROR").empty());
    // A RIFF size of 0xFFFFFFFF is cut to the file the same way.
    bytes.replace(4, 4, littleEndian32(0xFFFFFFFF));
    file = open(write("all_ones.wav", bytes));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->sampleNum, 44100);
}

TEST_F(WaveReader, DamagedFilesAreRefusedWithOneClearLine) {
    // Error lines are built as message, place, then the details in brackets; this is the shared
    // middle part.
    const std::string place = " in Plugin::WaveFileReader::WavFileInput::FileParse::open()";
    const std::string format = TestSupport::waveFormatBytes(WaveFormat{});
    const std::string second(44100 * 4, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
        std::string error; // empty: refused without an error line
    };
    // A row spoils one thing, so its message can be traced to that. For padded frames, an align of
    // 8 disagrees with 2 x 16 / 8 = 4; for no decoder, 0x7A7A is the 31354 in the text. The huge
    // fmt row must stay last, because the code after the loop picks it by position.
    const Case cases[] = {
        {"empty", "", "invalid RIFF file. in Media::RiffFile::getRiffChunk()"},
        {"not riff", std::string("RIFX") + littleEndian32(100) + "WAVE" + std::string(100, '\0'),
         "invalid RIFF file. in Media::RiffFile::getRiffChunk()"},
        {"avi", TestSupport::riffWave({{"fmt ", format}}).replace(8, 4, "AVI "), "WAVE chunk not found." + place},
        {"no fmt", TestSupport::riffWave({{"data", second}}), "fmt chunk not found." + place},
        {"no data", TestSupport::riffWave({{"fmt ", format}, {"JUNK", std::string(30, 'j')}}),
         "data chunk not found." + place},
        {"no data, endless size", TestSupport::riffWave({{"fmt ", format}}, 0xFFFFFFFF),
         "data chunk not found." + place},
        {"8-byte fmt", TestSupport::riffWave({{"fmt ", format.substr(0, 8)}, {"data", second}}),
         "invalid wav fmt size." + place + " [8 bytes]"},
        {"rate 0",
         TestSupport::riffWave(
             {{"fmt ", TestSupport::waveFormatBytes(WaveFormat{1, 2, 0, 1, 4, 16})}, {"data", second}}),
         "unsupported wav format." + place + " [format=1 bit=16 channel=2 rate=0 align=4]"},
        {"rate too high",
         TestSupport::riffWave({{"fmt ", TestSupport::waveFormatBytes(WaveFormat{1, 2, 3072001})}, {"data", second}}),
         "unsupported wav format." + place + " [format=1 bit=16 channel=2 rate=3072001 align=4]"},
        {"12 bits",
         TestSupport::riffWave(
             {{"fmt ", TestSupport::waveFormatBytes(WaveFormat{1, 2, 44100, 0, 4, 12})}, {"data", second}}),
         "unsupported wav format." + place + " [format=1 bit=12 channel=2 rate=44100 align=4]"},
        {"padded frames",
         TestSupport::riffWave(
             {{"fmt ", TestSupport::waveFormatBytes(WaveFormat{1, 2, 44100, 0, 8, 16})}, {"data", second}}),
         "unsupported wav format." + place + " [format=1 bit=16 channel=2 rate=44100 align=8]"},
        // A compressed format no decoder takes would be played as noise.
        {"no decoder",
         TestSupport::riffWave(
             {{"fmt ", TestSupport::waveFormatBytes(WaveFormat{0x7A7A, 2, 44100, 44359, 2048, 4})}, {"data", second}}),
         "unsupported wav format." + place + " [format=31354]"},
        {"empty data", TestSupport::riffWave({{"fmt ", format}, {"data", ""}}), ""},
        {"huge fmt", TestSupport::riffWave({{"fmt ", format + std::string(65536, '\0')}, {"data", second}}), ""},
    };
    const auto good = TestSupport::makeWave("good.wav", "pcm_s16le", 44100, 1.0);
    for (const auto& c : cases) {
        // A log for each row, so lines from the row before do not count. The errors are copied
        // before the good file is opened, which keeps that file's lines out as well.
        TestSupport::CapturedLog log;
        EXPECT_EQ(open(write("bad.wav", c.bytes)), nullptr) << c.name;
        const auto errors = log.texts("ERROR");
        if (c.error.empty())
            EXPECT_TRUE(errors.empty()) << c.name;
        else
            EXPECT_EQ(errors, Strings{c.error}) << c.name;
        // Opened with the same reader right after the refusal, to show that a damaged file leaves
        // no state behind that spoils the next.
        EXPECT_NE(open(good), nullptr) << c.name;
    }
    // A format chunk too large to be one is noted, not an error.
    TestSupport::CapturedLog log;
    open(write("huge.wav", cases[std::size(cases) - 1].bytes));
    EXPECT_EQ(log.texts("INFO"), Strings{"invalid wav fmt size."});

    // Six channels, as ffmpeg writes them.
    const auto six = TestSupport::makeWave("six_channels.wav", "pcm_s16le", 48000, 0.5, "0.1|0.2|0.3|0.4|0.5|0.6");
    // Drops the lines of the huge file, so that the check below sees those of the six-channel file
    // alone.
    log.clear();
    EXPECT_EQ(open(six), nullptr);
    EXPECT_EQ(log.texts("ERROR"),
              Strings{"unsupported wav format." + place + " [format=1 bit=16 channel=6 rate=48000 align=12]"});
}

TEST_F(WaveReader, CompressedSoundGoesOnOrRestartsAsReadAndEqualsFfmpegsDecode) {
    struct Case {
        const char* name;
        const char* codec;
        int channels;
        int blockSamples; // the packets' length: the counts may differ by less
        bool exactSeek; // blocks of fixed samples: a restart lands on the sample
    };
    const std::vector<Case> cases = {
        {"adpcm_ms_stereo.wav", "adpcm_ms", 2, 1012, true},
        {"adpcm_ms_mono.wav", "adpcm_ms", 1, 2036, true},
        {"adpcm_ima_stereo.wav", "adpcm_ima_wav", 2, 1017, true},
        // Mono 4-bit: the nominal count (channels x bits / 8 = 0 bytes a sample) would be 0.
        {"adpcm_ima_mono.wav", "adpcm_ima_wav", 1, 2041, true},
        {"mulaw.wav", "pcm_mulaw", 2, 1, true},
        {"mp3.wav", "libmp3lame", 2, 1152, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound repeats every 2000 samples on the left and 3000 on the right, and neither
        // divides 44100. Block 1 therefore starts 100 samples into the left ramp, at -0.45 where
        // block 0 starts at -0.5, and a block taken from the wrong second shows. The backslash
        // keeps ffmpeg from reading the comma as the end of a filter.
        const std::string ramp = "mod(n\\,2000)/2000-0.5";
        const std::string expression = c.channels == 1 ? ramp : ramp + "|0.25-mod(n\\,3000)/6000";
        const fs::path path = TestSupport::makeWave(c.name, c.codec, 44100, 6.0, expression);
        auto file = open(path);
        ASSERT_NE(file, nullptr);
        // Format and bits describe the decoded sound, 16-bit integer PCM, and not the codec stored
        // in the file.
        EXPECT_EQ(file->audioFormat, 1);
        EXPECT_EQ(file->audioBits, 16);
        EXPECT_EQ(file->audioChannels, c.channels);
        const auto stream = TestSupport::ffmpegSamples(path);
        EXPECT_NEAR(static_cast<double>(file->sampleNum), static_cast<double>(stream.size() / c.channels),
                    c.blockSamples);
        EXPECT_GT(file->sampleNum, 0);
        // ASSERT leaves just this lambda, so the blocks after a failed one are still compared. The
        // match can be exact because blockSamples multiplies by 32768 and rounds, which gives a
        // decoded 16-bit value back unchanged.
        const auto expect = [&](int block, const char* how) {
            ASSERT_EQ(TestSupport::blockSamples(*file->readAudio(block), c.channels),
                      TestSupport::secondOf(stream, block, 44100, c.channels))
                << "block " << block << " " << how;
        };
        for (int block : {0, 1, 2}) expect(block, "in order");
        // For MP3 a restart need not land on the sample, so only the reads in order are compared.
        if (!c.exactSeek) continue;
        // 5 skips ahead, 3 goes back, 4 follows straight on from 3, and 1 goes back again, so
        // restarts in both directions are mixed with a read that continues.
        for (int block : {5, 3, 4, 1}) expect(block, "after a jump");
    }
}

TEST_F(WaveReader, CompressedCountsThatTheDataCannotHoldAreNotTrusted) {
    // IMA ADPCM, mono, 256-byte blocks of 505 samples, as its codec bytes say.
    const auto ima = [](std::uint16_t blockAlign, std::uint16_t samplesPerBlock) {
        // A mono IMA block has a 4-byte header that holds one sample, then two samples a byte:
        // (256 - 4) x 2 + 1 = 505, and likewise 8185 for 4096 bytes. The byte rate follows from
        // it: 8000 x 256 / 505 is about 4055.
        std::string format = TestSupport::waveFormatBytes(WaveFormat{0x11, 1, 8000, 4055, blockAlign, 4});
        // Two extra bytes are announced, then the samples per block, low byte first: 505 is
        // 0x01F9, written F9 01. The explicit length keeps the zero byte, at which a plain literal
        // would end.
        format += std::string("\x02\x00", 2) + std::string(1, static_cast<char>(samplesPerBlock & 0xFF)) +
                  std::string(1, static_cast<char>(samplesPerBlock >> 8));
        return format;
    };
    const std::string block(256, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t samples; // 0: not opened
    };
    // Two whole blocks hold 2 x 505 = 1010 samples. A fact count of 1000 fits and is taken, while
    // 1000000 does not and gives way to the 1010.
    const Case cases[] = {
        {"blocks", TestSupport::riffWave({{"fmt ", ima(256, 505)}, {"data", block + block}}), 2 * 505},
        {"fact within",
         TestSupport::riffWave({{"fmt ", ima(256, 505)}, {"fact", littleEndian32(1000)}, {"data", block + block}}),
         1000},
        {"fact beyond",
         TestSupport::riffWave({{"fmt ", ima(256, 505)}, {"fact", littleEndian32(1000000)}, {"data", block + block}}),
         2 * 505},
        // A cut file: the half block that is there counts by its share.
        {"cut",
         TestSupport::riffWave({{"fmt ", ima(256, 505)}, {"fact", littleEndian32(1000000)}, {"data", block + block}})
             .substr(0, 60 + 384),
         505},
        // A count that only a block far larger than the data could hold.
        {"fact over a part block",
         TestSupport::riffWave(
             {{"fmt ", ima(4096, 8185)}, {"fact", littleEndian32(4000)}, {"data", std::string(100, '\0')}}),
         0},
    };
    for (const Case& c : cases) {
        auto file = open(write("counted.wav", c.bytes));
        if (c.samples == 0) {
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->sampleNum, c.samples) << c.name;
        // The block is a full second at 8000 Hz although the file holds far fewer samples.
        EXPECT_EQ(file->readAudio(0)->getSampleCount(), 8000) << c.name;
    }
}

TEST_F(WaveReader, ABlockIsReadUnderTheAudioStagingMutex) {
    auto file = open(TestSupport::makeWave("staging.wav", "pcm_s16le", 44100, 1.0));
    ASSERT_NE(file, nullptr);
    std::unique_lock held(staging->mutex);
    // The read needs a thread of its own, since it is meant to block on the mutex this thread
    // holds.
    auto reading = std::async(std::launch::async, [&] { return file->readAudio(0); });
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must come before get(), which would otherwise wait for a read that waits for this lock.
    held.unlock();
    EXPECT_NE(reading.get(), nullptr);
}

// A plain TEST, because the fixture would bring the staging reference along. Opening works without
// it; the read is what throws.
TEST(WaveReaderStaging, WithoutTheStagingBufferAReadSaysSo) {
    WaveFileReader reader;
    auto file = reader.openFile(TestSupport::makeWave("no_staging.wav", "pcm_s16le", 8000, 0.5).string(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_THROW(file->readAudio(0), System::Exception);
}

} // namespace
